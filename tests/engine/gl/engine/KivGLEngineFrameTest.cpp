// Whole frames through the engine: the ray-trace-only tier, the no-OpenGL tier and GL-mode
// frames of the full tier falling back to the ray tracer, the frame's refusals and their codes, the
// frame brackets, the channel order the engine reports, and the ray-traced picture landing where
// the camera puts the geometry.

#include "engine/gl/engine/KivGLEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using EngineFrameKit::Frame;
using EngineFrameKit::TwoQuads;

// The window position (x from the left, y in rows from the top) of a world point, by the
// engine's main camera after the frame.
void Project(const Frame& frame, float x, float y, float z, int& px, int& py) {
    const float in[3] = {x, y, z};
    float out[4];
    frame.engine->fFrame.fCameras.fCenterCamera->ProjectVertex(in, out);
    px = static_cast<int>(out[0]);
    py = static_cast<int>(out[1]);
}

bool IsBGRA(const RenderDrawBuffer& b) {
    return b.channelPositions[0] == 2 && b.channelPositions[1] == 1 && b.channelPositions[2] == 0 &&
           b.channelPositions[3] == 3;
}
bool IsRGBA(const RenderDrawBuffer& b) {
    return b.channelPositions[0] == 0 && b.channelPositions[1] == 1 && b.channelPositions[2] == 2 &&
           b.channelPositions[3] == 3;
}

unsigned char CancelAtOnce(int, int) {
    return 0;
}

}  // namespace

// Face ids are drawn by OpenGL as their face numbers; reading them with the channel positions
// the engine wrote back finds the front quad's faces where the main camera projects its
// centre, and the back quad's around it. The engine has its own context here (the full tier
// on this machine).
TEST(KivGLEngineFrame, FaceIDFrameShowsEachQuadWhereTheCameraProjectsIt) {
    TwoQuads kit;
    Frame frame(kit.scene, 64, 48, 8);
    ASSERT_TRUE(frame.Prepare());
    EXPECT_FALSE(frame.engine->OpenGLUnavailable());
    frame.record->state.settings.faceStyle = KivFaceStyle::FaceIDs;
    frame.record->state.renderQuality = KivRenderQuality::InteractiveLow;
    ASSERT_EQ(frame.Render(), kKivNoError);

    int fx = 0, fy = 0, bx = 0, by = 0;
    Project(frame, 0.5f, 0.25f, -1.0f, fx, fy);   // the front quad's centre
    Project(frame, -1.5f, -1.0f, -2.0f, bx, by);  // the back quad, away from the front one
    ASSERT_TRUE(fx > 0 && fx < 64 && fy > 0 && fy < 48) << fx << " " << fy;
    ASSERT_TRUE(bx > 0 && bx < 64 && by > 0 && by < 48) << bx << " " << by;
    EXPECT_EQ(frame.Channel8(fx, fy, 3), 255);
    EXPECT_TRUE(IsBGRA(frame.record->destination));
    EXPECT_TRUE(frame.FaceCode(fx, fy) == 2 || frame.FaceCode(fx, fy) == 3)
        << frame.FaceCode(fx, fy) << " at " << fx << ", " << fy;
    EXPECT_LE(frame.FaceCode(bx, by), 1u) << frame.FaceCode(bx, by);

    EXPECT_EQ(frame.engine->fOperationMode, kOperationModeIdle);
    EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress);
}

// The ray-trace-only tier and the no-OpenGL tier both ray trace a final-quality frame with no
// GL call; the channel positions say the order the bridge wrote (BGRA for 8-bit rows, RGBA
// for a progressive 32-bit frame) and the quad covers the projected centre.
TEST(KivGLEngineFrame, RayTracedFramesReportTheOrderTheBridgeWrote) {
    struct Case {
        const char* name;
        bool rayTraceOnly;
        int bits;
        bool bgra;
    };
    const Case cases[] = {
        {"ray-trace-only, 8-bit", true, 8, true},
        {"ray-trace-only, 32-bit", true, 32, false},
        {"no OpenGL, 8-bit", false, 8, true},
        {"no OpenGL, 32-bit", false, 32, false},
    };
    for (const Case& c : cases) {
        TwoQuads kit;
        Frame frame(kit.scene, 40, 30, c.bits);
        frame.record->state.rayTraceOnly = c.rayTraceOnly ? 1 : 0;
        ASSERT_TRUE(frame.Prepare()) << c.name;
        ASSERT_EQ(frame.Render(), kKivNoError) << c.name;
        const RenderDrawBuffer& b = frame.record->destination;
        EXPECT_EQ(IsBGRA(b), c.bgra) << c.name;
        EXPECT_EQ(IsRGBA(b), !c.bgra) << c.name;
        EXPECT_EQ(frame.record->state.rayTraceOnly, c.rayTraceOnly ? 1 : 0) << c.name;
        int x = 0, y = 0;
        Project(frame, -1.5f, -1.0f, -2.0f, x, y);
        ASSERT_TRUE(x > 0 && x < 40 && y > 0 && y < 30) << c.name;
        if (c.bits == 8) {
            frame.Keep(std::string(c.rayTraceOnly ? "raytraceonly" : "noopengl") + ".png");
            EXPECT_GT(frame.Channel8(x, y, 3), 0) << c.name;
            EXPECT_GT(frame.Channel8(x, y, 0), 0) << c.name;
        } else {
            EXPECT_GT(frame.Channel32(x, y, 3), 0.5f) << c.name;
            EXPECT_GT(frame.Channel32(x, y, 0), 0.0f) << c.name;
        }
        EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress) << c.name;
        EXPECT_EQ(frame.engine->fOperationMode, kOperationModeIdle) << c.name;
    }
}

// Without OpenGL a Solid interactive frame falls back to the ray tracer, which draws it.
TEST(KivGLEngineFrame, SolidFrameWithoutOpenGLFallsBackToTheRayTracer) {
    const ScopedMarkerFile noOpenGL("no_gl.txt");
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    ASSERT_TRUE(frame.engine->OpenGLUnavailable());
    frame.record->state.settings.faceStyle = KivFaceStyle::Smooth;
    frame.record->state.renderQuality = KivRenderQuality::Interactive;
    ASSERT_EQ(frame.Render(), kKivNoError);
    ASSERT_NE(frame.engine->fRaytrace.SceneBridge(), nullptr);
    EXPECT_TRUE(IsBGRA(frame.record->destination));
    int x = 0, y = 0;
    Project(frame, -1.5f, -1.0f, -2.0f, x, y);
    EXPECT_GT(frame.Channel8(x, y, 3), 0);
    EXPECT_EQ(frame.record->state.renderQuality, KivRenderQuality::InteractiveLow)
        << "the fallback renders at interactive quality";
}

// A cross section through the middle of a ray-trace-only frame cuts the quad: one half keeps
// it, the other shows through to the background.
TEST(KivGLEngineFrame, CrossSectionCutsARayTraceOnlyFrame) {
    BridgeSceneKit::HostScene scene;
    scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -2.0f), scene.AddMaterial("grey"));
    scene.Finish();
    Frame frame(scene, 40, 30, 8);
    frame.record->state.rayTraceOnly = 1;
    frame.record->state.crossSection.on = 1;
    frame.record->state.crossSection.axis = KivCrossSectionAxis::X;
    ASSERT_TRUE(frame.Prepare());
    int error = kKivNoError;
    frame.engine->UpdateCrossSection(error);  // as the prepare selector does
    ASSERT_TRUE(frame.engine->fRenderers.GL()->GetClipPlane().fEnabled);
    ASSERT_EQ(frame.Render(), kKivNoError);
    int lx = 0, rx = 0, y = 0;
    Project(frame, -1.0f, 0.0f, -2.0f, lx, y);
    Project(frame, 1.0f, 0.0f, -2.0f, rx, y);
    const int left = frame.Channel8(lx, y, 3);
    const int right = frame.Channel8(rx, y, 3);
    EXPECT_NE(left > 0, right > 0) << left << " " << right;
}

// The host's defaults render nothing: pixel aspect 0 is a silent success with the buffer
// untouched; the other refusals carry their codes (a NaN aspect is no small one: its camera
// is refused; a camera that cannot be set up is the frame's failure, as an invalid camera).
TEST(KivGLEngineFrame, RefusedFramesLeaveTheBufferAndCarryTheirCodes) {
    struct Case {
        const char* name;
        void (*alter)(RenderRecord&);
        int code;
    };
    const Case cases[] = {
        {"pixel aspect 0", [](RenderRecord& r) { r.state.pixelAspectRatio = 0.0f; }, kKivNoError},
        {"pixel aspect NaN",
         [](RenderRecord& r) {
             r.state.pixelAspectRatio = std::numeric_limits<float>::quiet_NaN();
         },
         kKivErrInvalidCamera},
        {"all-zero tile",
         [](RenderRecord& r) {
             r.destination.tileRect = {0, 0, 0, 0};
         },
         kKivErrInvalidCamera},
        {"no image width", [](RenderRecord& r) { r.destination.imageWidth = 0; },
         kKivErrInvalidCamera},
        {"ray-trace-only but Solid faces",
         [](RenderRecord& r) {
             r.state.rayTraceOnly = 1;
             r.state.settings.faceStyle = KivFaceStyle::Smooth;
         },
         kKivErrInvalidCamera},
        {"camera not finite",
         [](RenderRecord& r) { r.state.camera.x = std::numeric_limits<float>::infinity(); },
         kKivErrInvalidCamera},
        // A view so high that the camera makes no frustum: the GL frame draws nothing and says
        // so, rather than reading back its cleared viewport as a picture. No allocation
        // failed: the camera is at fault.
        {"Solid frame whose camera makes no frustum",
         [](RenderRecord& r) {
             r.state.settings.faceStyle = KivFaceStyle::Smooth;
             r.state.orthographic = 1;
             r.state.orthographicScale = 1e30f;
         },
         kKivErrInvalidCamera},
    };
    for (const Case& c : cases) {
        TwoQuads kit;
        Frame frame(kit.scene, 16, 16, 8);
        ASSERT_TRUE(frame.Prepare()) << c.name;
        c.alter(*frame.record);
        const uint8_t rayTraceOnly = frame.record->state.rayTraceOnly;
        EXPECT_EQ(frame.Render(), c.code) << c.name;
        EXPECT_TRUE(frame.Untouched()) << c.name;
        EXPECT_EQ(frame.engine->fOperationMode, kOperationModeIdle) << c.name;
        EXPECT_EQ(frame.record->state.rayTraceOnly, rayTraceOnly) << c.name;
        // A frame that failed after it began is ended all the same.
        EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress) << c.name;
    }
}

// After a frame that failed once it had begun, the next frame begins, renders and reads back
// (the readback is what reports the channel order of a frame that may use OpenGL).
TEST(KivGLEngineFrame, FrameAfterAFailedOneBeginsAndReadsBackAgain) {
    TwoQuads kit;
    Frame frame(kit.scene, 24, 24, 8);
    ASSERT_TRUE(frame.Prepare());
    const KivPosition camera = frame.record->state.camera;
    frame.record->state.camera.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(frame.Render(), kKivErrInvalidCamera);
    EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress);

    frame.record->state.camera = camera;
    frame.engine->BindRenderRecord(frame.record.get());
    frame.record->destination.channelPositions[0] = 7;
    int error = kKivNoError;
    frame.engine->RenderToPixelBuffer(error, 0.0f);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_TRUE(IsBGRA(frame.record->destination));
    EXPECT_FALSE(frame.Untouched());
}

// An OpenGL exception inside the scene render (a frame target one row wider than GL makes)
// fails that frame with code 1, its pixels untouched, and marks the engine: its GPU resources
// go with the frame (its own context among them), and every later frame, also one of a size
// GL makes and one inside the host's bracket, is refused with code 3 and row bytes of four
// bytes a pixel for the host's error pattern, until Initialize runs again; the frame after
// that is drawn whole, the same as a fresh engine's.
TEST(KivGLEngineFrame, OpenGLExceptionInTheSceneRenderRefusesFramesUntilInitializeRunsAgain) {
    constexpr int kSize = 32;
    auto faceIDs = [](Frame& f) {
        f.record->state.settings.faceStyle = KivFaceStyle::FaceIDs;
        f.record->state.renderQuality = KivRenderQuality::InteractiveLow;
    };
    TwoQuads kit;
    std::vector<uint32_t> fresh;
    {
        Frame first(kit.scene, kSize, kSize, 8);
        ASSERT_TRUE(first.Prepare());
        faceIDs(first);
        ASSERT_EQ(first.Render(), kKivNoError);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                fresh.push_back(first.FaceCode(x, y));
    }
    Frame frame(kit.scene, kSize, kSize, 8);
    ASSERT_TRUE(frame.Prepare());
    faceIDs(frame);
    RenderDrawBuffer& b = frame.record->destination;
    const RenderDrawBuffer good = b;
    ASSERT_EQ(frame.Render(), kKivNoError);
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    constexpr int kWide = 20000;
    std::vector<uint8_t> wide(static_cast<size_t>(kWide) * 4, 0x5a);
    b.imageWidth = kWide;
    b.documentRect = {0, 0, kSize, kWide};
    b.tileRect = {0, 0, 1, kWide};
    b.pixels = wide.data();
    b.rowBytes = kWide * 4;
    EXPECT_EQ(frame.Render(), kKivErrFailure);
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](uint8_t v) { return v == 0x5a; }));
    EXPECT_TRUE(frame.engine->fLedger.fExceptionThrownPreviously);
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live - 1) << "the GPU resources are gone";
    EXPECT_EQ(frame.engine->fOperationMode, kOperationModeIdle);
    EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress);

    // Refused, bracketed or not, with the row bytes set for the host's error drawing.
    const auto pixels = [&] { return std::span(good.pixels, size_t{kSize} * kSize * 4); };
    for (const bool bracketed : {false, true}) {
        b = good;
        std::ranges::fill(pixels(), uint8_t{0x5a});
        b.rowBytes = kSize * 4 + 12;
        frame.engine->BindRenderRecord(frame.record.get());
        int error = kKivNoError;
        if (bracketed) {
            frame.engine->DoBeginRender(error);
            EXPECT_EQ(error, kKivErrOutOfMemory) << "begin-render";
            EXPECT_EQ(b.rowBytes, kSize * 4) << "begin-render";
            b.rowBytes = kSize * 4 + 12;
        }
        error = kKivNoError;
        frame.engine->RenderToPixelBuffer(error, 0.0f);
        EXPECT_EQ(error, kKivErrOutOfMemory) << bracketed;
        EXPECT_EQ(b.rowBytes, kSize * 4) << bracketed;
        EXPECT_TRUE(std::ranges::all_of(pixels(), [](uint8_t v) { return v == 0x5a; }))
            << bracketed;
        if (bracketed) frame.engine->DoEndRender(error, true);
        EXPECT_TRUE(frame.engine->fLedger.fExceptionThrownPreviously) << bracketed;
    }

    b = good;
    ASSERT_TRUE(frame.Prepare());
    EXPECT_FALSE(frame.engine->fLedger.fExceptionThrownPreviously);
    faceIDs(frame);
    ASSERT_EQ(frame.Render(), kKivNoError);
    int differing = 0, front = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t code = frame.FaceCode(x, y);
            differing += code != fresh[static_cast<size_t>(y) * kSize + x] ? 1 : 0;
            front += code == 2 || code == 3 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(front, 20) << "the front quad is drawn";
}

// Inside the host's begin and end brackets the render call leaves the readback to the end
// call, which reports the order.
TEST(KivGLEngineFrame, HostBracketLeavesTheReadbackToTheEndCall) {
    TwoQuads kit;
    Frame frame(kit.scene, 24, 24, 8);
    ASSERT_TRUE(frame.Prepare());
    int error = kKivNoError;
    frame.engine->DoBeginRender(error);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_TRUE(frame.engine->fFrame.fFrameInProgress);
    frame.record->destination.channelPositions[0] = 7;
    frame.engine->RenderToPixelBuffer(error, 0.0f);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_TRUE(frame.engine->fFrame.fFrameInProgress);
    EXPECT_EQ(frame.record->destination.channelPositions[0], 7) << "no readback yet";
    frame.engine->DoEndRender(error, true);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_FALSE(frame.engine->fFrame.fFrameInProgress);
    EXPECT_TRUE(IsBGRA(frame.record->destination));
}

// A cancel keeps the pixels and is no error; a pass the bridge could not render (a later pass
// with no scene built) is code 3, not success.
TEST(KivGLEngineFrame, CancelIsSuccessAndAFailedPassIsAnError) {
    {
        TwoQuads kit;
        Frame frame(kit.scene, 24, 24, 32);
        frame.record->state.rayTraceOnly = 1;
        frame.record->progress = &CancelAtOnce;
        ASSERT_TRUE(frame.Prepare());
        EXPECT_EQ(frame.Render(), kKivNoError);
        EXPECT_EQ(frame.record->progress, nullptr) << "a cancel clears the progress callback";
    }
    {
        TwoQuads kit;
        Frame frame(kit.scene, 24, 24, 32);
        frame.record->state.rayTraceOnly = 1;
        frame.record->state.progressivePass = 3;
        ASSERT_TRUE(frame.Prepare());
        EXPECT_EQ(frame.Render(), kKivErrOutOfMemory);
    }
}

// A stereo frame that only the ray tracer draws is one view of the centre camera; the stereo
// switch of a sketch frame is put back afterwards.
TEST(KivGLEngineFrame, StereoRayTracedFrameRendersAndKeepsTheSwitch) {
    TwoQuads kit;
    Frame frame(kit.scene, 32, 24, 8);
    frame.record->state.rayTraceOnly = 1;
    frame.record->state.settings.stereoOn = 1;
    frame.record->state.settings.stereoType = KivStereoType::RedBlue;
    ASSERT_TRUE(frame.Prepare());
    EXPECT_EQ(frame.Render(), kKivNoError);
    EXPECT_FALSE(frame.Untouched());
    EXPECT_EQ(frame.record->state.settings.stereoOn, 1);
}

TEST(KivGLEngineFrame, BoxesDifferBeyondATenThousandth) {
    const KivBoundingBox a = {-1.0f, 1.0f, 0.0f, -2.0f, 2.0f, 0.0f, 0.0f, 4.0f, 2.0f};
    KivBoundingBox b = a;
    EXPECT_FALSE(KivBBoxChanged(a, b));
    b.zMax += 0.00009f;
    b.xCenter += 1.0f;  // the centres are not compared
    EXPECT_FALSE(KivBBoxChanged(a, b));
    b.yMin -= 0.0002f;
    EXPECT_TRUE(KivBBoxChanged(a, b));
}

// A ray-trace-only frame is drawn by the ray tracer without the engine ever making a GL
// context, a GPU cache or a GL target; a GL mode's style asked for ray tracing only is code 4.
TEST(KivGLEngineFrame, RayTraceOnlyFrameCreatesNoGLContext) {
    for (const uint64_t style : {KivFaceStyle::RayTraced, KivFaceStyle::Smooth}) {
        TwoQuads kit;
        Frame frame(kit.scene, 40, 30, 8);
        frame.record->state.rayTraceOnly = 1;
        frame.record->state.settings.faceStyle = style;
        ASSERT_TRUE(frame.Prepare()) << style;
        const bool traced = style == KivFaceStyle::RayTraced;
        ASSERT_EQ(frame.Render(), traced ? kKivNoError : kKivErrInvalidCamera) << style;
        if (traced) {
            int x = 0, y = 0;
            Project(frame, -1.5f, -1.0f, -2.0f, x, y);
            EXPECT_GT(frame.Channel8(x, y, 3), 0) << "drawn";
        }
        ASSERT_NE(frame.engine->fGLContextManager, nullptr);
        EXPECT_FALSE(frame.engine->fGLContextManager->OffScreenBufferOK()) << style;
        EXPECT_EQ(frame.engine->fRenderers.Cacher(), nullptr) << style;
    }
}

// An engine prepared during a ray-traced frame has no GL caches; a GL frame that reaches it
// later (the overlay's controls, a GL mode) says so in one line instead of falling back in
// silence. An engine prepared for OpenGL says nothing of the kind.
TEST(KivGLEngineFrame, GLFrameInTheRayTraceOnlyTierIsLoggedOnce) {
    for (const bool rayTraceOnlyTier : {true, false}) {
        TwoQuads kit;
        Frame frame(kit.scene, 40, 30, 8);
        frame.record->state.rayTraceOnly = rayTraceOnlyTier ? 1 : 0;
        ASSERT_TRUE(frame.Prepare());
        RenderState& state = frame.record->state;
        state.rayTraceOnly = 0;
        state.glOff = 0;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::Interactive;
        kivtest::CacheLogCapture log;
        frame.Render();
        const auto lines = std::count_if(
            log.Messages().begin(), log.Messages().end(), [](const std::string& message) {
                return message.find("prepared for ray tracing only") != std::string::npos;
            });
        EXPECT_EQ(lines, rayTraceOnlyTier ? 1 : 0);
    }
}

// A frame's figures are what uploads and draws added while it ran, copied into the frame's
// record when it ends and logged from there: the record holds the counters' values at the
// frame's end, and neither bytes counted between two frames nor the first frame's triangles
// are the next frame's.
TEST(KivGLEngineFrame, FrameLogsTheUploadsAndDrawsOfItsOwnLength) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    state.renderQuality = KivRenderQuality::Interactive;
    kivtest::CacheLogCapture log;
    ASSERT_EQ(frame.Render(), kKivNoError);
    const KivGLFrameStatistics first = frame.engine->fFrame.fStatistics;
    EXPECT_EQ(first.fBytesPushedToGeometryGPUMemory, KivTotalBytesPushedToGeometryGPUMemory());
    EXPECT_EQ(first.fTrianglesRenderedFromGPUIndices, KivTotalTrianglesRenderedFromGPUIndices());
    const int64_t drawn =
        first.fTrianglesRenderedFromGPUIndices + first.fTrianglesRenderedFromMemoryIndices;
    EXPECT_GT(drawn, 0);
    const std::string bytesLine = std::string("\n********* TOTAL BYTES PUSHED TO GPU GEOMETRY: ") +
                                  GetNiceByteNumber(first.fBytesPushedToGeometryGPUMemory) +
                                  " bytes ************\n";
    EXPECT_TRUE(log.Contains(bytesLine));

    constexpr uint64_t kBetweenFrames = 1000000;
    KivAddBytesPushedToGeometryGPUMemory(kBetweenFrames);
    ASSERT_EQ(frame.Render(), kKivNoError);
    const KivGLFrameStatistics second = frame.engine->fFrame.fStatistics;
    EXPECT_LT(second.fBytesPushedToGeometryGPUMemory, kBetweenFrames);
    // A later frame draws no more than the first; a count carried over would exceed it.
    const int64_t drawnAgain =
        second.fTrianglesRenderedFromGPUIndices + second.fTrianglesRenderedFromMemoryIndices;
    EXPECT_GT(drawnAgain, 0);
    EXPECT_LE(drawnAgain, drawn);
}
