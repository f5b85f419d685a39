/*
 * Drives a KivGLCacher over a small scene and checks which cached textures, flags and pixel
 * requests change when a texture notice arrives between frames. A notice carries a layer's id when
 * the layer is painted or shown, and the bitwise complement of that id when it is hidden. Most
 * tests build a PaintedScene, whose constructor caches two frames and clears the request counts,
 * then send notices and compare GL names, disabled maps and counts per layer. A GL name that stays
 * while the layer's count rises means a reload in place. The last test reaches the same caches
 * through a change flagged in the render state instead of a notice.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

// The complement of a non-negative id is negative, so shown and hidden notices cannot be confused:
// layer 6 is hidden by ~6 = -7 and layer 21 by ~21 = -22.
constexpr int32_t kPaintLayer = 5;
constexpr int32_t kOtherLayer = 6;
constexpr int32_t kBackgroundLayer = 21;

KivMarvaneTextureKey Notice(int32_t layer, const char* name) {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(layer, name);
    return key;
}

// Material 0 paints with layer 5 (diffuse) and layer 6 (bump); material 1 uses layer 6 as
// its opacity; the ground-plane material 2 shows layer 21 as the background.
struct PaintedScene {
    // Members are built in this order and destroyed in reverse: the materials need the scene
    // first, and the cacher goes before the scene and the host it was used with.
    CountingTextureHost host;
    CacherScene scene;
    KivMaterial* painted = scene.AddMaterial();
    KivMaterial* masked = scene.AddMaterial();
    KivMaterial* ground = scene.AddMaterial();
    KivGLCacher cacher;

    PaintedScene() {
        // Layer 0 is registered although no map names it here; a later test adds it as a specular
        // map.
        for (const int32_t layer : {0, kPaintLayer, kOtherLayer, kBackgroundLayer})
            host.AddLayer(layer, 8, 8);
        CacherScene::SetMap(*painted, KivTexturePurpose::Diffuse, kPaintLayer, "paint");
        CacherScene::SetMap(*painted, KivTexturePurpose::Bump, kOtherLayer, "other");
        CacherScene::SetMap(*masked, KivTexturePurpose::Opacity, kOtherLayer, "other");
        CacherScene::SetMap(*ground, KivTexturePurpose::SphereEnvironment, kBackgroundLayer,
                            "backdrop");
        ground->groundPlane = 1;
        scene.record->state.backgroundImageCount = 1;
        // The two meshes, of two triangles each, use materials 0 and 1; the ground material gets
        // no mesh.
        scene.AddMesh(2, 0);
        scene.AddMesh(2, 1);
        // The material cache's initialisation drops the background; the next frame brings it.
        scene.CacheFrame(cacher);
        scene.CacheFrame(cacher);
        // Counts start from zero after this, so a test can expect exact numbers without
        // subtracting the loads of the setup.
        host.ForgetRequests();
    }
    // Tests dereference the result at once, so the material must have a live texture for the
    // purpose.
    boost::shared_ptr<const TulGLCachedTexture> Texture(int material, int purpose) const {
        return cacher.fCaches.fCachedMaterials[material].LiveTexture(purpose);
    }
};

TEST_F(CacherTest, UpdatingHidingAndShowingALayerChangesOnlyTheTexturesThatNameIt) {
    PaintedScene s;
    const unsigned paint = s.Texture(0, KivTexturePurpose::Diffuse)->GetGLID();
    const unsigned other = s.Texture(0, KivTexturePurpose::Bump)->GetGLID();
    ASSERT_TRUE(glIsTexture(paint));
    ASSERT_TRUE(glIsTexture(other));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[1].fHasTransparency);

    // Painted: only layer 5 is asked for again, into the same texture.
    EXPECT_FALSE(s.cacher.HandleMarvaneTextureUpdate(Notice(kPaintLayer, "paint")));
    EXPECT_EQ(s.host.layers[kPaintLayer].pixelRequests, 1);
    EXPECT_EQ(s.host.layers[kOtherLayer].pixelRequests, 0);
    EXPECT_EQ(s.host.layers[kBackgroundLayer].pixelRequests, 0);
    EXPECT_EQ(s.Texture(0, KivTexturePurpose::Diffuse)->GetGLID(), paint);

    // Hidden: layer 6's textures are disabled, the opacity map with them, and material 1
    // turns opaque; layer 5 is untouched.
    s.host.ForgetRequests();
    s.cacher.HandleMarvaneTextureUpdate(Notice(~kOtherLayer, "other"));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Bump));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[1].MapDisabled(KivTexturePurpose::Opacity));
    EXPECT_FALSE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Diffuse));
    EXPECT_FALSE(s.cacher.fCaches.fCachedMaterials[1].fHasTransparency);
    // Hiding works on flags alone: no layer is asked for pixels.
    EXPECT_EQ(s.host.PixelRequests(), 0);

    // Shown again: layer 6 is reloaded, the others are not, and material 1 is transparent.
    s.cacher.HandleMarvaneTextureUpdate(Notice(kOtherLayer, "other"));
    EXPECT_FALSE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Bump));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[1].fHasTransparency);
    // Two maps name layer 6, and the check leaves open whether they share one request, hence at
    // least one.
    EXPECT_GE(s.host.layers[kOtherLayer].pixelRequests, 1);
    // The counts were not cleared between hiding and showing, so this zero covers both steps.
    EXPECT_EQ(s.host.layers[kPaintLayer].pixelRequests, 0);
    EXPECT_EQ(s.Texture(0, KivTexturePurpose::Diffuse)->GetGLID(), paint);
    ExpectNoGLError();
}

TEST_F(CacherTest, LayerIdMinusOneHidesLayerZero) {
    PaintedScene s;
    CacherScene::SetMap(*s.painted, KivTexturePurpose::Specular, 0, "first");
    s.scene.CacheFrame(s.cacher);
    ASSERT_FALSE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Specular));
    // -1 is ~0, so it must reach layer 0 and not be taken for an empty id.
    s.cacher.HandleMarvaneTextureUpdate(Notice(-1, "first"));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Specular));
    EXPECT_FALSE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Diffuse));
    // 47789 names no texture at all: nothing changes.
    s.cacher.HandleMarvaneTextureUpdate(Notice(kKivNullTextureLayerID, "first"));
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Specular));
    EXPECT_FALSE(s.cacher.fCaches.fCachedMaterials[0].MapDisabled(KivTexturePurpose::Bump));
}

TEST_F(CacherTest, ABackgroundUpdateReleasesTheBackgroundAndTouchesNoMaterial) {
    PaintedScene s;
    // This pointer is taken before the notices and used after them, so the object has to outlive
    // the release of its textures.
    KivGLCachedBackground* background = s.cacher.CachedBackground();
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->GetBackgroundTextureSequence().size(), 1u);
    const unsigned paint = s.Texture(0, KivTexturePurpose::Diffuse)->GetGLID();
    s.cacher.HandleMarvaneTextureUpdate(Notice(~kBackgroundLayer, "backdrop"));
    EXPECT_TRUE(background->GetBackgroundTextureSequence().empty());
    EXPECT_FALSE(background->IsEnabled());
    EXPECT_EQ(s.scene.engine.interpolatorResets, 1);
    // Material 2 names layer 21 too, yet its map stays enabled: hiding the background is recorded
    // on the background object.
    EXPECT_FALSE(
        s.cacher.fCaches.fCachedMaterials[2].MapDisabled(KivTexturePurpose::SphereEnvironment));
    EXPECT_EQ(s.Texture(0, KivTexturePurpose::Diffuse)->GetGLID(), paint);
    EXPECT_EQ(s.host.PixelRequests(), 0);
    s.cacher.HandleMarvaneTextureUpdate(Notice(kBackgroundLayer, "backdrop"));
    EXPECT_TRUE(background->IsEnabled());
}

TEST_F(CacherTest, AnUpdateBeforeTheFirstFrameInitialisesTheCache) {
    CountingTextureHost host;
    CacherScene scene;
    scene.AddMaterial();
    scene.AddMesh(2, 0);
    // Binding by hand, without caching a frame, leaves the material cache uninitialised when the
    // first notice comes.
    scene.adapter->UpdateWithKivDataStructures(&scene.host.List(), &scene.scene, 0);
    KivGLCacher cacher;
    cacher.BindEngine(&scene.engine);
    cacher.BindRenderState(&scene.record->state);
    cacher.BindScene(&scene.host.List(), scene.adapter);
    // True goes with the initialisation; the same notice returns false once the cache is ready.
    EXPECT_TRUE(cacher.HandleMarvaneTextureUpdate(Notice(kPaintLayer, "paint")));
    EXPECT_TRUE(cacher.fMaterialCacheInitialized);
    EXPECT_EQ(cacher.MaterialCount(), 1);
    EXPECT_FALSE(cacher.HandleMarvaneTextureUpdate(Notice(kPaintLayer, "paint")));
}

TEST_F(CacherTest, ATemporaryChangeAsksForWholeTexturesOnlyWhenAKeyChanged) {
    PaintedScene s;
    // The rectangle serves as a tracer: its bottom stays 3 while nothing changes and becomes 0
    // once whole textures are asked for.
    s.scene.record->state.paintBuffer.tileRect = KivVRect{1, 1, 3, 3};
    kivtest::CacheLogCapture log;
    s.cacher.CheckForTemporaryMaterialTextureChanges();
    EXPECT_FALSE(log.Contains("Caching Textures \n-----------------------------\n"));
    EXPECT_EQ(s.scene.record->state.paintBuffer.tileRect.bottom, 3);

    s.host.AddLayer(9, 2, 2);
    CacherScene::SetMap(*s.masked, KivTexturePurpose::Opacity, 9, "new mask");
    // The flag accompanies a new key: layer 9 replaces layer 6 as the opacity of material 1, so
    // one load is expected for layer 9 and none for layer 5.
    s.scene.record->state.temporaryTextureChange = 1;
    s.scene.CacheFrame(s.cacher);
    EXPECT_EQ(log.Count("Caching Textures \n-----------------------------\n"), 1);
    EXPECT_EQ(s.scene.record->state.paintBuffer.tileRect.bottom, 0);
    EXPECT_EQ(s.host.layers[9].pixelRequests, 1);
    EXPECT_EQ(s.host.layers[kPaintLayer].pixelRequests, 0);
}

}  // namespace
