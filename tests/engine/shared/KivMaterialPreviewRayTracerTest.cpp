// The material-preview bridge's decision whether a preview must load its textures again.

#include "engine/shared/KivMaterialPreviewRayTracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "scene/source/KivTexturePurpose.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

// Value-initialised by make_unique, then named. The name is copied without a length check, so it
// must fit the array in KivMaterial. The name matters to the tests: it decides between an ordinary
// comparison and a forced reload.
std::unique_ptr<KivMaterial> Material(const char* name) {
    auto material = std::make_unique<KivMaterial>();
    std::strcpy(material->name, name);
    return material;
}

// Fills the three parts that identify a diffuse texture. The one string goes into both textureName
// and path, so a rename in these tests changes both fields at once and does not show which of them
// the comparison noticed. Both arrays must be large enough for it.
void SetDiffuseTexture(KivMaterial& material, int32_t layer, const char* name) {
    KivTextureMatProp& map = material.maps[KivTexturePurpose::Diffuse];
    map.layerID = layer;
    std::strcpy(map.textureName, name);
    std::strcpy(map.path, name);
}

// Each compare both answers and remembers: the material passed in becomes the one that the next
// call is measured against. The steps therefore depend on their order. The same sphere object is
// edited in place between calls, so the bridge can only see a change if it compares with stored
// values and not with a pointer to the sphere.
TEST(KivMaterialPreviewRayTracerTest, OnlyTextureMapChangesNeedTheTexturesAgain) {
    KivMaterialPreviewRayTracer preview{KivRayTracerViewServices()};
    EXPECT_TRUE(preview.IsMaterialPreview());
    auto sphere = Material("sphere");

    // The first preview compares with an all-zero material: layer 0 differs from -1.
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_TRUE(preview.ReRenderNeeded());

    // The layer is still at its default here, so a false result also shows that the first call
    // stored the sphere: against the all-zero material the layer would differ again.
    sphere->diffuse = {1.0f, 0.0f, 0.0f};
    sphere->shininess = 0.9f;
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_FALSE(preview.ReRenderNeeded()) << "colours and factors alone";

    SetDiffuseTexture(*sphere, 12, "wood");
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_TRUE(preview.ReRenderNeeded()) << "a texture appeared";

    // Nothing changed since the last call, so the answer must drop back to false. A flag that was
    // only ever raised would fail here.
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_FALSE(preview.ReRenderNeeded()) << "the same texture";

    // The layer stays 12 and only the strings change, so comparing layer numbers alone would miss
    // this.
    SetDiffuseTexture(*sphere, 12, "wood 2");
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_TRUE(preview.ReRenderNeeded()) << "a new name under the same layer";

    // The reverse case: the strings stay and only the layer moves from 12 to 13.
    SetDiffuseTexture(*sphere, 13, "wood 2");
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_TRUE(preview.ReRenderNeeded()) << "another layer";
}

TEST(KivMaterialPreviewRayTracerTest, RecacheNameAlwaysReloadsAndIsNotRemembered) {
    KivMaterialPreviewRayTracer preview{KivRayTracerViewServices()};
    auto sphere = Material("sphere");
    SetDiffuseTexture(*sphere, 4, "stone");
    preview.CompareMaterialToLastRendered(*sphere);

    // Layer and name both differ from the stone texture on purpose. If this material were
    // remembered, the final comparison with the sphere would see layer 9 against 4 and ask for a
    // reload.
    auto recache = Material("sphere_recache");
    SetDiffuseTexture(*recache, 9, "other");
    preview.CompareMaterialToLastRendered(*recache);
    EXPECT_TRUE(preview.ReRenderNeeded());
    // For an ordinary name, repeating an unchanged material gives false. Here the answer must stay
    // true.
    preview.CompareMaterialToLastRendered(*recache);
    EXPECT_TRUE(preview.ReRenderNeeded());

    // Still compared with the material before the recache requests.
    preview.CompareMaterialToLastRendered(*sphere);
    EXPECT_FALSE(preview.ReRenderNeeded());
}

// Two bridges live side by side: main renders, the preview renders a scene of its own, then main
// renders again. State shared between them would show up as a replaced scene, a changed mesh count
// or different pixels.
TEST(KivMaterialPreviewRayTracerTest, PreviewLeavesTheMainBridgesSceneUntouched) {
    using BridgeSceneKit::HostFrame;
    using BridgeSceneKit::HostScene;
    HostScene document;
    document.AddMesh(BridgeSceneKit::Quad(3.0f, 3.0f, -6.0f, -1.0f), document.AddMaterial("wall"));
    document.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -5.0f, 1.5f),
                     document.AddMaterial("box", {0.9f, 0.3f, 0.1f}));
    // A hard light: the same pixels on every pass 0.
    document.AddLight(KivLightKind::Point, {2.0f, 3.0f, -2.0f}, {0.0f, 0.0f, -5.0f});
    document.Finish();
    HostFrame view(48, 32);
    view.state->renderQuality = KivRenderQuality::Interactive;
    // The probe is used in place of the plain bridge because the test reads the scene and the mesh
    // table directly.
    BridgeProbe main;
    ASSERT_TRUE(view.Pass(main, document));
    // This has to be a copy, since the second pass of the same view is read through view.Image()
    // again.
    const std::vector<float> before = view.Image();
    // Kept only to compare addresses.
    const Quor::IScene* scene = main.mpScene.get();
    const size_t meshes = main.fQuorMeshes.ByID().size();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(meshes, 2u);

    HostScene sphere;  // the preview's own scene: one material named "sphere"
    const int32_t material = sphere.AddMaterial("sphere", {0.1f, 0.8f, 0.1f});
    sphere.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -4.0f), material);
    sphere.Finish();
    HostFrame previewView(32, 32);
    KivMaterialPreviewRayTracer preview{KivRayTracerViewServices()};
    // As in a preview request, the material is compared before the pass that renders it.
    preview.CompareMaterialToLastRendered(*sphere.Material(material));
    previewView.cameraStereo = true;
    ASSERT_TRUE(previewView.Pass(preview, sphere));
    // The quad's diffuse green is 0.8 against 0.1 red, so comparing the two channels identifies
    // the preview without relying on exact shading.
    EXPECT_GT(previewView.Pixel(16, 16)[1], previewView.Pixel(16, 16)[0]) << "the green preview";

    // Checked before main renders again, so that a difference can only come from the preview's
    // work.
    EXPECT_EQ(main.mpScene.get(), scene);
    EXPECT_EQ(main.fQuorMeshes.ByID().size(), meshes);
    ASSERT_TRUE(view.Pass(main, document));
    // Pixels on an edge take their jittered samples from whichever worker renders them, so
    // only pixels whose neighbours agree with them are compared.
    const int width = 48, height = 32;
    // The image is stored row by row with four floats per pixel. For x = 2, y = 1, c = 3 the index
    // is (1 * 48 + 2) * 4 + 3 = 203.
    auto at = [&](const std::vector<float>& image, int x, int y, int c) {
        return image[(static_cast<size_t>(y) * width + x) * 4 + c];
    };
    double largest = 0.0;
    int compared = 0;
    // The outermost pixels are left out because the neighbour test reads one pixel to each side.
    // That leaves 46 * 30 = 1380 candidates.
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            // Judged on the first image alone: the 3 by 3 block around the pixel must stay within
            // 0.05 of its centre in all four channels. One miss ends the search through the block.
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    for (int c = 0; c < 4; ++c)
                        flat = flat && std::fabs(at(before, x + dx, y + dy, c) -
                                                 at(before, x, y, c)) < 0.05f;
            if (!flat) continue;
            ++compared;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, static_cast<double>(std::fabs(
                                                at(before, x, y, c) - at(view.Image(), x, y, c))));
        }
    // Guards against an empty comparison: with no flat pixels, largest would stay 0 and the next
    // check would pass. More than 384 of the 1380 candidates must take part.
    EXPECT_GT(compared, width * height / 4);
    EXPECT_LT(largest, 0.01);
}

// One 8-bit host texture of a single colour, delivered at the depth and the channel positions
// that the request names (the preview asks for bytes, the main bridge for floats), installed
// as the engine's texture provider for a scope.
class SolidTextureHost {
  public:
    // Red, green and blue are far apart, about 0.90, 0.59 and 0.16 as floats, so swapped channels
    // cannot pass for the right ones.
    static constexpr uint8_t kColour[4] = {230, 150, 40, 255};
    // Both globals are saved before either is changed. The provider is then edited in place, so
    // fields other than the two callbacks keep their values.
    SolidTextureHost() : mSaved(gTexProvider), mSavedPointer(gHostTextureProvider) {
        gTexProvider.sizeCallback = &AnswerSize;
        gTexProvider.pixelsCallback = &AnswerPixels;
        gHostTextureProvider = &gTexProvider;
    }
    // Puts back the provider's contents and the pointer separately, as the pointer need not have
    // referred to gTexProvider before.
    ~SolidTextureHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    // A copy's destructor would restore the globals while the first object still relies on its
    // callbacks.
    SolidTextureHost(const SolidTextureHost&) = delete;
    SolidTextureHost& operator=(const SolidTextureHost&) = delete;

    // The key is ignored, so any texture asked for is 32 by 32 with 8 bits per channel and 128
    // bytes per row.
    static int16_t AnswerSize(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        buffer->imageWidth = buffer->imageHeight = kSide;
        buffer->bitsPerChannel = 8;
        buffer->rowBytes = kSide * 4;
        return 0;
    }
    // Fills the requested tile in the layout that the caller set in the buffer: four bytes per
    // channel for 32 bits, otherwise one. An empty tile, or a row too short for its texels,
    // returns -1 before anything is allocated. A tile 32 texels wide needs at least 128 bytes per
    // row as bytes and 512 as floats.
    static int16_t AnswerPixels(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        const KivVRect& r = buffer->tileRect;
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        const int32_t channelBytes = buffer->bitsPerChannel == 32 ? 4 : 1;
        if (w < 1 || h < 1 || buffer->rowBytes < w * 4 * channelBytes) return -1;
        // The caller gets a bare pointer to this block, so it must outlive the call. Appending to
        // a deque leaves earlier blocks where they are, and padding at the end of a row stays
        // zero.
        std::vector<uint8_t>& block =
            Memory().emplace_back(static_cast<size_t>(buffer->rowBytes) * h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    uint8_t* texel = &block[static_cast<size_t>(y) * buffer->rowBytes +
                                            static_cast<size_t>(x) * 4 * channelBytes];
                    // The slot inside the texel for colour channel c. With positions {2, 1, 0, 3},
                    // red's 230 would land in byte 2 and blue's 40 in byte 0.
                    const int at = buffer->channelPositions[c];
                    if (channelBytes == 1) {
                        texel[at] = kColour[c];
                    } else {
                        const float value = kColour[c] / 255.0f;
                        // Copied bytewise because the block is an array of bytes, not of floats.
                        std::memcpy(texel + 4 * at, &value, sizeof value);
                    }
                }
        buffer->pixels = block.data();
        return 0;
    }

  private:
    static constexpr int32_t kSide = 32;
    // Static, so pixels already handed out remain valid after the host object is gone.
    static std::deque<std::vector<uint8_t>>& Memory() {
        static std::deque<std::vector<uint8_t>> memory;
        return memory;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer;
};

// The preview's 8-bit textures keep the host's channels: an unlit textured quad shows the
// texel's own colour, red and blue in place, as the main bridge's float textures do.
TEST(KivMaterialPreviewRayTracerTest, EightBitTexturesKeepTheHostsChannels) {
    // Declared first, so it is destroyed last and the provider stays installed for as long as both
    // bridges exist.
    const SolidTextureHost host;
    BridgeSceneKit::HostScene scene;
    // White, so that multiplying by the material colour would not tint the texel.
    const int32_t material = scene.AddMaterial("sphere", KivColor{1.0f, 1.0f, 1.0f});
    KivTextureMatProp& map = scene.Material(material)->maps[KivTexturePurpose::Diffuse];
    std::strcpy(map.path, "/images/solid.png");
    map.layerID = 3;
    std::strcpy(map.textureName, "solid");
    scene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, -2.0f, 0.5f, 0.5f), material);
    scene.Finish();
    // Each bridge gets a fresh frame but shares the scene. A failed pass leaves only this lambda,
    // so the other bridge is still tested.
    const auto expectTexel = [&](KivRayTracer& bridge, const char* which) {
        BridgeSceneKit::HostFrame frame(32, 32);
        // The camera is shifted by the same 0.5 as the quad, which keeps the quad behind the
        // centre pixel.
        frame.PlaceCamera({0.5f, 0.5f, 0.0f});
        frame.state->settings.faceStyle = KivFaceStyle::UnlitTexture;
        // The bridge asks only that the host has texture callbacks; the provider answers.
        frame.state->textureSizeCallback = &SolidTextureHost::AnswerSize;
        frame.state->texturePixelsCallback = &SolidTextureHost::AnswerPixels;
        ASSERT_TRUE(frame.Pass(bridge, scene)) << which;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(frame.Pixel(16, 16)[c], SolidTextureHost::kColour[c] / 255.0f, 0.01f)
                << which << ", channel " << c;
    };
    KivMaterialPreviewRayTracer preview{KivRayTracerViewServices()};
    expectTexel(preview, "preview");
    KivRayTracer main{KivRayTracerViewServices()};
    expectTexel(main, "main bridge");
}

}  // namespace
