/*
 * Checks how a KivGLCacher keeps textures, shaders and transparency flags in step with the scene's
 * materials. SynchronizeMaterialTextures compares the materials' texture keys with the cached ones
 * and notes changed materials in fReloadMaterialShadersWorklist, which SynchronizeMaterialShaders
 * then works off and empties. CountingTextureHost counts the size and pixel requests, so a test
 * can tell a reload from a cache hit. Further tests cover hidden layers, the texture memory budget
 * with its shrink steps, and reload requests for materials outside the cache.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivMaterialTransparencyIndicator.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "opengl_core/KivGLExceptions.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

constexpr int32_t kSharedLayer = 5;
constexpr int32_t kPaintLayer = 6;
constexpr int32_t kMaskLayer = 7;

// Materials 0 and 1 show one diffuse texture; material 2 has diffuse and opacity maps.
struct ThreeMaterials {
    // The scene has to come before the three material pointers, whose initialisers call it.
    CacherScene scene;
    CountingTextureHost host;
    KivMaterial* first = scene.AddMaterial();
    KivMaterial* second = scene.AddMaterial();
    KivMaterial* masked = scene.AddMaterial();

    ThreeMaterials() {
        host.AddLayer(kSharedLayer, 8, 8);
        host.AddLayer(kPaintLayer, 4, 4);
        host.AddLayer(kMaskLayer, 4, 4);
        CacherScene::SetMap(*first, KivTexturePurpose::Diffuse, kSharedLayer, "wood");
        CacherScene::SetMap(*second, KivTexturePurpose::Diffuse, kSharedLayer, "wood");
        CacherScene::SetMap(*masked, KivTexturePurpose::Diffuse, kPaintLayer, "paint");
        CacherScene::SetMap(*masked, KivTexturePurpose::Opacity, kMaskLayer, "mask");
        for (int m = 0; m < 3; ++m)
            scene.AddMesh(4, m);
    }
};

unsigned GLNameOf(const KivGLCacher& cacher, int material, int purpose) {
    // A missing texture is turned into kInvalidGLName, so callers can compare names without
    // checking for null first.
    const auto texture = cacher.fCaches.fCachedMaterials[material].LiveTexture(purpose);
    return texture ? texture->GetGLID() : kInvalidGLName;
}

TEST_F(CacherTest, ASecondUnchangedFrameAsksNothingAndCompilesNothing) {
    ThreeMaterials s;
    KivGLCacher cacher;
    s.scene.CacheFrame(cacher);
    ASSERT_EQ(cacher.MaterialCount(), 3);
    ASSERT_NE(cacher.ShaderCacher(), nullptr);
    // Proves that the first frame really loads pixels; otherwise the zero counts of the second
    // frame would say nothing.
    EXPECT_GT(s.host.PixelRequests(), 0);
    EXPECT_NE(GLNameOf(cacher, 0, KivTexturePurpose::Diffuse), kInvalidGLName);
    // Equal materials share one texture and all seven programs.
    EXPECT_EQ(cacher.fCaches.fCachedMaterials[0].LiveTexture(KivTexturePurpose::Diffuse),
              cacher.fCaches.fCachedMaterials[1].LiveTexture(KivTexturePurpose::Diffuse));
    KivGLShaderCacher& shaders = *cacher.ShaderCacher();
    // Locks the weak reference, so the comparisons below ask whether two slots hold the very same
    // shader object.
    const auto slot = [&](int material, KivMaterialShaderSlot which) {
        return shaders.MaterialShader(material, which).lock();
    };
    ASSERT_NE(slot(0, KivMaterialShaderSlot::NoShadow), nullptr);
    EXPECT_EQ(slot(0, KivMaterialShaderSlot::NoShadow), slot(1, KivMaterialShaderSlot::NoShadow));
    EXPECT_EQ(slot(0, KivMaterialShaderSlot::SoftShadow),
              slot(1, KivMaterialShaderSlot::SoftShadow));
    EXPECT_EQ(slot(0, KivMaterialShaderSlot::PaintMask), slot(1, KivMaterialShaderSlot::PaintMask));
    // Material 2 also has an opacity map, so it cannot share the program of the other two.
    EXPECT_NE(slot(0, KivMaterialShaderSlot::NoShadow), slot(2, KivMaterialShaderSlot::NoShadow));

    const std::size_t programs = cacher.ShaderCacher()->CompiledProgramCount();
    const unsigned names[2] = {GLNameOf(cacher, 0, KivTexturePurpose::Diffuse),
                               GLNameOf(cacher, 2, KivTexturePurpose::Opacity)};
    // Clears the counts of the first frame so that what follows belongs to the second one alone.
    s.host.ForgetRequests();
    s.scene.CacheFrame(cacher);
    EXPECT_EQ(s.host.SizeRequests(), 0);
    EXPECT_EQ(s.host.PixelRequests(), 0);
    EXPECT_EQ(cacher.ShaderCacher()->CompiledProgramCount(), programs);
    EXPECT_EQ(GLNameOf(cacher, 0, KivTexturePurpose::Diffuse), names[0]);
    EXPECT_EQ(GLNameOf(cacher, 2, KivTexturePurpose::Opacity), names[1]);
    EXPECT_TRUE(cacher.fReloadMaterialShadersWorklist.empty());
    ExpectNoGLError();
}

TEST_F(CacherTest, ChangedKeysReloadOnlyTheirMaterialAndRemovedMapsAreNoticed) {
    ThreeMaterials s;
    KivGLCacher cacher;
    s.scene.CacheFrame(cacher);
    // Holding the shader keeps it alive, so an equal pointer later means that it was not rebuilt,
    // and not that a new one landed at the same address.
    const auto firstProgram =
        cacher.ShaderCacher()->MaterialShader(0, KivMaterialShaderSlot::NoShadow).lock();

    // A new texture for material 1 only.
    s.host.AddLayer(9, 2, 2);
    CacherScene::SetMap(*s.second, KivTexturePurpose::Diffuse, 9, "stone");
    s.host.ForgetRequests();
    cacher.SynchronizeMaterialTextures();
    EXPECT_EQ(cacher.fReloadMaterialShadersWorklist, (std::set<int>{1}));
    // The new layer is read once. The shared layer is not read again, although material 1 has just
    // stopped using it, because material 0 still shows it.
    EXPECT_EQ(s.host.layers[9].pixelRequests, 1);
    EXPECT_EQ(s.host.layers[kSharedLayer].pixelRequests, 0);
    // Works off the entry for material 1, which is why the next check finds 2 alone in the
    // worklist.
    cacher.SynchronizeMaterialShaders();
    EXPECT_EQ(cacher.ShaderCacher()->MaterialShader(0, KivMaterialShaderSlot::NoShadow).lock(),
              firstProgram);

    // Removing material 2's opacity map drops its texture from the material (and with it
    // the shader's opacity map) instead of keeping the stale one.
    CacherScene::RemoveMap(*s.masked, KivTexturePurpose::Opacity);
    cacher.SynchronizeMaterialTextures();
    EXPECT_EQ(cacher.fReloadMaterialShadersWorklist, (std::set<int>{2}));
    EXPECT_EQ(cacher.fCaches.fCachedMaterials[2].LiveTexture(KivTexturePurpose::Opacity), nullptr);
    EXPECT_NE(cacher.fCaches.fCachedMaterials[2].LiveTexture(KivTexturePurpose::Diffuse), nullptr);
    // So does removing a material's only map.
    CacherScene::RemoveMap(*s.first, KivTexturePurpose::Diffuse);
    cacher.SynchronizeMaterialTextures();
    EXPECT_TRUE(cacher.fCaches.fCachedMaterials[0].fTexturesByPurpose.Map().empty());
    // No shader synchronisation ran since material 2 was noted, so its entry is still waiting and
    // material 0 joins it.
    EXPECT_EQ(cacher.fReloadMaterialShadersWorklist, (std::set<int>{0, 2}));
}

TEST_F(CacherTest, TransparencyComesFromShownOpacityMapsOrTheMaterialsValue) {
    ThreeMaterials s;
    s.second->transparency = 0.25f;
    KivGLCacher cacher;
    s.scene.CacheFrame(cacher);
    // Material 0 has neither an opacity map nor a transparency value, material 1 has the value
    // 0.25 and material 2 has the map, which gives false, true, true.
    EXPECT_EQ(gMaterialTransparencyIndicator, &gMainKivSceneMaterialTransparencyIndicator);
    EXPECT_EQ(gMainKivSceneMaterialTransparencyIndicator.fMaterialHasTransparencyFlags,
              (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(cacher.fCaches.fCachedMaterials[2].fHasTransparency);

    // Hiding the opacity layer makes material 2 opaque: it has no transparency value.
    KivMarvaneTextureKey hidden;
    // A hidden layer is named by the complement of its ID: layer 7 arrives as ~7, which is -8.
    hidden.MakeDefaultMarvaneTextureKey(~kMaskLayer, "mask");
    cacher.HandleMarvaneTextureUpdate(hidden);
    EXPECT_FALSE(cacher.fCaches.fCachedMaterials[2].fHasTransparency);
    // The material's own flag is corrected at once, while the dirty mark leaves the rest to
    // SynchronizeTransparencyState.
    EXPECT_TRUE(cacher.fTransparencyDirty);
    s.masked->transparency = 0.5f;  // with one, it stays transparent while hidden
    // Picks up the new value without another texture update; the opacity layer is still hidden, so
    // the 0.5 alone makes the material transparent.
    cacher.SynchronizeTransparencyState();
    EXPECT_TRUE(cacher.fCaches.fCachedMaterials[2].fHasTransparency);
}

TEST_F(CacherTest, TheTextureBudgetShrinksTexturesUntilTheyFit) {
    struct Case {
        const char* what;
        // 0 means that no budget is checked, so nothing is shrunk.
        uint64_t availableKB;
        int shrinks;
        bool throws;
    };
    // Two 128 x 128 textures of 4 bytes: 128 KB; each shrink quarters them.
    const Case cases[] = {
        {"no size given", 0, 0, false},
        {"fits", 129, 0, false},
        {"exactly the budget does not fit", 128, 1, false},
        {"fits after two shrinks", 9, 2, false},
        {"fits only after the fourth shrink", 2, 4, false},
        {"hopeless", 1, 4, true},
    };
    // The need must be strictly below the budget. It goes 128, 32, 8, 2 and 0.5 KB with each
    // shrink: a budget of 9 is met by 8 after two steps, while a budget of 2 is not met by 2 and
    // needs the fourth step.
    for (const Case& c : cases) {
        CacherScene scene;
        CountingTextureHost host;
        host.AddLayer(kPaintLayer, 128, 128);
        host.AddLayer(kMaskLayer, 128, 128);
        KivMaterial* material = scene.AddMaterial();
        CacherScene::SetMap(*material, KivTexturePurpose::Diffuse, kPaintLayer, "paint");
        CacherScene::SetMap(*material, KivTexturePurpose::Bump, kMaskLayer, "bump");
        scene.AddMesh(2, 0);
        // Hopeless: 8 MB that still take 32 KB at a sixteenth of their width and height.
        scene.record->state.textureVideoMemoryKB = c.availableKB;
        // At a sixteenth this layer is 1024 x 8 pixels of 4 bytes, or 32 KB. With the normal width
        // both textures would come down to 0.5 KB and fit even a budget of 1.
        if (c.throws) host.layers[kPaintLayer].width = 1 << 14;
        KivGLCacher cacher;
        // Created anew in each round, so messages of one case are not counted in the next.
        kivtest::CacheLogCapture log;
        bool thrown = false;
        try {
            scene.CacheFrame(cacher);
        } catch (const ExceptionOGL& e) {
            thrown = true;
            EXPECT_STREQ(e.message, "Out of GPU Memory!") << c.what;
        }
        EXPECT_EQ(thrown, c.throws) << c.what;
        EXPECT_EQ(scene.engine.shrinks, c.shrinks) << c.what;
        // Each shrink doubles the factor: four shrinks give 16.
        EXPECT_EQ(scene.engine.flags.fTextureShrinkFactor[0], 1 << c.shrinks) << c.what;
        EXPECT_EQ(log.Count("---TEXTURE BUDGET Problem: Could not fit textures in VRAM even after "
                            "shrinking 4 times!\n"),
                  c.throws ? 1 : 0)
            << c.what;
        if (!c.throws && c.availableKB != 0) {
            // No pixel was asked for before the budget settled, and the load took the
            // shrunk size.
            const auto texture =
                cacher.fCaches.fCachedMaterials[0].LiveTexture(KivTexturePurpose::Diffuse);
            ASSERT_NE(texture, nullptr) << c.what;
            // After two shrinks, for example, the loaded texture must be 128 >> 2 = 32 pixels
            // wide.
            EXPECT_EQ(texture->CachedWidth(), 128 >> c.shrinks) << c.what;
        }
    }
    ExpectNoGLError();
}

TEST_F(CacherTest, ShaderReloadsOutsideTheCacheAreRefusedAndTheRestGoOn) {
    ThreeMaterials s;
    KivGLCacher cacher;
    s.scene.CacheFrame(cacher);
    kivtest::CacheLogCapture log;
    // Three materials are cached, so 0 to 2 are valid. The two bad indices lie on either side of
    // the good one in the set's order, so the good one has to get through whichever end the work
    // starts from.
    cacher.RequestMaterialShaderReload(-1);
    cacher.RequestMaterialShaderReload(1);
    cacher.RequestMaterialShaderReload(3);
    cacher.SynchronizeMaterialShaders();
    // One message for each refused index, and none for material 1.
    EXPECT_EQ(log.Count(">>>> ERROR: This may be caused by cache being out-of-date (Release "
                        "Resources was never called when it should have been?)\n"),
              2);
    EXPECT_TRUE(
        log.Contains(">>>> ERROR: Attempting to cache material #3 (zero-based), whence "
                     "the cache has been allocated for only 3 materials!\n"));
    EXPECT_NE(cacher.ShaderCacher()->MaterialShader(1, KivMaterialShaderSlot::NoShadow).lock(),
              nullptr);
    // Refused requests are removed as well; left in the list, they would be reported again at each
    // synchronisation.
    EXPECT_TRUE(cacher.fReloadMaterialShadersWorklist.empty());
}

}  // namespace
