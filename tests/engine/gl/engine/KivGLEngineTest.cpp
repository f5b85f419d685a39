// The engine object's lifecycle: construction, the ray-trace-only, no-OpenGL and full tiers
// of Initialize on this machine's real context, the host answers of the record, two engines'
// own contexts, and destruction.

#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "engine/gl/engine/KivRenderModeTables.h"
#include "opengl_core/KivGLExceptions.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneRecord.h"
#include "state/source/KivCrossSection.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// This is 128 × 1024 × 1024. The video memory tests expect it whenever the host's text yields no
// positive number that fits in 32 bits.
constexpr int32_t kDefaultVideoRAM = 134217728;

// Checks the record, the process-wide flag and the engine's own state together, because a fallback
// that updates only some of them would leave host and engine disagreeing. An ASSERT in here ends
// this helper only, so the calling test carries on with its next statement.
void ExpectNoOpenGLTier(const BoundEngine& bound, const char* what) {
    const RenderRecord& record = *bound.record;
    EXPECT_EQ(record.renderModeCount, kKivNoOpenGLRenderModeCount) << what;
    ASSERT_NE(record.renderModeNames, nullptr) << what;
    // The row count alone would not show which table was handed over, so the first style is
    // compared with the first entry of the no-OpenGL table.
    EXPECT_EQ(record.renderModeStyles[0], gNoGLRenderModeStyles[0]) << what;
    EXPECT_EQ(record.gpuUsable, 0) << what;
    EXPECT_EQ(record.shaderSupport, 0) << what;
    EXPECT_EQ(record.shadersCompiled, 0) << what;
    EXPECT_TRUE(KivNoOpenGL()) << what;
    // The manager has to exist even in this tier, since the refusal is recorded in its support
    // flags, which are read next.
    ASSERT_NE(bound.engine->fGLContextManager, nullptr) << what;
    const KivHardwareSupportFlags& supports = bound.engine->fGLContextManager->Supports();
    EXPECT_TRUE(supports.fNoOpenGL) << what;
    EXPECT_FALSE(supports.fGPUUsable) << what;
    EXPECT_FALSE(supports.fProgrammableShaders) << what;
    EXPECT_TRUE(bound.engine->OpenGLUnavailable()) << what;
    EXPECT_NE(bound.engine->GetCenterCamera(), nullptr) << what;
    EXPECT_EQ(bound.engine->fRenderers.Cacher(), nullptr) << what << ": no GPU cache";
    EXPECT_EQ(bound.engine->fOperationMode, kOperationModeIdle) << what;
}

}  // namespace

TEST(KivGLEngine, UnboundEngineIsBuiltAndDestroyedWithoutARecord) {
    // Raises the process-wide flag first, so that the next check proves the constructor lowers it.
    // Without this line the check could pass on a flag that was already down.
    KivSetNoOpenGL(true);
    auto engine = std::make_unique<GLEngineProbe>();
    EXPECT_FALSE(KivNoOpenGL()) << "a new engine starts with OpenGL allowed";
    for (const auto* pass : {engine->fRenderers.Passes().fFilledRenderPass.get(),
                             engine->fRenderers.Passes().fWireframeRenderPass.get(),
                             engine->fRenderers.Passes().fPointRenderPass.get()}) {
        ASSERT_NE(pass, nullptr);
        EXPECT_FALSE(pass->fEnabled);
        EXPECT_EQ(pass->fRenderMode.fKind, KivRenderModeKind::None);
        EXPECT_EQ(pass->fRenderMode.fStyle, 4u);
        // One diagonal and one off-diagonal element stand for the whole matrix; 1 and 0 are what
        // an identity matrix holds there.
        EXPECT_EQ(pass->fRenderMode.fGroundMatrix[2][2], 1.0f);
        EXPECT_EQ(pass->fRenderMode.fGroundMatrix[2][3], 0.0f);
    }
    EXPECT_NE(engine->fMultiView.SharedState(), nullptr);
    EXPECT_EQ(engine->GetCenterCamera(), nullptr);
    EXPECT_EQ(engine->fGLContextManager, nullptr);
    EXPECT_EQ(engine->fRenderers.GL(), nullptr);
    EXPECT_EQ(engine->fOperationMode, kOperationModeIdle);
    // Releasing must work with no context manager and no renderer yet, and must leave the mode
    // idle again.
    engine->ReleaseGPUResources();
    EXPECT_EQ(engine->fOperationMode, kOperationModeIdle);
    int error = -1;
    EXPECT_FALSE(engine->Initialize(error)) << "nothing to initialise without a record";
    EXPECT_EQ(error, kKivErrOutOfMemory);
    // Destroyed explicitly, so that tearing down an engine whose initialisation failed is a step
    // of the test itself.
    engine.reset();
}

TEST(KivGLEngine, FactorySlotBuildsTheGLEngine) {
    ASSERT_NE(KivInstalledGLEngineFactory(), nullptr);
    const std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
    // The factory returns the interface type; the cast succeeds only if the object behind it is a
    // KivGLEngine or derived from one.
    EXPECT_NE(dynamic_cast<KivGLEngine*>(engine.get()), nullptr);
}

TEST(KivGLEngine, RayTraceOnlyInitializeSetsTheGLOffFlagAndReportsNothing) {
    BoundEngine bound;
    RenderRecord& record = *bound.record;
    record.state.rayTraceOnly = 1;
    // Marker values that are neither 0 nor 1. If this path reported either answer to the host, the
    // comparisons after Initialize would show the overwrite.
    record.gpuUsable = 0x77;
    record.shaderSupport = 0x66;
    // Starts away from the success code, so that the check below proves Initialize wrote the
    // result.
    int error = -1;
    ASSERT_TRUE(bound.engine->Initialize(error));
    EXPECT_EQ(error, kKivNoError);
    EXPECT_EQ(record.state.glOff, 1) << "the engine sets the GL-off flag itself";
    EXPECT_EQ(record.state.rayTraceOnly, 1) << "and keeps the ray-trace-only byte";
    EXPECT_EQ(record.renderModeNames, nullptr);
    EXPECT_EQ(record.renderModeCount, 0);
    EXPECT_EQ(record.gpuUsable, 0x77);
    EXPECT_EQ(record.shaderSupport, 0x66);
    EXPECT_NE(bound.engine->GetCenterCamera(), nullptr);
    // The scene renderer exists even though OpenGL is unavailable to this engine, so a non-null
    // renderer does not mean that GL calls may be made.
    EXPECT_NE(bound.engine->fRenderers.GL(), nullptr);
    EXPECT_TRUE(bound.engine->OpenGLUnavailable());
    // Two separate answers: OpenGLUnavailable() speaks for this engine, while KivNoOpenGL() is
    // process-wide. Raising the second here would tell other engines that OpenGL had failed.
    EXPECT_FALSE(KivNoOpenGL()) << "ray tracing only is not a failure of OpenGL";
    // The test accepts this path with or without a manager; if there is one, it must still be
    // waiting for its first context check.
    if (bound.engine->fGLContextManager != nullptr) {
        EXPECT_TRUE(bound.engine->fGLContextManager->NeedsContextCheck()) << "no context check ran";
    }

    ASSERT_TRUE(bound.engine->Initialize(error)) << "initialising again is harmless";
    EXPECT_EQ(record.renderModeNames, nullptr);
}

TEST(KivGLEngine, RefusedOpenGLFallsBackToTheNoOpenGLTierOnce) {
    struct Case {
        const char* what;
        const char* marker;
        int8_t hostGLStatus;
        uint8_t ownTarget;
    };
    // The first row asks for no target of its own, so it depends on a current host context. The
    // other two set ownTarget to 1, which would let the engine make its own context, so their
    // refusal comes from the marker file or from the host status of -1 alone.
    const Case cases[] = {
        {"the host's context must be current, and none is", nullptr, 0, 0},
        {"forced off by the marker file", "no_gl.txt", 0, 1},
        {"the host's OpenGL failed", nullptr, -1, 1},
    };
    for (const Case& c : cases) {
        // Optional, so that the marker is made only for the row that names one. It is declared
        // before the engine and therefore outlives it within each pass of the loop.
        std::optional<ScopedMarkerFile> marker;
        if (c.marker != nullptr) marker.emplace(c.marker);
        BoundEngine bound;
        // The first row is refused only because no context is current. On later rows this also
        // shows that the row before left none behind.
        ASSERT_EQ(CGLGetCurrentContext(), nullptr);
        // Counted anew for each row; the comparison at the end of the row shows that a refused
        // engine keeps no offscreen context alive, even after two preparations.
        const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
        bound.record->state.hostGLStatus = c.hostGLStatus;
        bound.record->state.ownTarget = c.ownTarget;
        bound.engine->BindRenderRecord(bound.record.get());
        int error = -1;
        // Falling back is a success for the host: Initialize returns true with no error, and the
        // lower tier shows only in the record and the flags.
        ASSERT_TRUE(bound.engine->Initialize(error)) << c.what;
        EXPECT_EQ(error, kKivNoError) << c.what;
        ExpectNoOpenGLTier(bound, c.what);
        // The index is the channel and the value its byte within the pixel: red, channel 0, lies
        // at byte 2 and blue, channel 2, at byte 0.
        EXPECT_EQ(bound.record->destination.channelPositions[0], 2) << "host order BGRA";
        EXPECT_EQ(bound.record->destination.channelPositions[2], 0) << c.what;

        // The second preparation returns before anything is checked or reported again:
        // the refused-frames mark, which a full run clears, stays.
        char16_t** names = bound.record->renderModeNames;
        bound.engine->fLedger.fExceptionThrownPreviously = true;
        ASSERT_TRUE(bound.engine->Initialize(error)) << c.what;
        EXPECT_TRUE(bound.engine->fLedger.fExceptionThrownPreviously) << c.what;
        // Compares the array's address, not its text, because the host may still hold the pointer
        // from the first report.
        EXPECT_EQ(bound.record->renderModeNames, names) << c.what;
        ExpectNoOpenGLTier(bound, c.what);
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live) << c.what;
    }
}

TEST(KivGLEngine, DestructionFreesTheReportedArraysAndKeepsTheRowCount) {
    BoundEngine bound;
    int error = 0;
    // No target of its own is requested and the test makes no context current, so this engine
    // lands in the no-OpenGL tier, whose row count is expected at the end.
    ASSERT_TRUE(bound.engine->Initialize(error));
    ASSERT_NE(bound.record->renderModeNames, nullptr);
    // Only the engine goes; the record stays with the test and can still be read. The engine owns
    // the arrays and must null the host's pointers as it frees them.
    bound.engine.reset();
    EXPECT_EQ(bound.record->renderModeNames, nullptr);
    EXPECT_EQ(bound.record->renderModeCapabilities, nullptr);
    EXPECT_EQ(bound.record->renderModeStyles, nullptr);
    // The count survives the arrays, so a reader must test the pointers and not the count before
    // reading rows.
    EXPECT_EQ(bound.record->renderModeCount, kKivNoOpenGLRenderModeCount);
}

TEST(KivGLEngine, VideoMemoryTextTakesOnlyPositiveNumbers) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // The number must be positive and fit in 32 bits: 99999999999 is above 2147483647 and gives
    // the default, not a clamped or wrapped value. Leading spaces and trailing words are
    // tolerated, so " 1048576 bytes" gives 1048576.
    const Case cases[] = {
        {nullptr, kDefaultVideoRAM}, {"", kDefaultVideoRAM},
        {"0", kDefaultVideoRAM},     {"-268435456", kDefaultVideoRAM},
        {"many", kDefaultVideoRAM},  {"99999999999", kDefaultVideoRAM},
        {"268435456", 268435456},    {" 1048576 bytes", 1048576},
    };
    for (const Case& c : cases) {
        BoundEngine bound;
        bound.record->videoMemoryText = c.text;
        // 5 is not an expected result of any row, so a query that left the field alone would fail.
        bound.engine->fLedger.fVideoRAMBytes = 5;
        bound.engine->QueryVideoRAMFromMarvane();
        EXPECT_EQ(bound.engine->fLedger.fVideoRAMBytes, c.expected) << (c.text ? c.text : "(null)");
    }
    // With no record there is no text to read, and the default must be stored all the same.
    GLEngineProbe unbound;
    unbound.QueryVideoRAMFromMarvane();
    EXPECT_EQ(unbound.fLedger.fVideoRAMBytes, kDefaultVideoRAM);
}

TEST(KivGLEngine, VolumeSupportIsReportedWhateverTheHardware) {
    BoundEngine bound;
    int error = 7;
    // Initialize has not been called here, so the answer cannot depend on a context having been
    // checked.
    bound.engine->CheckVolumeRenderingSupport(error);
    EXPECT_EQ(error, kKivNoError);
    EXPECT_EQ(bound.record->volumeRenderingSupported, 1);
    // Unlike the volume check, which overwrites the 7 with success, the bounding box call must not
    // touch the code passed in.
    error = 9;
    bound.engine->CalculateDocumentSpaceBoundingBox(error);
    EXPECT_EQ(error, 9) << "the caller's code stays";
}

TEST(KivGLEngine, VolumeRenderingIsAskedBySettingsOrByAVolumeScene) {
    struct Case {
        const char* what;
        uint8_t primaryVolumes;
        uint8_t crossSectionOn;
        uint8_t secondVolumes;
        uint8_t volumeMesh;
        bool expected;
    };
    // The second side's setting counts only while the cross-section is on: with secondVolumes at
    // 1, the result is true for crossSectionOn 1 and false for 0. A volume mesh is enough by
    // itself, with all settings off.
    const Case cases[] = {
        {"nothing asks", 0, 0, 0, 0, false},      {"primary settings", 1, 0, 0, 0, true},
        {"second side in use", 0, 1, 1, 0, true}, {"second side unused", 0, 0, 1, 0, false},
        {"volume scene", 0, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        KivMesh mesh;
        mesh.volume = c.volumeMesh;
        KivScene scene;
        scene.meshes.push_back(&mesh);
        BoundEngine bound;
        bound.record->state.settings.volumesOn = c.primaryVolumes;
        bound.record->state.crossSection.on = c.crossSectionOn;
        bound.record->state.crossSection.secondSide.volumesOn = c.secondVolumes;
        // Set without a bind, so that the engine scenes never see the stack-held scene.
        bound.engine->fFrame.fScene = &scene;
        EXPECT_EQ(bound.engine->IsVolumeRendering(), c.expected) << c.what;
        // Ends the engine while the scene and mesh that its frame points to are still alive.
        bound.engine.reset();
    }
    EXPECT_FALSE(GLEngineProbe().IsVolumeRendering()) << "no render state, no volume";
}

// A volume that the card cannot draw fails the frame, its row bytes set for the host's error
// drawing: an empty frame would pass for the document. Volume settings over a scene that is no
// volume are only logged: the frame stays a success and the buffer as it was.
TEST(KivGLEngine, VolumeTheCardCannotDrawFailsTheFrame) {
    struct Case {
        const char* what;
        uint8_t volumeMesh;
        int code;
        int32_t rowBytes;
    };
    // The host's 64 bytes per row are deliberately more than the 4 × 10 = 40 a tight row needs, so
    // the two outcomes differ: the failed frame must show 40 and the successful one must keep 64.
    constexpr int32_t kWidth = 10, kHostRowBytes = 64;
    const Case cases[] = {
        {"volume scene", 1, kKivErrFailure, 4 * kWidth},
        {"surface scene", 0, kKivNoError, kHostRowBytes},
    };
    for (const Case& c : cases) {
        KivMesh mesh;
        mesh.volume = c.volumeMesh;
        KivScene scene;
        scene.meshes.push_back(&mesh);
        BoundEngine bound;
        // Four rows of 64 bytes, matching the tile's height of 4 at the host's wider row size.
        std::vector<uint8_t> pixels(static_cast<size_t>(kHostRowBytes) * 4);
        RenderDrawBuffer& buffer = bound.record->destination;
        buffer.pixels = pixels.data();
        buffer.rowBytes = kHostRowBytes;
        buffer.tileRect = {0, 0, 4, kWidth};
        // On for both rows of the table, so that only the mesh decides between failure and
        // success.
        bound.record->state.settings.volumesOn = 1;
        bound.engine->fFrame.fScene = &scene;
        // The engine has not been initialised, so there may be no manager yet. If there is one,
        // its flag is cleared so that the result does not depend on this machine's card.
        if (bound.engine->fGLContextManager != nullptr)
            bound.engine->fGLContextManager->Supports().fVolumeRendering = false;
        int err = kKivNoError;
        bound.engine->RenderVolume(err, nullptr, false, false);
        EXPECT_EQ(err, c.code) << c.what;
        EXPECT_EQ(buffer.rowBytes, c.rowBytes) << c.what;
        bound.engine.reset();
    }
}

TEST(KivGLEngine, OperationModeSetterIdlesTheEngineOnEveryExit) {
    GLEngineProbe engine;
    {
        const KivGLEngineOperationModeSetter mode(&engine, kOperationModeUpdateTexture);
        EXPECT_EQ(engine.fOperationMode, kOperationModeUpdateTexture);
    }
    EXPECT_EQ(engine.fOperationMode, kOperationModeIdle);
    try {
        const KivGLEngineOperationModeSetter mode(&engine, kOperationModeReleaseResources);
        // Unwinding destroys the setter before the handler is entered, so the mode is idle again
        // even when the work is cut short.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(engine.fOperationMode, kOperationModeIdle);
    // A null engine must be accepted by both constructor and destructor; the test passes here
    // simply by reaching its end.
    const KivGLEngineOperationModeSetter nothing(nullptr, kOperationModeRenderFrame);
}

// On this machine (llvmpipe behind a surfaceless EGL context) the card passes detection: an
// engine with its own context reports the 31-row table once and GPU-usable 1, and takes its
// context with it when it goes.
TEST(KivGLEngine, OwnContextOnThisMachineGivesTheFullTier) {
    ASSERT_EQ(CGLGetCurrentContext(), nullptr);
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    {
        BoundEngine bound;
        RenderRecord& record = *bound.record;
        record.state.ownTarget = 1;
        bound.engine->BindRenderRecord(&record);
        int error = -1;
        ASSERT_TRUE(bound.engine->Initialize(error));
        EXPECT_EQ(error, kKivNoError);
        EXPECT_EQ(record.renderModeCount, kKivFullOpenGLRenderModeCount);
        ASSERT_NE(record.renderModeStyles, nullptr);
        // Index 30 is the last of the 31 rows, so this checks the far end of the reported table as
        // well as its origin.
        EXPECT_EQ(record.renderModeStyles[30], gRenderModeStyles[30]);
        EXPECT_EQ(record.gpuUsable, 1);
        EXPECT_EQ(record.shaderSupport, 1);
        EXPECT_FALSE(KivNoOpenGL());
        EXPECT_FALSE(bound.engine->OpenGLUnavailable());
        const KivGLContextManager& manager = *bound.engine->fGLContextManager;
        EXPECT_FALSE(manager.NeedsContextCheck());
        EXPECT_FALSE(manager.DirectToScreen());
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);
        ASSERT_NE(bound.engine->fRenderers.Cacher(), nullptr);
        // The addresses are compared: the cache points at the manager's own flags and holds no
        // copy, so it sees later changes to them and must not use them once the manager is gone.
        EXPECT_EQ(bound.engine->fRenderers.Cacher()->fHardwareFlags, &manager.Supports());
        EXPECT_EQ(bound.engine->fRenderers.Cacher()->fEngine,
                  static_cast<KivIGLCacheEngine*>(bound.engine.get()));

        char16_t** names = record.renderModeNames;
        ASSERT_TRUE(bound.engine->Initialize(error));
        EXPECT_EQ(record.renderModeNames, names) << "the table is reported once";
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1) << "no second context";
    }
    // The inner block has ended, so the engine is already destroyed and its context must have gone
    // with it.
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "the caller's (no) context is back";
}

// A full-tier engine whose later preparation is refused (the host's OpenGL failed after a
// release) drops its GPU cache and the scene renderer lets go of it: a cross-section update
// that switches the section on, which tells the cache to rebuild its shaders, then touches no
// freed cache (the sanitizer build checks it).
TEST(KivGLEngine, RefusedReinitializationDetachesTheRendererFromTheDroppedCache) {
    // The scene is made outside the inner block and deleted after it, so that it outlives the
    // engine that is bound to it.
    KivScene* scene = KivCreateAndInitializeScene();
    ASSERT_NE(scene, nullptr);
    {
        BoundEngine bound;
        RenderRecord& record = *bound.record;
        // The record takes the address of the local pointer, not the scene itself, so this
        // variable must also outlive the engine.
        record.sceneSlot = &scene;
        record.state.ownTarget = 1;
        bound.engine->BindRenderRecord(&record);
        int error = -1;
        ASSERT_TRUE(bound.engine->Initialize(error));
        ASSERT_FALSE(bound.engine->OpenGLUnavailable()) << "the full tier first";
        // Renderer and engine share one cache before the refusal; otherwise the null checks
        // further down would prove nothing about detaching.
        ASSERT_EQ(bound.engine->fRenderers.GL()->Cacher(), bound.engine->fRenderers.Cacher());
        bound.engine->ReleaseGPUResources();

        record.state.hostGLStatus = -1;
        bound.engine->BindRenderRecord(&record);
        ASSERT_TRUE(bound.engine->Initialize(error));
        EXPECT_TRUE(bound.engine->OpenGLUnavailable());
        EXPECT_EQ(bound.engine->fRenderers.Cacher(), nullptr);
        ASSERT_NE(bound.engine->fRenderers.GL(), nullptr);
        EXPECT_EQ(bound.engine->fRenderers.GL()->Cacher(), nullptr);

        const KivBoundingBox box{0.0f, 2.0f, 1.0f, 0.0f, 2.0f, 1.0f, 0.0f, 2.0f, 1.0f};
        scene->boundingBox = box;
        record.state.groundPlaneBox = box;
        record.state.crossSection.on = 1;
        bound.engine->UpdateCrossSection(error);
        EXPECT_EQ(error, kKivNoError);
        // Shows that the update really switched the section on. Had it returned early, the missing
        // cache would never have been put to the test.
        EXPECT_TRUE(bound.engine->fRenderers.GL()->GetClipPlane().fEnabled);
    }
    KivDeleteScene(scene);
}

// Two documents' engines: each makes its own context, and finishing the first leaves the
// second's context alive, current for its frames and drawing.
TEST(KivGLEngine, TwoEnginesKeepTheirOwnContexts) {
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    EngineFrameKit::TwoQuads kit;
    EngineFrameKit::Frame first(kit.scene, 32, 24, 8);
    EngineFrameKit::Frame second(kit.scene, 32, 24, 8);
    ASSERT_TRUE(first.Prepare());
    ASSERT_TRUE(second.Prepare());
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 2);
    // Only the first engine is destroyed; its record and pixels remain in the frame object. The
    // count must fall by exactly one.
    first.engine.reset();
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);

    second.record->state.settings.faceStyle = KivFaceStyle::Smooth;
    second.record->state.renderQuality = KivRenderQuality::InteractiveLow;
    ASSERT_EQ(second.Render(), kKivNoError);
    // (16, 12) is the middle of the 32 × 24 frame and channel 3 is alpha, which is 255 where
    // something opaque was drawn.
    EXPECT_EQ(second.Channel8(16, 12, 3), 255) << "the quads were drawn";
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "the frame put the caller's context back";

    KivGLContextManager& manager = *second.engine->fGLContextManager;
    // The frame above put back the caller's state of no current context, so the direct GL calls
    // below need the engine's context activated first, and deactivated again afterwards.
    ASSERT_TRUE(manager.ActivateCurrentGLContext());
    ASSERT_NE(CGLGetCurrentContext(), nullptr);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t rgba[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Blue at 255 with red at 0 shows that the clear reached this context and was read back in
    // RGBA order; the zeroed array alone could not give this.
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    manager.DeactivateCurrentGLContext();
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
}
