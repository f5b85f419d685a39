/*
 * Checks that the cacher turns its state (light tally, vertex skinning, a set of seven slots for
 * each material) into linked programs, and that equal signatures end in one program. The tests set
 * that state, size the sets, reload a material and then ask for its slots, because asking is what
 * compiles a slot. Getters hand out weak pointers, so a test locks one before reading its
 * signature, and compares locked pointers to tell a shared program from a new one.
 * CompiledProgramCount shows how many programs a step added.
 */
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"

namespace {

using Pointer = KivGLShaderCacher::ShaderPointer;

TulPerMaterialTextureContributionMap Contributions(std::vector<int> purposes,
                                                   bool alphaForOpacity = false) {
    TulPerMaterialTextureContributionMap map;
    for (int purpose : purposes)
        map.contributions.emplace_back(purpose, 1);
    map.useAlphaForOpacity = alphaForOpacity ? 1 : 0;
    return map;
}

// The seven slots of material index in their order, each built by asking for it.
std::vector<Pointer> Slots(KivGLShaderCacher& cacher, int index) {
    // The loop index becomes the enumerator, so the position in the result is the slot's value: 0
    // soft shadow, 1 no shadow, 2 hard shadow, 3 shadow caster, 4 unlit, 5 paint mask, 6 lighting
    // only. The tests below index by these numbers, so reordering the enum breaks them.
    std::vector<Pointer> slots;
    for (std::size_t slot = 0; slot < kKivMaterialShaderSlots; ++slot)
        slots.push_back(cacher.MaterialShader(index, static_cast<KivMaterialShaderSlot>(slot)));
    return slots;
}

// The shader lives, owns a linked program and GL agrees.
::testing::AssertionResult Links(const Pointer& pointer) {
    // The strong pointer keeps the shader alive through the checks; an expired pointer locks to
    // null and fails here before it is dereferenced.
    const auto shader = pointer.lock();
    if (!shader) return ::testing::AssertionFailure() << "no shader";
    if (!shader->IsValid()) return ::testing::AssertionFailure() << "not valid";
    GLint linked = GL_FALSE;
    glGetProgramiv(shader->Program(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return ::testing::AssertionFailure() << "not linked";
    return ::testing::AssertionSuccess();
}

// Counts the lights one at a time, all with the same shadow and softness flags. Infinite lights
// are counted with attenuation off whatever the caller passes, so Tally(2, 1, 1, true, true, true)
// holds four soft-shadowed lights of which two, the spot and the point light, are attenuated.
KivLightTally Tally(int infinite, int spot, int point, bool shadows, bool soft, bool attenuated) {
    KivLightTally tally;
    for (int i = 0; i < infinite; ++i)
        tally.CountTheLight(true, false, false, shadows, soft, false);
    for (int i = 0; i < spot; ++i)
        tally.CountTheLight(false, true, false, shadows, soft, attenuated);
    for (int i = 0; i < point; ++i)
        tally.CountTheLight(false, false, true, shadows, soft, attenuated);
    return tally;
}

}  // namespace

class ShaderCacher : public SurfaceShaderTest {};

TEST_F(ShaderCacher, EveryShaderLinksForEachLightSetPurposeShadowModeAndSkinning) {
    struct LightSet {
        const char* name;
        KivLightTally tally;
    };
    const LightSet lightSets[] = {
        {"no light", Tally(0, 0, 0, false, false, false)},
        {"one soft-shadowed point light", Tally(0, 0, 1, true, true, true)},
        {"two infinite, a spot and a point light", Tally(2, 1, 1, true, true, true)},
    };
    // Every purpose alone (also those the sources ignore), and the combinations the
    // reload builds differently: opacity from alpha, diffuse with bump and normal map.
    std::vector<TulPerMaterialTextureContributionMap> materials;
    for (int purpose = 0; purpose < kKivTextureMapPurposeCount; ++purpose)
        materials.push_back(Contributions({purpose}));
    // These two follow the single-purpose materials. The last one is reloaded again below with the
    // reload's two flags, so it has to stay last.
    materials.push_back(Contributions({KivDiffuseMap, KivOpacityMap}, true));
    materials.push_back(Contributions(
        {KivDiffuseMap, KivBumpMap, KivNormalMap, KivRoughnessMap, KivSphereEnvironmentMap}));
    const int count = static_cast<int>(materials.size());
    for (const bool skinning : {false, true}) {
        for (const LightSet& lights : lightSets) {
            // A new cacher for each pairing of lights and skinning, 2 × 3 = 6 in all, starts
            // without programs, so nothing compiled for an earlier pairing can stand in for one
            // that fails now.
            KivGLShaderCacher cacher({}, "links");
            cacher.EnableGPUVertexSkinning(skinning, 64);
            cacher.SetCurrentLightTally(lights.tally);
            // Two sets more than there are materials: the extra ones, at count and count + 1, hold
            // the last material again, each with one of the two reload flags on.
            cacher.ClearAndResizePerMaterialShadersArray(count + 2);
            for (int i = 0; i < count; ++i)
                cacher.ReloadMaterialShader(i, materials[static_cast<std::size_t>(i)], false,
                                            false);
            cacher.ReloadMaterialShader(count, materials.back(), true, false);
            cacher.ReloadMaterialShader(count + 1, materials.back(), false, true);
            for (int i = 0; i < count + 2; ++i) {
                int slot = 0;
                for (const Pointer& pointer : Slots(cacher, i))
                    EXPECT_TRUE(Links(pointer)) << lights.name << ", skinning " << skinning
                                                << ", material " << i << ", slot " << slot++;
            }
            // The pointers are gathered first and checked afterwards, so a getter that expired the
            // pointer of an earlier one would show up as "no shader".
            const std::vector<std::pair<const char*, Pointer>> special = {
                {"lighting only", cacher.GetLightingOnlyShader()},
                {"geometry preview", cacher.GetGeometryPreviewShader()},
                {"normals", cacher.GetRenderNormalsShader()},
                {"depth", cacher.GetDepthShader()},
                {"face IDs", cacher.GetMainFaceIDShader()},
                {"constant colour", cacher.GetConstantColorShader()},
                {"axis-widget face IDs", cacher.GetAxisWidgetFaceIDShader()},
                {"axis widget", cacher.GetAxisWidgetShader()},
                {"3D-scan preview", cacher.GetAndActivate3DScanPreviewShader()},
                {"hard shadow catcher", cacher.GetShadowCatcherShader(true)},
                {"soft shadow catcher", cacher.GetShadowCatcherShader(false)},
                {"flat background", cacher.GetEnvironmentShader(KivImageType::Regular)},
                {"sphere background", cacher.GetEnvironmentShader(KivImageType::Sphere)},
            };
            for (const auto& [name, pointer] : special)
                EXPECT_TRUE(Links(pointer))
                    << name << ", " << lights.name << ", skinning " << skinning;
        }
    }
    ExpectNoGLError();
}

TEST_F(ShaderCacher, EqualMaterialsShareProgramsAndAnUnchangedReloadCompilesNothing) {
    KivGLShaderCacher cacher({}, "sharing");
    cacher.SetCurrentLightTally(Tally(1, 1, 0, true, true, false));
    cacher.ClearAndResizePerMaterialShadersArray(3);
    const auto textured = Contributions({KivDiffuseMap, KivBumpMap});
    cacher.ReloadMaterialShader(0, textured, false, false);
    EXPECT_EQ(cacher.CompiledProgramCount(), 0u) << "a slot is built on its first use";
    const auto first = Slots(cacher, 0);
    const std::size_t afterFirst = cacher.CompiledProgramCount();
    EXPECT_EQ(afterFirst, 7u);  // seven signatures, all different
    cacher.ReloadMaterialShader(1, textured, false, false);
    const auto second = Slots(cacher, 1);
    EXPECT_EQ(cacher.CompiledProgramCount(), afterFirst);
    // Equal locked pointers mean that both sets refer to one shader object, not to two programs
    // built from equal text.
    for (std::size_t slot = 0; slot < first.size(); ++slot)
        EXPECT_EQ(first[slot].lock(), second[slot].lock()) << "slot " << slot;

    // A different map changes the lit and shadow-caster programs; without a diffuse map
    // difference the unlit, paint-mask and lighting-only programs stay shared.
    cacher.ReloadMaterialShader(2, Contributions({KivDiffuseMap, KivSpecularColorMap}), false,
                                false);
    const auto third = Slots(cacher, 2);
    // Slots 0 to 3 are new and slots 4 to 6 are found again, so the count goes from 7 to 11.
    EXPECT_EQ(cacher.CompiledProgramCount(), afterFirst + 4);
    EXPECT_NE(third[1].lock(), first[1].lock());
    EXPECT_EQ(third[4].lock(), first[4].lock());
    EXPECT_EQ(third[5].lock(), first[5].lock());
    EXPECT_EQ(third[6].lock(), first[6].lock());

    cacher.ReloadMaterialShader(0, textured, false, false);
    EXPECT_EQ(cacher.MaterialShader(0, KivMaterialShaderSlot::SoftShadow).lock(), first[0].lock());
    EXPECT_EQ(cacher.CompiledProgramCount(), afterFirst + 4);
}

TEST_F(ShaderCacher, ReloadBuildsEachSlotFromItsOwnSignature) {
    KivGLShaderCacher cacher({}, "slots");
    // A soft-shadowed spot light gives the variants something to clear: the hard one drops
    // softShadows, the unshadowed one drops glShadows.
    cacher.SetCurrentLightTally(Tally(0, 1, 0, true, true, false));
    cacher.ClearAndResizePerMaterialShadersArray(2);
    const auto maps = Contributions({KivDiffuseMap, KivSphereEnvironmentMap, KivBumpMap}, true);
    cacher.ReloadMaterialShader(0, maps, false, false);
    cacher.ReloadMaterialShader(1, maps, true, true);

    const auto plain = Slots(cacher, 0);
    const auto unlit = plain[4].lock();
    ASSERT_TRUE(unlit);
    // Of the three maps the unlit slot keeps the diffuse map alone; the loop covers the other
    // purposes too.
    for (int purpose = 0; purpose < kKivTextureMapPurposeCount; ++purpose)
        EXPECT_EQ(unlit->MaterialSignature().textureMaps[purpose], purpose == KivDiffuseMap ? 1 : 0)
            << purpose;
    EXPECT_EQ(unlit->SceneSignature().alphaPremultiply, 0);
    EXPECT_EQ(unlit->MaterialSignature().useAlphaForOpacity, 1);
    const auto hard = plain[2].lock();
    const auto soft = plain[0].lock();
    const auto none = plain[1].lock();
    ASSERT_TRUE(hard && soft && none);
    EXPECT_EQ(hard->LightSignature().tally.glShadows, 1);
    EXPECT_EQ(hard->LightSignature().tally.softShadows, 0);
    EXPECT_EQ(soft->LightSignature().tally.softShadows, 1);
    EXPECT_EQ(none->LightSignature().tally.glShadows, 0);
    EXPECT_EQ(plain[3].lock()->ShaderSignature().vertexShaderFile,
              kiv_shader_files::kShadowCasterVertex);
    // The paint mask drops even the diffuse map, which is why materials with different maps can
    // share its program.
    EXPECT_EQ(plain[5].lock()->MaterialSignature().textureMaps[KivDiffuseMap], 0);

    // With the noise bump no slot keeps the environment map; only the three lit variants
    // carry the noise bump and the second layer.
    const auto slots = Slots(cacher, 1);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const auto shader = slots[slot].lock();
        ASSERT_TRUE(shader) << slot;
        EXPECT_EQ(shader->MaterialSignature().textureMaps[KivSphereEnvironmentMap], 0) << slot;
        EXPECT_EQ(shader->SceneSignature().volumeBumpNoise, slot < 3 ? 1 : 0) << slot;
        EXPECT_EQ(shader->SceneSignature().secondBumpLayer, slot < 3 ? 1 : 0) << slot;
    }
}

TEST_F(ShaderCacher, IndexOutsideTheSetsChangesNothing) {
    KivGLShaderCacher cacher({}, "range");
    cacher.ClearAndResizePerMaterialShadersArray(2);
    cacher.ReloadMaterialShader(-1, Contributions({KivDiffuseMap}), false, false);
    cacher.ReloadMaterialShader(2, Contributions({KivDiffuseMap}), false, false);
    EXPECT_EQ(cacher.CompiledProgramCount(), 0u);
    // Sizing the array does not fill it: a set that was not reloaded gives expired pointers for
    // all seven slots. This also shows that neither index, one below and one above the range, was
    // redirected to a valid set.
    for (int i = 0; i < 2; ++i)
        for (const Pointer& pointer : Slots(cacher, i))
            EXPECT_TRUE(pointer.expired());
}

TEST_F(ShaderCacher, DestroyCacheExpiresEveryPointerAndEveryGetterBuildsAgain) {
    KivGLShaderCacher cacher({}, "destroy");
    EXPECT_TRUE(cacher.AllHighQualityShadersCompiled());  // no sets
    // Without sets there is nothing to compile, so the answer was true; one sized but unloaded set
    // makes it false, and the reload makes it true again.
    cacher.ClearAndResizePerMaterialShadersArray(1);
    EXPECT_FALSE(cacher.AllHighQualityShadersCompiled());
    cacher.ReloadMaterialShader(0, Contributions({KivDiffuseMap}), false, false);
    EXPECT_TRUE(cacher.AllHighQualityShadersCompiled());
    // The lock keeps the shader object alive past DestroyCache, so it can still be asked whether
    // it is valid. The program name is copied now, while the shader owns it.
    const auto normals = cacher.GetRenderNormalsShader().lock();
    const unsigned program = normals->Program();

    cacher.DestroyCache();
    EXPECT_EQ(cacher.CompiledProgramCount(), 0u);
    // The set itself outlives the destruction, since a cacher without sets would answer true
    // below, but it is empty until the material is reloaded.
    for (const Pointer& pointer : Slots(cacher, 0))
        EXPECT_TRUE(pointer.expired());
    EXPECT_FALSE(cacher.AllHighQualityShadersCompiled());
    EXPECT_FALSE(normals->IsValid());
    glUseProgram(0);  // a current program is only flagged for deletion
    EXPECT_EQ(glIsProgram(program), GL_FALSE);

    EXPECT_TRUE(Links(cacher.GetRenderNormalsShader()));
    EXPECT_TRUE(Links(cacher.GetEnvironmentShader(KivImageType::Sphere)));
    // Both getters rebuilt on demand without a reload, and nothing else was built since the
    // destruction.
    EXPECT_EQ(cacher.CompiledProgramCount(), 2u);
}

TEST_F(ShaderCacher, SkinnedGettersFollowTheSkinningStateAndTheWidgetsNeverSkin) {
    KivGLShaderCacher cacher({}, "skinning");
    cacher.EnableGPUVertexSkinning(true, 40);
    const Pointer normals = cacher.GetRenderNormalsShader();
    EXPECT_TRUE(cacher.ShaderMatchesGPUVertexSkinningState(normals));
    // The bone limit is part of the skinning state: skinning stays on, and going from 40 to 41
    // bones is enough for a mismatch.
    cacher.EnableGPUVertexSkinning(true, 41);
    EXPECT_FALSE(cacher.ShaderMatchesGPUVertexSkinningState(normals));

    cacher.EnableGPUVertexSkinning(true, 64);
    // Of these four the normals shader was built for 40 bones and has to be renewed; the other
    // three are built here for the first time.
    for (const Pointer& renewed : {cacher.GetRenderNormalsShader(), cacher.GetDepthShader(),
                                   cacher.GetConstantColorShader(), cacher.GetMainFaceIDShader()}) {
        ASSERT_TRUE(Links(renewed));
        EXPECT_EQ(renewed.lock()->SceneSignature().gpuSkinning, 1);
        EXPECT_EQ(renewed.lock()->SceneSignature().maximumBones, 64);
    }
    EXPECT_NE(cacher.GetRenderNormalsShader().lock(), normals.lock());
    for (const Pointer& widget : {cacher.GetAxisWidgetShader(), cacher.GetAxisWidgetFaceIDShader(),
                                  cacher.GetAndActivate3DScanPreviewShader()}) {
        ASSERT_TRUE(Links(widget));
        EXPECT_EQ(widget.lock()->SceneSignature().gpuSkinning, 0);
    }
}

TEST_F(ShaderCacher, EnvironmentShaderExistsForFlatAndSphereImagesOnly) {
    KivGLShaderCacher cacher({}, "environment");
    // The casts reach values that have no environment program, one of them negative. Each gives an
    // expired pointer and compiles nothing, so a caller has to test the pointer.
    EXPECT_TRUE(cacher.GetEnvironmentShader(static_cast<KivImageType>(10)).expired());
    EXPECT_TRUE(cacher.GetEnvironmentShader(static_cast<KivImageType>(-1)).expired());
    EXPECT_TRUE(cacher.GetEnvironmentShader(static_cast<KivImageType>(5)).expired());
    EXPECT_EQ(cacher.CompiledProgramCount(), 0u);
    const auto sphere = cacher.GetEnvironmentShader(KivImageType::Sphere).lock();
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->ShaderSignature().fragmentShaderFile,
              kiv_shader_files::kEnvironmentSphereFragment);
    EXPECT_NE(sphere->PurposeSamplerHandle(KivSphereEnvironmentMap), 0);
    // Types 0 and 2 share one program through two kept pointers.
    const auto regular = cacher.GetEnvironmentShader(KivImageType::Regular).lock();
    EXPECT_EQ(cacher.GetEnvironmentShader(static_cast<KivImageType>(2)).lock(), regular);
    // One program for the sphere and one shared by types 0 and 2 make two, although three types
    // were served.
    EXPECT_EQ(cacher.CompiledProgramCount(), 2u);
}

TEST_F(ShaderCacher, ShadowCatchersFollowTheLightTally) {
    KivGLShaderCacher cacher({}, "catchers");
    cacher.SetCurrentLightTally(Tally(1, 0, 0, true, true, false));
    // Both shaders are held by strong pointers to the end of the test, so a renewed shader cannot
    // take over an old address and the comparisons below stay meaningful.
    const auto soft = cacher.GetShadowCatcherShader(false).lock();
    const auto hard = cacher.GetShadowCatcherShader(true).lock();
    ASSERT_TRUE(soft && hard);
    EXPECT_NE(soft, hard);
    EXPECT_EQ(hard->LightSignature().tally.softShadows, 0);
    EXPECT_TRUE(soft->HandlesCached());
    // The soft variant matches the tally and is kept; the hard one differs in its own soft
    // flag, so each call renews it (the same program) and reads its handles again.
    EXPECT_EQ(cacher.GetShadowCatcherShader(false).lock(), soft);
    EXPECT_EQ(cacher.GetShadowCatcherShader(true).lock(), hard);
    EXPECT_TRUE(hard->HandlesCached());

    // A second infinite light changes the tally, so the kept soft catcher no longer matches and
    // the getter returns another program, which has a block for light 1.
    cacher.SetCurrentLightTally(Tally(2, 0, 0, true, true, false));
    const auto renewed = cacher.GetShadowCatcherShader(false).lock();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, soft);
    EXPECT_EQ(renewed->LightSignature().tally.infiniteLights, 2);
    EXPECT_NE(renewed->InfiniteLightBlock(1).position, 0);
}

TEST_F(ShaderCacher, ProgramsAreKeyedByTheSignaturesMD5) {
    // The keys, computed apart with an independent MD5 over the names and the part images.
    constexpr const char* kDefault = "AA46C712CC1B1BED1EC260802559C785";
    // The keys depend on the hashed bytes, so a changed field, default value or source name in
    // these signatures needs new constants here.
    constexpr const char* kSoftPointDiffuseSkinned64 = "C6149056DD4A6C576A86CC55444767F4";
    KivGLShaderCacher cacher({}, "hashes");
    const auto lightingOnly = cacher.GetLightingOnlyShader().lock();
    ASSERT_TRUE(lightingOnly);
    EXPECT_EQ(cacher.ShaderCache().Find(kDefault), lightingOnly);

    // From here the state follows the name of the second key: a soft-shadowed point light, 64
    // bones and a diffuse map, all set before the slot is asked for.
    cacher.SetCurrentLightTally(Tally(0, 0, 1, true, true, false));
    cacher.EnableGPUVertexSkinning(true, 64);
    cacher.ClearAndResizePerMaterialShadersArray(1);
    cacher.ReloadMaterialShader(0, Contributions({KivDiffuseMap}), false, false);
    const auto soft = cacher.MaterialShader(0, KivMaterialShaderSlot::SoftShadow).lock();
    ASSERT_TRUE(soft);
    EXPECT_EQ(cacher.ShaderCache().Find(kSoftPointDiffuseSkinned64), soft);
}
