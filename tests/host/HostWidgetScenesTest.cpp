// The reference host's widget models and label font through the plug-in: an overlay frame
// with a light of each kind selected shows that light's widget where the engine projects it,
// and the dimension labels show their text, 24 pixels tall, beside the object.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/source/KivAlloc.h"
#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostOverlay.h"
#include "host/HostProgress.h"
#include "host/HostResources.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/LabelFont.h"
#include "host/MarvanePlugin.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderDrawBuffer.h"
#include "ui/source/widgets/KivCanvasControlState.h"

using namespace marvane_host;

namespace {

// Writes the picture as a PNG into the folder MARVANE_LOOK_DIR, when set, to be looked at.
void Look(const std::string& name, const RgbaImage& picture) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    std::string error;
    WritePNGFile(std::string(folder) + "/" + name, picture, error);
}

struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    int count = 0;
    double sumX = 0.0, sumY = 0.0;
    double MeanX() const { return sumX / count; }
    double MeanY() const { return sumY / count; }
    void Add(int x, int y) {
        sumX += x + 0.5;
        sumY += y + 0.5;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        ++count;
    }
};

// Compared as premultiplied colours: what a transparent pixel holds is not seen.
bool Differs(const RgbaImage& a, const RgbaImage& b, int x, int y) {
    const uint8_t* p = a.At(x, y);
    const uint8_t* q = b.At(x, y);
    for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] * p[3] - q[c] * q[3]) > 24 * 255) return true;
    return std::abs(p[3] - q[3]) > 24;
}

PixelBox ChangedPixels(const RgbaImage& a, const RgbaImage& b) {
    PixelBox box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (Differs(a, b, x, y)) box.Add(x, y);
    return box;
}

// One engine and its first plain frame (the engine's GL context exists after it), then
// overlay frames of the controls that a test prepares.
class WidgetFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetCancel();
        std::string error;
        mPlugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        ASSERT_NE(mPlugin, nullptr) << error;
    }
    void TearDown() override {
        if (mLayer) {
            EXPECT_EQ(mLayer->Finish(), 0);
        }
    }

    void Start(const HostCamera& camera, int width = 240, int height = 160) {
        mFrame.width = width;
        mFrame.height = height;
        mFrame.hostTile = std::max(width, height);
        mFrame.faceStyle = KivFaceStyle::Smooth;
        mFrame.camera = camera;
        mLayer = std::make_unique<HostLayer>(*mPlugin, true);
        ASSERT_EQ(mLayer->Handshake(), 0);
        ASSERT_TRUE(RenderFrame(*mLayer, mScene, mTextures, mFrame).succeeded);
    }

    // The overlay layer alone, over a transparent ground; with faceIDs the picking pass.
    RenderOutcome Overlay(OverlayControls& controls, bool faceIDs) {
        RenderOptions overlay = mFrame;
        overlay.adjustRecord = [&](RenderRecord& record) {
            controls.Apply(record, mFrame.width, mFrame.height, faceIDs);
        };
        overlay.aroundRender = [&](HostLayer& l, bool before) {
            return controls.AroundRender(l, before);
        };
        return RenderFrame(*mLayer, mScene, mTextures, overlay);
    }

    const ScopedHostMemoryHooks mHooks;
    std::unique_ptr<MarvanePlugin> mPlugin;
    HostScene mScene;
    HostTextureStore mTextures;
    RenderOptions mFrame;
    std::unique_ptr<HostLayer> mLayer;
};

// The window row of a world point under a pinhole camera with Y up, rows from the top.
double WindowRow(const HostCamera& camera, int height, const Float3& point) {
    const auto sub = [](const Float3& a, const Float3& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto unit = [&](std::array<double, 3> a) {
        const double length = std::sqrt(dot(a, a));
        for (double& c : a)
            c /= length;
        return a;
    };
    const std::array<double, 3> forward = unit(sub(camera.target, camera.eye));
    // up = Y made perpendicular to forward
    std::array<double, 3> up = {-forward[1] * forward[0], 1.0 - forward[1] * forward[1],
                                -forward[1] * forward[2]};
    up = unit(up);
    const std::array<double, 3> d = sub(point, camera.eye);
    const double focal = 0.5 * height / std::tan(0.5 * camera.fieldOfView * M_PI / 180.0);
    return 0.5 * height - focal * dot(d, up) / dot(d, forward);
}

OverlaySelection Selecting(bool infinite, bool imageBased, bool dimensions) {
    OverlaySelection selection;
    selection.spotLight = false;
    selection.infiniteLight = infinite;
    selection.imageBasedLight = imageBased;
    selection.dimensions = dimensions;
    return selection;
}

}  // namespace

// A label image is the plate of the text's full extent with the glyphs' ink inside it:
// nine cells tall, six cells a character, twice as large for a high-resolution request.
TEST(HostLabelFont, LabelNamesGiveTheirTextDrawnOnAPlate) {
    EXPECT_EQ(LabelTextOfName("@@@/3D/OnCanvasUI/Width/Width0Units7=12.50 mm"), "12.50 mm");
    EXPECT_EQ(LabelTextOfName("@@@/no/text"), "");

    for (const bool highResolution : {false, true}) {
        RenderDrawBuffer image;
        if (highResolution) image.rowBytes = kHighResolutionRequest;
        ASSERT_EQ(ProvideResource("@@@/3D/OnCanvasUI/Width/Depth1Units3=1.0 in",
                                  reinterpret_cast<char*>(&image), sizeof image),
                  0);
        const int cell = highResolution ? 6 : 3;
        EXPECT_EQ(image.imageHeight, 9 * cell);
        EXPECT_EQ(image.imageWidth, (6 * 6 - 1 + 4) * cell);  // "1.0 in": six characters
        int ink = 0, plate = 0;
        const auto* pixels = static_cast<const uint8_t*>(image.pixels);
        for (int i = 0; i < image.imageWidth * image.imageHeight; ++i) {
            const uint8_t* p = pixels + 4 * i;
            if (p[3] == 255 && p[0] == 255) ++ink;
            if (p[3] > 0 && p[3] < 255 && p[0] < 64) ++plate;
        }
        // "1" has 10 cells of ink, "." 4, "0" 19, "i" 9, "n" 12; the rest is plate.
        EXPECT_EQ(ink, (10 + 4 + 19 + 9 + 12) * cell * cell);
        EXPECT_EQ(ink + plate, image.imageWidth * image.imageHeight);
        KivMemoryFree(image.pixels);
    }

    RenderDrawBuffer none;
    EXPECT_EQ(ProvideResource("@@@/3D/NoText", reinterpret_cast<char*>(&none), sizeof none),
              kResourceMissing);
    char small[8] = {};
    EXPECT_EQ(ProvideResource("@@@/a=1", small, sizeof small), kResourceRefused);
}

// Seen from straight above, the width labels of a flat slab lie flat on the screen, one on
// each long side, outside it: a column through the slab's middle crosses each label 24
// pixels tall, with the white ink of its text on the darker plate.
TEST_F(WidgetFrames, DimensionLabelsShowTheirTextTwentyFourPixelsTall) {
    HostMaterialData grey;
    grey.name = "Slab";
    const int32_t material = mScene.AddMaterial(grey);
    ASSERT_TRUE(
        mScene.AddMesh(BoxMesh("Slab", {0.0f, 0.025f, 0.0f}, {4.0f, 0.05f, 3.0f}, 0.0f, material)));
    std::string error;
    ASSERT_TRUE(mScene.Finish(error)) << error;
    HostCamera overhead;
    overhead.eye = {0.0f, 10.0f, 0.05f};
    overhead.target = {0.0f, 0.0f, 0.0f};
    overhead.fieldOfView = 30.0f;
    Start(overhead, 240, 240);
    OverlayControls plain, labelled;
    ASSERT_TRUE(plain.Prepare(mScene, Selecting(false, false, false), error)) << error;
    ASSERT_TRUE(labelled.Prepare(mScene, Selecting(false, false, true), error)) << error;
    const RenderOutcome without = Overlay(plain, false);
    const RenderOutcome with = Overlay(labelled, false);
    ASSERT_TRUE(without.succeeded) << without.error;
    ASSERT_TRUE(with.succeeded) << with.error;
    EXPECT_GT(ChangedPixels(with.picture, without.picture).count, 0);
    Look("host_dimension_labels.png", with.picture);

    // Down a column through the slab's middle, clear of the ground's axis: the rows that the
    // labels change above the slab and below it (the cage's outline crosses each label).
    const int x = mFrame.width / 2 + 25;
    PixelBox above, below;
    for (int y = 0; y < mFrame.height; ++y)
        if (Differs(with.picture, without.picture, x, y))
            (y < mFrame.height / 2 ? above : below).Add(x, y);
    ASSERT_GT(above.count, 0);
    ASSERT_GT(below.count, 0);
    EXPECT_NEAR(above.y1 - above.y0 + 1, 24, 1);
    EXPECT_NEAR(below.y1 - below.y0 + 1, 24, 1);
    // Each lies outside the slab, from the slab's edge on the ground outwards.
    const double farEdge = WindowRow(overhead, mFrame.height, {0.0f, 0.0f, -1.5f});
    const double nearEdge = WindowRow(overhead, mFrame.height, {0.0f, 0.0f, 1.5f});
    EXPECT_NEAR(above.y1 + 1, farEdge, 1.5);
    EXPECT_NEAR(below.y0, nearEdge, 1.5);
    const std::pair<int, int> runs[] = {{above.y0, above.y1}, {below.y0, below.y1}};

    int ink = 0, plate = 0;
    for (const auto& [top, bottom] : runs)
        for (int y = top; y <= bottom; ++y)
            for (int dx = -50; dx <= 20; ++dx) {
                const uint8_t* p = with.picture.At(x + dx, y);
                if (p[3] == 0) continue;
                (p[0] > 200 && p[1] > 200 && p[2] > 200 ? ink : plate) += 1;
            }
    EXPECT_GT(ink, 60) << "the text's ink";
    EXPECT_GT(plate, 2 * ink) << "the plate around it";
}

// A selected infinite light shows its trackball inside the square that the engine records
// for picking it (type 24), its sun on the side the light comes from: the light stands almost
// overhead, so the sun is above the square's centre. A selected image-based light shows its
// globe about the view's centre, where its camera frames it.
TEST_F(WidgetFrames, SelectedInfiniteAndImageBasedLightsShowTheirWidgets) {
    HostMaterialData clay;
    clay.name = "Clay";
    clay.diffuse = {0.3f, 0.3f, 0.7f};
    clay.transparency = 0.5f;  // nothing to select: no cage over the widgets
    const int32_t material = mScene.AddMaterial(clay);
    ASSERT_TRUE(mScene.AddMesh(SphereMesh("Ball", {0.0f, 1.0f, 0.0f}, 1.0f, 16, 32, material)));
    HostLightData sun;
    sun.name = "Sun";
    sun.kind = KivLightKind::Infinite;
    sun.position = {0.5f, 10.0f, 1.0f};
    mScene.AddLight(sun);
    HostLightData sky;
    sky.name = "Sky";
    sky.kind = KivLightKind::ImageBased;
    sky.color = {0.6f, 0.7f, 0.9f};
    mScene.AddLight(sky);
    ASSERT_TRUE(AddDemoEnvironment(mScene, mTextures));
    std::string error;
    ASSERT_TRUE(mScene.Finish(error)) << error;
    Start(HostCamera{{0.0f, 3.0f, 9.0f}, {0.0f, 0.8f, 0.0f}, 35.0f});

    OverlayControls none, infinite, imageBased;
    ASSERT_TRUE(none.Prepare(mScene, Selecting(false, false, false), error)) << error;
    ASSERT_TRUE(infinite.Prepare(mScene, Selecting(true, false, false), error)) << error;
    ASSERT_TRUE(imageBased.Prepare(mScene, Selecting(false, true, false), error)) << error;
    const RenderOutcome plain = Overlay(none, false);
    const RenderOutcome trackball = Overlay(infinite, false);
    const RenderOutcome globe = Overlay(imageBased, false);
    ASSERT_TRUE(plain.succeeded && trackball.succeeded && globe.succeeded);
    Look("host_infinite_light_widget.png", trackball.picture);
    Look("host_image_based_light_widget.png", globe.picture);
    const PixelBox ball = ChangedPixels(trackball.picture, plain.picture);
    const PixelBox spheres = ChangedPixels(globe.picture, plain.picture);
    EXPECT_GT(ball.count, 200);
    EXPECT_GT(spheres.count, 400);

    ASSERT_TRUE(Overlay(infinite, true).succeeded);
    const KivCanvasControlStateArray* states = mLayer->Record().state.canvasControlStates;
    ASSERT_NE(states, nullptr);
    const KivCanvasControlState* square = nullptr;
    for (uint64_t i = 0; i < states->count; ++i)
        if (states->entries[i].type ==
            static_cast<int32_t>(KivCanvasControlType::InfiniteLightWidget))
            square = &states->entries[i];
    ASSERT_NE(square, nullptr);
    // The host picks the trackball inside its square, nothing just outside it.
    const PickedControl inside =
        infinite.Pick(mLayer->Record(), mFrame.width / 2, mFrame.height / 2);
    EXPECT_TRUE(inside.found);
    EXPECT_EQ(inside.type, static_cast<int32_t>(KivCanvasControlType::InfiniteLightWidget));
    const PickedControl outside = infinite.Pick(mLayer->Record(), 2, 2);
    EXPECT_FALSE(outside.found);
    // The square stands about the view's centre; the trackball, its sun and its arrow lie in it.
    const float* rectangle = square->plane;  // x min, x max, y min, y max
    EXPECT_NEAR((rectangle[0] + rectangle[1]) / 2.0f, mFrame.width / 2.0f, 1.0f);
    EXPECT_NEAR((rectangle[2] + rectangle[3]) / 2.0f, mFrame.height / 2.0f, 1.0f);
    EXPECT_GE(ball.x0, rectangle[0] - 1.0f);
    EXPECT_LE(ball.x1, rectangle[1] + 1.0f);
    EXPECT_GE(ball.y0, rectangle[2] - 1.0f);
    EXPECT_LE(ball.y1, rectangle[3] + 1.0f);
    PixelBox sunPixels;
    for (int y = 0; y < mFrame.height; ++y)
        for (int x = 0; x < mFrame.width; ++x) {
            const uint8_t* p = trackball.picture.At(x, y);
            if (p[3] > 128 && p[0] > 120 && p[1] > 80 && 2 * p[2] < p[1] &&
                Differs(trackball.picture, plain.picture, x, y))
                sunPixels.Add(x, y);
        }
    ASSERT_GT(sunPixels.count, 10);
    EXPECT_LT(sunPixels.MeanY(), (rectangle[2] + rectangle[3]) / 2.0f - 20.0f)
        << "rows from the top";
    // The globe: the inner ball framed by its own camera, about the view's centre.
    EXPECT_NEAR(spheres.MeanX(), mFrame.width / 2.0, 6.0);
    EXPECT_NEAR(spheres.MeanY(), mFrame.height / 2.0, 6.0);
    // Its mirror reflects the sky: laid over the frame at 0.75 opacity, a mirror reflecting
    // black would leave a quarter of the frame under it; the reflected sky lifts the globe's
    // pixels by at least 0.75 × 40 a channel on average.
    double globeSum = 0.0, plainSum = 0.0;
    for (int y = spheres.y0; y <= spheres.y1; ++y)
        for (int x = spheres.x0; x <= spheres.x1; ++x) {
            if (!Differs(globe.picture, plain.picture, x, y)) continue;
            for (int c = 0; c < 3; ++c) {
                globeSum += globe.picture.At(x, y)[c];
                plainSum += plain.picture.At(x, y)[c];
            }
        }
    const double pixels = 3.0 * spheres.count;
    EXPECT_GT(globeSum / pixels, 0.25 * plainSum / pixels + 0.75 * 40.0);
}
