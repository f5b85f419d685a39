/*
 * Checks the life cycle of a KivGLCacher: what it answers while empty, how it binds to a scene,
 * and what its different releases give back. CacheFrame fills the caches, and afterwards a test
 * calls ReleaseGPUResources, ReleaseShadersAndTextures or EmergencyCachedMaterialsShutdown and
 * asks OpenGL whether the texture names still exist. The cacher refers to its scene weakly, so the
 * scene's owner decides when another scene may take its place. Tests that use CacherTest also
 * cache a second time after a release, to show that the cacher can be filled again.
 */
#include "engine/gl/cache/KivGLCacher.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <vector>

#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

TEST(KivGLCacher, RenderQualityTakesOnlyTheLevelsZeroToTwo) {
    // The quality level is shared beyond this cacher, so it is put back at the end for the tests
    // that run later.
    const int16_t saved = KivGLRenderQualityLevel();
    KivGLCacher cacher;
    struct Case {
        int given;
        int16_t expected;
    };
    KivSetGLRenderQualityLevel(1);
    // The cases build on each other, as a refused value leaves the level before it in place: 3
    // keeps 0 and -1 keeps 2. The value is cut to 16 bits before the range check, so 65536 becomes
    // 0 and is taken, while 65539 becomes 3 and is refused, which keeps 1.
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{2, 2}, Case{-1, 2}, Case{65536, 0},
                         Case{1, 1}, Case{65539, 1}}) {
        cacher.UpdateRenderQuality(c.given);
        EXPECT_EQ(KivGLRenderQualityLevel(), c.expected) << c.given;
    }
    KivSetGLRenderQualityLevel(saved);
}

TEST(KivGLCacher, AnEmptyCacheAnswersNoMaterialAndSaysWhyItRecachesEverything) {
    kivtest::CacheLogCapture log;
    KivGLCacher cacher;
    EXPECT_EQ(cacher.GetCachedMaterial(0), nullptr);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "WARNING: NO Material cache, while cached material is requested!\n"});
    EXPECT_EQ(cacher.GetCachedGroundPlaneMaterial(), nullptr);
    EXPECT_EQ(cacher.ActiveLightCacher(), nullptr);
    log.Clear();
    cacher.LogRecachingMessage();
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"RECACHE: RECACHING ALL because: \n",
                                                        "     - fCachedMaterials is NULL\n"}));

    // Resizing the vector by hand gives the cache two materials without a scene or a GL context,
    // so the valid indices are 0 and 1.
    cacher.fCaches.fCachedMaterials.resize(2);
    log.Clear();
    EXPECT_EQ(cacher.GetCachedMaterial(2), nullptr);
    EXPECT_EQ(cacher.GetCachedMaterial(-1), nullptr);
    EXPECT_EQ(log.Count("ERROR: Material Index  2 is Out of Bounds in GetCachedMaterial() (total "
                        "cached materials is 2)!\n"),
              1);
    cacher.fCaches.fCachedMaterials[1].fHasTransparency = true;
    const auto copy = cacher.GetCachedMaterial(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->fHasTransparency);
    // The caller gets a copy, so changing it does not change the cached material.
    EXPECT_NE(copy.get(), &cacher.fCaches.fCachedMaterials[1]);
    log.Clear();
    cacher.LogRecachingMessage();
    // A filled material vector is enough for the message to change, even though no frame was
    // cached.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"RECACHE: Not needed. \n"});
}

TEST_F(CacherTest, ALivingSceneStaysBoundAndAnExpiredOneChangesNothing) {
    CountingTextureHost host;
    CacherScene scene;
    scene.AddMaterial();
    scene.AddMesh(2, 0);
    KivGLCacher cacher;
    scene.CacheFrame(cacher);
    // Kept as a bare address, to see later that the shader cacher was not replaced.
    KivGLShaderCacher* shaders = cacher.ShaderCacher();
    ASSERT_NE(shaders, nullptr);
    ASSERT_EQ(cacher.MaterialCount(), 1);

    // A second scene while the first lives: the first keeps its caches and its binding.
    CacherScene other;
    other.AddMaterial();
    other.AddMaterial();
    // No CacheFrame runs for this scene, so its adapter has to be filled by hand.
    other.adapter->UpdateWithKivDataStructures(&other.host.List(), &other.scene, 0);
    cacher.BindScene(&other.host.List(), other.adapter);
    EXPECT_EQ(cacher.fScene.fSceneDataSource.lock(), scene.adapter);
    EXPECT_EQ(cacher.ShaderCacher(), shaders);
    // The other scene has two materials, so a count of 1 shows that its data was not taken over.
    EXPECT_EQ(cacher.MaterialCount(), 1);

    // An expired reference changes nothing, not even the display list.
    boost::weak_ptr<TulISceneDataSource> expired;
    {
        // The only owner goes out of scope at the closing brace, which leaves a weak pointer that
        // once referred to a scene but can no longer be locked.
        auto gone = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
        expired = gone;
    }
    KivDisplayList* bound = cacher.fDisplayList;
    cacher.BindScene(&scene.host.List(), expired);
    EXPECT_EQ(cacher.fDisplayList, bound);

    // Once the first scene is gone, the next one replaces it and its caches.
    scene.adapter.reset();
    cacher.BindScene(&other.host.List(), other.adapter);
    EXPECT_EQ(cacher.fScene.fSceneDataSource.lock(), other.adapter);
    // Binding alone already drops the old scene's materials; they are not kept until the next
    // frame.
    EXPECT_TRUE(cacher.fCaches.fCachedMaterials.empty());
    EXPECT_FALSE(cacher.fMaterialCacheInitialized);
}

TEST_F(CacherTest, CacheAndReleaseCyclesLeaveNoTextureOrProgramBehind) {
    CountingTextureHost host;
    host.AddLayer(3, 8, 8);
    CacherScene scene;
    KivMaterial* material = scene.AddMaterial();
    CacherScene::SetMap(*material, KivTexturePurpose::Diffuse, 3, "paint");
    scene.AddMesh(2, 0);
    KivGLCacher cacher;
    // Several rounds, so that each new fill starts from what the release before it left behind.
    for (int cycle = 0; cycle < 3; ++cycle) {
        scene.CacheFrame(cacher);
        const auto texture =
            cacher.fCaches.fCachedMaterials[0].LiveTexture(KivTexturePurpose::Diffuse);
        ASSERT_NE(texture, nullptr);
        const unsigned name = texture->GetGLID();
        ASSERT_TRUE(glIsTexture(name));
        // The shader cache owns the programs: they go when their shaders expire.
        const auto watched =
            cacher.ShaderCacher()->MaterialShader(0, KivMaterialShaderSlot::NoShadow);
        // The reference must stay weak: a locked pointer held here would keep the shader alive
        // through the release and the check below would fail.
        ASSERT_FALSE(watched.expired());
        EXPECT_TRUE(cacher.ActiveLightCacher() != nullptr);
        cacher.ReleaseGPUResources();
        EXPECT_TRUE(watched.expired());
        // The local texture pointer is still held at this point, so the GL name is freed by the
        // release itself and not by the last owner going away.
        EXPECT_FALSE(glIsTexture(name)) << cycle;
        EXPECT_EQ(cacher.ShaderCacher(), nullptr);
        EXPECT_EQ(cacher.fCaches.fLightCacher, nullptr);
        EXPECT_FALSE(cacher.fMaterialCacheInitialized);
        EXPECT_TRUE(cacher.fTextures.fTextureCache.Textures().empty());
        EXPECT_EQ(cacher.GeometryCacher()->CachedNodeCount(), 0u);
    }
    ExpectNoGLError();
}

TEST_F(CacherTest, AnEmergencyShutdownDropsShadersAndTexturesButKeepsTheScene) {
    CountingTextureHost host;
    host.AddLayer(3, 8, 8);
    CacherScene scene;
    KivMaterial* material = scene.AddMaterial();
    CacherScene::SetMap(*material, KivTexturePurpose::Diffuse, 3, "paint");
    scene.AddMesh(2, 0);
    KivGLCacher cacher;
    scene.CacheFrame(cacher);
    const unsigned name =
        cacher.fCaches.fCachedMaterials[0].LiveTexture(KivTexturePurpose::Diffuse)->GetGLID();
    // The geometry is counted before the shutdown, because its nodes must outlast the materials.
    const std::size_t nodes = cacher.GeometryCacher()->CachedNodeCount();
    ASSERT_GT(nodes, 0u);
    kivtest::CacheLogCapture log;
    cacher.EmergencyCachedMaterialsShutdown();
    // The shutdown makes the engine report its capabilities once.
    EXPECT_EQ(scene.engine.capabilityReports, 1);
    EXPECT_TRUE(log.Contains("Deallocating GPU resources for cached materials, 1 materials.\n"));
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(cacher.fCaches.fCachedMaterials.empty());
    EXPECT_FALSE(cacher.fMaterialCacheInitialized);
    EXPECT_EQ(cacher.fScene.fSceneDataSource.lock(), scene.adapter);
    EXPECT_EQ(cacher.GeometryCacher()->CachedNodeCount(), nodes);
    // The next frame starts again from an uninitialised cache.
    scene.CacheFrame(cacher);
    EXPECT_EQ(cacher.MaterialCount(), 1);
    EXPECT_NE(cacher.fCaches.fCachedMaterials[0].LiveTexture(KivTexturePurpose::Diffuse), nullptr);
}

TEST_F(CacherTest, TheSketchPatternPrefersTheGroundPlanesOwnAndIsReleasedWithTheTextures) {
    CountingTextureHost host;
    host.AddLayer(8, 4, 4);
    CacherScene scene;
    scene.AddMesh(2, 0);
    KivGLCacher cacher;
    // The mesh above already refers to material 0, so the material has to be added before the
    // frame is cached.
    scene.AddMaterial();
    scene.CacheFrame(cacher);
    EXPECT_TRUE(cacher.GetCachedSketchPatternTexture().expired());  // no ground plane

    KivMaterial* ground = scene.AddMaterial();
    ground->groundPlane = 1;
    // Empties the cache that was built for one material, so that the next frame sets it up for
    // two, the ground plane's included.
    cacher.ReleaseGPUResources();
    scene.CacheFrame(cacher);
    const auto fallback = cacher.GetCachedSketchPatternTexture().lock();
    // The ground material has no self-illumination map yet, so the cacher supplies a pattern of
    // its own.
    ASSERT_NE(fallback, nullptr);
    const unsigned name = fallback->GetGLID();
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(cacher.GetCachedSketchPatternTexture().lock(), fallback);  // served from the cache
    cacher.ReleaseShadersAndTextures();
    // As the fallback is still held here, the release must have deleted the GL texture itself.
    EXPECT_FALSE(glIsTexture(name));

    CacherScene::SetMap(*ground, KivTexturePurpose::SelfIllumination, 8, "pencil");
    scene.CacheFrame(cacher);
    // With a map of its own, the ground material at index 1 provides the pattern, and the very
    // same texture object is handed out instead of a second copy.
    EXPECT_EQ(cacher.GetCachedSketchPatternTexture().lock(),
              cacher.fCaches.fCachedMaterials[1].LiveTexture(KivTexturePurpose::SelfIllumination));
    ExpectNoGLError();
}

}  // namespace
