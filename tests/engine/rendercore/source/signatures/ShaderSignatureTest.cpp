/*
 * Pins shader signature hashes to fixed MD5 values, so a change in field order, width or byte
 * order shows up as a failed comparison. Lights are counted into a tally, and the tally then
 * serves two ends: its bytes go into the signature hash, and its counts and flags become the
 * define lines put before a shader's source. Those lines also depend on two global switches,
 * shadow quality and forced flushing, so the test that sets them holds a guard that puts them
 * back. The slot names of texture maps are checked at the end, with indices just outside the
 * range.
 */
#include "engine/rendercore/source/signatures/KivShaderSignature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendercore/source/signatures/KivLightTally.h"
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"
#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"
#include "opengl_core/KivGLErrors.h"

namespace {

// MD5 of 33 and of 12 zero bytes (computed outside the engine).
constexpr const char* kMD5Of33Zeros = "099A150E83972A433492A59C2FBE98E0";
// The tally, the light signature and the scene signature share this value because the image of
// each is 12 bytes long.
constexpr const char* kMD5Of12Zeros = "8DD6BB7329A71449B0A1B292B5999164";

// Restores the shader-generation switches after a test.
class SwitchesGuard {
  public:
    // Both switches are read before the test body can change them, so the guard has to be the
    // first object in a test.
    SwitchesGuard() : mQuality(KivShadowQualityLevel()), mFlush(KivForceGLFlush()) {}
    ~SwitchesGuard() {
        // The destructor also runs when an assertion leaves the test early, so a changed switch
        // doesn't reach the next test.
        KivSetShadowQualityLevel(mQuality);
        KivSetForceGLFlush(mFlush);
    }

  private:
    int32_t mQuality;
    bool mFlush;
};

TEST(ShaderSignature, EmptySignaturesHashAsZeroImages) {
    // The length counts as well as the content: a field added to the material would change this
    // hash even while it is zero.
    EXPECT_EQ(KivMaterialSignature().ComputeHash(), kMD5Of33Zeros);
    EXPECT_EQ(KivLightTally().MakeHash(), kMD5Of12Zeros);
    EXPECT_EQ(KivLightSignature().ComputeHash(), kMD5Of12Zeros);
    EXPECT_EQ(KivSceneSignature().ComputeHash(), kMD5Of12Zeros);
}

TEST(ShaderSignature, PartsHashTheirLittleEndianImages) {
    KivLightTally tally;
    // The four counts differ from each other, so swapping any two of them changes the hash. The
    // three flags are all 1, so a swap among them would not show here.
    tally.infiniteLights = 1;
    tally.spotLights = 2;
    tally.pointLights = 3;
    tally.shadowMaps = 8;
    tally.glShadows = tally.softShadows = tally.attenuation = 1;
    EXPECT_EQ(tally.MakeHash(), "1CBFE11CA05E61872531B44E7BC38968");

    KivSceneSignature scene;
    scene.alphaPremultiply = 1;
    scene.secondBumpLayer = 1;
    scene.gpuSkinning = 1;
    scene.maximumBones = 64;
    EXPECT_EQ(scene.ComputeHash(), "419911A5EAFC39ECB88C02433E70BA5E");
}

TEST(ShaderSignature, SignatureHashJoinsNamesAndPartHashes) {
    // Only the names are set; the material, light and scene parts keep their defaults and enter
    // with the hashes of their zero images.
    KivShaderSignature signature;
    signature.vertexShaderFile = "main_vertex.glsl";
    signature.fragmentShaderFile = "main_smooth_fragment.glsl";
    EXPECT_EQ(signature.ComputeItsHash(), "C3A5839A2AE18BC2BB23564047971B9F");
    // The free function and the method have to agree.
    EXPECT_EQ(ComputeShaderSignatureHash(signature), signature.ComputeItsHash());

    // The names are fed without a separator.
    KivShaderSignature shifted = signature;
    // Both pairs join to main_vertex.glslmain_smooth_fragment.glsl, vertex name first, so two
    // different pairs of names share one hash.
    shifted.vertexShaderFile = "main_vertex.gl";
    shifted.fragmentShaderFile = "slmain_smooth_fragment.glsl";
    EXPECT_EQ(shifted.ComputeItsHash(), signature.ComputeItsHash());

    // Every field takes part.
    const std::string base = signature.ComputeItsHash();
    // Each change is made to a fresh copy, so one field at a time is compared with the base hash.
    auto differs = [&](auto change) {
        KivShaderSignature s = signature;
        change(s);
        return s.ComputeItsHash() != base;
    };
    // Slot 31 is the last one with a name, so a hash that stopped short of the end of the array
    // would fail here.
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.materialSignature.textureMaps[31] = 1; }));
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.materialSignature.useAlphaForOpacity = 1; }));
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.lightSignature.tally.shadowMaps = 1; }));
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.sceneSignature.forceDiffuseNoShadows = 1; }));
    // 65536 has only zeros in its low 16 bits. A bone count cut to 16 bits would hash like the
    // default 0.
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.sceneSignature.maximumBones = 65536; }));
    // Names are hashed as they are, without trimming.
    EXPECT_TRUE(differs([](KivShaderSignature& s) { s.fragmentShaderFile += " "; }));
}

TEST(LightTally, CountsKindsShadowMapsAndFlags) {
    const struct {
        const char* what;
        bool infinite, spot, point, shadows, soft, attenuated;
        int16_t infiniteLights, spotLights, pointLights, shadowMaps;
        uint8_t glShadows, softShadows, attenuation;
    } cases[] = {
        {"plain infinite", true, false, false, false, false, false, 1, 0, 0, 0, 0, 0, 0},
        {"shadowed infinite", true, false, false, true, false, false, 1, 0, 0, 1, 1, 0, 0},
        {"shadowed spot", false, true, false, true, false, true, 0, 1, 0, 1, 1, 0, 1},
        {"soft point", false, false, true, true, true, true, 0, 0, 1, 6, 1, 1, 1},
        {"soft without shadows", false, false, true, false, true, false, 0, 0, 1, 0, 0, 0, 0},
    };
    // An infinite or spot light with shadows adds one shadow map, a point light with shadows adds
    // six. The soft flag has an effect only together with shadows: the last row asks for soft
    // shadows alone and leaves the maps and both shadow flags at 0.
    for (const auto& c : cases) {
        KivLightTally tally;
        tally.CountTheLight(c.infinite, c.spot, c.point, c.shadows, c.soft, c.attenuated);
        EXPECT_EQ(tally.infiniteLights, c.infiniteLights) << c.what;
        EXPECT_EQ(tally.spotLights, c.spotLights) << c.what;
        EXPECT_EQ(tally.pointLights, c.pointLights) << c.what;
        EXPECT_EQ(tally.shadowMaps, c.shadowMaps) << c.what;
        EXPECT_EQ(tally.glShadows, c.glShadows) << c.what;
        EXPECT_EQ(tally.softShadows, c.softShadows) << c.what;
        EXPECT_EQ(tally.attenuation, c.attenuation) << c.what;
        EXPECT_EQ(tally.NumberOfLights(), 1) << c.what;
    }
    KivLightTally tally;
    tally.CountTheLight(false, false, true, true, false, false);
    tally.CountTheLight(false, true, false, true, false, false);
    // Counts add up over calls: 6 maps for the point light and 1 for the spot light.
    EXPECT_EQ(tally.shadowMaps, 7);
    tally.ZeroOut();
    const KivLightTally zero;
    // The bytes are compared rather than the fields, because operator== would overlook a shadow
    // map count left behind.
    EXPECT_EQ(std::memcmp(&tally, &zero, sizeof tally), 0);
}

TEST(LightTally, EqualityIgnoresShadowMapsOrShadowFlags) {
    KivLightTally a, b;
    a.CountTheLight(true, false, false, true, true, false);
    b = a;
    EXPECT_TRUE(a == b);
    // The count goes from 1 to 5 and the tallies stay equal, yet their hashes differ. Equality
    // therefore can't stand in for equal hashes, for instance as the key test of a hash table.
    b.shadowMaps = 5;
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.MakeHash(), b.MakeHash());
    b = a;
    b.softShadows = 0;
    b.glShadows = 0;
    EXPECT_TRUE(a != b);
    // This comparison leaves out the shadow flags, but attenuation and the light counts still
    // matter, as the next checks show.
    EXPECT_TRUE(a.TalliesEqualIgnoringShadows(b));
    b.attenuation = 1;
    EXPECT_FALSE(a.TalliesEqualIgnoringShadows(b));
    b = a;
    b.spotLights = 1;
    EXPECT_FALSE(a.TalliesEqual(b));
    EXPECT_FALSE(a.TalliesEqualIgnoringShadows(b));
}

TEST(LightTally, PrefixLinesCarryCountsAndTheSoftShadowBudget) {
    const SwitchesGuard guard;
    KivLightTally hard;
    hard.CountTheLight(false, true, false, true, false, false);
    std::string prefix;
    hard.AppendToShaderPrefixString(prefix);
    // The whole text is compared, so the order of the lines and the final newline are fixed too.
    EXPECT_EQ(prefix,
              "#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS 0\n"
              "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS 1\n"
              "#define NUMBER_OF_ACTIVE_POINT_LIGHTS 0\n"
              "#define ENABLE_GL_SHADOWS\n"
              "#define ENABLE_GL_SOFT_SHADOWS 0\n"
              "#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER 1\n");

    // Budget: lookups by quality (8 ... 256, else 128) over the shadow maps, rounded half
    // away from zero, at least 1; 1 whenever GL flushing is forced.
    const struct {
        int quality;
        int16_t shadowMaps;
        bool forceFlush;
        int budget;
    } cases[] = {
        {1, 6, false, 1},   {1, 16, false, 1}, {1, 17, false, 1},  {2, 12, false, 1},
        {3, 6, false, 5},   {4, 1, false, 64}, {6, 1, false, 256}, {6, 3, false, 85},
        {0, 1, false, 128}, {9, 2, false, 64}, {6, 1, true, 1},    {5, 0, false, 1},
    };
    // Quality 6 means 256 lookups: over 3 maps that is 85.33, so 85. Quality 1 means 8: over 16
    // maps 0.5 rounds up to 1, over 17 it rounds to 0 and the minimum lifts it to 1. Qualities 0
    // and 9 fall back to 128. With 0 maps the budget is 1.
    for (const auto& c : cases) {
        KivSetShadowQualityLevel(c.quality);
        KivSetForceGLFlush(c.forceFlush);
        KivLightTally soft;
        // The fields are set directly so that soft shadows can be combined with 0 maps, which the
        // lights counted above don't produce.
        soft.glShadows = soft.softShadows = 1;
        soft.shadowMaps = c.shadowMaps;
        std::string lines;
        soft.AppendToShaderPrefixString(lines);
        // The closing newline matters: without it an expected budget of 1 would also be found in
        // 128.
        const std::string expected =
            "#define ENABLE_GL_SOFT_SHADOWS 1\n#define SOFT_SHADOW_LOOKUP_BUDGET_PER_BUFFER " +
            std::to_string(c.budget) + "\n";
        EXPECT_NE(lines.find(expected), std::string::npos)
            << "quality " << c.quality << ", maps " << c.shadowMaps << ": " << lines;
    }
}

TEST(TextureMapPurpose, NamesFollowTheSlots) {
    EXPECT_STREQ(KivTextureMapPurposeName(KivDiffuseMap), "KivDiffuseMap");
    EXPECT_STREQ(KivTextureMapPurposeName(KivSpecularExponentMap), "KivSpecularExponentMap");
    EXPECT_STREQ(KivTextureMapPurposeName(KivLightMap), "KivLightMap");
    // From here on the number in the name is the slot minus 10: slot 13 gives 3 and slot 31 gives
    // 21.
    EXPECT_STREQ(KivTextureMapPurposeName(13), "KivUnknownMap3");
    EXPECT_STREQ(KivTextureMapPurposeName(31), "KivUnknownMap21");
    // Indices outside 0 to 31 give a null pointer, so a caller has to check before using the name
    // as a string.
    EXPECT_EQ(KivTextureMapPurposeName(-1), nullptr);
    EXPECT_EQ(KivTextureMapPurposeName(32), nullptr);
}

}  // namespace
