// A picture cut into host tiles, through PluginMain as the reference host asks for it: every
// tile of an OpenGL frame holds, bit for bit, what the picture drawn as one tile holds there,
// also with tiles of odd sizes whose edges fall anywhere on the scene; and a view that changes
// between two tiles of a picture is drawn again for the later tile.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"
#include "state/source/KivRenderStyle.h"

namespace {

using namespace marvane_host;

constexpr int kWidth = 75;
constexpr int kHeight = 53;

struct DemoLayer {
    DemoLayer() {
        std::string error;
        plugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        EXPECT_NE(plugin, nullptr) << error;
        EXPECT_TRUE(AddDemoScene(scene, textures, error) && scene.Finish(error)) << error;
    }
    RgbaImage Picture(const RenderOptions& options) {
        HostLayer layer(*plugin, true);
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
        EXPECT_TRUE(outcome.succeeded) << outcome.error;
        layer.Finish();
        return outcome.picture;
    }

    ScopedHostMemoryHooks hooks;
    std::unique_ptr<MarvanePlugin> plugin;
    HostScene scene;
    HostTextureStore textures;
};

RenderOptions Frame(int hostTile) {
    RenderOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.hostTile = hostTile;
    options.camera = DemoCamera();
    options.faceStyle = KivFaceStyle::Smooth;
    return options;
}

int DifferentChannels(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return n;
}

TEST(HostTiles, EveryTileHoldsThePictureDrawnAsOneTile) {
    ResetCancel();
    DemoLayer demo;
    ASSERT_NE(demo.plugin, nullptr);
    struct Case {
        const char* mode;
        std::function<void(RenderOptions&)> apply;
    };
    const auto faces = [](uint64_t style) {
        return [style](RenderOptions& o) { o.faceStyle = style; };
    };
    const LinesAndPoints ink{true, KivEdgeStyle::Constant, 2.0f, {0.9f, 0.8f, 0.1f}, false};
    const Case cases[] = {
        {"Solid", faces(KivFaceStyle::Smooth)},
        {"Flat", faces(KivFaceStyle::Flat)},
        {"Unlit Texture", faces(KivFaceStyle::UnlitTexture)},
        {"Normals", faces(KivFaceStyle::Normals)},
        {"Depth Map", faces(KivFaceStyle::DepthMap)},
        // Lines and points that cross the tiles' edges.
        {"Solid with edges", [&](RenderOptions& o) { o.edges = ink; }},
        {"Vertices",
         [&](RenderOptions& o) {
             o.facesOn = false;
             o.vertices = {true, KivEdgeStyle::Constant, 5.0f, {0.1f, 0.9f, 0.2f}, false};
         }},
    };
    for (const Case& c : cases) {
        RenderOptions whole = Frame(kWidth);
        c.apply(whole);
        const RgbaImage one = demo.Picture(whole);
        // Tiles of 16 (the smallest the host cuts), 23 and 40: edges at odd places.
        for (const int edge : {16, 23, 40}) {
            RenderOptions tiled = whole;
            tiled.hostTile = edge;
            EXPECT_EQ(DifferentChannels(demo.Picture(tiled), one), 0)
                << c.mode << " in tiles of " << edge;
        }
    }
}

// The host changes the face style after the first tile: every later tile shows the new style,
// as the picture drawn in that style as one tile shows it, and the first tile the old.
TEST(HostTiles, AViewChangedBetweenTilesIsDrawnAgain) {
    ResetCancel();
    DemoLayer demo;
    ASSERT_NE(demo.plugin, nullptr);
    const RgbaImage solid = demo.Picture(Frame(kWidth));
    RenderOptions normals = Frame(kWidth);
    normals.faceStyle = KivFaceStyle::Normals;
    const RgbaImage normal = demo.Picture(normals);

    constexpr int kEdge = 40;
    RenderOptions changing = Frame(kEdge);
    int calls = 0;
    changing.aroundRender = [&](HostLayer& layer, bool before) {
        if (before && calls++ == 1) layer.Record().state.settings.faceStyle = KivFaceStyle::Normals;
        return true;
    };
    const RgbaImage picture = demo.Picture(changing);
    ASSERT_EQ(calls, 4);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RgbaImage& expected = x < kEdge && y < kEdge ? solid : normal;
            for (int c = 0; c < 4; ++c)
                wrong += picture.At(x, y)[c] != expected.At(x, y)[c] ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
