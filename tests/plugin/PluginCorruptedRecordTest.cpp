// PluginMain driven with one corrupted field of a good ray-traced frame at a time: the camera,
// the sizes, the row bytes, the rectangles, the qualities, the counts, the pointers and the
// order of the calls. Each must end in the code the engine documents for it, with the host's
// buffer either right or untouched (its margins always untouched), the host's memory hooks
// balanced once the engine is gone, and a good frame on the same engine afterwards.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/plugin/RayTracedQuadHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int32_t kFinish = 102;
constexpr int32_t kEndRender = 120;
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// The host's result words for the engine's codes.
constexpr int16_t kSuccess = 0;
constexpr int16_t kBadInput = -30501;    // code 2
constexpr int16_t kOutOfMemory = -108;   // code 3
constexpr int16_t kInvalidCamera = -50;  // code 4, and every code without a word of its own
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

enum class Picture { Right, Untouched };
// The frames a case is made for: GL frames replace the host's row bytes by packed rows of their
// own, and leave the document rectangle to the pass.
enum class Modes { Both, RayTraceOnly, GL };
using Shape = RayTracedQuadHost::Shape;

struct Case {
    std::string name;
    std::function<void(RayTracedQuadHost&)> corrupt;
    int16_t result;
    Picture picture;
    Shape shape = Shape::RedQuad;
    Modes modes = Modes::Both;
};

RenderState& State(RayTracedQuadHost& q) {
    return q.host.record->state;
}
RenderDrawBuffer& Buffer(RayTracedQuadHost& q) {
    return q.host.record->destination;
}

// The state's camera from a scene camera at eye looking at target, with +y up.
void LookFrom(RayTracedQuadHost& q, const float (&eye)[3], const float (&target)[3]) {
    KivCamera camera;
    std::copy(std::begin(eye), std::end(eye), camera.eye);
    std::copy(std::begin(target), std::end(target), camera.target);
    camera.fieldOfView = 40.0f;
    KivCameraToRenderState(State(q), &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
}

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        // The camera.
        {"field of view NaN", [](auto& q) { State(q).fieldOfView = kNaN; }, kInvalidCamera,
         Picture::Untouched},
        {"field of view infinite", [](auto& q) { State(q).fieldOfView = kInfinity; },
         kInvalidCamera, Picture::Untouched},
        {"field of view 180", [](auto& q) { State(q).fieldOfView = 180.0f; }, kInvalidCamera,
         Picture::Untouched},
        {"field of view 0", [](auto& q) { State(q).fieldOfView = 0.0f; }, kInvalidCamera,
         Picture::Untouched},
        {"field of view negative", [](auto& q) { State(q).fieldOfView = -30.0f; }, kInvalidCamera,
         Picture::Untouched},
        {"orthographic scale NaN",
         [](auto& q) {
             State(q).orthographic = 1;
             State(q).orthographicScale = kNaN;
         },
         kInvalidCamera, Picture::Untouched},
        {"orthographic scale infinite",
         [](auto& q) {
             State(q).orthographic = 1;
             State(q).orthographicScale = kInfinity;
         },
         kInvalidCamera, Picture::Untouched},
        {"orthographic scale 0",
         [](auto& q) {
             State(q).orthographic = 1;
             State(q).orthographicScale = 0.0f;
         },
         kInvalidCamera, Picture::Untouched},
        {"orthographic view", [](auto& q) { State(q).orthographic = 1; }, kSuccess, Picture::Right},
        {"pixel aspect NaN", [](auto& q) { State(q).pixelAspectRatio = kNaN; }, kInvalidCamera,
         Picture::Untouched},
        {"pixel aspect infinite", [](auto& q) { State(q).pixelAspectRatio = kInfinity; },
         kInvalidCamera, Picture::Untouched},
        {"aperture NaN", [](auto& q) { State(q).depthOfFieldAperture = kNaN; }, kInvalidCamera,
         Picture::Untouched},
        {"aperture infinite", [](auto& q) { State(q).depthOfFieldAperture = kInfinity; },
         kInvalidCamera, Picture::Untouched},
        {"focus NaN",
         [](auto& q) {
             State(q).depthOfFieldAperture = 0.01f;
             State(q).depthOfFieldFocus = kNaN;
         },
         kInvalidCamera, Picture::Untouched},
        {"camera x NaN", [](auto& q) { State(q).camera.x = kNaN; }, kInvalidCamera,
         Picture::Untouched},
        {"camera rotation infinite", [](auto& q) { State(q).camera.rotY = kInfinity; },
         kInvalidCamera, Picture::Untouched},
        {"eye NaN",
         [](auto& q) {
             LookFrom(q, {kNaN, 0.0f, 8.0f}, {0.0f, 0.0f, -2.0f});
         },
         kInvalidCamera, Picture::Untouched},
        {"target infinite",
         [](auto& q) {
             LookFrom(q, {0.0f, 0.0f, 8.0f}, {0.0f, kInfinity, -2.0f});
         },
         kInvalidCamera, Picture::Untouched},
        {"camera straight down its up vector",
         [](auto& q) {
             LookFrom(q, {0.0f, 6.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
         },
         kSuccess, Picture::Right, Shape::Floor},
        // The sizes.
        {"image width 0", [](auto& q) { Buffer(q).imageWidth = 0; }, kInvalidCamera,
         Picture::Untouched},
        {"image height negative", [](auto& q) { Buffer(q).imageHeight = -kHeight; }, kInvalidCamera,
         Picture::Untouched},
        {"image of 2^20 square",
         [](auto& q) { Buffer(q).imageWidth = Buffer(q).imageHeight = 1 << 20; }, kInvalidCamera,
         Picture::Untouched},
        {"image of INT_MAX square",
         [](auto& q) { Buffer(q).imageWidth = Buffer(q).imageHeight = INT_MAX; }, kInvalidCamera,
         Picture::Untouched},
        // The row bytes.
        {"row bytes INT_MIN", [](auto& q) { Buffer(q).rowBytes = INT_MIN; }, kBadInput,
         Picture::Untouched, Shape::RedQuad, Modes::RayTraceOnly},
        {"row bytes 0", [](auto& q) { Buffer(q).rowBytes = 0; }, kBadInput, Picture::Untouched,
         Shape::RedQuad, Modes::RayTraceOnly},
        {"row bytes 1", [](auto& q) { Buffer(q).rowBytes = 1; }, kBadInput, Picture::Untouched,
         Shape::RedQuad, Modes::RayTraceOnly},
        {"row bytes one pixel short", [](auto& q) { Buffer(q).rowBytes = 4 * kWidth - 4; },
         kBadInput, Picture::Untouched, Shape::RedQuad, Modes::RayTraceOnly},
        {"row bytes whose product with the rows overflows",
         [](auto& q) { Buffer(q).rowBytes = INT_MAX / 4; }, kBadInput, Picture::Untouched,
         Shape::RedQuad, Modes::RayTraceOnly},
        {"row bytes negative: stored bottom-up",
         [](auto& q) {
             RenderDrawBuffer& b = Buffer(q);
             b.pixels += static_cast<ptrdiff_t>(kHeight - 1) * b.rowBytes;
             b.rowBytes = -b.rowBytes;
         },
         kSuccess, Picture::Right, Shape::RedQuad, Modes::RayTraceOnly},
        // The rectangles.
        {"tile all zero", [](auto& q) { Buffer(q).tileRect = {}; }, kInvalidCamera,
         Picture::Untouched},
        {"tile inverted",
         [](auto& q) {
             Buffer(q).tileRect = {kHeight, kWidth, 0, 0};
         },
         kInvalidCamera, Picture::Untouched},
        {"tile wholly outside the image",
         [](auto& q) {
             Buffer(q).tileRect = {0, 4 * kWidth, kHeight, 5 * kWidth};
         },
         kInvalidCamera, Picture::Untouched},
        {"tile of extreme coordinates",
         [](auto& q) {
             Buffer(q).tileRect = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
         },
         kInvalidCamera, Picture::Untouched},
        {"tile width overflowing",
         [](auto& q) {
             Buffer(q).tileRect = {0, INT_MIN, kHeight, 1};
         },
         kInvalidCamera, Picture::Untouched},
        // A frame that the ray tracer draws (every frame while the GL modes fall back to it)
        // places its tile in the document rectangle: the ray tracer refuses a tile it cannot
        // place as a pass it could not render, and the engine a document too large to trace.
        {"document rectangle all zero", [](auto& q) { Buffer(q).documentRect = {}; }, kOutOfMemory,
         Picture::Untouched},
        {"document rectangle of extreme coordinates",
         [](auto& q) {
             Buffer(q).documentRect = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
         },
         kInvalidCamera, Picture::Untouched},
        {"document rectangle beside the tile",
         [](auto& q) {
             Buffer(q).documentRect = {0, 3 * kWidth, kHeight, 4 * kWidth};
         },
         kOutOfMemory, Picture::Untouched},
        // The qualities.
        {"render quality 99",
         [](auto& q) { State(q).renderQuality = static_cast<KivRenderQuality>(99); }, kBadInput,
         Picture::Untouched},
        {"render quality -1",
         [](auto& q) { State(q).renderQuality = static_cast<KivRenderQuality>(-1); }, kBadInput,
         Picture::Untouched},
        // The counts.
        {"pass number negative", [](auto& q) { State(q).progressivePass = -5; }, kBadInput,
         Picture::Untouched},
        {"face-id count without its list",
         [](auto& q) {
             State(q).faceIDCount = INT_MAX;
             State(q).faceIDs = nullptr;
         },
         kSuccess, Picture::Right},
        {"geometry-preview override count without its list",
         [](auto& q) {
             State(q).geometryPreviewOverrideCount = INT_MAX;
             State(q).geometryPreviewOverrides = nullptr;
         },
         kSuccess, Picture::Right},
        {"background view count negative", [](auto& q) { State(q).backgroundImageCount = -7; },
         kSuccess, Picture::Right},
        {"host tile counters negative",
         [](auto& q) { State(q).hostTileCounters[0] = State(q).hostTileCounters[1] = -1; },
         kSuccess, Picture::Right},
        {"shadow quality 99", [](auto& q) { State(q).shadowQuality = 99; }, kSuccess,
         Picture::Right},
        // The pointers.
        {"null pixel pointer", [](auto& q) { Buffer(q).pixels = nullptr; }, kBadInput,
         Picture::Untouched, Shape::RedQuad, Modes::RayTraceOnly},
        // Without a scene a frame has nothing to draw: its preparation fails, whether it may
        // use OpenGL or is ray traced. Neither is a blank success.
        {"no scene", [](auto& q) { q.host.record->sceneSlot = nullptr; }, kOutOfMemory,
         Picture::Untouched},
        {"no display list", [](auto& q) { q.host.record->displayList = nullptr; }, kOutOfMemory,
         Picture::Untouched},
        // The order of the calls.
        {"render after finish", [](auto& q) { q.host.Call(kFinish); }, kSuccess, Picture::Right},
        {"end render without a begin", [](auto& q) { q.host.Call(kEndRender); }, kSuccess,
         Picture::Right},
        {"handshake again", [](auto& q) { q.host.Handshake(); }, kSuccess, Picture::Right},
        {"image size changed between passes without a new first pass",
         [](auto& q) {
             q.host.Call(kRender);
             q.FreeTileStatistics();
             q.Reset();
             State(q).progressivePass = 1;
             Buffer(q).imageWidth = 2 * kWidth;
         },
         kBadInput, Picture::Untouched},
    };
    return cases;
}

// Whether the picture is the scene's: every pixel written, the centre red and opaque.
void ExpectRight(const RayTracedQuadHost& q, const std::string& label) {
    EXPECT_EQ(q.UntouchedPixels(), 0) << label;
    const int cx = q.width / 2, cy = q.height / 2;
    EXPECT_EQ(q.Channel(cx, cy, 3), 255) << label;
    EXPECT_GT(q.Channel(cx, cy, 0), 2 * q.Channel(cx, cy, 1)) << label;
    EXPECT_GT(q.Channel(cx, cy, 0), 2 * q.Channel(cx, cy, 2)) << label;
}

// Bytes of the block outside the buffer's rows: the margins the engine must never write.
int64_t MarginBytesWritten(const RayTracedQuadHost& q) {
    const uint8_t* first =
        q.pixels.data() + (16 - reinterpret_cast<uintptr_t>(q.pixels.data()) % 16) % 16;
    const uint8_t* end = first + static_cast<ptrdiff_t>(q.height) * q.width * 4;
    int64_t written = 0;
    for (const uint8_t* p = q.pixels.data(); p != q.pixels.data() + q.pixels.size(); ++p)
        if ((p < first || p >= end) && *p != RayTracedQuadHost::kUntouched) ++written;
    return written;
}

}  // namespace

TEST(PluginCorruptedRecord, EachCorruptedFieldEndsInItsCodeAndTheNextFrameIsGood) {
    // The scene's own blocks go through the hooks too, as the host's do.
    g3DMallocFunction = &RayTracedQuadMalloc;
    g3DFreeFunction = &RayTracedQuadFree;
    for (const bool rayTraceOnly : {true, false}) {
        for (const Case& c : Cases()) {
            if (c.modes != Modes::Both && (c.modes == Modes::RayTraceOnly) != rayTraceOnly)
                continue;
            const std::string label = c.name + (rayTraceOnly ? " (ray trace only)" : " (GL)");
            const int64_t liveBefore = gRayTracedQuadLiveBlocks;
            {
                RayTracedQuadHost q(rayTraceOnly, kWidth, kHeight, c.shape);
                ASSERT_EQ(q.host.Handshake(), 0) << label;
                ASSERT_EQ(q.host.Call(kPrepare), 0) << label;
                c.corrupt(q);
                EXPECT_EQ(q.host.Call(kRender), c.result) << label;
                if (c.picture == Picture::Right) {
                    ExpectRight(q, label);
                } else {
                    EXPECT_TRUE(q.Untouched()) << label << ": " << q.UntouchedBytes() << " of "
                                               << q.pixels.size() << " bytes untouched";
                }
                EXPECT_EQ(MarginBytesWritten(q), 0) << label;

                q.FreeTileStatistics();
                q.Reset();
                EXPECT_EQ(q.host.Call(kRender), kSuccess) << label << ": the next frame";
                ExpectRight(q, label + ": the next frame");
                EXPECT_EQ(q.host.Call(kFinish), kSuccess) << label;
                q.FreeTileStatistics();
            }
            EXPECT_EQ(gRayTracedQuadLiveBlocks, liveBefore) << label << ": hooks unbalanced";
        }
    }
    g3DMallocFunction = nullptr;
    g3DFreeFunction = nullptr;
}

// A prepared mesh whose normals are NaN, glowing, so that the mesh light samples it too: the
// frame renders every pixel without a crash, its rays from NaN points missing everything.
TEST(PluginCorruptedRecord, NaNNormalsOfAGlowingMeshRenderWithoutACrash) {
    for (const bool rayTraceOnly : {true, false}) {
        RayTracedQuadHost q(rayTraceOnly, kWidth, kHeight);
        q.scene.Material(0)->emissive = {1.0f, 0.5f, 0.2f};
        KivMesh& mesh = *q.scenePointer->meshes[0];
        ASSERT_GT(mesh.normalCount, 0);
        for (int n = 0; n < mesh.normalCount; ++n)
            std::fill(std::begin(mesh.normals[n]), std::end(mesh.normals[n]), kNaN);
        ASSERT_EQ(q.host.Handshake(), 0);
        ASSERT_EQ(q.host.Call(kPrepare), 0);
        EXPECT_EQ(q.host.Call(kRender), kSuccess) << rayTraceOnly;
        EXPECT_EQ(q.UntouchedPixels(), 0) << rayTraceOnly;
        EXPECT_EQ(MarginBytesWritten(q), 0) << rayTraceOnly;
        EXPECT_EQ(q.host.Call(kFinish), kSuccess);
        q.FreeTileStatistics();
    }
    g3DMallocFunction = nullptr;
    g3DFreeFunction = nullptr;
}
