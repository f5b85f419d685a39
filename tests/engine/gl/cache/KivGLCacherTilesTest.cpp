#include <gtest/gtest.h>

#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

// A super-resolution texture container: a 100 x 100 document tiled by meshes whose boxes are
// document pixels (y up), each with a diffuse texture of its own layer.
struct ContainerScene {
    CountingTextureHost host;
    CacherScene scene;
    KivGLCacher cacher;

    ContainerScene() {
        scene.record->destination.documentRect = KivVRect{0, 0, 100, 100};
        scene.record->destination.tileRect = KivVRect{0, 0, 50, 50};  // the upper left quarter
    }
    // A mesh over columns [left, right) and document rows [top, bottom) (y down).
    KivMesh* AddPatch(int32_t layer, float left, float top, float right, float bottom,
                      int triangles = 2) {
        KivMaterial* material = scene.AddMaterial();
        CacherScene::SetMap(*material, KivTexturePurpose::Diffuse, layer, "patch");
        host.AddLayer(layer, 4, 4);
        KivMesh* mesh =
            scene.AddMesh(triangles, static_cast<int>(scene.host.List().materials.size()) - 1);
        mesh->untransformedBox.xMin = left;
        mesh->untransformedBox.xMax = right;
        mesh->untransformedBox.yMin = 100.0f - bottom;
        mesh->untransformedBox.yMax = 100.0f - top;
        return mesh;
    }
    void BindContainer() {
        scene.adapter->UpdateWithKivDataStructures(&scene.host.List(), &scene.scene, 0);
        cacher.BindEngine(&scene.engine);
        cacher.BindRenderState(&scene.record->state);
        cacher.BindScene(&scene.host.List(), scene.adapter);
        cacher.fMeshesInTile.fSceneIsSuperResolutionTextureContainer = true;
    }
};

TEST_F(CacherTest, OrdinaryScenesHaveNoTileListAndEveryMeshCounts) {
    ContainerScene s;
    KivMesh* mesh = s.AddPatch(3, 60, 60, 90, 90);
    s.scene.CacheFrame(s.cacher);
    EXPECT_FALSE(s.cacher.UpdateMeshesInTileList());
    EXPECT_EQ(s.cacher.fMeshesInTile.Count(), kKivNoTileList);
    EXPECT_TRUE(s.cacher.IsMeshInCurrentTile(mesh));
    EXPECT_TRUE(s.cacher.IsMeshInCurrentTile(nullptr));
}

TEST_F(CacherTest, TheTileListHoldsTheMeshesThatMeetTheTile) {
    ContainerScene s;
    KivMesh* inside = s.AddPatch(1, 10, 10, 40, 40);
    KivMesh* across = s.AddPatch(2, 40, 40, 80, 80);
    KivMesh* touching = s.AddPatch(3, 50, 0, 90, 40);  // shares the tile's right edge only
    KivMesh* outside = s.AddPatch(4, 60, 60, 90, 90);
    KivMesh* ground = s.AddPatch(5, 0, 0, 100, 100);
    ground->kind = KivMeshKind::GroundPlane;
    KivMesh* faceless = s.AddPatch(6, 0, 0, 20, 20, 0);
    s.BindContainer();
    EXPECT_TRUE(s.cacher.UpdateMeshesInTileList());
    EXPECT_TRUE(s.cacher.fSuperResolutionTextureRecache);
    EXPECT_EQ(s.cacher.fMeshesInTile.Count(), 3);
    for (const KivMesh* mesh : {inside, across, faceless})
        EXPECT_TRUE(s.cacher.IsMeshInCurrentTile(mesh)) << mesh->untransformedBox.xMin;
    for (const KivMesh* mesh : {touching, outside, ground})
        EXPECT_FALSE(s.cacher.IsMeshInCurrentTile(mesh)) << mesh->untransformedBox.xMin;

    // The tile's textures fit; a mesh without faces is passed over by the estimate.
    kivtest::CacheLogCapture log;
    s.cacher.MainSynchronizeTexturesAndShaders();
    EXPECT_TRUE(s.cacher.fMaterialCacheInitialized);
    EXPECT_TRUE(log.Contains("Cache SRT: 2 textures incoming,  memory to add is : 12,800 bytes\n"));
    EXPECT_EQ(s.host.layers[1].pixelRequests, 1);

    // A tile that meets nothing: count 0, no mesh counts, the ordinary branch runs.
    s.scene.record->destination.tileRect = KivVRect{95, 95, 99, 99};
    for (KivMesh* mesh : {inside, across, touching, outside, faceless})
        mesh->untransformedBox.xMax = mesh->untransformedBox.xMin + 1.0f;
    s.cacher.UpdateMeshesInTileList();
    EXPECT_EQ(s.cacher.fMeshesInTile.Count(), 0);
    EXPECT_FALSE(s.cacher.IsMeshInCurrentTile(inside));
}

TEST_F(CacherTest, AFullTileCacheStartsOverWithTheSceneLightsInPlace) {
    ContainerScene s;
    s.AddPatch(1, 10, 10, 40, 40);
    s.AddPatch(2, 0, 0, 30, 30);
    s.host.layers[1].width = s.host.layers[1].height = 64;
    s.host.layers[2].width = s.host.layers[2].height = 64;
    s.scene.record->state.textureVideoMemoryKB = 1 << 20;  // the budget measures 32,768 bytes
    s.BindContainer();
    s.cacher.UpdateMeshesInTileList();
    s.cacher.MainSynchronizeTexturesAndShaders();
    ASSERT_TRUE(s.cacher.fMaterialCacheInitialized);
    ASSERT_EQ(s.cacher.fTextures.fTextureCache.GetVRAMUsage(), 32768u);

    // Two new patches of 30 x 30 texels would bring the cache to 32,768 + 7,200 bytes, over
    // the limit: the cache is emptied, the lights are made again before the walk, and the
    // second attempt (the host's textures are smaller now) fits.
    s.AddPatch(3, 5, 5, 35, 35);
    s.AddPatch(4, 15, 15, 45, 45);
    s.host.layers[1].width = s.host.layers[1].height = 4;
    s.host.layers[2].width = s.host.layers[2].height = 4;
    s.scene.adapter->UpdateWithKivDataStructures(&s.scene.host.List(), &s.scene.scene, 0);
    s.cacher.BindScene(&s.scene.host.List(), s.scene.adapter);
    s.cacher.fMeshesInTile.fSceneIsSuperResolutionTextureContainer = true;
    s.cacher.fMeshesInTile.fSuperResolutionTextureCacheLimit = 39000;
    s.cacher.UpdateMeshesInTileList();
    ASSERT_EQ(s.cacher.fMeshesInTile.Count(), 4);
    kivtest::CacheLogCapture log;
    s.cacher.MainSynchronizeTexturesAndShaders();
    EXPECT_EQ(log.Count("Cache SRT: Texture cache is full, releasing all the textures!!!\n"), 1);
    EXPECT_TRUE(s.cacher.fMaterialCacheInitialized);
    EXPECT_NE(s.cacher.fCaches.fLightCacher, nullptr);
    ASSERT_EQ(s.cacher.MaterialCount(), 4);
    EXPECT_NE(s.cacher.fCaches.fCachedMaterials[3].LiveTexture(KivTexturePurpose::Diffuse),
              nullptr);
    ExpectNoGLError();
}

TEST_F(CacherTest, ATileThatCannotFitEvenAfterEmptyingSaysWhy) {
    ContainerScene s;
    s.AddPatch(1, 0, 0, 50, 50);
    s.AddPatch(2, 0, 0, 40, 40);
    s.BindContainer();
    s.cacher.fMeshesInTile.fSuperResolutionTextureCacheLimit = 100;
    s.cacher.UpdateMeshesInTileList();
    kivtest::CacheLogCapture log;
    s.cacher.MainSynchronizeTexturesAndShaders();
    EXPECT_EQ(log.Count("Cache SRT: Texture cache is full, releasing all the textures!!!\n"), 2);
    EXPECT_TRUE(
        log.Contains("ERROR>>> Could not cache super-resolution NIMBO texture. Caching "
                     "limit (0 mb) too small? "));
    EXPECT_FALSE(s.cacher.fMaterialCacheInitialized);
    EXPECT_EQ(s.host.PixelRequests(), 0);
}

}  // namespace
