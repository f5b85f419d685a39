// Depth of field through PluginMain alone: an edge on the focal plane stays sharp while one
// far behind it widens, a view too large for the offscreen target is drawn sharp rather than
// left blank, and a release between two frames changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kRelease = 116;
constexpr float kNearZ = 0.0f;

// A white quad on the upper half of the view at z = 0 and a larger one far behind it on the
// lower half, both with their left edge against the empty background; an interactive Solid
// frame of width x height in 8 bits.
struct FocusHost : GLFrameHostBase {
    FocusHost(int width, int height) : width(width), height(height) {
        const int32_t white = scene.AddMaterial("white", {0.9f, 0.9f, 0.9f});
        scene.AddMesh(BridgeSceneKit::Quad(2.0f, 1.6f, kNearZ, 0.0f, 1.0f), white);
        scene.AddMesh(BridgeSceneKit::Quad(12.0f, 8.0f, -30.0f, 0.0f, -8.0f), white);
        scene.AddLight(KivLightKind::Infinite, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        BindFinishedScene(static_cast<size_t>(width) * height * 4, 0x5a);
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = width * 4;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 8;
    }

    void Open() {
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0);
    }
    uint8_t Channel(int x, int y, int c) const {
        const RenderDrawBuffer& b = host.record->destination;
        return b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
    }
    std::vector<uint8_t> Frame() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    out.push_back(Channel(x, y, c));
        return out;
    }
    // The columns of row y whose green lies strictly between 10 % and 90 % of the brightest
    // green of the row: the width of the row's edges.
    int EdgeWidth(int y) const {
        int brightest = 0;
        for (int x = 0; x < width; ++x)
            brightest = std::max(brightest, static_cast<int>(Channel(x, y, 1)));
        int between = 0;
        for (int x = 0; x < width / 2; ++x) {
            const int g = Channel(x, y, 1);
            between += g > brightest / 10 && g < brightest * 9 / 10 ? 1 : 0;
        }
        return brightest > 100 ? between : -1;
    }

    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// The frame's rows that cross each quad: the middle rows of the upper and the lower quarter.
int FirstCoveredRow(const FocusHost& h, int from, int step) {
    for (int y = from; y >= 0 && y < h.height; y += step) {
        for (int x = 0; x < h.width; ++x)
            if (h.Channel(x, y, 1) > 100) return y;
    }
    return -1;
}

void Keep(const char* name, const FocusHost& h) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", h.width, h.height);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            for (int c = 0; c < 3; ++c)
                std::fputc(h.Channel(x, y, c), file);
    std::fclose(file);
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int differences = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differences += std::abs(a[i] - b[i]) > tolerance ? 1 : 0;
    return differences;
}

// The focus value that puts the focal plane on the near quad: the engine writes back the
// focal-plane distance for a focus value, linear in it.
float FocusOnNearQuad(int width, int height) {
    float distance[2] = {};
    for (int t = 0; t < 2; ++t) {
        FocusHost h(width, height);
        RenderState& state = h.host.record->state;
        state.depthOfFieldAperture = 0.1f;
        state.depthOfFieldFocus = static_cast<float>(t);
        h.Open();
        EXPECT_EQ(h.host.Call(kRender), 0);
        distance[t] = state.focalPlaneDistance;
    }
    FocusHost h(width, height);
    const float nearDistance = h.host.record->state.camera.z - kNearZ;
    return (nearDistance - distance[0]) / (distance[1] - distance[0]);
}

}  // namespace

TEST(PluginDepthOfField, EdgeOnTheFocalPlaneStaysSharpAndOneFarBehindWidens) {
    constexpr int kSize = 512;
    const float focus = FocusOnNearQuad(kSize, kSize);
    ASSERT_GT(focus, 0.0f);
    ASSERT_LT(focus, 1.0f);
    struct Edges {
        int nearEdge = 0;
        int farEdge = 0;
    };
    Edges sharp, blurred;
    for (const bool aperture : {false, true}) {
        FocusHost h(kSize, kSize);
        RenderState& state = h.host.record->state;
        state.depthOfFieldAperture = aperture ? 0.1f : 0.0f;
        state.depthOfFieldFocus = focus;
        h.Open();
        ASSERT_EQ(h.host.Call(kRender), 0);
        Keep(aperture ? "dof_blurred" : "dof_sharp", h);
        const int nearRow = FirstCoveredRow(h, 0, 1);
        const int farRow = FirstCoveredRow(h, kSize - 1, -1);
        ASSERT_GE(nearRow, 0);
        ASSERT_GT(farRow, nearRow);
        // A few rows inside each quad, away from its top and bottom edges.
        Edges& e = aperture ? blurred : sharp;
        e.nearEdge = h.EdgeWidth(nearRow + 20);
        e.farEdge = h.EdgeWidth(farRow - 40);
    }
    EXPECT_LE(sharp.nearEdge, 1);
    EXPECT_LE(sharp.farEdge, 1);
    EXPECT_LE(blurred.nearEdge, 1) << "the focal plane stays sharp";
    EXPECT_GE(blurred.farEdge, 6) << "far behind it the edge widens";
}

// The view and its border do not fit the offscreen target: the frame is drawn without blur,
// read from its own origin, as the same frame without an aperture.
TEST(PluginDepthOfField, ViewTooLargeForTheTargetIsDrawnSharp) {
    constexpr int kWidth = 513, kHeight = 64;
    std::vector<uint8_t> frames[2];
    for (const bool aperture : {false, true}) {
        FocusHost h(kWidth, kHeight);
        RenderState& state = h.host.record->state;
        state.depthOfFieldAperture = aperture ? 0.1f : 0.0f;
        state.depthOfFieldFocus = 0.5f;
        h.Open();
        ASSERT_EQ(h.host.Call(kRender), 0);
        frames[aperture ? 1 : 0] = h.Frame();
    }
    const long covered =
        std::count_if(frames[0].begin(), frames[0].end(), [](uint8_t v) { return v > 100; });
    ASSERT_GT(covered, 400) << "the quads are in view";
    EXPECT_EQ(Differences(frames[0], frames[1], 1), 0);
}

// A release of the GPU resources between two depth-of-field frames changes none of their
// pixels: the target and its program are made again.
TEST(PluginDepthOfField, ReleaseBetweenFramesChangesNothing) {
    FocusHost h(96, 96);
    RenderState& state = h.host.record->state;
    state.depthOfFieldAperture = 0.1f;
    state.depthOfFieldFocus = 0.3f;
    h.Open();
    ASSERT_EQ(h.host.Call(kRender), 0);
    const std::vector<uint8_t> first = h.Frame();
    ASSERT_EQ(h.host.Call(kRelease), 0);
    ASSERT_EQ(h.host.Call(kRender), 0);
    EXPECT_EQ(Differences(first, h.Frame(), 1), 0);
}
