/*
 * Runs a KivGLCacher over small built scenes and checks what its display list walk finds and
 * reports. Each test first fills the caches through CacheFrame, then changes the scene data and
 * calls WalkDisplayListAndCache directly. The walk answers with KivWalkResult bits, and 0 means
 * that nothing new was found since the walk before. Changes to nodes and lights have to pass
 * through the scene adapter before the walk that should report them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/source/KivAlloc.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "scene/source/KivBone.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

// Gives mesh n bones without weights (the mesh releases them).
void GiveBones(KivMesh& mesh, int n) {
    mesh.boneCount = n;
    mesh.bones = static_cast<KivBone*>(KIV_ALLOC(sizeof(KivBone) * static_cast<uint64_t>(n), true));
    // The zeroed bytes are what make the bones weightless, and the cast to void* tells the
    // compiler that the raw fill is intended.
    std::memset(static_cast<void*>(mesh.bones), 0, sizeof(KivBone) * static_cast<uint64_t>(n));
}

TEST_F(CacherTest, SkinningRunsOnTheGPUUpTo64BonesUnlessTheMarkerKeepsItOnTheCPU) {
    struct Case {
        const char* what;
        int bones;  // 0: no skinned mesh
        bool disabled;
        bool gpu;
        int reported;
    };
    // 64 is the last count that goes to the GPU; at 65 no bones are reported either. The marker
    // differs from that: it turns GPU skinning off but still reports the mesh's 10 bones.
    const Case cases[] = {
        {"no skinned mesh", 0, false, false, kKivNoBones},
        {"64 bones", 64, false, true, 64},
        {"65 bones", 65, false, false, kKivNoBones},
        {"10 bones with the marker", 10, true, false, 10},
    };
    for (const Case& c : cases) {
        CountingTextureHost host;
        CacherScene scene;
        scene.AddMaterial();
        KivMesh* mesh = scene.AddMesh(2, 0);
        if (c.bones > 0) GiveBones(*mesh, c.bones);
        scene.engine.skinningDisabled = c.disabled;
        KivGLCacher cacher;
        scene.CacheFrame(cacher);
        // The geometry state, the geometry cacher and the shader cacher must agree, as vertex data
        // and shader code have to be made for the same kind of skinning.
        EXPECT_EQ(cacher.fGeometry.fUseGPUSkinning, c.gpu) << c.what;
        EXPECT_EQ(cacher.fGeometry.fMaxBoneCount, c.reported) << c.what;
        EXPECT_EQ(cacher.GeometryCacher()->GPUVertexSkinningEnabled(), c.gpu) << c.what;
        ASSERT_NE(cacher.ShaderCacher(), nullptr);
        EXPECT_EQ(cacher.ShaderCacher()->GPUSkinning(), c.gpu) << c.what;
        EXPECT_EQ(cacher.ShaderCacher()->MaximumBones(), c.reported) << c.what;
    }
}

TEST_F(CacherTest, TheWalkReportsMovedMeshesChangedLightsAndTheGroundPlane) {
    CountingTextureHost host;
    CacherScene scene;
    scene.AddMaterial();
    KivMesh* moved = scene.AddMesh(2, 0);
    KivMesh* ground = scene.AddMesh(2, 0);
    ground->kind = KivMeshKind::GroundPlane;
    KivGLCacher cacher;
    scene.CacheFrame(cacher);
    // The ground plane is registered as such and gets no vertex buffer of its own.
    ASSERT_NE(cacher.GeometryCacher()->GetGroundPlane(), nullptr);
    // Two meshes were added, so a count of 1 shows that the ground plane was left out.
    EXPECT_EQ(cacher.GeometryCacher()->CachedNodeCount(), 1u);
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), 0u);

    KivDisplayListNode* node = scene.host.Root()->firstChild;
    ASSERT_EQ(node->mesh, moved);
    node->matrix[3][0] = 2.0f;
    node->timestamp += 1;
    // The adapter takes over the new matrix and timestamp here, ahead of the walk.
    scene.adapter->UpdateWithKivDataStructures(&scene.host.List(), &scene.scene, 0);
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false),
              KivWalkResult::DataChanged | KivWalkResult::TransformationChanged);
    // A change is reported once; the walk that reported it leaves nothing for the next one.
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), 0u);

    KivLight* light = scene.host.NewLight(KivLightKind::Point);
    scene.host.AddLight(scene.host.Root(), light);
    scene.adapter->UpdateLightDataSourceFromKiv(&scene.host.List(), false);
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), KivWalkResult::LightsChanged);
}

TEST_F(CacherTest, ThePrintPreviewCutoffReportsDataChangedOnceAndOnHiddenMaterialChanges) {
    CountingTextureHost host;
    CacherScene scene;
    KivMaterial* material = scene.AddMaterial();
    material->transparency = 0.75f;
    scene.AddMesh(2, 0);
    KivGLCacher cacher;
    scene.CacheFrame(cacher);
    // One entry for the one material, starting as shown, so that the walk's own verdict can be
    // read back below.
    cacher.HiddenMaterialsVector().assign(1, false);
    scene.record->printSettings.buildVolumeWidth = 200.0f;
    // At 0.75 the material is above the 0.5 limit and stays shown, so DataChanged comes from the
    // cutoff being switched on by a build volume width above 0.
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), KivWalkResult::DataChanged);
    EXPECT_TRUE(cacher.fGeometryPreview.fPrintPreviewCutoffActive);
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), 0u);
    material->transparency = 0.5f;  // at most 0.5: hidden by the cutoff
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), KivWalkResult::DataChanged);
    EXPECT_EQ(cacher.HiddenMaterialsVector(), std::vector<bool>{true});
    scene.record->printSettings.buildVolumeWidth = 0.0f;
    // Switching the cutoff off clears its flag but reports no change, unlike switching it on.
    EXPECT_EQ(cacher.WalkDisplayListAndCache(false), 0u);
    EXPECT_FALSE(cacher.fGeometryPreview.fPrintPreviewCutoffActive);
}

}  // namespace
