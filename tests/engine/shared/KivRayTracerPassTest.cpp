// The pass driver's parts: the progress hook, the rebuild analysis, the frame-buffer layout
// for each kind of host buffer, and the failures that a pass reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/MarvanetoQuorProgressCallback.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

// The hook is a plain function pointer with no user data, so the count has to live in a global. A
// test must set it to 0 before its first call, or the cancel falls on the wrong one.
int gProgressCalls = 0;
// Answers 1, 0, 1, 1 and so on. Going back to 1 after the single 0 is what lets the test tell a
// remembered cancel from the latest answer.
unsigned char CancelOnSecondCall(int, int) {
    return ++gProgressCalls == 2 ? 0 : 1;
}

TEST(MarvanetoQuorProgressCallbackTest, ZeroAnswerCancelsAndIsRemembered) {
    // With no host function there is nobody to ask, so progress answers true and no cancel is
    // recorded.
    MarvanetoQuorProgressCallback none(nullptr);
    EXPECT_TRUE(none.progress(0, 10));
    EXPECT_FALSE(none.Cancelled());
    EXPECT_EQ(none.getPollInterval(), 50u);

    gProgressCalls = 0;
    MarvanetoQuorProgressCallback host(&CancelOnSecondCall);
    EXPECT_TRUE(host.progress(0, 10));
    EXPECT_FALSE(host.progress(3, 10));
    EXPECT_TRUE(host.Cancelled());
    // The third call gets a 1 from the host and reports true again, yet Cancelled stays true. The
    // return value is the answer to this call, while Cancelled holds for the life of the object.
    EXPECT_TRUE(host.progress(10, 10));
    EXPECT_TRUE(host.Cancelled());

    MarvanetoQuorProgressCallback never(&neverCancel);
    EXPECT_TRUE(never.progress(0, 1));
    EXPECT_FALSE(never.Cancelled());
}

// A bridge bound to an empty display list and a fresh render state, as DoRaytrace binds
// them before the analysis.
class AnalysisFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        list.root = &root;
        root.kind = static_cast<KivNodeKind>(2);
        bridge.fDisplayListPtr = &list;
        bridge.fRenderStatePtr = state.get();
        Analyze(*settings);  // the first call compares with zero settings
        bridge.fRecreateTexturesAndShaders = false;
    }

    // True when the analysis asked for a rebuild.
    bool Analyze(const KivRenderSettings& s, const KivPrintSettings* print = nullptr,
                 KivMesh* ground = nullptr) {
        // The flag is cleared before the call so that the result is this analysis' own decision.
        // Otherwise one rebuild would make the later calls in a test return true as well.
        // groundChanged is cleared for the same reason.
        bridge.fRecreateTexturesAndShaders = false;
        groundChanged = false;
        bridge.AnalyzeRenderSettingsAndTriggerRebuildIfNecessary(
            groundChanged, forceInterreflection, boost::weak_ptr<const TulGLCachedTexture>(), print,
            &s, ground);
        return bridge.fRecreateTexturesAndShaders;
    }

    BridgeProbe bridge;
    KivDisplayList list;
    KivDisplayListNode root;
    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    std::unique_ptr<KivRenderSettings> settings = std::make_unique<KivRenderSettings>();
    bool groundChanged = false;
    bool forceInterreflection = false;
};

TEST_F(AnalysisFixture, MissingRenderSettingsAreAnError) {
    bool a = false, b = false;
    try {
        bridge.AnalyzeRenderSettingsAndTriggerRebuildIfNecessary(
            a, b, boost::weak_ptr<const TulGLCachedTexture>(), nullptr, nullptr, nullptr);
        // Reached only when the call returns normally. The error is thrown as a bare KivErrorCode
        // value, so the handler catches that enum and not an exception class.
        FAIL() << "no exception";
    } catch (KivErrorCode code) {
        EXPECT_EQ(code, kKivErrOutOfMemory);
    }
}

TEST_F(AnalysisFixture, UnchangedSettingsRebuildNothing) {
    EXPECT_FALSE(Analyze(*settings));
    // The second call checks that an analysis which found no change has not itself altered the
    // remembered settings.
    EXPECT_FALSE(Analyze(*settings));
}

TEST_F(AnalysisFixture, PrimitiveSettingChangesRebuildBeyondTheTolerance) {
    // Both primitives are switched on and stored as the baseline first, because a change to the
    // settings of a hidden primitive asks for no rebuild. With edges off, the edge width row would
    // fail.
    settings->edgesOn = 1;
    settings->verticesOn = 1;
    Analyze(*settings);
    struct Case {
        const char* what;
        void (*change)(KivRenderSettings&);
        bool rebuild;
    };
    // Settings that shape the primitives or switch them on or off rebuild. The edge colour and the
    // illumination value do not, and neither does a width change as small as 1e-7. The lambdas
    // capture nothing, so they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"edge width +0.5", [](KivRenderSettings& s) { s.edgeWidth += 0.5f; }, true},
        {"edge width +1e-7", [](KivRenderSettings& s) { s.edgeWidth += 1e-7f; }, false},
        {"crease angle", [](KivRenderSettings& s) { s.edgeCreaseAngle += 10.0f; }, true},
        {"edge world size", [](KivRenderSettings& s) { s.edgeWorldSize ^= 1; }, true},
        {"hidden edges", [](KivRenderSettings& s) { s.hideOccludedEdges ^= 1; }, true},
        {"edge style", [](KivRenderSettings& s) { s.edgeStyle ^= 8; }, true},
        {"vertex size", [](KivRenderSettings& s) { s.vertexSize *= 2.0f; }, true},
        {"vertex style", [](KivRenderSettings& s) { s.vertexStyle ^= 2; }, true},
        {"faces off", [](KivRenderSettings& s) { s.facesOn ^= 1; }, true},
        {"edge colour", [](KivRenderSettings& s) { s.edgeColor.red = 0.3f; }, false},
        {"illumination", [](KivRenderSettings& s) { s.illuminationValue = 4; }, false},
    };
    for (const Case& c : cases) {
        auto changed = std::make_unique<KivRenderSettings>(*settings);
        c.change(*changed);
        EXPECT_EQ(Analyze(*changed), c.rebuild) << c.what;
        // Puts the baseline back as the remembered settings, since the analysis compares with the
        // previous call. Without this, the +1e-7 row would be compared with the width of the +0.5
        // row before it and would rebuild.
        Analyze(*settings);
    }
}

TEST_F(AnalysisFixture, HiddenPrimitiveSettingsNeverRebuild) {
    settings->edgesOn = 0;
    // Stores the state with edges off first, so that the next call differs in the edge width
    // alone. If both changed at once, switching the edges off would ask for the rebuild by itself.
    Analyze(*settings);
    auto changed = std::make_unique<KivRenderSettings>(*settings);
    changed->edgeWidth = 5.0f;
    EXPECT_FALSE(Analyze(*changed));
}

TEST_F(AnalysisFixture, GlobalEnvironmentSwitchKeepsItsOwnFlag) {
    // Set to true as a trap: if the analysis compared the host's switch with this flag, turning
    // the switch on would look like no change and the first Analyze below would return false.
    bridge.fEnvironment.fIBLLightOff = true;  // written by the display-list walk, not here
    state->globalEnvironmentOff = 1;
    EXPECT_TRUE(Analyze(*settings));
    EXPECT_TRUE(bridge.fEnvironment.fGlobalEnvironmentOff);
    EXPECT_FALSE(Analyze(*settings));  // the same switch again rebuilds nothing
    state->globalEnvironmentOff = 0;
    EXPECT_TRUE(Analyze(*settings));
    EXPECT_FALSE(bridge.fEnvironment.fGlobalEnvironmentOff);
}

TEST_F(AnalysisFixture, GroundPlaneMeshChangeIsHandedBack) {
    KivMesh* ground = reinterpret_cast<KivMesh*>(&root);  // only the address is compared
    // SetUp analysed with a null ground mesh, so the first address given counts as a change.
    // Analyze clears groundChanged before calling the bridge, so the false after the second call
    // is a fresh answer and not a leftover.
    Analyze(*settings, nullptr, ground);
    EXPECT_TRUE(groundChanged);
    Analyze(*settings, nullptr, ground);
    EXPECT_FALSE(groundChanged);
}

TEST_F(AnalysisFixture, ToolPathModeNeedsAKnownPrinterNamePrefix) {
    struct Case {
        const char* printer;
        bool toolPath;
    };
    // The match looks at the start of the name and respects case: "MakerBot Replicator" is refused
    // though "makerbot replicator 2" is accepted. Text after the prefix does not matter, as "s3gx"
    // shows, but a name shorter than the prefix, such as "gcod", does not match.
    const Case cases[] = {{"makerbot replicator 2", true},
                          {"MakerBot Replicator", false},
                          {"gcode generic", true},
                          {"x3g", true},
                          {"s3gx", true},
                          {"gcod", false},
                          {"ultimaker", false}};
    auto print = std::make_unique<KivPrintSettings>();
    print->extruderCount = 2;  // several extruders: a print preview state
    state->printerCode = 1;
    for (const Case& c : cases) {
        // strcpy writes no further than the terminator, so the rest of a longer earlier name would
        // stay in the array. "x3g" written over "gcode generic" would leave "e generic" behind its
        // terminator.
        std::memset(print->printerName, 0, sizeof print->printerName);
        std::strcpy(print->printerName, c.printer);
        Analyze(*settings, print.get());
        EXPECT_EQ(bridge.fPrintPreview.fToolPathPreview, c.toolPath) << c.printer;
    }
    std::strcpy(print->printerName, "gcode");
    Analyze(*settings, print.get());
    // An assertion that ends the test, because the check that repair tints switch the mode off
    // means nothing unless the mode was on before.
    ASSERT_TRUE(bridge.fPrintPreview.fToolPathPreview);
    state->meshRepairDisplay = 1;                  // repair tints take precedence
    EXPECT_TRUE(Analyze(*settings, print.get()));  // the decision fell: rebuild
    EXPECT_FALSE(bridge.fPrintPreview.fToolPathPreview);
    EXPECT_TRUE(bridge.fPrintPreview.fIncludeFaceRepairType);
}

TEST_F(AnalysisFixture, PrintPreviewTintsTheRememberedEdgeColour) {
    // The root's address merely serves as a non-null pointer of the right type; no settings object
    // exists behind it.
    KivSurfaceDetailSettings* anyPreview = reinterpret_cast<KivSurfaceDetailSettings*>(&root);
    state->printPreviewSurfaceDetail = anyPreview;
    EXPECT_TRUE(Analyze(*settings));
    // The tint shows in the bridge's remembered copy of the settings. The caller's settings are
    // passed as const and keep their own edge colour.
    EXPECT_FLOAT_EQ(bridge.fLastRenderSettings.edgeColor.green, 0.8f);
    // The pointer does not lead to a real settings object, so the state is not left holding it
    // when the fixture is torn down.
    state->printPreviewSurfaceDetail = nullptr;
}

// A display list with only a root, a fresh render state and default settings.
class PassFixture : public ::testing::Test {
  protected:
    // Members are initialised before this body runs, so list, root and the zeroed matrix already
    // exist here although they are declared further down. Setting the diagonal turns the zero
    // matrix into the identity.
    PassFixture() {
        list.root = &root;
        root.kind = static_cast<KivNodeKind>(2);
        for (int i = 0; i < 4; ++i)
            identity[i][i] = 1.0f;
    }

    // Runs one whole pass with everything but the settings held constant. There is no scene source
    // and no progress hook, so a test steers the outcome through the settings, the list, the state
    // or the bridge's own fields.
    bool Pass(const KivRenderSettings* s) {
        boost::shared_ptr<const TulISceneDataSource> noScene;
        return bridge.DoRaytrace(noScene, nullptr, &list, s, buffer, state.get(), identity, box,
                                 clip, false, 0.0f, 0.0f, false, nullptr, nullptr, nullptr, nullptr,
                                 boost::weak_ptr<const TulGLCachedTexture>(), nullptr, nullptr,
                                 KivColor{});
    }

    BridgeProbe bridge;
    KivDisplayList list;
    KivDisplayListNode root;
    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    std::unique_ptr<KivRenderSettings> settings = std::make_unique<KivRenderSettings>();
    // Stays as constructed, without pixels from the fixture. The passes run here are all expected
    // to fail, so none has to deliver an image.
    RenderDrawBuffer buffer;
    float identity[4][4] = {};
    KivBoundingBox box{};
    KivClipPlane clip;
};

TEST_F(PassFixture, UnusableBridgeFailsEveryPass) {
    // Settings, display list and state are all present, which leaves this flag as the reason for
    // the failure.
    bridge.fUnusable = true;
    EXPECT_FALSE(Pass(settings.get()));
    EXPECT_TRUE(bridge.LastPassFailed());
}

TEST_F(PassFixture, MissingSettingsOrDisplayListFailWithoutReadingThem) {
    settings->edgesOn = 1;  // would need the projection state, were the settings read first
    EXPECT_FALSE(Pass(nullptr));
    EXPECT_TRUE(bridge.LastPassFailed());
    // No scene has been created, so the pass gave up before it began to build one.
    EXPECT_FALSE(bridge.mpScene);

    // The list pointer itself stays valid. A list without a root fails in the same way as missing
    // settings.
    list.root = nullptr;
    EXPECT_FALSE(Pass(settings.get()));
    EXPECT_TRUE(bridge.LastPassFailed());
}

TEST_F(PassFixture, LaterPassWithoutASceneFails) {
    // Has to exist before the pass runs, or the messages checked below would not be captured.
    LogCapture log;
    // A pass numbered above 0 continues with the scene that an earlier pass left in the bridge.
    // This bridge has run none, so it has nothing to continue. The second message shows that the
    // error is caught inside the pass and reaches the host as a false result.
    state->progressivePass = 1;
    EXPECT_FALSE(Pass(settings.get()));
    EXPECT_TRUE(bridge.LastPassFailed());
    EXPECT_TRUE(
        log.Contains("\tQUOR: WARNING: Scene is NULL but renderpass is 1 (not equal to 0)! "));
    EXPECT_TRUE(log.Contains(
        "\tQUOR: Setup or render failed.  Exception caught.  Attempting to destroy scene.\n"));
}

TEST(FilmChoiceTest, ProgressivePassesBlendIntoTheIncrementalFilmFromPassOne) {
    struct Case {
        KivRenderQuality quality;
        int32_t illumination;
        int pass;
        bool hiRes;
        bool blending;
        // The blend iteration equals the pass number in the Final rows. A value of -1 means that
        // the row does not check it.
        int iteration;  // checked for the incremental film of progressive passes
    };
    // Final quality takes the high-resolution film from pass 0 on, but blends only from pass 1,
    // since pass 0 has nothing to blend with. Interactive quality never blends in these rows, even
    // at pass 5, and its film follows the illumination value: 4 takes the high-resolution film, 1
    // and 2 the low-resolution one.
    const Case cases[] = {
        {KivRenderQuality::Final, 1, 0, true, false, 0},
        {KivRenderQuality::Final, 1, 1, true, true, 1},
        {KivRenderQuality::Final, 2, 2, true, true, 2},
        {KivRenderQuality::Interactive, 4, 3, true, false, -1},
        {KivRenderQuality::Interactive, 2, 0, false, false, -1},
        {KivRenderQuality::Interactive, 1, 5, false, false, -1},
    };
    for (const Case& c : cases) {
        // A new bridge for every row, so that no film keeps the blending parameters of the row
        // before.
        BridgeProbe bridge;
        auto state = std::make_unique<RenderState>();
        state->renderQuality = c.quality;
        state->progressivePass = c.pass;
        bridge.fRenderStatePtr = state.get();
        bridge.fLastRenderSettings.illuminationValue = c.illumination;
        bridge.AttachFilmForPass();
        Quor::Ref<Quor::IFilm> film = bridge.mpRenderer->getFilm();
        EXPECT_EQ(film.get(), c.hiRes ? bridge.mpHiResFilm.get() : bridge.mpLoResFilm.get())
            << c.pass;
        // Starts as the opposite of the expected value, so a getParam that reports success without
        // writing anything makes the comparison fail. The -1 for the iteration below does the same
        // job.
        bool blending = !c.blending;
        ASSERT_TRUE(film->getParam("Blending", &blending));
        EXPECT_EQ(blending, c.blending) << c.pass;
        if (c.iteration >= 0) {
            int iteration = -1;
            ASSERT_TRUE(film->getParam("Blend Iteration", &iteration));
            EXPECT_EQ(iteration, c.iteration);
        }
    }
}

// The frame layout for each kind of host buffer, W = 8, H = 4.
struct LayoutCase {
    const char* what;
    int bits;
    // Signed: a negative stride means that the rows run upwards in memory from row 0.
    int rowBytes;
    bool progressive;
    bool accepted;
    int format;        // pass-state word afterwards
    // Differs from rowBytes where 32-bit rows are too short for floats and bytes are written
    // instead, since the host must then read the rows with the new stride.
    int hostRowBytes;  // written back
};

TEST(FrameLayoutTest, HostRowsDecideFormatStrideAndDirection) {
    constexpr int W = 8;
    // With W = 8 a float row needs 8 * 16 = 128 bytes and a byte row 8 * 4 = 32. A 32-bit buffer
    // with 64-byte rows cannot hold floats, so it gets bytes and its stride becomes 32; with
    // 16-byte rows it is refused and keeps its stride. Byte rows of 44 keep their padding. RGBA is
    // chosen only for progressive passes into full float rows, so the short bottom-up row gets
    // BGRA although it is progressive.
    const LayoutCase cases[] = {
        {"float rows, progressive", 32, W * 16, true, true, Quor::PIXEL_FORMAT_RGBA, W * 16},
        {"float rows", 32, W * 16, false, true, Quor::PIXEL_FORMAT_BGRA, W * 16},
        {"float rows bottom-up", 32, -W * 16, false, true, Quor::PIXEL_FORMAT_BGRA, -W * 16},
        {"short float rows get bytes", 32, W * 8, false, true, Quor::PIXEL_FORMAT_BGRA, W * 4},
        {"short bottom-up", 32, -W * 8, true, true, Quor::PIXEL_FORMAT_BGRA, -W * 4},
        {"float rows too short for bytes", 32, W * 2, false, false, 0, W * 2},
        {"byte rows", 8, W * 4 + 12, false, true, Quor::PIXEL_FORMAT_BGRA, W * 4 + 12},
        {"byte rows bottom-up", 8, -W * 4, false, true, Quor::PIXEL_FORMAT_BGRA, -W * 4},
        {"byte rows too short", 8, W * 4 - 4, false, false, 0, W * 4 - 4},
        {"16-bit rows get bytes", 16, W * 8, false, true, Quor::PIXEL_FORMAT_BGRA, W * 8},
    };
    for (const LayoutCase& c : cases) {
        BridgeProbe bridge;
        auto state = std::make_unique<RenderState>();
        state->renderQuality =
            c.progressive ? KivRenderQuality::Final : KivRenderQuality::Interactive;
        bridge.fRenderStatePtr = state.get();
        // Aligned to 16 bytes because the test expects rendering directly into this memory; an
        // unaligned host buffer goes through the bridge's own frame buffer instead. The largest
        // row here needs 4 * 128 = 512 bytes, well within the array.
        alignas(16) static uint8_t pixels[4 * 16 * 8 * 4];
        RenderDrawBuffer buffer;
        buffer.bitsPerChannel = c.bits;
        buffer.rowBytes = c.rowBytes;
        buffer.tileRect = {0, 0, 4, W};
        buffer.documentRect = buffer.tileRect;
        // Bottom-up: row 0 is the last row in memory.
        buffer.pixels = c.rowBytes < 0 ? pixels + 3 * -c.rowBytes : pixels;
        LogCapture log;
        // The buffer is passed for writing too: the bridge may replace its rowBytes, which is why
        // the stride is compared after the call.
        Quor::Ref<Quor::IFramebuffer> frame = bridge.AttachFramebufferForPass(buffer);
        EXPECT_EQ(static_cast<bool>(frame), c.accepted) << c.what;
        EXPECT_EQ(bridge.GetPassStateWord(), c.format) << c.what;
        EXPECT_EQ(buffer.rowBytes, c.hostRowBytes) << c.what;
        if (frame) {
            EXPECT_EQ(frame.get(), bridge.mpFramebuffer.get()) << c.what;
            EXPECT_EQ(frame->getRawData(), buffer.pixels) << "rendered in place: " << c.what;
            EXPECT_EQ(frame->getRowBytes(), c.bits == 32 ? c.hostRowBytes : c.rowBytes) << c.what;
        } else {
            EXPECT_TRUE(log.ContainsText("cannot hold")) << c.what;
        }
    }
}

TEST(FrameLayoutTest, UnalignedBufferRoundTripsThroughTheOwnFrameBuffer) {
    constexpr int W = 5;
    constexpr int H = 3;
    BridgeProbe bridge;
    auto state = std::make_unique<RenderState>();
    state->renderQuality = KivRenderQuality::Final;
    bridge.fRenderStatePtr = state.get();
    // The image takes 5 * 3 * 4 = 60 floats. The 8 spare ones leave room for the shifted start.
    std::vector<float> storage(W * H * 4 + 8);
    for (const int sign : {1, -1}) {
        // Skipping two floats moves the image 8 bytes off the 16-byte boundary. Top-down, row 0
        // starts at float 2; bottom-up it starts at 2 + 2 * 20 = 42, and the rows then step back
        // to 22 and 2.
        float* first = storage.data() + 2 + (sign < 0 ? (H - 1) * W * 4 : 0);  // 8 mod 16
        // Every float gets a different value, so a swapped row or channel shows up in the
        // comparison. None is negative, which keeps -1 free as a marker. The fill is repeated for
        // each direction because the copy back changes the storage.
        for (int i = 0; i < W * H * 4; ++i)
            storage[2 + i] = static_cast<float>(i) * 0.5f;
        RenderDrawBuffer buffer;
        buffer.bitsPerChannel = 32;
        buffer.rowBytes = sign * W * 16;
        buffer.tileRect = {0, 0, H, W};
        buffer.documentRect = buffer.tileRect;
        buffer.pixels = reinterpret_cast<uint8_t*>(first);
        // Checks the premise of the test: if the memory happened to be aligned, the bridge would
        // have no need of its own frame buffer.
        ASSERT_NE(reinterpret_cast<uintptr_t>(buffer.pixels) % 16, 0u);
        Quor::Ref<Quor::IFramebuffer> frame = bridge.AttachFramebufferForPass(buffer);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.get(), bridge.mpAllocedFramebuffer.get());
        bridge.CopyHostPixelsIntoFrame(buffer, frame);
        // Row y of the frame holds host row y, whichever way the host stores its rows.
        for (int y = 0; y < H; ++y) {
            const auto* row = reinterpret_cast<const float*>(
                static_cast<const uint8_t*>(frame->getRawData()) + y * frame->getRowBytes());
            const auto* host = reinterpret_cast<const float*>(buffer.pixels + y * buffer.rowBytes);
            EXPECT_EQ(std::memcmp(row, host, W * 16), 0) << "row " << y;
        }
        // A single marker goes into row 0 of the frame and must come out at buffer.pixels, which
        // is the host's row 0 in both directions. Bottom-up, that is the last row in memory, so a
        // copy that ignored the sign would put it elsewhere.
        auto* row0 = static_cast<float*>(frame->getRawData());
        row0[0] = -1.0f;
        bridge.CopyFramePixelsToHost(frame, buffer);
        EXPECT_EQ(reinterpret_cast<const float*>(buffer.pixels)[0], -1.0f);
    }
}

}  // namespace

namespace {

using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;

constexpr float kPi = 3.14159265358979f;

// Columns of the middle row, and rows of the middle column, that show geometry (alpha).
int CoveredColumns(const HostFrame& frame) {
    // Each comparison adds 0 or 1. Gaps are not noticed: the result is a count of covered pixels,
    // not the length of one run.
    int covered = 0;
    for (int x = 0; x < frame.Width(); ++x)
        covered += frame.Pixel(x, frame.Height() / 2)[3] > 0.5f;
    return covered;
}
int CoveredRows(const HostFrame& frame) {
    int covered = 0;
    for (int y = 0; y < frame.Height(); ++y)
        covered += frame.Pixel(frame.Width() / 2, y)[3] > 0.5f;
    return covered;
}

// Pixels whose centres the quad of this fraction of the view covers, along one axis.
int PixelCentresInside(int pixels, float fraction) {
    int inside = 0;
    for (int k = 0; k < pixels; ++k) {
        // For 64 pixels and a fraction of 0.97 the half extent is 31.04. The outermost centres lie
        // 31.5 from the middle and fall outside, the next ones at 30.5 inside, which gives 62.
        // Fractions 1 and 0.5 give 64 and 32. No centre lies exactly on an edge in these cases, so
        // the strict comparison leaves no doubt.
        inside += std::fabs(k + 0.5f - pixels * 0.5f) < pixels * 0.5f * fraction;
    }
    return inside;
}

TEST(RayTracedPassTest, QuadOfTheViewHeightAtItsDistanceExactlyFillsTheFrame) {
    constexpr float kFieldOfView = 40.0f;
    constexpr float kDistance = 5.0f;
    // Half the view's height at a distance d is d * tan(fov / 2), here 5 * tan(20 degrees), or
    // about 1.82, so the full height is about 3.64 world units.
    const float viewHeight = 2.0f * kDistance * std::tan(kFieldOfView * 0.5f * kPi / 180.0f);
    for (const float fraction : {1.0f, 0.97f, 0.5f}) {
        HostScene scene;
        scene.AddMesh(
            BridgeSceneKit::Quad(viewHeight * fraction, viewHeight * fraction, -kDistance),
            scene.AddMaterial("grey"));
        scene.Finish();
        HostFrame frame(64, 64, kFieldOfView);
        // One sample at every pixel centre: the plain film.
        frame.state->renderQuality = KivRenderQuality::Interactive;
        frame.PlaceCamera({0.0f, 0.0f, 0.0f});
        // A new bridge for every quad size, so nothing from the previous scene can count towards
        // the coverage.
        KivRayTracer bridge{KivRayTracerViewServices()};
        ASSERT_TRUE(frame.Pass(bridge, scene));
        EXPECT_FALSE(bridge.LastPassFailed());
        EXPECT_EQ(bridge.GetPassStateWord(), Quor::PIXEL_FORMAT_BGRA);
        EXPECT_EQ(CoveredColumns(frame), PixelCentresInside(64, fraction)) << fraction;
        EXPECT_EQ(CoveredRows(frame), PixelCentresInside(64, fraction)) << fraction;
        if (fraction == 1.0f) frame.Keep("bridge_quad_fills_frame.png", true);
    }
}

// A wall with a square occluder in front of it, lit by a point light of some size; the
// camera at (0, 0, 4) sees the occluder's shadow beside it.
void BuildSoftShadowScene(HostScene& scene) {
    scene.AddMesh(BridgeSceneKit::Quad(8.0f, 8.0f, -6.0f), scene.AddMaterial("wall"));
    scene.AddMesh(BridgeSceneKit::Quad(1.2f, 1.2f, -4.5f, 1.2f, 0.6f),
                  scene.AddMaterial("occluder", {0.2f, 0.2f, 0.8f}));
    // The line from the light through the occluder's centre (1.2, 0.6, -4.5) meets the wall near
    // (0.05, 0.15), so the shadow lies mostly to the left of the occluder and is visible to the
    // camera. Moving the light or the occluder can hide the penumbra that the error test depends
    // on.
    scene.AddLight(KivLightKind::Point, {3.5f, 1.5f, -1.5f}, {0.0f, 0.0f, -6.0f}, 6.0f);
    scene.Finish();
}

// Compares colour only and skips every fourth value, the alpha. b must be at least as long as a,
// as its length is not checked. With empty images the division is 0 / 0 and yields NaN.
double RMSDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        sum += (a[i] - b[i]) * (a[i] - b[i]);
        ++count;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

// The image after each pass of a progressive render of passCount passes.
std::vector<std::vector<float>> ProgressiveRender(int passCount, int size) {
    HostScene scene;
    BuildSoftShadowScene(scene);
    HostFrame frame(size, size);
    frame.PlaceCamera({0.0f, 0.0f, 4.0f});
    // One bridge serves all passes, because each pass after the first continues with the scene and
    // blends into the film that the earlier ones left there.
    KivRayTracer bridge{KivRayTracerViewServices()};
    std::vector<std::vector<float>> images;
    for (int pass = 0; pass < passCount; ++pass) {
        frame.state->progressivePass = pass;
        // An EXPECT and not an ASSERT, since an ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(frame.Pass(bridge, scene)) << pass;
        EXPECT_EQ(bridge.GetPassStateWord(), Quor::PIXEL_FORMAT_RGBA);
        // Stored after every pass, so images[n - 1] is the blend of the first n passes.
        images.push_back(frame.Image());
    }
    return images;
}

TEST(RayTracedPassTest, SoftShadowErrorFallsOverProgressivePasses) {
    constexpr int kSize = 64;
    const std::vector<float> reference = ProgressiveRender(96, kSize).back();
    const std::vector<std::vector<float>> passes = ProgressiveRender(16, kSize);
    const double after1 = RMSDifference(passes[0], reference);
    const double after4 = RMSDifference(passes[3], reference);
    const double after16 = RMSDifference(passes[15], reference);
    // The error of an average of independent samples falls roughly with the square root of their
    // number, so four times the passes should about halve it. The factor 0.8 leaves room for noise
    // and for the error left in the reference.
    EXPECT_LT(after4, after1 * 0.8);
    EXPECT_LT(after16, after4 * 0.8);
    // The ratios alone would also hold for large errors, so the last image must be close to the
    // reference in absolute terms as well.
    EXPECT_LT(after16, 0.05);
}

TEST(RayTracedPassTest, ProgressivePassFillsTheActiveTileMap) {
    HostScene scene;
    BuildSoftShadowScene(scene);
    HostFrame frame(40, 24);  // 3 × 2 tiles of 16, the last ones partly outside
    KivRayTracer bridge{KivRayTracerViewServices()};
    LogCapture log;
    for (int pass = 0; pass < 3; ++pass) {
        frame.state->progressivePass = pass;
        ASSERT_TRUE(frame.Pass(bridge, scene));
        const KivQuorInternalTileStats& stats = frame.state->tileStats;
        EXPECT_EQ(stats.tileSize, 16);
        EXPECT_EQ(stats.tilesAcross, 3);
        EXPECT_EQ(stats.tilesDown, 2);
        // Must stop the test when null, because the loop below reads the map. It has 3 * 2 = 6
        // entries, each of them 0 or 1.
        ASSERT_NE(stats.activeTiles, nullptr);
        for (int i = 0; i < 6; ++i)
            EXPECT_LE(stats.activeTiles[i], 1) << i;
    }
    EXPECT_TRUE(log.ContainsText("\tQUOR: PROGRESSIVE: Total number of active tiles: "));
    EXPECT_TRUE(
        log.Contains("QUOR: PROGRESSIVE: >>>>>>>>>>>>>>>>>>>>>> Render pass #2 "
                     "<<<<<<<<<<<<<<<<<<<<<<\n"));
}

int gHostProgressCalls = 0;
unsigned char HostCancels(int, int) {
    ++gHostProgressCalls;
    return 0;
}

TEST(RayTracedPassTest, ZeroProgressAnswerCancelsOnlyProgressivePasses) {
    HostScene scene;
    BuildSoftShadowScene(scene);
    for (const KivRenderQuality quality :
         {KivRenderQuality::Final, KivRenderQuality::Interactive}) {
        HostFrame frame(32, 32);
        frame.state->renderQuality = quality;
        KivRayTracer bridge{KivRayTracerViewServices()};
        LogCapture log;
        // Reset for each quality, or the calls made during the Final pass would break the
        // expectation of zero for the Interactive one.
        gHostProgressCalls = 0;
        const bool result = frame.Pass(bridge, scene, {}, &HostCancels);
        EXPECT_FALSE(bridge.LastPassFailed()) << "a cancel is no failure";
        if (quality == KivRenderQuality::Final) {
            // A cancelled pass returns false just as a failed one does. LastPassFailed is what
            // tells a host the two apart.
            EXPECT_FALSE(result);
            EXPECT_GT(gHostProgressCalls, 0);
            EXPECT_TRUE(log.Contains(
                "\tQUOR DoRaytrace() is done, raytracing has been CANCELED!, returning 0\n"));
            EXPECT_TRUE(log.Contains(
                "\tQUOR: Skipping tile statistics, they should not be needed for this mode.\n"));
        } else {
            EXPECT_TRUE(result);
            // The hook is not called at all here, so the full result does not come from ignoring
            // its answer.
            EXPECT_EQ(gHostProgressCalls, 0);
        }
    }
}

// Mean colour of the pixels of a rectangle (top, left, bottom, right).
double MeanRed(const HostFrame& frame, const KivVRect& r) {
    // Right and bottom are exclusive, so the tiles that end and begin at column 32 share no pixel.
    // An empty rectangle would divide zero by zero.
    double sum = 0.0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            sum += frame.Pixel(x, y)[0];
    return sum / ((r.bottom - r.top) * (r.right - r.left));
}

TEST(RayTracedPassTest, UnalignedTilesBlendOnlyWithTheirOwnEarlierPasses) {
    // The left tile sees a grey wall, the right one a blue wall: were the own frame buffer's
    // last pixels (the other tile's) blended in, the left tile's red would fall.
    HostScene scene;
    // Five units wide and centred on -2.5, the grey wall ends at x = 0, where the blue one begins.
    // That is the middle of the view and so the border between the two tiles.
    scene.AddMesh(BridgeSceneKit::Quad(5.0f, 8.0f, -6.0f, -2.5f), scene.AddMaterial("grey"));
    scene.AddMesh(BridgeSceneKit::Quad(5.0f, 8.0f, -6.0f, 2.5f),
                  scene.AddMaterial("blue", {0.0f, 0.0f, 0.9f}));
    scene.Finish();
    // The aligned round is the control. The misaligned one sends both tiles through the bridge's
    // own frame buffer, where the pixels of one could reach the other.
    for (const bool misaligned : {false, true}) {
        HostFrame frame(64, 32);
        frame.misaligned = misaligned;
        KivRayTracer bridge{KivRayTracerViewServices()};
        const KivVRect left = {0, 0, 32, 32};
        const KivVRect right = {0, 32, 32, 64};
        double afterFirst = 0.0;
        for (int pass = 0; pass < 4; ++pass) {
            frame.state->progressivePass = pass;
            // Names the tile about to be rendered, 0 for the left and 1 for the right, and so has
            // to be set before each of the two calls.
            frame.state->hostTileCounters[0] = 0;
            ASSERT_TRUE(frame.Pass(bridge, scene, left));
            if (misaligned) {
                EXPECT_NE(reinterpret_cast<uintptr_t>(frame.lastBuffer.pixels) % 16, 0u);
            }
            // Taken before the right tile has been rendered for the first time, so no blue can
            // have reached this value.
            if (pass == 0) afterFirst = MeanRed(frame, left);
            frame.state->hostTileCounters[0] = 1;
            ASSERT_TRUE(frame.Pass(bridge, scene, right));
        }
        // The tolerance below is a share of this value, so a black left tile would pass the
        // comparison without proving anything.
        ASSERT_GT(afterFirst, 0.1);
        // Averaging one grey pass with one blue one would halve the red, far outside the 5 percent
        // allowed for sampling noise.
        EXPECT_NEAR(MeanRed(frame, left), afterFirst, afterFirst * 0.05) << misaligned;
    }
}

}  // namespace
