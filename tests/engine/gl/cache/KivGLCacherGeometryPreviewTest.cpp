/*
 * Checks how a KivGLCacher swaps the scene's materials and lights for those of a geometry preview
 * and back again. PreviewScene prepares two materials, and StartPreview writes the preview request
 * into the render state without running the cacher. The request takes effect at the next
 * CacheFrame or UpdateGeometryPreviewMaterialListIfNeeded call, which compares the request's stamp
 * with the one last used. Other tests cover the preview's light list and the volume noise
 * parameters, which come from the printer material and can be changed by a file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/source/KivMD5.h"
#include "base/source/KivPaths.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using kivtest::CacherScene;
using kivtest::CountingTextureHost;

constexpr int32_t kDiffuseLayer = 5;
constexpr int32_t kBumpLayer = 6;

// Material 0 has no override; material 1 is shown as the host's override, which keeps the
// scene material's bump map and transparency.
struct PreviewScene {
    // Members are initialised in this order: scene must exist before the two AddMaterial calls
    // below use it. The cacher comes last and so is destroyed first, while the scene and host are
    // still there.
    CountingTextureHost host;
    CacherScene scene;
    KivMaterial* plain = scene.AddMaterial();
    KivMaterial* bumped = scene.AddMaterial();
    KivMaterial override;
    KivGeometryPreviewMaterialOverride entry;
    KivSurfaceDetailSettings detail;
    KivGLCacher cacher;

    PreviewScene() {
        host.AddLayer(kDiffuseLayer, 4, 4);
        host.AddLayer(kBumpLayer, 4, 4);
        CacherScene::SetMap(*bumped, KivTexturePurpose::Diffuse, kDiffuseLayer, "paint");
        CacherScene::SetMap(*bumped, KivTexturePurpose::Bump, kBumpLayer, "bump");
        bumped->transparency = 0.25f;
        override.diffuse = {1.0f, 0.0f, 0.0f};
        entry.materialIndex = 1;
        // The entry points into this same object, so a copied PreviewScene would still refer to
        // the override of the original.
        entry.material = &override;
        scene.AddMesh(2, 0);
        scene.AddMesh(2, 1);
    }
    // Takes the stamp as a parameter because a changed stamp is what marks the override list as
    // new; the same entry with the same stamp is not taken up again.
    void StartPreview(uint64_t stamp) {
        RenderState& state = scene.record->state;
        state.settings.faceStyle = kKivGeometryPreviewFaceStyle;
        state.printPreviewSurfaceDetail = &detail;
        state.geometryPreviewOverrides = &entry;
        state.geometryPreviewOverrideCount = 1;
        state.geometryPreviewStamp = stamp;
    }
};

TEST_F(CacherTest, APreviewShowsTheOverridesWithTheScenesBumpAndTransparency) {
    PreviewScene s;
    s.StartPreview(7);
    s.scene.CacheFrame(s.cacher);
    ASSERT_EQ(s.cacher.fGeometryPreview.fGeometryPreviewMaterials.size(), 2u);
    // Material 0 has no override, so its name must be the scene material's. Material 1 is a mix:
    // red comes from the override, transparency 0.25 and the bump map from the scene, and the
    // diffuse map is gone because the override has none.
    const KivMaterial* first = s.cacher.GetGeometryPreviewMaterial(0);
    const KivMaterial* second = s.cacher.GetGeometryPreviewMaterial(1);
    EXPECT_EQ(std::memcmp(first->name, s.plain->name, sizeof first->name), 0);
    EXPECT_EQ(second->diffuse.red, 1.0f);
    EXPECT_EQ(second->transparency, 0.25f);
    EXPECT_EQ(second->maps[KivTexturePurpose::Diffuse].path[0], '\0');
    EXPECT_EQ(second->maps[KivTexturePurpose::Bump].layerID, kBumpLayer);
    // Two preview materials give the indices 0 and 1, so 2 is past the end and answers null.
    EXPECT_EQ(s.cacher.GetGeometryPreviewMaterial(2), nullptr);
    // The preview's textures are the preview materials': only the bump map.
    EXPECT_EQ(s.cacher.fCaches.fCachedMaterials[1].LiveTexture(KivTexturePurpose::Diffuse),
              nullptr);
    EXPECT_NE(s.cacher.fCaches.fCachedMaterials[1].LiveTexture(KivTexturePurpose::Bump), nullptr);
    EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[1].fHasVolumeNoiseParameters);
    EXPECT_TRUE(s.cacher.fUseGeometryPreviewLightCacher);
    EXPECT_EQ(s.cacher.ActiveLightCacher().get(),
              s.cacher.fGeometryPreview.fGeometryPreviewLightCacher.get());
    // With nothing switched off, the engine's four preview lights all count as infinite lights.
    EXPECT_EQ(s.cacher.ShaderCacher()->CurrentLightTally().infiniteLights, 4);
}

TEST_F(CacherTest, ThePreviewSwitchAnswersTrueForANewStampAndOnLeaving) {
    PreviewScene s;
    s.scene.CacheFrame(s.cacher);
    ASSERT_TRUE(s.cacher.fMaterialCacheInitialized);
    // Without preview settings and with no preview to leave, there is nothing to switch.
    EXPECT_FALSE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));

    // The first preview frame: the face style differs from the initial 128, so the material
    // cache is initialised again and every shader rebuilt.
    s.StartPreview(7);
    EXPECT_TRUE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));
    EXPECT_TRUE(s.cacher.fGeometryPreview.fIsGeometryPreviewPass);
    EXPECT_FALSE(s.cacher.fMaterialCacheInitialized);
    EXPECT_TRUE(s.cacher.fRecompileAllShaders);
    // This frame rebuilds the material cache that the switch above marked as uninitialised, so the
    // calls after it start from a settled preview with stamp 7.
    s.scene.CacheFrame(s.cacher);
    EXPECT_FALSE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));  // same stamp
    s.scene.record->state.geometryPreviewStamp = 8;
    EXPECT_TRUE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));

    // Leaving: the settings disappear.
    s.scene.record->state.printPreviewSurfaceDetail = nullptr;
    s.scene.record->state.settings.faceStyle = 4;
    EXPECT_TRUE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));
    EXPECT_FALSE(s.cacher.fGeometryPreview.fIsGeometryPreviewPass);
    EXPECT_TRUE(s.cacher.fGeometryPreview.fGeometryPreviewMaterials.empty());
    // The call before has already left the preview, so leaving is answered with true once and not
    // again.
    EXPECT_FALSE(s.cacher.UpdateGeometryPreviewMaterialListIfNeeded(true));
    // What the engine does before each walk; the kit leaves it to the engine.
    s.cacher.fUseGeometryPreviewLightCacher = false;
    s.scene.CacheFrame(s.cacher);
    // Both the lights and the diffuse texture of material 1, which the preview had dropped, must
    // come from the scene again.
    EXPECT_EQ(s.cacher.ActiveLightCacher().get(), s.cacher.fCaches.fLightCacher.get());
    EXPECT_NE(s.cacher.fCaches.fCachedMaterials[1].LiveTexture(KivTexturePurpose::Diffuse),
              nullptr);
}

TEST_F(CacherTest, PreviewLightsAreTheSwitchedOnOnesWithIdsFromTheirRecords) {
    PreviewScene s;
    // The changes go straight into the engine's own light records and must be made before the list
    // is first asked for, since it is built once.
    KivLight* lights = s.scene.engine.previewLights;
    lights[2].on = 0;
    lights[3].intensity = 0.0f;
    std::strcpy(lights[1].uniqueID, "kept-id");
    // Copied before the cacher writes an ID into the record: the digest covers the whole record,
    // the uniqueID field included, so a copy taken later would give another value.
    KivLight expectedRecord = lights[0];
    KivMD5Context md5;
    md5.BlockUpdate(reinterpret_cast<const unsigned char*>(&expectedRecord), sizeof expectedRecord);
    const std::string expectedID = md5.ComputeMD5Digest().GetHexString();

    // Binding the engine is enough for the preview lights; no frame has to be cached first.
    s.cacher.BindEngine(&s.scene.engine);
    const auto list = s.cacher.Get3DPrintingDefaultLightList().lock();
    ASSERT_NE(list, nullptr);
    // Of four lights, number 2 is off and number 3 has no intensity, which leaves 0 and 1. Light 0
    // gets the digest as its ID, while light 1 keeps the one it already had.
    ASSERT_EQ(list->mLights.size(), 2u);
    EXPECT_EQ(std::string(lights[0].uniqueID), expectedID);
    EXPECT_EQ(std::string(lights[1].uniqueID), "kept-id");
    const auto* kivList = dynamic_cast<const KivLightListDataSourceImplementation*>(list.get());
    ASSERT_NE(kivList, nullptr);
    const KivLightTally tally = kivList->GetLightTally();
    EXPECT_EQ(tally.infiniteLights, 2);
    EXPECT_EQ(tally.glShadows, 1);
    EXPECT_FALSE(list->GetHash().empty());
    // Built once per cacher.
    EXPECT_EQ(s.cacher.Get3DPrintingDefaultLightList().lock(), list);
}

TEST_F(CacherTest, PreviewNoiseComesFromThePrinterMaterialInUseAndTheOverrideFile) {
    struct Case {
        const char* what;
        const char* file;  // null: no file
        uint8_t on;
        float values[4];
    };
    // The printer material supplies on = 1 and the values 1 to 4. The first three cases leave them
    // untouched. In the last one the file sets the flag to 0, 7.5 replaces the second value and
    // the fourth becomes 0, while the first and third stay as the printer gave them.
    const Case cases[] = {
        {"no file", nullptr, 1, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"file that does not parse", "<PreviewVolumeNoiseDisplay>", 1, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"no top element", "<Other><NoiseOn flag=\"0\"/></Other>", 1, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"some children",
         "<PreviewVolumeNoiseDisplay><NoiseOn flag=\"0\"/>"
         "<HigherFrequencyLookupOffset value=\"7.5\"/><NoiseMagnitude value=\"many\"/>"
         "<CubicCentimeterLookupScale/></PreviewVolumeNoiseDisplay>",
         0,
         {1.0f, 7.5f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        PreviewScene s;
        // Printer material 1 is in use: the first table entry within the list.
        KivPrinterMaterial printers[2];
        printers[1].volumeNoise.on = 1;
        for (int k = 0; k < 4; ++k)
            printers[1].volumeNoise.values[k] = static_cast<float>(k + 1);
        KivPrintSettings& print = s.scene.record->printSettings;
        print.printerMaterials = printers;
        print.printerMaterialCount = 2;
        // With two printer materials, 5 is outside the list and is passed over; the next entry, 1,
        // picks printers[1].
        print.printerMaterialTable[0] = 5;
        print.printerMaterialTable[1] = 1;
        // Declared outside the if so that the marker file object lives until the end of the round,
        // past the CacheFrame that reads the file.
        std::unique_ptr<ScopedMarkerFile> file;
        if (c.file != nullptr)
            file = std::make_unique<ScopedMarkerFile>("override_3d_noise.xml", c.file);
        s.StartPreview(1);
        s.scene.CacheFrame(s.cacher);
        const KivVolumeNoiseParameters& noise = s.cacher.fCaches.fCachedMaterials[0].fVolumeNoise;
        EXPECT_EQ(noise.on, c.on) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(noise.values[k], c.values[k]) << c.what << " value " << k;
        EXPECT_TRUE(s.cacher.fCaches.fCachedMaterials[0].fHasVolumeNoiseParameters) << c.what;
    }
}

}  // namespace
