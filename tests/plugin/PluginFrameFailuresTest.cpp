// Frames through PluginMain that cannot be drawn as asked, and the frames after them: each
// refusal answers a code that says what failed and leaves the host's buffer as it was, and
// the next frame with good input, without a new prepare, is the clean frame. Also tiles
// larger than the engine's own context, which every stereo kind draws whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/source/KivLight.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "tests/plugin/RayTracedQuadHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int16_t kHostFailure = -50;
constexpr int16_t kHostOutOfMemory = -108;

// The largest difference of the mean of a channel over a block of 8 × 8 pixels of two RGBA
// frames of width pixels a row: sampling noise averages out over a block, a lost shape does
// not.
double LargestBlockDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                              int width) {
    constexpr int kBlock = 8;
    if (a.size() != b.size() || width <= 0) return 1e9;
    const int height = static_cast<int>(a.size() / 4 / width);
    double largest = 0.0;
    for (int top = 0; top < height; top += kBlock)
        for (int left = 0; left < width; left += kBlock)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                int count = 0;
                for (int y = top; y < std::min(top + kBlock, height); ++y)
                    for (int x = left; x < std::min(left + kBlock, width); ++x, ++count) {
                        const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
                        sum += double(a[i]) - double(b[i]);
                    }
                largest = std::max(largest, std::abs(sum) / count);
            }
    return largest;
}

// The ray-traced quad's pixels as RGBA rows from the top, by the reported channels.
std::vector<uint8_t> QuadFrame(const RayTracedQuadHost& quad) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < quad.height; ++y)
        for (int x = 0; x < quad.width; ++x)
            for (int c = 0; c < 4; ++c)
                rgba.push_back(quad.Channel(x, y, c));
    return rgba;
}

}  // namespace

// Ray-traced frames whose input makes no picture: a pixel aspect that no ray meets, no scene
// slot, a slot without a scene, and a document rectangle of 10^12 pixels, whose tile state
// alone would take minutes and gigabytes. A view that cannot be made is refused as the invalid
// camera it makes; a missing scene is the failed preparation of the frame, ray traced or not.
// The buffer stays untouched, and the next good frame is the clean frame.
TEST(PluginFrameFailures, RayTracedFrameWithoutAPictureIsRefusedAndTheNextIsClean) {
    constexpr int kWidth = 32, kHeight = 24;
    struct Case {
        const char* what;
        std::function<void(RayTracedQuadHost&)> spoil;
        int16_t withOpenGL = kHostFailure;
        int16_t rayTraced = kHostFailure;
    };
    const Case cases[] = {
        {"pixel aspect 1e30",
         [](RayTracedQuadHost& q) { q.host.record->state.pixelAspectRatio = 1e30f; }},
        {"no scene slot", [](RayTracedQuadHost& q) { q.host.record->sceneSlot = nullptr; },
         kHostOutOfMemory, kHostOutOfMemory},
        {"a slot without a scene", [](RayTracedQuadHost& q) { q.scenePointer = nullptr; },
         kHostOutOfMemory, kHostOutOfMemory},
        {"a document of 10^12 pixels",
         [](RayTracedQuadHost& q) {
             q.host.record->destination.documentRect = {0, 0, 1000000, 1000000};
         }},
    };
    for (const bool rayTraceOnly : {true, false}) {
        std::vector<uint8_t> clean;
        {
            RayTracedQuadHost fresh(rayTraceOnly, kWidth, kHeight);
            ASSERT_EQ(fresh.host.Handshake(), 0);
            ASSERT_EQ(fresh.host.Call(kPrepare), 0);
            ASSERT_EQ(fresh.host.Call(kRender), 0);
            ASSERT_EQ(fresh.UntouchedPixels(), 0);
            clean = QuadFrame(fresh);
        }
        for (const Case& c : cases) {
            const std::string label =
                std::string(c.what) + (rayTraceOnly ? ", ray trace only" : "");
            RayTracedQuadHost quad(rayTraceOnly, kWidth, kHeight);
            ASSERT_EQ(quad.host.Handshake(), 0);
            ASSERT_EQ(quad.host.Call(kPrepare), 0);
            c.spoil(quad);
            EXPECT_EQ(quad.host.Call(kRender), rayTraceOnly ? c.rayTraced : c.withOpenGL) << label;
            EXPECT_TRUE(quad.Untouched()) << label;
            quad.FreeTileStatistics();
            quad.scenePointer = quad.scene.Scene();
            quad.Reset();
            ASSERT_EQ(quad.host.Call(kRender), 0) << label;
            EXPECT_EQ(quad.UntouchedPixels(), 0) << label;
            EXPECT_LT(LargestBlockDifference(QuadFrame(quad), clean, kWidth), 48.0) << label;
        }
    }
}

namespace {

// A red square before a wide green one, lit from the front, in a Solid frame of an image
// imageWidth × height drawn as the tile [left, right), 8 bits a channel, one block of pixels
// per tile.
struct WideStereoHost : GLFrameHostBase {
    WideStereoHost(int imageWidth, int height, KivStereoType kind) : imageWidth(imageWidth) {
        scene.AddMesh(BridgeSceneKit::Quad(6.0f, 4.0f, -3.0f),
                      scene.AddMaterial("back", {0.3f, 0.7f, 0.5f}));
        scene.AddMesh(BridgeSceneKit::Quad(0.8f, 0.8f, -0.5f, 0.2f, 0.1f),
                      scene.AddMaterial("front", {0.9f, 0.15f, 0.1f}));
        scene.AddLight(KivLightKind::Infinite, {0.3f, 0.5f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(0, 0x5a);
        state.settings.stereoSeparation = 60.0f;
        state.settings.stereoConvergence = 50.0f;
        state.settings.stereoOn = 1;
        state.settings.stereoType = kind;
        RenderDrawBuffer& b = host.record->destination;
        b.imageHeight = height;
        b.imageWidth = imageWidth;
        b.documentRect = {0, 0, height, imageWidth};
        b.bitsPerChannel = 8;
    }

    // The tile [left, right) of the image, into rows of its own; the frame's result.
    int16_t RenderTile(int left, int right, std::vector<uint8_t>& rgba) {
        RenderDrawBuffer& b = host.record->destination;
        const int width = right - left, height = b.imageHeight;
        pixels.assign(static_cast<size_t>(width) * height * 4 + 16, 0x5a);
        b.pixels = pixels.data() + (16 - reinterpret_cast<uintptr_t>(pixels.data()) % 16) % 16;
        b.rowBytes = width * 4;
        b.tileRect = {0, left, height, right};
        const int16_t result = host.Call(kRender);
        if (result != 0) return result;
        rgba.resize(static_cast<size_t>(imageWidth) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * imageWidth + left + x) * 4 + c] =
                        b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
        return result;
    }

    int imageWidth;
};

}  // namespace

// A tile of more pixels than the engine's 2048 × 2048 context in each two-view stereo kind:
// it is drawn whole, as a mono frame is, and equals the same image drawn as two tiles that
// each fit the context.
TEST(PluginFrameFailures, LargeTileIsDrawnWholeInEveryTwoViewStereoKind) {
    constexpr int kImageWidth = 4200, kHeight = 1100;
    const KivStereoType kinds[] = {KivStereoType::RedBlue,
                                   KivStereoType::VerticalInterlaced,
                                   KivStereoType::HorizontalInterlaced,
                                   KivStereoType::SideBySideParallel,
                                   KivStereoType::SideBySideCrossEyed,
                                   KivStereoType::SideBySideMirrorSplit};
    for (const KivStereoType kind : kinds) {
        const int label = static_cast<int>(kind);
        WideStereoHost h(kImageWidth, kHeight, kind);
        ASSERT_EQ(h.host.Handshake(), 0);
        ASSERT_EQ(h.host.Call(kPrepare), 0);
        std::vector<uint8_t> tiled, whole;
        ASSERT_EQ(h.RenderTile(0, kImageWidth / 2, tiled), 0) << label;
        ASSERT_EQ(h.RenderTile(kImageWidth / 2, kImageWidth, tiled), 0) << label;
        ASSERT_EQ(h.RenderTile(0, kImageWidth, whole), 0) << label;
        int opaque = 0;
        for (size_t p = 3; p < whole.size(); p += 4)
            opaque += whole[p] > 127 ? 1 : 0;
        EXPECT_GT(opaque, kImageWidth * kHeight / 20) << label << ": the scene is drawn";
        EXPECT_LT(LargestBlockDifference(whole, tiled, kImageWidth), 8.0) << label;
    }
}

namespace {

// Two red squares in texture space, u, v < 0.5 and u, v > 0.5 (texture coordinates are the
// kit's x and y); the upper one's positions, and so its texture coordinates, all equal or
// NaN, or the upper one left out. A texture-space Solid frame of 24 × 16 pixels.
struct TextureSpaceHost : GLFrameHostBase {
    enum class Upper { Square, OnePoint, NaN, None };
    explicit TextureSpaceHost(Upper upper) {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        BridgeSceneKit::MeshShape square = BridgeSceneKit::Quad(0.5f, 0.5f, -0.5f, 0.75f, 0.75f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (BridgeSceneKit::Float3& p : square.positions) {
            if (upper == Upper::OnePoint) p = {0.75f, 0.75f, -0.5f};
            if (upper == Upper::NaN) p = {nan, nan, nan};
        }
        if (upper != Upper::None) scene.AddMesh(square, red);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -0.5f, 0.25f, 0.25f), red);
        scene.Finish();
        RenderState& state = BindFinishedScene(size_t{24} * 16 * 4, 0x5a);
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = 24 * 4;
        b.imageHeight = 16;
        b.imageWidth = 24;
        b.tileRect = b.documentRect = {0, 0, 16, 24};
        b.bitsPerChannel = 8;
    }
    // The frame's result and its pixels as the block holds them.
    int16_t Render(std::vector<uint8_t>& frame) {
        EXPECT_EQ(host.Handshake(), 0);
        EXPECT_EQ(host.Call(kPrepare), 0);
        const int16_t result = host.Call(kRender);
        frame = pixels;
        return result;
    }
};

}  // namespace

// A mesh whose positions are all one point, or NaN, is left out of the texture-space frame,
// not the frame: the frame is that of the scene without it, and a square still covers its
// quarter.
TEST(PluginFrameFailures, DegenerateMeshIsLeftOutOfTheTextureSpaceFrame) {
    using Upper = TextureSpaceHost::Upper;
    std::vector<uint8_t> without, both;
    ASSERT_EQ(TextureSpaceHost(Upper::None).Render(without), 0);
    ASSERT_EQ(TextureSpaceHost(Upper::Square).Render(both), 0);
    const auto differences = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += std::abs(a[i] - b[i]) > 2 ? 1 : 0;
        return n;
    };
    ASSERT_GT(differences(without, both), 4 * 40) << "the upper square is drawn when sound";
    for (const Upper upper : {Upper::OnePoint, Upper::NaN}) {
        std::vector<uint8_t> frame;
        EXPECT_EQ(TextureSpaceHost(upper).Render(frame), 0) << static_cast<int>(upper);
        EXPECT_EQ(differences(frame, without), 0) << static_cast<int>(upper);
    }
}

namespace {

// One red square over the quarter u, v < 0.5 of texture space (texture coordinates are the
// kit's x and y), prepared sound; then, as a host may hand it over, its positions all made one
// point or NaN while its texture coordinates stay apart. A texture-space Solid frame of
// 24 x 16 pixels.
struct FlatSquareTextureSpaceHost : GLFrameHostBase {
    enum class Corners { Sound, OnePoint, NaN };
    explicit FlatSquareTextureSpaceHost(Corners corners) {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        KivMesh* mesh = scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -0.5f, 0.25f, 0.25f), red);
        scene.Finish();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int v = 0; v < mesh->vertexCount; ++v) {
            float* p = mesh->vertices[v];
            if (corners == Corners::OnePoint) p[0] = 0.25f, p[1] = 0.25f, p[2] = -0.5f;
            if (corners == Corners::NaN) p[0] = p[1] = p[2] = nan;
        }
        RenderState& state = BindFinishedScene(size_t{24} * 16 * 4, 0x5a);
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = 24 * 4;
        b.imageHeight = 16;
        b.imageWidth = 24;
        b.tileRect = b.documentRect = {0, 0, 16, 24};
        b.bitsPerChannel = 8;
    }
    // The frame's result, and for each of its pixels whether it is painted (any colour) and
    // whether it is untouched (still the fill).
    int16_t Render(std::vector<bool>& painted, int& untouched) {
        EXPECT_EQ(host.Handshake(), 0);
        EXPECT_EQ(host.Call(kPrepare), 0);
        const int16_t result = host.Call(kRender);
        const uint8_t* p = host.record->destination.pixels;
        painted.clear();
        untouched = 0;
        for (int i = 0; i < 24 * 16; ++i, p += 4) {
            painted.push_back(p[0] != 0 || p[1] != 0 || p[2] != 0);
            untouched += p[0] == 0x5a && p[1] == 0x5a && p[2] == 0x5a && p[3] == 0x5a;
        }
        return result;
    }
};

}  // namespace

// A triangle without area in 3D draws nothing in texture space, whatever its texture
// coordinates: a texture-space Solid frame of a mesh whose corners are all one point, or NaN,
// succeeds and is blank (written, no pixel painted), where the sound mesh covers its
// quarter. Nothing failed: the mesh has no surface to lay out.
TEST(PluginFrameFailures, MeshWithoutAreaDrawsABlankTextureSpaceFrame) {
    using Corners = FlatSquareTextureSpaceHost::Corners;
    std::vector<bool> sound;
    int untouched = 0;
    ASSERT_EQ(FlatSquareTextureSpaceHost(Corners::Sound).Render(sound, untouched), 0);
    // The quarter u, v < 0.5 is 12 x 8 pixels; memory row 0 lies at v = 0.
    int inside = 0, outside = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            (x < 12 && y < 8 ? inside : outside) += sound[y * 24 + x] ? 1 : 0;
    EXPECT_GT(inside, 12 * 8 * 3 / 4) << "the sound square covers its quarter";
    EXPECT_EQ(outside, 0);
    for (const Corners corners : {Corners::OnePoint, Corners::NaN}) {
        std::vector<bool> painted;
        EXPECT_EQ(FlatSquareTextureSpaceHost(corners).Render(painted, untouched), 0)
            << static_cast<int>(corners);
        EXPECT_EQ(std::count(painted.begin(), painted.end(), true), 0) << static_cast<int>(corners);
        EXPECT_EQ(untouched, 0) << static_cast<int>(corners) << ": the frame is written";
    }
}
