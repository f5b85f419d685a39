// A picture cut into host tiles, through PluginMain as the reference host asks for it: every
// tile of an OpenGL frame holds, bit for bit, what the picture drawn as one tile holds there,
// also with tiles of odd sizes whose edges fall anywhere on the scene; a view that changes
// between two tiles of a picture is drawn again for the later tile; and a picture larger than
// 2048 a side, its ground mirroring the scene, is the view drawn at 2048 a side, resampled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
#include "tests/platform/LookPNG.h"

namespace {

using namespace marvane_host;

constexpr int kWidth = 75;
constexpr int kHeight = 53;

struct DemoLayer {
    // groundReflection above 0: the ground mirrors the scene by that share.
    explicit DemoLayer(float groundReflection = 0.0f) {
        std::string error;
        plugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        EXPECT_NE(plugin, nullptr) << error;
        EXPECT_TRUE(AddDemoScene(scene, textures, error) &&
                    AddDemoEnvironment(scene, textures, groundReflection) && scene.Finish(error))
            << error;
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

// Channel c of the image at the continuous position (x, y), pixel centres at half steps,
// interpolated between the four nearest pixels.
double Bilinear(const RgbaImage& image, double x, double y, int c) {
    x = std::clamp(x - 0.5, 0.0, image.width - 1.0);
    y = std::clamp(y - 0.5, 0.0, image.height - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = image.At(x0, y0)[c] * (1.0 - fx) + image.At(x1, y0)[c] * fx;
    const double bottom = image.At(x0, y1)[c] * (1.0 - fx) + image.At(x1, y1)[c] * fx;
    return top * (1.0 - fy) + bottom * fy;
}

struct ScaledDifference {
    double meanLevels = 0.0;  // mean absolute difference of the colour channels
    double farShare = 0.0;    // share of colour channels more than kFarLevels apart
};

constexpr int kFarLevels = 24;

// big against small resampled to big's size.
ScaledDifference CompareScaled(const RgbaImage& big, const RgbaImage& small) {
    const double sx = static_cast<double>(small.width) / big.width;
    const double sy = static_cast<double>(small.height) / big.height;
    double sum = 0.0;
    std::size_t far = 0;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d =
                    std::fabs(big.At(x, y)[c] - Bilinear(small, (x + 0.5) * sx, (y + 0.5) * sy, c));
                sum += d;
                far += d > kFarLevels ? 1 : 0;
            }
    const double channels = 3.0 * big.width * big.height;
    return {sum / channels, far / channels};
}

void KeepLook(const std::string& name, const RgbaImage& image) {
    kivtest::KeepLookPNG(name, image.pixels.data(), image.width, image.height);
}

// Above 2048 a side the picture is no longer the offscreen context's size: the view, and the
// ground's mirror image of it, must still be the one drawn at 2048, only finer.
TEST(HostTiles, APictureAbove2048ASideIsTheViewDrawnAt2048Scaled) {
    ResetCancel();
    DemoLayer demo(kDemoGroundReflection);
    ASSERT_NE(demo.plugin, nullptr);
    RenderOptions options = Frame(512);
    options.width = options.height = 2048;
    const RgbaImage at2048 = demo.Picture(options);
    options.width = options.height = 2049;
    const RgbaImage above = demo.Picture(options);
    KeepLook("host-tiles-2048.png", at2048);
    KeepLook("host-tiles-2049.png", above);
    // Every edge moves by up to a pixel between the two sizes, which leaves a few tenths of a
    // percent of the channels far apart; the ground without its mirror image is 2.5 levels
    // off on average and 3 percent of the channels far apart.
    const ScaledDifference d = CompareScaled(above, at2048);
    EXPECT_LT(d.meanLevels, 1.0);
    EXPECT_LT(d.farShare, 0.01);
}

}  // namespace
