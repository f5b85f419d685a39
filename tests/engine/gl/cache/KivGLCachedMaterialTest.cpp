/*
 * Checks how a cached material looks up its textures by purpose and how the transparency indicator
 * answers bad indices. The material holds only weak references, so the tests own the texture
 * records and decide when they vanish; an expired or disabled texture reads as a disabled map.
 * Whether diffuse and opacity share one image is judged from their texture keys and from the
 * opacity texture being enabled. No GL context is needed, because the records carry keys and flags
 * but no GL texture.
 */
#include "engine/gl/cache/KivGLCachedMaterial.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/gl/cache/KivMaterialTransparencyIndicator.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"

namespace {

// The caller must keep the returned pointer: a material does not keep the record alive. The
// enabled flag stands in for the result of a load.
boost::shared_ptr<TulGLCachedTexture> TextureOf(int32_t layer, const char* name, bool enabled,
                                                int purpose) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(layer, name);
    auto texture = boost::make_shared<TulGLCachedTexture>();
    texture->SetTextureKey(TulAbstractTextureKey(key));
    texture->SetTexturePurpose(purpose);
    texture->SetEnabled(enabled);
    return texture;
}

TEST(KivGLCachedMaterial, DiffuseAndOpacityShareATextureOnlyWhenTheOpacityTextureLoaded) {
    struct Case {
        const char* what;
        int32_t opacityLayer;
        const char* opacityName;
        bool opacityLoaded;
        bool shared;
    };
    // Diffuse is layer 3, "paint". The wildcard matches any name but not any layer, so it shares
    // in layer 3, while layer 4 and the name "mask" do not. The last case has a matching key and
    // is still not shared, because its opacity texture is disabled.
    const Case cases[] = {
        {"same layer and name", 3, "paint", true, true},
        {"wildcard name of the same layer", 3, kKivAllTexturesName, true, true},
        {"another layer", 4, "paint", true, false},
        {"another name", 3, "mask", true, false},
        {"opacity failed to load", 3, "paint", false, false},
    };
    for (const Case& c : cases) {
        // The diffuse texture's own load result is not consulted.
        const auto diffuse = TextureOf(3, "paint", false, KivTexturePurpose::Diffuse);
        // Both locals live until the end of the pass, so the weak references are valid for every
        // check below.
        const auto opacity =
            TextureOf(c.opacityLayer, c.opacityName, c.opacityLoaded, KivTexturePurpose::Opacity);
        KivGLCachedMaterial material;
        material.AssignCachedTextureToPurpose(diffuse, KivTexturePurpose::Diffuse);
        material.AssignCachedTextureToPurpose(opacity, KivTexturePurpose::Opacity);
        EXPECT_EQ(material.AreDiffuseAndOpacityMapsPointingToTheSameTexture(), c.shared) << c.what;
        EXPECT_EQ(material.MapDisabled(KivTexturePurpose::Opacity), !c.opacityLoaded) << c.what;
        // -1 is the answer for an opacity map that cannot be used. Comparing the two booleans also
        // demands that a loaded map reports something other than -1.
        EXPECT_EQ(material.NumberOfChannelsInOpacityMap() == -1, !c.opacityLoaded) << c.what;
    }
}

TEST(KivGLCachedMaterial, TexturesReleasedBehindItsBackReadAsAbsent) {
    KivGLCachedMaterial material;
    {
        // These are the only owning pointers. When the block ends the records are destroyed and
        // the material is not told, so its later queries have to notice the expired references
        // themselves.
        const auto diffuse = TextureOf(3, "paint", true, KivTexturePurpose::Diffuse);
        const auto opacity = TextureOf(3, "paint", true, KivTexturePurpose::Opacity);
        material.AssignCachedTextureToPurpose(diffuse, KivTexturePurpose::Diffuse);
        material.AssignCachedTextureToPurpose(opacity, KivTexturePurpose::Opacity);
        EXPECT_TRUE(material.AreDiffuseAndOpacityMapsPointingToTheSameTexture());
        // The copy adds no ownership, so it would not save the records from expiring either.
        const KivGLCachedMaterial copy = material;  // copies share the weak references
        EXPECT_TRUE(copy.AreDiffuseAndOpacityMapsPointingToTheSameTexture());
    }
    EXPECT_TRUE(material.MapDisabled(KivTexturePurpose::Diffuse));
    EXPECT_EQ(material.NumberOfChannelsInOpacityMap(), -1);
    EXPECT_FALSE(material.AreDiffuseAndOpacityMapsPointingToTheSameTexture());
    EXPECT_TRUE(material.MapDisabled(KivTexturePurpose::Bump));  // never assigned
}

TEST(KivGLCachedMaterial, ResetClearsMapNoiseAndFlagsButTexturePointersOnlyTheMap) {
    const auto diffuse = TextureOf(3, "paint", true, KivTexturePurpose::Diffuse);
    KivGLCachedMaterial material;
    material.AssignCachedTextureToPurpose(diffuse, KivTexturePurpose::Diffuse);
    material.fVolumeNoise.on = 1;
    material.fVolumeNoise.values[KivVolumeNoiseValue::NoiseMagnitude] = 2.0f;
    material.fHasTransparency = true;
    material.fHasVolumeNoiseParameters = true;
    // A copy takes the narrower clearing, leaving the original fully set for the Reset checks
    // further down.
    KivGLCachedMaterial cleared = material;
    cleared.ClearTexturePointers();
    EXPECT_TRUE(cleared.fTexturesByPurpose.Map().empty());
    // Clearing the pointers empties the map but leaves the noise settings and flags; a caller that
    // wants those gone too needs Reset.
    EXPECT_TRUE(cleared.fHasVolumeNoiseParameters);
    EXPECT_EQ(cleared.fVolumeNoise.on, 1);
    material.Reset();
    EXPECT_TRUE(material.fTexturesByPurpose.Map().empty());
    EXPECT_EQ(material.fVolumeNoise.on, 0);
    EXPECT_EQ(material.fVolumeNoise.values[KivVolumeNoiseValue::NoiseMagnitude], 0.0f);
    EXPECT_FALSE(material.fHasTransparency);
    EXPECT_FALSE(material.fHasVolumeNoiseParameters);
}

TEST(KivGLCachedMaterial, PurposesOutsideTheSlotsAreRefused) {
    kivtest::CacheLogCapture log;
    const auto diffuse = TextureOf(3, "paint", true, KivTexturePurpose::Diffuse);
    KivGLCachedMaterial material;
    // Each refused purpose logs one message and stores nothing, hence 3 messages and an empty map.
    for (const int purpose : {-1, 32, 47789})
        material.AssignCachedTextureToPurpose(diffuse, purpose);
    EXPECT_TRUE(material.fTexturesByPurpose.Map().empty());
    EXPECT_EQ(log.Messages().size(), 3u);
    // Querying a purpose outside the slots is allowed and reads as a disabled map, just like one
    // that was never assigned.
    EXPECT_TRUE(material.MapDisabled(-1));
    EXPECT_TRUE(material.MapDisabled(32));
}

TEST(KivMaterialTransparencyIndicator, OutOfRangeQueriesAnswerFalseAndSayWhy) {
    kivtest::CacheLogCapture log;
    KivMaterialTransparencyIndicator indicator;
    // The flag list is still empty, which has its own message, distinct from the out-of-bounds one
    // below.
    EXPECT_FALSE(indicator.MaterialHasTransparency(0));
    // An ASSERT, since the next check indexes the first message.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "fMaterialHasTransparencyFlags is empty and we tried to index into it!\n");
    indicator.fMaterialHasTransparencyFlags = {false, true};
    // Drops the message about the empty list, so the count below belongs to the four queries that
    // follow. Indices 0 and 1 are valid and silent; -1 and 2 log one message each, with -1 first.
    log.Clear();
    EXPECT_FALSE(indicator.MaterialHasTransparency(0));
    EXPECT_TRUE(indicator.MaterialHasTransparency(1));
    EXPECT_FALSE(indicator.MaterialHasTransparency(-1));
    EXPECT_FALSE(indicator.MaterialHasTransparency(2));
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0],
              "ERROR: Out of Bounds index into fMaterialHasTransparencyFlags indexing! Index :-1, "
              "Vector Size: 2\n");
}

}  // namespace
