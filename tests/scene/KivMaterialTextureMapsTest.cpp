/*
 * Exercises the texture map slots of a material: reading a texture key from a slot, comparing
 * textures across slots and materials, copying a transformation to linked slots, and turning scale
 * and offset into a matrix. Slots are filled through SetMap, and where copying matters MarkMap
 * gives one slot recognisable numbers. After the call under test, HasTransformationOf tells
 * whether another slot now carries those numbers. Null materials and the index 32 are also passed,
 * to pin down that such calls report false or leave their output alone.
 */
#include "scene/source/KivMaterialTextureMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMaterialRecord.h"

namespace {

// Releases through KivMemoryFree what KivCreateMaterial made. Held in a unique_ptr, the record is
// also freed when an ASSERT leaves a test early.
struct MaterialDeleter {
    void operator()(KivMaterial* m) const { KivMemoryFree(m); }
};
using MaterialPtr = std::unique_ptr<KivMaterial, MaterialDeleter>;

MaterialPtr NewMaterial() {
    return MaterialPtr(KivCreateMaterial());
}

// Writes only path, layer and texture name, so a slot's scale, offset, range and strength keep
// their values. Both strings must fit their arrays, terminator included.
void SetMap(KivMaterial& m, int purpose, const char* path, int layer, const char* name) {
    std::strcpy(m.maps[purpose].path, path);
    m.maps[purpose].layerID = layer;
    std::strcpy(m.maps[purpose].textureName, name);
}

// A distinct transformation and UV record for map k.
void MarkMap(KivMaterial& m, int k, float tag) {
    // Consecutive values keep the fields distinct: tag 1 gives scale (1, 2), offset (3, 4),
    // transform value 5, range (6, 7) and minU 8. Tag 20 shares none of these, so two marked slots
    // cannot match by accident.
    KivTextureMatProp& map = m.maps[k];
    map.strength = 100.0f + tag;
    map.scale[0] = tag, map.scale[1] = tag + 1;
    map.offset[0] = tag + 2, map.offset[1] = tag + 3;
    map.transformValue = tag + 4;
    map.range[0] = tag + 5, map.range[1] = tag + 6;
    // The UV record lives in a parallel array under the same index, so a copy between slots has to
    // move both entries.
    m.mapUVs[k].minU = tag + 7;
    m.mapUVs[k].nonUniqueUVs = 1;
}

// Strength is left out on purpose of the comparison, since linking does not carry it; tests check
// it separately. The floats are compared exactly and the UV record byte by byte, so only a true
// copy passes, not a recomputed value.
bool HasTransformationOf(const KivMaterial& m, int j, int k) {
    const KivTextureMatProp &a = m.maps[j], &b = m.maps[k];
    return a.scale[0] == b.scale[0] && a.scale[1] == b.scale[1] && a.offset[0] == b.offset[0] &&
           a.offset[1] == b.offset[1] && a.transformValue == b.transformValue &&
           a.range[0] == b.range[0] && a.range[1] == b.range[1] &&
           std::memcmp(&m.mapUVs[j], &m.mapUVs[k], sizeof(KivDynamicTextureProp)) == 0;
}

// Passes (u, v) as a point rather than a direction, so the matrix's offset takes part in the
// result.
gml::Vector4f Apply(const gml::Matrix4f& m, float u, float v) {
    return m * gml::Point(u, v, 0.0f);
}

}  // namespace

// Samples several positions of the name table, so a purpose added to the slots but not to the
// names, or the reverse, shows up as a shifted string.
TEST(KivMaterialTextureMaps, PurposeNamesFollowTheSlots) {
    EXPECT_STREQ(gTexturePurposeString[KivTexturePurpose::Diffuse], "Diffuse");
    EXPECT_STREQ(gTexturePurposeString[KivTexturePurpose::SelfIllumination], "SelfIllumination");
    EXPECT_STREQ(gTexturePurposeString[KivTexturePurpose::IBL], "IBL");
    EXPECT_STREQ(gTexturePurposeString[KivTexturePurpose::Light], "Light");
}

TEST(KivMaterialTextureMaps, KeyComesFromAPresentMapOnly) {
    MaterialPtr m = NewMaterial();
    KivMarvaneTextureKey key;
    // The key starts with old contents because a failed lookup must reset it to layer -1 and an
    // empty name, not merely return false.
    key.MakeDefaultMarvaneTextureKey(7, "stale");
    EXPECT_FALSE(GetTextureKeyFromMaterialMap(key, m.get(), KivTexturePurpose::Bump));
    EXPECT_EQ(key.layerID, -1);
    EXPECT_STREQ(key.name, "");

    // Fills every character but the last, which stays as the new material left it. The key must
    // hold the whole name and still end in a terminator.
    std::memset(m->maps[2].textureName, 'n', sizeof(m->maps[2].textureName) - 1);
    std::strcpy(m->maps[2].path, "/bump.png");
    m->maps[2].layerID = 42;
    ASSERT_TRUE(GetTextureKeyFromMaterialMap(key, m.get(), KivTexturePurpose::Bump));
    EXPECT_EQ(key.layerID, 42);
    EXPECT_EQ(std::strlen(key.name), 255u);

    SetMap(*m, 3, "/spec.png", -1, "");  // present without a texture
    // The path alone makes a map present. A true result therefore does not promise a texture: here
    // the key still has layer -1.
    EXPECT_TRUE(GetTextureKeyFromMaterialMap(key, m.get(), 3));
    EXPECT_EQ(key.layerID, -1);
    EXPECT_FALSE(GetTextureKeyFromMaterialMap(key, nullptr, 0));
    EXPECT_FALSE(GetTextureKeyFromMaterialMap(key, m.get(), 32));
}

TEST(KivMaterialTextureMaps, SharingComparesMapsOfOnePurposeOnly) {
    MaterialPtr a = NewMaterial(), b = NewMaterial();
    EXPECT_FALSE(AreDiffuseAndOpacityMapsPointingToTheSameTexture(a.get()));
    SetMap(*a, KivTexturePurpose::Diffuse, "/d.png", 5, "wood");
    // With no opacity map there is nothing to share, even though the diffuse map is complete.
    EXPECT_FALSE(AreDiffuseAndOpacityMapsPointingToTheSameTexture(a.get()));
    SetMap(*a, KivTexturePurpose::Opacity, "/o.png", 5, "wood");
    EXPECT_TRUE(AreDiffuseAndOpacityMapsPointingToTheSameTexture(a.get()));
    // The names still match, so this shows that a differing layer is enough to separate two
    // textures.
    a->maps[KivTexturePurpose::Opacity].layerID = 6;
    EXPECT_FALSE(AreDiffuseAndOpacityMapsPointingToTheSameTexture(a.get()));

    // b's bump map holds a's diffuse texture: different purposes are never compared.
    SetMap(*b, KivTexturePurpose::Bump, "/d.png", 5, "wood");
    EXPECT_FALSE(KivIsTextureSharedBetweenMaterials(a.get(), b.get()));
    SetMap(*a, KivTexturePurpose::Normal, "/n.png", 9, "n");
    SetMap(*b, KivTexturePurpose::Normal, "/other.png", 9, "n");
    // The two normal maps have different paths but the same layer and name, so the path plays no
    // part in the comparison.
    EXPECT_TRUE(KivIsTextureSharedBetweenMaterials(a.get(), b.get()));
    SetMap(*a, KivTexturePurpose::IBL, "/i.png", 3, "i");  // beyond Normal: not looked at
    SetMap(*b, KivTexturePurpose::IBL, "/i.png", 3, "i");
    // The normal maps were the only matching pair among the purposes compared. With that pair
    // broken, the equal IBL maps must not count.
    b->maps[KivTexturePurpose::Normal].layerID = 10;
    EXPECT_FALSE(KivIsTextureSharedBetweenMaterials(a.get(), b.get()));
    EXPECT_FALSE(KivIsTextureSharedBetweenMaterials(a.get(), nullptr));
}

TEST(KivMaterialTextureMaps, DiffuseAndOpacityAreAlwaysLinked) {
    MaterialPtr m = NewMaterial();
    SetMap(*m, KivTexturePurpose::Diffuse, "/d.png", 5, "wood");
    SetMap(*m, KivTexturePurpose::Opacity, "/o.png", 5, "");  // empty name links
    SetMap(*m, KivTexturePurpose::Bump, "/b.png", 5, "wood");
    SetMap(*m, KivTexturePurpose::Normal, "/n.png", 5, "wood");
    MarkMap(*m, KivTexturePurpose::Diffuse, 1.0f);
    MarkMap(*m, KivTexturePurpose::Bump, 20.0f);
    const float opacityStrength = m->maps[KivTexturePurpose::Opacity].strength;

    // The first flag extends linking to every purpose and the second reaches all maps whatever
    // their texture. With both off, only the diffuse and opacity pair is linked.
    KivSynchronizeLinkedTextureMapsProperties(m.get(), KivTexturePurpose::Diffuse, false, false);
    EXPECT_TRUE(HasTransformationOf(*m, KivTexturePurpose::Opacity, KivTexturePurpose::Diffuse));
    EXPECT_FLOAT_EQ(m->maps[KivTexturePurpose::Opacity].strength, opacityStrength);
    EXPECT_FALSE(HasTransformationOf(*m, KivTexturePurpose::Bump, KivTexturePurpose::Diffuse));

    // Bump and normal share a texture but are linked only when every purpose is.
    KivSynchronizeLinkedTextureMapsProperties(m.get(), KivTexturePurpose::Bump, false, false);
    EXPECT_FALSE(HasTransformationOf(*m, KivTexturePurpose::Normal, KivTexturePurpose::Bump));
    KivSynchronizeLinkedTextureMapsProperties(m.get(), KivTexturePurpose::Bump, true, false);
    EXPECT_TRUE(HasTransformationOf(*m, KivTexturePurpose::Normal, KivTexturePurpose::Bump));
    // Diffuse held the numbers of tag 1 until now; scale (1, 2) has become (20, 21), so linking
    // overwrites a slot that had its own transformation.
    EXPECT_TRUE(HasTransformationOf(*m, KivTexturePurpose::Diffuse, KivTexturePurpose::Bump));
    EXPECT_FALSE(HasTransformationOf(*m, 12, KivTexturePurpose::Bump));  // absent map
}

TEST(KivMaterialTextureMaps, LinkingNeedsTheSameLayerAndCompatibleNames) {
    MaterialPtr m = NewMaterial();
    SetMap(*m, KivTexturePurpose::Diffuse, "/d.png", 5, "wood");
    SetMap(*m, KivTexturePurpose::Opacity, "/o.png", 5, "stone");
    SetMap(*m, KivTexturePurpose::Specular, "/s.png", 6, "wood");
    MarkMap(*m, KivTexturePurpose::Diffuse, 1.0f);
    // Every purpose is linked here, so purpose cannot be what stops the copy. Opacity has the
    // right layer but another name, and specular has the right name but another layer.
    KivSynchronizeLinkedTextureMapsProperties(m.get(), KivTexturePurpose::Diffuse, true, false);
    EXPECT_FALSE(HasTransformationOf(*m, KivTexturePurpose::Opacity, KivTexturePurpose::Diffuse));
    EXPECT_FALSE(HasTransformationOf(*m, KivTexturePurpose::Specular, KivTexturePurpose::Diffuse));
    KivSynchronizeLinkedTextureMapsProperties(m.get(), 32, true, true);  // ignored
    KivSynchronizeLinkedTextureMapsProperties(nullptr, 0, true, true);
}

TEST(KivMaterialTextureMaps, ApplyToAllReachesEveryMap) {
    MaterialPtr m = NewMaterial();
    // No slot has a path in this test, source included, so applying to all depends neither on
    // presence nor on a common texture.
    MarkMap(*m, 5, 3.0f);
    KivSynchronizeLinkedTextureMapsProperties(m.get(), 5, false, true);
    for (int j = 0; j < KivTexturePurpose::SlotCount; ++j) {
        EXPECT_TRUE(HasTransformationOf(*m, j, 5)) << j;
        if (j != 5) {
            // The source has strength 103, so a value of 1 in the other slots shows that strength
            // was not copied along.
            EXPECT_FLOAT_EQ(m->maps[j].strength, 1.0f) << j;
        }
    }
}

TEST(KivMaterialTextureMaps, TextureMatrixScalesThenOffsets) {
    MaterialPtr m = NewMaterial();
    KivTextureMatProp& map = m->maps[0];
    std::strcpy(map.path, "/d.png");
    map.scale[0] = 2.0f, map.scale[1] = -0.5f;
    map.offset[0] = 0.25f, map.offset[1] = 3.0f;
    gml::Matrix4f out;
    KivCalculateTextureTransformationMatrix(out, m.get(), 0);
    // The scale comes first: u is 0.5 * 2 + 0.25 = 1.25 and v is 0.5 * -0.5 + 3 = 2.75. Offsetting
    // first would give u = 1.5.
    const gml::Vector4f p = Apply(out, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(p.x(), 0.5f * 2.0f + 0.25f);
    EXPECT_FLOAT_EQ(p.y(), 0.5f * -0.5f + 3.0f);
    EXPECT_FLOAT_EQ(out.data()[12], 0.25f);  // stored row 3 as (ou, ov, 0, 1)
    EXPECT_FLOAT_EQ(out.data()[13], 3.0f);
    EXPECT_FLOAT_EQ(out.data()[15], 1.0f);
}

TEST(KivMaterialTextureMaps, UnusableTransformationsGiveTheIdentity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float su, sv, ou, ov;
        bool present;
    };
    // Each case spoils one thing only. The absent map has a usable scale of 2, so its missing path
    // alone leads to the identity, and 1e-16 shows that a scale need not be exactly zero to be
    // refused.
    for (const Case c :
         {Case{"absent", 2, 2, 0, 0, false}, Case{"zero u scale", 0, 1, 0, 0, true},
          Case{"tiny v scale", 1, 1e-16f, 0, 0, true}, Case{"infinite scale", inf, 1, 0, 0, true},
          Case{"not-a-number offset", 1, 1, nan, 0, true},
          Case{"infinite offset", 1, 1, 0, -inf, true}}) {
        KivTextureMatProp map;
        if (c.present) std::strcpy(map.path, "/t.png");
        map.scale[0] = c.su, map.scale[1] = c.sv, map.offset[0] = c.ou, map.offset[1] = c.ov;
        gml::Matrix4f out = gml::Matrix4f{};
        KivCalculateTextureTransformationMatrix(out, &map);
        EXPECT_EQ(out, gml::Matrix4f::Identity()) << c.what;
    }
    MaterialPtr m = NewMaterial();
    // Unlike an unusable map, which yields the identity, a bad index or a null material writes
    // nothing, so the caller's matrix keeps its earlier contents.
    gml::Matrix4f untouched = gml::Matrix4f{};
    KivCalculateTextureTransformationMatrix(untouched, m.get(), 32);
    KivCalculateTextureTransformationMatrix(untouched, nullptr, 0);
    EXPECT_EQ(untouched, gml::Matrix4f{});
}
