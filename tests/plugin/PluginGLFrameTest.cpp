// Frames drawn by OpenGL through PluginMain alone, as a host drives them: handshake, prepare,
// render, the pixels read with the row bytes and channel positions the engine wrote back,
// and finish. The ray tracer's frame of the same scene is the oracle for what the GL frame
// covers and which way up it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/ScopedTestEnvironment.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int32_t kRelease = 116;
constexpr int32_t kBeginRender = 119;
constexpr int32_t kEndRender = 120;
// The host's code for the engine's 1 (a frame that failed).
constexpr int16_t kHostFailure = -50;
// The host's code for the engine's 3 (out of memory, or a frame refused after an OpenGL
// failure).
constexpr int16_t kHostOutOfMemory = -108;
constexpr uint8_t kUntouched = 0x5a;

// A host record with an L of two red quads in the upper left of the view (no mirror or half
// turn maps it onto itself, so a frame drawn upside down or mirrored has another silhouette),
// an 8-bit buffer of width x height filled with a marker byte, and the settings of an
// interactive Solid frame.
struct LShapeHost : GLFrameHostBase {
    // MirrorFloor: a red square standing on a reflecting ground plane (a white mirror of
    // strength 0.8), seen from above its top. MirrorTwin: the same square and, in place of
    // the ground, a green twin mirrored in the ground's plane, as solid geometry.
    enum class Shape { L, ShadowedWall, MirrorFloor, MirrorTwin };

    LShapeHost(int width, int height, int bits = 8, Shape shape = Shape::L)
        : width(width), height(height), bits(bits) {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        if (shape == Shape::L) {
            scene.AddMesh(BridgeSceneKit::Quad(2.0f, 0.6f, -2.0f, -0.4f, 0.7f), red);
            scene.AddMesh(BridgeSceneKit::Quad(0.6f, 1.6f, -2.0f, -1.1f, 0.2f), red);
            // A light straight from the camera's side.
            scene.AddLight(KivLightKind::Infinite, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        } else if (shape == Shape::MirrorFloor || shape == Shape::MirrorTwin) {
            scene.AddMesh(BridgeSceneKit::Quad(1.5f, 1.5f, 0.0f, 0.0f, 0.75f), red);
            if (shape == Shape::MirrorTwin) {
                scene.AddMesh(BridgeSceneKit::Quad(1.5f, 1.5f, 0.0f, 0.0f, -0.75f),
                              scene.AddMaterial("green", {0.1f, 0.9f, 0.1f}));
            } else {
                AddReflectingShadowCatcherGround(scene);
            }
            scene.AddLight(KivLightKind::Infinite, {0.0f, 5.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        } else {
            // A red wall and a green square one unit in front of it, lit from the right at
            // 45 degrees: the square's shadow falls one unit to its left on the wall.
            scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -2.0f), red);
            scene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, -1.0f, 0.5f, 0.25f),
                          scene.AddMaterial("green", {0.1f, 0.9f, 0.1f}));
            scene.AddLight(KivLightKind::Infinite, {10.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        }
        scene.Finish();
        RenderState& state =
            BindFinishedScene(static_cast<size_t>(width) * height * BytesPerPixel(), kUntouched);
        RenderRecord& record = *host.record;
        if (shape == Shape::MirrorFloor || shape == Shape::MirrorTwin) {
            // The ground lies at the bottom of the box the host gives, here the square's.
            KivCamera camera;
            const float eye[3] = {0.0f, 2.5f, 6.0f}, target[3] = {0.0f, 0.3f, 0.0f};
            std::copy(eye, eye + 3, camera.eye);
            std::copy(target, target + 3, camera.target);
            camera.fieldOfView = 40.0f;
            KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        }
        state.flushHint = 1;
        RenderDrawBuffer& b = record.destination;
        b.rowBytes = width * BytesPerPixel();
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = bits;
    }

    // The frame's pixels, tile rows from the top, RGBA by the reported channels.
    std::vector<uint8_t> Frame() const {
        const RenderDrawBuffer& b = host.record->destination;
        const int w = b.tileRect.right - b.tileRect.left, h = b.tileRect.bottom - b.tileRect.top;
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = Channel(x, y, c);
        return rgba;
    }
    bool Untouched() const {
        return std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == kUntouched; });
    }
    int BytesPerPixel() const { return bits == 32 ? 16 : 4; }
    // Channel c of pixel (x, y) by the reported channel positions; a float channel as 0..255.
    uint8_t Channel(int x, int y, int c) const {
        const RenderDrawBuffer& b = host.record->destination;
        const uint8_t* pixel = b.pixels + y * b.rowBytes + BytesPerPixel() * x;
        if (bits != 32) return pixel[b.channelPositions[c]];
        float value = 0.0f;
        std::memcpy(&value, pixel + 4 * b.channelPositions[c], sizeof value);
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    // Which pixels the scene covers, row by row from the top: opaque ones, where the empty
    // background is transparent.
    std::vector<bool> Coverage() const {
        std::vector<bool> covered(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                covered[static_cast<size_t>(y) * width + x] = Channel(x, y, 3) > 127;
        }
        return covered;
    }
    // The mean of channel c over the covered pixels.
    double CoveredMean(int c) const {
        const std::vector<bool> covered = Coverage();
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!covered[static_cast<size_t>(y) * width + x]) continue;
                sum += Channel(x, y, c);
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    }

    int width;
    int height;
    int bits;
    std::vector<uint8_t> pixels;
};

// Pixels covered in a with no covered pixel of b within reach pixels each way.
int UnmatchedPixels(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height,
                    int reach = 1) {
    int unmatched = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!a[static_cast<size_t>(y) * width + x]) continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy) {
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < width && v < height &&
                           b[static_cast<size_t>(v) * width + u];
                }
            }
            unmatched += near ? 0 : 1;
        }
    }
    return unmatched;
}

int Count(const std::vector<bool>& covered) {
    return static_cast<int>(std::count(covered.begin(), covered.end(), true));
}

// The L as the ray tracer draws it, as the silhouette to compare GL frames with.
std::vector<bool> RayTracedCoverage(int width, int height) {
    LShapeHost l(width, height);
    RenderState& state = l.host.record->state;
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    state.renderQuality = KivRenderQuality::Final;
    EXPECT_EQ(l.host.Handshake(), 0);
    EXPECT_EQ(l.host.Call(kPrepare), 0);
    EXPECT_EQ(l.host.Call(kRender), 0);
    const std::vector<bool> covered = l.Coverage();
    EXPECT_EQ(l.host.Call(kFinish), 0);
    return covered;
}

// The handshake and the prepare selector, as a host opens a 3D layer.
void Open(LShapeHost& l) {
    ASSERT_EQ(l.host.Handshake(), 0);
    ASSERT_EQ(l.host.Call(kPrepare), 0);
    ASSERT_NE(l.host.record->engine, nullptr);
}

}  // namespace

// The Solid frame is drawn by the GL scene renderer, with no fallback to the ray tracer, and
// covers what the ray tracer's frame of the same scene covers, within one pixel and the same
// way up.
TEST(PluginGLFrame, SolidFrameHasTheRayTracedSilhouette) {
    constexpr int kWidth = 64, kHeight = 48;
    std::vector<bool> traced;
    {
        LShapeHost l(kWidth, kHeight);
        RenderState& state = l.host.record->state;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0);
        traced = l.Coverage();
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
    std::vector<bool> solid;
    {
        LShapeHost l(kWidth, kHeight);
        Open(l);
        // The prepare selector sets the log mode, which would end an earlier capture.
        LogCapture log;
        ASSERT_EQ(l.host.Call(kRender), 0);
        EXPECT_FALSE(log.ContainsText("FALLBACK")) << "the frame was ray traced";

        EXPECT_TRUE(log.ContainsText("GL-READBACK")) << "the frame was not read back";
        solid = l.Coverage();
        // Lit or not, the red material stays red.
        EXPECT_GT(l.CoveredMean(0), 2.0 * l.CoveredMean(1));
        EXPECT_GT(l.CoveredMean(0), 2.0 * l.CoveredMean(2));
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
    ASSERT_GT(Count(traced), kWidth * kHeight / 10) << "the L fills a good part of the view";
    EXPECT_LT(Count(traced), kWidth * kHeight / 2);
    EXPECT_EQ(UnmatchedPixels(solid, traced, kWidth, kHeight), 0);
    EXPECT_EQ(UnmatchedPixels(traced, solid, kWidth, kHeight), 0);
    // Sanity of the oracle: the L turned upside down is no match.
    std::vector<bool> flipped(traced.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            flipped[static_cast<size_t>(y) * kWidth + x] =
                traced[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
    EXPECT_GT(UnmatchedPixels(flipped, traced, kWidth, kHeight), Count(traced) / 4);
}

// Every face, edge and vertex mode of the table that OpenGL draws: the frame is OpenGL's (no
// fallback), it covers only what the scene covers, and its colour is the closed form of the
// mode for a quad facing the light: the diffuse colour for the lit styles, the settings'
// colour for the constant ones, the encoded normal (0, 0, 1) for Normals, a grey for the
// depth map, white for the bounding boxes.
TEST(PluginGLFrame, EveryGLModeDrawsTheSceneInItsOwnColour) {
    constexpr int kWidth = 64, kHeight = 48;
    const std::vector<bool> traced = RayTracedCoverage(kWidth, kHeight);
    // The ray tracer averages each pixel, OpenGL takes its centre: the edges differ.
    const int scene = Count(traced) * 9 / 10;
    enum class Part { Faces, Edges, Vertices };
    // A colour of -1 is a grey of any level, -2 any colour.
    struct Mode {
        const char* name;
        Part part;
        uint64_t style;
        int minimumCover;  // pixels
        std::array<int, 3> colour;
        int reach = 1;  // how far past the ray-traced silhouette the mode may draw
    };
    const std::array<int, 3> diffuse = {230, 26, 13};  // (0.9, 0.1, 0.05) lit head-on
    const std::array<int, 3> faceColour = {51, 102, 153};
    const std::array<int, 3> edgeColour = {255, 255, 0};
    const std::array<int, 3> vertexColour = {0, 255, 0};
    const Mode modes[] = {
        {"Solid", Part::Faces, KivFaceStyle::Smooth, scene, diffuse},
        {"Flat", Part::Faces, KivFaceStyle::Flat, scene, diffuse},
        {"Constant", Part::Faces, KivFaceStyle::Constant, scene, faceColour},
        {"Normals", Part::Faces, KivFaceStyle::Normals, scene, {128, 128, 255}},
        {"Unlit Texture", Part::Faces, KivFaceStyle::UnlitTexture, scene, diffuse},
        // The boxes' sides are drawn white, whatever the face colour.
        {"Bounding Box", Part::Faces, KivFaceStyle::BoundingBox, scene / 2, {255, 255, 255}},
        // The lights on the materials' own colours, without their maps.
        {"Lighting Only", Part::Faces, KivFaceStyle::LightingOnly, scene, diffuse},
        {"Depth Map", Part::Faces, KivFaceStyle::DepthMap, scene, {-1, -1, -1}},
        // A line along the silhouette lights pixels on either side of it, and the ray
        // tracer's one jittered sample decides whether such a pixel counts as covered.
        {"Constant Edges", Part::Edges, KivEdgeStyle::Constant, scene / 5, edgeColour, 2},
        {"Bounding Box Edges", Part::Edges, KivEdgeStyle::BoundingBox, scene / 5, edgeColour, 2},
        {"Solid Edges", Part::Edges, KivEdgeStyle::Smooth, scene / 5, diffuse, 2},
        // Vertices are squares of 3 pixels around the corners, their outer pixels blended, and
        // a corner pixel of the silhouette is covered or not by the ray tracer's jitter.
        {"Constant Vertices", Part::Vertices, KivEdgeStyle::Constant, 8, vertexColour, 3},
    };
    for (const Mode& m : modes) {
        LShapeHost l(kWidth, kHeight);
        KivRenderSettings& s = l.host.record->state.settings;
        s.facesOn = m.part == Part::Faces;
        s.faceStyle = m.part == Part::Faces ? m.style : KivFaceStyle::Smooth;
        s.faceColor = {0.2f, 0.4f, 0.6f};
        s.edgesOn = m.part == Part::Edges;
        s.edgeStyle = m.style;
        s.edgeColor = {1.0f, 1.0f, 0.0f};
        s.edgeWidth = 1.0f;
        s.verticesOn = m.part == Part::Vertices;
        s.vertexStyle = m.style;
        s.vertexColor = {0.0f, 1.0f, 0.0f};
        s.vertexSize = 3.0f;
        Open(l);
        LogCapture log;
        ASSERT_EQ(l.host.Call(kRender), 0) << m.name;
        EXPECT_FALSE(log.ContainsText("FALLBACK")) << m.name;
        const std::vector<bool> covered = l.Coverage();
        EXPECT_GE(Count(covered), m.minimumCover) << m.name;
        EXPECT_EQ(UnmatchedPixels(covered, traced, kWidth, kHeight, m.reach), 0) << m.name;
        if (m.colour[0] == -1) {
            EXPECT_NEAR(l.CoveredMean(0), l.CoveredMean(1), 1.0) << m.name << " is grey";
            EXPECT_NEAR(l.CoveredMean(1), l.CoveredMean(2), 1.0) << m.name << " is grey";
        } else if (m.colour[0] >= 0) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(l.CoveredMean(c), m.colour[c], 6.0) << m.name << " channel " << c;
        }
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
}

// Channels of two frames that differ by more than tolerance.
int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(a[i] - b[i]) > tolerance ? 1 : 0;
    return n;
}

// Frames in a row of one layer: a frame inside a host's begin-render and end-render bracket
// (119, 101, 120), and the same after a release of the GPU resources (116), give the plain
// frame's pixels; inside the bracket the render call leaves the buffer alone and the
// end-render call reads the frame back.
TEST(PluginGLFrame, BracketAndReleaseGiveThePlainFrame) {
    LShapeHost l(64, 48);
    KivRenderSettings& s = l.host.record->state.settings;
    s.edgesOn = 1;
    s.edgeStyle = KivEdgeStyle::Constant;
    s.edgeColor = {1.0f, 1.0f, 0.0f};
    Open(l);
    ASSERT_EQ(l.host.Call(kRender), 0);
    const std::vector<uint8_t> plain = l.Frame();
    ASSERT_GT(Count(l.Coverage()), 300);

    std::fill(l.pixels.begin(), l.pixels.end(), kUntouched);
    ASSERT_EQ(l.host.Call(kBeginRender), 0);
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_TRUE(l.Untouched()) << "the bracket's end reads back, not the render call";
    ASSERT_EQ(l.host.Call(kEndRender), 0);
    EXPECT_EQ(Differences(plain, l.Frame(), 0), 0) << "in a bracket";

    std::fill(l.pixels.begin(), l.pixels.end(), kUntouched);
    ASSERT_EQ(l.host.Call(kRelease), 0);
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_EQ(Differences(plain, l.Frame(), 0), 0) << "after a release";

    // The context made again after the release keeps no object of the one before.
    std::fill(l.pixels.begin(), l.pixels.end(), kUntouched);
    ASSERT_EQ(l.host.Call(kBeginRender), 0);
    ASSERT_EQ(l.host.Call(kRender), 0);
    ASSERT_EQ(l.host.Call(kEndRender), 0);
    EXPECT_EQ(Differences(plain, l.Frame(), 0), 0) << "in a bracket after a release";
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// A host that opens its first frame with a begin-render bracket gets the plain frame, as
// one that renders first does.
TEST(PluginGLFrame, BracketAsTheFirstCallGivesThePlainFrame) {
    LShapeHost l(64, 48);
    Open(l);
    LogCapture log;
    ASSERT_EQ(l.host.Call(kBeginRender), 0);
    ASSERT_EQ(l.host.Call(kRender), 0);
    ASSERT_EQ(l.host.Call(kEndRender), 0);
    EXPECT_FALSE(log.ContainsText("FALLBACK"));
    const std::vector<uint8_t> bracketed = l.Frame();
    EXPECT_EQ(l.host.Call(kFinish), 0);

    LShapeHost plain(64, 48);
    Open(plain);
    ASSERT_EQ(plain.host.Call(kRender), 0);
    EXPECT_EQ(Differences(plain.Frame(), bracketed, 0), 0);
    EXPECT_GT(Count(plain.Coverage()), 300);
    EXPECT_EQ(plain.host.Call(kFinish), 0);
}

// A frame rendered as four host tiles, each into its own buffer, equals the whole frame.
TEST(PluginGLFrame, FourTilesEqualTheWholeFrame) {
    constexpr int kWidth = 64, kHeight = 48;
    LShapeHost whole(kWidth, kHeight);
    whole.host.record->state.settings.edgesOn = 1;
    whole.host.record->state.settings.edgeColor = {1.0f, 1.0f, 0.0f};
    Open(whole);
    ASSERT_EQ(whole.host.Call(kRender), 0);
    const std::vector<uint8_t> full = whole.Frame();

    // Unequal tiles, so that a tile placed at another's origin shows.
    const int cx = 24, cy = 20;
    const KivVRect tiles[] = {
        {0, 0, cy, cx}, {0, cx, cy, kWidth}, {cy, 0, kHeight, cx}, {cy, cx, kHeight, kWidth}};
    LShapeHost tiled(kWidth, kHeight);
    tiled.host.record->state.settings.edgesOn = 1;
    tiled.host.record->state.settings.edgeColor = {1.0f, 1.0f, 0.0f};
    Open(tiled);
    RenderDrawBuffer& b = tiled.host.record->destination;
    uint8_t* const pixels = b.pixels;
    int differences = 0;
    for (const KivVRect& tile : tiles) {
        b.tileRect = tile;
        b.pixels = pixels;
        b.rowBytes = 4 * (tile.right - tile.left);
        ASSERT_EQ(tiled.host.Call(kRender), 0) << tile.left << " " << tile.top;
        const std::vector<uint8_t> part = tiled.Frame();
        const int w = tile.right - tile.left;
        for (int y = tile.top; y < tile.bottom; ++y)
            for (int x = tile.left; x < tile.right; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int a = full[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
                    const int t =
                        part[(static_cast<size_t>(y - tile.top) * w + x - tile.left) * 4 + c];
                    differences += std::abs(a - t) > 1 ? 1 : 0;
                }
    }
    EXPECT_EQ(differences, 0);
}

// Requests that end before anything is drawn leave the host's buffer as it was: a request
// that a marker file switches off is a silent success.
TEST(PluginGLFrame, RefusedFramesLeaveTheBufferUntouched) {
    struct Case {
        const char* what;
        const char* marker;
        uint64_t style;
        int16_t result;
    };
    const Case cases[] = {
        {"geometry preview switched off", "kiv_disable_geometry_preview.txt",
         KivFaceStyle::GeometryPreview, 0},
    };
    for (const Case& c : cases) {
        std::optional<ScopedMarkerFile> marker;
        if (c.marker != nullptr) marker.emplace(c.marker);
        LShapeHost l(64, 48);
        Open(l);
        l.host.record->state.settings.faceStyle = c.style;
        EXPECT_EQ(l.host.Call(kRender), c.result) << c.what;
        EXPECT_TRUE(l.Untouched()) << c.what;
        // The layer goes on: the next Solid frame is drawn.
        l.host.record->state.settings.faceStyle = KivFaceStyle::Smooth;
        EXPECT_EQ(l.host.Call(kRender), 0) << c.what;
        EXPECT_GT(Count(l.Coverage()), 300) << c.what;
        EXPECT_EQ(l.host.Call(kFinish), 0) << c.what;
    }
}

// An OpenGL failure in the middle of a frame (a frame target larger than GL can make) is that
// frame's failure, not a success and not a lack of memory, and leaves the host's pixels as
// they were. The engine then refuses every frame, also one of a size GL can make, as out of
// memory with rows the host's error drawing can use, until the host prepares the layer again;
// the next good frame after that is read back whole.
TEST(PluginGLFrame, FailedGLFrameIsAFailureAndLaterFramesAreRefusedUntilThePrepare) {
    std::vector<uint8_t> clean;
    {
        LShapeHost fresh(64, 48);
        Open(fresh);
        ASSERT_EQ(fresh.host.Call(kRender), 0);
        clean = fresh.Frame();
    }
    LShapeHost l(64, 48);
    Open(l);
    RenderDrawBuffer& b = l.host.record->destination;
    const RenderDrawBuffer good = b;
    // One row wider than any renderbuffer GL makes, drawn as a one-row tile.
    b.imageWidth = 20000;
    b.documentRect = {0, 0, 48, 20000};
    b.tileRect = {0, 0, 1, 20000};
    std::vector<uint8_t> wide(static_cast<size_t>(20000) * 4, kUntouched);
    b.pixels = wide.data();
    b.rowBytes = 20000 * 4;
    EXPECT_EQ(l.host.Call(kRender), kHostFailure);
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](uint8_t v) { return v == kUntouched; }));
    EXPECT_EQ(b.rowBytes, 4 * 20000) << "rows the host's error drawing can use";
    EXPECT_EQ(l.host.Call(kRender), kHostOutOfMemory) << "the same frame is refused";

    b = good;
    b.rowBytes = 4 * 64 + 8;
    EXPECT_EQ(l.host.Call(kRender), kHostOutOfMemory) << "a good frame is refused too";
    EXPECT_EQ(b.rowBytes, 4 * 64) << "rows the host's error drawing can use";
    b = good;
    ASSERT_EQ(l.host.Call(kPrepare), 0);
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_EQ(Differences(l.Frame(), clean, 0), 0) << "the good frame is whole";
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// How the columns of a cross-section frame divide between a red side and a green one.
struct SideColumns {
    int red = 0, green = 0, mixed = 0, lastRed = -1, firstRed = 1 << 20, lastGreen = -1,
        firstGreen = 1 << 20;
};
SideColumns ColumnsBySide(const LShapeHost& l) {
    SideColumns sides;
    for (int x = 0; x < l.width; ++x) {
        int red = 0, green = 0;
        for (int y = 0; y < l.height; ++y) {
            if (l.Channel(x, y, 3) < 128) continue;
            const int r = l.Channel(x, y, 0), g = l.Channel(x, y, 1), b = l.Channel(x, y, 2);
            if (r > 2 * g && r > 2 * b) ++red;
            if (g > 2 * r && g > 2 * b) ++green;
        }
        sides.mixed += red > 0 && green > 0 ? 1 : 0;
        if (red > 0) {
            ++sides.red;
            sides.firstRed = std::min(sides.firstRed, x);
            sides.lastRed = x;
        }
        if (green > 0) {
            ++sides.green;
            sides.firstGreen = std::min(sides.firstGreen, x);
            sides.lastGreen = x;
        }
    }
    return sides;
}

// A cross section whose primary side is ray traced (the interactive "ray trace everything"
// style) and whose second side OpenGL draws in a constant green: one frame holds both, the
// ray tracer's image shown inside the GL frame on its side of the plane and the GL side on
// the other, together covering the whole L.
TEST(PluginGLFrame, RayTracedSectionBlendsIntoTheGLFrame) {
    constexpr int kWidth = 64, kHeight = 48;
    const std::vector<bool> traced = RayTracedCoverage(kWidth, kHeight);
    LShapeHost l(kWidth, kHeight);
    RenderState& state = l.host.record->state;
    InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
    state.crossSection.on = 1;
    state.crossSection.showAvatar = 0;
    state.crossSection.axis = KivCrossSectionAxis::X;
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    KivRenderSettings& second = state.crossSection.secondSide;
    second.facesOn = 1;
    second.faceStyle = KivFaceStyle::Constant;
    second.faceColor = {0.0f, 1.0f, 0.0f};
    Open(l);
    LogCapture log;
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_TRUE(log.ContainsText("Blending Raytraced & GL rendering in one pass"));
    EXPECT_TRUE(log.ContainsText("GL-READBACK"));

    const std::vector<bool> covered = l.Coverage();
    EXPECT_EQ(UnmatchedPixels(covered, traced, kWidth, kHeight), 0);
    EXPECT_EQ(UnmatchedPixels(traced, covered, kWidth, kHeight), 0);
    // Ray-traced red left of the plane, GL green right of it, never mixed within a column.
    const SideColumns sides = ColumnsBySide(l);
    EXPECT_GT(sides.red, 5);
    EXPECT_GT(sides.green, 5);
    EXPECT_LE(sides.mixed, 1) << "the plane's column";
    EXPECT_LE(sides.lastRed, sides.firstGreen) << "the ray-traced side lies left of the GL side";
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// Picking both sides of a cross section sees the whole model: the frame is the one without a
// section. Picking one side still cuts the model at the plane.
TEST(PluginGLFrame, PickingBothSidesOfASectionSeesTheWholeModel) {
    const auto frameOf = [](bool section, bool secondSidePicked) {
        LShapeHost l(64, 48);
        RenderState& state = l.host.record->state;
        state.settings.faceStyle = KivFaceStyle::FaceIDs;
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.crossSection.on = section ? 1 : 0;
        state.crossSection.showAvatar = 0;
        state.crossSection.axis = KivCrossSectionAxis::X;
        state.crossSection.secondSide.facesOn = secondSidePicked ? 1 : 0;
        state.crossSection.secondSide.faceStyle = KivFaceStyle::FaceIDs;
        Open(l);
        EXPECT_EQ(l.host.Call(kRender), 0);
        std::vector<uint8_t> frame = l.Frame();
        EXPECT_EQ(l.host.Call(kFinish), 0);
        return frame;
    };
    const std::vector<uint8_t> whole = frameOf(false, false);
    EXPECT_EQ(frameOf(true, true), whole);
    EXPECT_NE(frameOf(true, false), whole);
}

// The host's code for the engine's 4 (a cancelled ray trace among others).
constexpr int16_t kHostCancelled = -50;

uint8_t CancelAtOnce(int32_t, int32_t) {
    return 0;
}

// A cancel while the ray-traced section of a blended frame renders is that frame's code: the
// GL frame has no finished picture to show, so nothing is read back into the host's buffer, and
// the progress callback is cleared. The next frame blends again.
TEST(PluginGLFrame, CancelledBlendedSectionIsTheFramesCode) {
    LShapeHost l(64, 48);
    RenderState& state = l.host.record->state;
    InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
    state.crossSection.on = 1;
    state.crossSection.showAvatar = 0;
    state.crossSection.axis = KivCrossSectionAxis::X;
    state.settings.faceStyle = KivFaceStyle::RayTraced;
    // Only a final-quality pass reports its progress to the host.
    state.renderQuality = KivRenderQuality::Final;
    state.crossSection.secondSide.facesOn = 1;
    state.crossSection.secondSide.faceStyle = KivFaceStyle::Constant;
    Open(l);
    l.host.record->progress = &CancelAtOnce;
    LogCapture log;
    EXPECT_EQ(l.host.Call(kRender), kHostCancelled);
    EXPECT_TRUE(log.ContainsText("Blending Raytraced & GL rendering in one pass"));
    EXPECT_EQ(l.host.record->progress, nullptr);
    EXPECT_TRUE(l.Untouched());
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_GT(Count(l.Coverage()), 300);
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// A frame that OpenGL cannot draw (Unlit Texture in a document of 32 bits a channel) falls
// back to the ray tracer, which draws the same silhouette into the host's rows.
TEST(PluginGLFrame, FrameOpenGLCannotDrawFallsBackToTheRayTracer) {
    constexpr int kWidth = 64, kHeight = 48;
    const std::vector<bool> traced = RayTracedCoverage(kWidth, kHeight);
    LShapeHost l(kWidth, kHeight, 32);
    l.host.record->state.settings.faceStyle = KivFaceStyle::UnlitTexture;
    Open(l);
    LogCapture log;
    ASSERT_EQ(l.host.Call(kRender), 0);
    EXPECT_TRUE(
        log.ContainsText("FALLBACK: The mode is k3DStyleUnlitTexture and bits per pixel "
                         "is 32!"));
    EXPECT_FALSE(log.ContainsText("GL-READBACK")) << "the ray tracer wrote the rows";
    const std::vector<bool> covered = l.Coverage();
    EXPECT_EQ(UnmatchedPixels(covered, traced, kWidth, kHeight), 0);
    EXPECT_EQ(UnmatchedPixels(traced, covered, kWidth, kHeight), 0);
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// Shadows: a square one unit in front of a wall, lit at 45 degrees from the right, shades the
// wall just left of itself (the analytic shadow: the square moved one unit left), within the
// square's rows, and nowhere with shadows off. The shadow maps are drawn for the first frame,
// not again for an unchanged one, and again once the camera turns.
TEST(PluginGLFrame, ShadowFallsBesideItsCasterAndIsDrawnOnlyWhenStale) {
    constexpr int kWidth = 64, kHeight = 48;
    for (const bool shadows : {false, true}) {
        LShapeHost l(kWidth, kHeight, 8, LShapeHost::Shape::ShadowedWall);
        l.host.record->state.settings.shadowsOn = shadows ? 1 : 0;
        Open(l);
        LogCapture log;
        ASSERT_EQ(l.host.Call(kRender), 0);
        EXPECT_TRUE(log.ContainsText("Rendering SHADOW BUFFERS")) << shadows;

        int green = 0, left = kWidth, top = kHeight, bottom = -1, wallRed = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (l.Channel(x, y, 3) < 128) continue;
                if (l.Channel(x, y, 1) > l.Channel(x, y, 0)) {
                    ++green;
                    left = std::min(left, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else {
                    wallRed = std::max<int>(wallRed, l.Channel(x, y, 0));
                }
            }
        ASSERT_GT(green, 40) << shadows;
        int dark = 0, misplaced = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int r = l.Channel(x, y, 0), g = l.Channel(x, y, 1);
                if (l.Channel(x, y, 3) < 128 || g > r || 10 * r > 6 * wallRed) continue;
                ++dark;
                misplaced += x > left || y < top - 1 || y > bottom + 1 ? 1 : 0;
            }
        if (shadows) {
            EXPECT_GT(dark, green / 2);
            EXPECT_EQ(misplaced, 0);
        } else {
            EXPECT_EQ(dark, 0);
        }

        if (shadows) {
            log.Clear();
            ASSERT_EQ(l.host.Call(kRender), 0);
            EXPECT_FALSE(log.ContainsText("Rendering SHADOW BUFFERS")) << "an unchanged frame";
            l.host.record->state.camera.x += 0.05f;
            log.Clear();
            ASSERT_EQ(l.host.Call(kRender), 0);
            EXPECT_TRUE(log.ContainsText("Rendering SHADOW BUFFERS")) << "the camera moved";
            l.host.record->state.settings.edgesOn = 1;
            for (int frame = 0; frame < 2; ++frame) {
                log.Clear();
                ASSERT_EQ(l.host.Call(kRender), 0);
                EXPECT_TRUE(log.ContainsText("Rendering SHADOW BUFFERS")) << "edges, " << frame;
            }
        }
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
}

// A cross section drawn by OpenGL: the primary settings (Solid, red) keep one side of the
// plane and the second settings (Constant, green) the other, each side whole; flipping the
// section swaps them. Both sides together cover the whole L.
TEST(PluginGLFrame, CrossSectionDrawsEachSideInItsOwnSettings) {
    constexpr int kWidth = 64, kHeight = 48;
    const std::vector<bool> traced = RayTracedCoverage(kWidth, kHeight);
    for (const bool flip : {false, true}) {
        LShapeHost l(kWidth, kHeight);
        RenderState& state = l.host.record->state;
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.crossSection.on = 1;
        state.crossSection.flip = flip ? 1 : 0;
        state.crossSection.showAvatar = 0;
        state.crossSection.axis = KivCrossSectionAxis::X;
        KivRenderSettings& second = state.crossSection.secondSide;
        second.facesOn = 1;
        second.faceStyle = KivFaceStyle::Constant;
        second.faceColor = {0.0f, 1.0f, 0.0f};
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0) << flip;
        const std::vector<bool> covered = l.Coverage();
        EXPECT_EQ(UnmatchedPixels(covered, traced, kWidth, kHeight), 0) << flip;
        EXPECT_EQ(UnmatchedPixels(traced, covered, kWidth, kHeight), 0) << flip;
        const SideColumns sides = ColumnsBySide(l);
        EXPECT_GT(sides.red, 5) << flip;
        EXPECT_GT(sides.green, 5) << flip;
        EXPECT_LE(sides.mixed, 1) << flip;
        if (flip) {
            EXPECT_LE(sides.lastGreen, sides.firstRed) << "green left, red right";
        } else {
            EXPECT_LE(sides.lastRed, sides.firstGreen) << "red left, green right";
        }
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
}

// Two layers, each with its own engine, render in turn: each frame equals that layer's frame
// rendered alone, and finishing one layer leaves the other drawing.
TEST(PluginGLFrame, TwoEnginesRenderAlternately) {
    constexpr int kWidth = 64, kHeight = 48;
    std::vector<uint8_t> alone[2];
    for (int i = 0; i < 2; ++i) {
        LShapeHost l(kWidth, kHeight, 8,
                     i == 0 ? LShapeHost::Shape::L : LShapeHost::Shape::ShadowedWall);
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0);
        alone[i] = l.Frame();
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
    ASSERT_GT(Differences(alone[0], alone[1], 0), 0) << "the two layers show different scenes";

    auto first = std::make_unique<LShapeHost>(kWidth, kHeight);
    LShapeHost second(kWidth, kHeight, 8, LShapeHost::Shape::ShadowedWall);
    Open(*first);
    Open(second);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(first->host.Call(kRender), 0);
        ASSERT_EQ(second.host.Call(kRender), 0);
        EXPECT_EQ(Differences(first->Frame(), alone[0], 0), 0) << round;
        EXPECT_EQ(Differences(second.Frame(), alone[1], 0), 0) << round;
    }
    EXPECT_EQ(first->host.Call(kFinish), 0);
    first.reset();
    std::fill(second.pixels.begin(), second.pixels.end(), kUntouched);
    ASSERT_EQ(second.host.Call(kRender), 0);
    EXPECT_EQ(Differences(second.Frame(), alone[1], 0), 0) << "after the other layer finished";
    EXPECT_EQ(second.host.Call(kFinish), 0);
}

// The multi-pass graph is chosen by the primary side's style alone: a cross section whose
// second side asks for Cartoon while the primary side is Solid draws both sides with the
// scene renderer (the Solid side at least shows) and succeeds.
TEST(PluginGLFrame, SecondSideCartoonDrawsWithTheSceneRenderer) {
    constexpr int kWidth = 64, kHeight = 48;
    const std::vector<bool> traced = RayTracedCoverage(kWidth, kHeight);
    LShapeHost l(kWidth, kHeight);
    RenderState& state = l.host.record->state;
    InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
    state.crossSection.on = 1;
    state.crossSection.showAvatar = 0;
    state.crossSection.secondSide.facesOn = 1;
    state.crossSection.secondSide.faceStyle = KivFaceStyle::Cartoon;
    Open(l);
    ASSERT_EQ(l.host.Call(kRender), 0);
    const std::vector<bool> covered = l.Coverage();
    EXPECT_EQ(UnmatchedPixels(covered, traced, kWidth, kHeight), 0);
    EXPECT_GT(Count(covered), Count(traced) / 4);
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// The cross section's avatar: a plane across the wall-and-square scene cut along depth keeps
// the wall and removes the square in front of it; with the avatar shown, the wall is seen
// through the plane's half-opaque blue, the analytic mix (wall + blue) / 2, and without it as
// it is.
TEST(PluginGLFrame, CrossSectionAvatarBlendsOverTheKeptSide) {
    std::array<int, 3> wall{};
    for (const bool avatar : {false, true}) {
        LShapeHost l(64, 48, 8, LShapeHost::Shape::ShadowedWall);
        RenderState& state = l.host.record->state;
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.crossSection.on = 1;
        state.crossSection.axis = KivCrossSectionAxis::Z;
        state.crossSection.showAvatar = avatar ? 1 : 0;
        state.crossSection.avatarColor = {0.0f, 0.0f, 1.0f};
        state.crossSection.avatarOpacity = 0.5f;
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0) << avatar;
        int square = 0;
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x)
                square += l.Channel(x, y, 1) > 2 * l.Channel(x, y, 0) ? 1 : 0;
        EXPECT_EQ(square, 0) << "the square lies on the removed side";
        const int cx = l.width / 3, cy = l.height / 2;
        EXPECT_EQ(l.Channel(cx, cy, 3), 255) << avatar;
        if (!avatar) {
            for (int c = 0; c < 3; ++c)
                wall[c] = l.Channel(cx, cy, c);
            EXPECT_GT(wall[0], 100) << "the lit wall";
        } else {
            EXPECT_NEAR(l.Channel(cx, cy, 0), wall[0] / 2.0, 3.0);
            EXPECT_NEAR(l.Channel(cx, cy, 1), wall[1] / 2.0, 3.0);
            EXPECT_NEAR(l.Channel(cx, cy, 2), (wall[2] + 255) / 2.0, 3.0);
        }
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
}

// A ground plane that reflects shows the scene mirrored in it: with the persistent screen depth
// buffer (a host that gives its screen's size), the pixels where the reflection shows are
// those where a twin mirrored in the ground's plane shows as solid geometry, in the square's
// red at the mirror's strength. Without a screen size there is no buffer to mirror into, and
// the ground (which shows nothing of its own) stays transparent.
TEST(PluginGLFrame, ReflectingGroundMirrorsTheSceneWhenTheHostGivesAScreenSize) {
    constexpr int kWidth = 96, kHeight = 72;
    std::vector<bool> twin;
    {
        LShapeHost l(kWidth, kHeight, 8, LShapeHost::Shape::MirrorTwin);
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0);
        twin.assign(static_cast<size_t>(kWidth) * kHeight, false);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                twin[static_cast<size_t>(y) * kWidth + x] =
                    l.Channel(x, y, 3) > 127 && l.Channel(x, y, 1) > 2 * l.Channel(x, y, 0);
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
    ASSERT_GT(Count(twin), 200);
    for (const bool screenSize : {true, false}) {
        LShapeHost l(kWidth, kHeight, 8, LShapeHost::Shape::MirrorFloor);
        RenderState& state = l.host.record->state;
        state.settings.shadowsOn = 0;
        if (screenSize) {
            state.screenDepthWidth = kWidth;
            state.screenDepthHeight = kHeight;
        }
        Open(l);
        ASSERT_EQ(l.host.Call(kRender), 0) << screenSize;
        std::vector<bool> mirrored(twin.size());
        int translucent = 0, redMirror = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int a = l.Channel(x, y, 3);
                if (a == 0 || a == 255) continue;
                ++translucent;
                const bool reflection = std::abs(a - 204) <= 3;
                mirrored[static_cast<size_t>(y) * kWidth + x] = reflection;
                redMirror += reflection && l.Channel(x, y, 0) > 2 * l.Channel(x, y, 1) &&
                                     l.Channel(x, y, 0) > 2 * l.Channel(x, y, 2)
                                 ? 1
                                 : 0;
            }
        if (screenSize) {
            EXPECT_EQ(UnmatchedPixels(mirrored, twin, kWidth, kHeight), 0);
            EXPECT_EQ(UnmatchedPixels(twin, mirrored, kWidth, kHeight), 0);
            EXPECT_GE(redMirror, Count(twin) * 9 / 10) << "the red square in the mirror";
            EXPECT_LE(translucent - Count(mirrored), kWidth) << "only the reflection's rim";
        } else {
            EXPECT_EQ(translucent, 0) << "no reflection and no ground of its own";
        }
        EXPECT_EQ(l.host.Call(kFinish), 0);
    }
}

// The shadow switch: on, the shadow falls on the wall; off again, it is gone. The maps follow
// the light list: until a pass has drawn the lights, every frame finds them stale (a pass
// with shadows off draws none, which does not count as drawing them); once drawn, they stay
// until the lights, the camera or the quality change, and switching shadows off draws no
// pass at all.
TEST(PluginGLFrame, ShadowSwitchShowsAndHidesTheShadow) {
    LShapeHost l(64, 48, 8, LShapeHost::Shape::ShadowedWall);
    KivRenderSettings& s = l.host.record->state.settings;
    s.shadowsOn = 0;
    Open(l);
    // Dark wall pixels: red ones below 60 per cent of the brightest red.
    const auto shadowed = [&l]() {
        int brightest = 0, dark = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x) {
                    const int r = l.Channel(x, y, 0), g = l.Channel(x, y, 1);
                    if (l.Channel(x, y, 3) < 128 || g > r) continue;
                    if (pass == 0)
                        brightest = std::max(brightest, r);
                    else
                        dark += 10 * r < 6 * brightest ? 1 : 0;
                }
        return dark;
    };
    struct Step {
        const char* what;
        uint8_t shadowsOn;
        bool redrawn;
    };
    const Step steps[] = {
        {"first frame", 0, true},   {"unchanged, shadows off", 0, true},
        {"switched on", 1, true},   {"unchanged, shadows on", 1, false},
        {"switched off", 0, false}, {"unchanged, off again", 0, false},
    };
    for (const Step& step : steps) {
        s.shadowsOn = step.shadowsOn;
        LogCapture log;
        ASSERT_EQ(l.host.Call(kRender), 0) << step.what;
        EXPECT_EQ(log.ContainsText("Rendering SHADOW BUFFERS"), step.redrawn) << step.what;
        if (step.shadowsOn) {
            EXPECT_GT(shadowed(), 20) << step.what;
        } else {
            EXPECT_EQ(shadowed(), 0) << step.what;
        }
    }
    EXPECT_EQ(l.host.Call(kFinish), 0);
}

// A release (116) inside the host's begin-render and end-render bracket. Between the render
// call and the end-render call it takes the drawn frame with it, and with no render call there
// is none: the end-render call reads nothing back, succeeds and leaves the pixels untouched
// (the channel order declared RGBA, as for a readback without a frame). Before the render
// call, the render call prepares the context that the begin-render prepared again and the
// end-render call reads the plain frame back. Every way the layer goes on drawing the plain
// frame with OpenGL.
TEST(PluginGLFrame, ReleaseInsideABracketLeavesTheLayerDrawing) {
    LShapeHost l(64, 48);
    Open(l);
    ASSERT_EQ(l.host.Call(kRender), 0);
    const std::vector<uint8_t> plain = l.Frame();
    struct Order {
        const char* what;
        std::vector<int32_t> calls;  // between the begin-render and the end-render
        bool readBack;
    };
    const Order orders[] = {
        {"released after the render", {kRender, kRelease}, false},
        {"released before the render", {kRelease, kRender}, true},
        {"released without a render", {kRelease}, false},
    };
    for (const Order& order : orders) {
        std::fill(l.pixels.begin(), l.pixels.end(), kUntouched);
        LogCapture log;
        ASSERT_EQ(l.host.Call(kBeginRender), 0) << order.what;
        for (const int32_t selector : order.calls)
            ASSERT_EQ(l.host.Call(selector), 0) << order.what << ", " << selector;
        EXPECT_TRUE(l.Untouched()) << "the bracket's end reads back, " << order.what;
        ASSERT_EQ(l.host.Call(kEndRender), 0) << order.what;
        if (order.readBack) {
            EXPECT_EQ(Differences(plain, l.Frame(), 0), 0) << order.what;
        } else {
            EXPECT_TRUE(l.Untouched()) << order.what;
            const RenderDrawBuffer& b = l.host.record->destination;
            EXPECT_EQ(b.channelPositions[0], 0) << order.what;
            EXPECT_EQ(b.channelPositions[2], 2) << order.what;
        }
        EXPECT_FALSE(log.ContainsText("FALLBACK")) << order.what;

        std::fill(l.pixels.begin(), l.pixels.end(), kUntouched);
        log.Clear();
        ASSERT_EQ(l.host.Call(kRender), 0) << order.what;
        EXPECT_FALSE(log.ContainsText("FALLBACK")) << "the next frame, " << order.what;
        EXPECT_EQ(Differences(plain, l.Frame(), 0), 0) << "the next frame, " << order.what;
    }
    EXPECT_EQ(l.host.Call(kFinish), 0);
}
