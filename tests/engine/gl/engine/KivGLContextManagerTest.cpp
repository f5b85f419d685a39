// The context manager on this machine's real EGL contexts: the own standalone context and
// its full-tier capability record, the refusals, sharing a host context with a persistent
// depth buffer attached to the host's framebuffer, and the release that deletes that depth
// texture before its context goes.

#include "engine/gl/engine/KivGLContextManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/gl/engine/KivHardwareCapabilityDetection.h"
#include "opengl_core/KivDetectedHardwareSupport.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLNames.h"
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// A host record for the manager: own-context byte, host GL status, a host buffer or none,
// and the host screen's depth-buffer size.
struct HostState {
    // make_unique value-initialises the record, so fields not set here stay zero. Without a host
    // buffer, destination.pixels stays null.
    HostState(uint8_t ownTarget, int8_t hostGLStatus, bool hostBuffer, int32_t screenWidth = 0,
              int32_t screenHeight = 0)
        : record(std::make_unique<RenderRecord>()) {
        record->state.ownTarget = ownTarget;
        record->state.hostGLStatus = hostGLStatus;
        record->state.screenDepthWidth = screenWidth;
        record->state.screenDepthHeight = screenHeight;
        // The pointer leads into this same object, so a HostState must stay where it was built:
        // moving it would leave the record pointing at the old object's pixel.
        if (hostBuffer) record->destination.pixels = pixel;
    }
    // The manager is handed raw pointers into the record. Each test therefore declares its
    // HostState before the manager, so that the manager is destroyed first.
    std::unique_ptr<KivGLContextManager> Manager() const {
        std::unique_ptr<KivGLContextManager> manager = CreateGLContextManager();
        manager->UpdateFromHostState(record.get(), &record->state);
        return manager;
    }
    std::unique_ptr<RenderRecord> record;
    uint8_t pixel[4] = {};
};

// The host's own context, current for the test's life; no context current afterwards.
class HostGLContext {
  public:
    // A constructor cannot return failure, so a context that could not be created shows as a null
    // Get(). Tests assert on that before their first GL call.
    HostGLContext() {
        PlatformGLContextRequest request;
        request.width = request.height = 64;
        mContext = PlatformCreateOffscreenGLContext(request);
        if (mContext != nullptr) CGLSetCurrentContext(mContext);
    }
    ~HostGLContext() {
        // Cleared before the destroy call, so that the context is not current on this thread while
        // it goes away.
        CGLSetCurrentContext(nullptr);
        PlatformDestroyGLContext(mContext);
    }
    HostGLContext(const HostGLContext&) = delete;
    HostGLContext& operator=(const HostGLContext&) = delete;
    CGLContextObj Get() const { return mContext; }

  private:
    CGLContextObj mContext = nullptr;
};

// No context current for the test's life, whatever an earlier test left current; that one
// is current again afterwards.
class NoContextCurrent {
  public:
    // The member initialiser runs before the body, so the previous context is recorded before it
    // is cleared.
    NoContextCurrent() : mPrevious(CGLGetCurrentContext()) { CGLSetCurrentContext(nullptr); }
    ~NoContextCurrent() { CGLSetCurrentContext(mPrevious); }
    NoContextCurrent(const NoContextCurrent&) = delete;
    NoContextCurrent& operator=(const NoContextCurrent&) = delete;

  private:
    CGLContextObj mPrevious;
};

// Asks whichever framebuffer is bound to GL_FRAMEBUFFER in the current context, so the caller must
// have its own bound there. The result starts at 0 and stays 0 if the query writes nothing, so 0
// reads as no depth attachment.
GLint DepthAttachmentName() {
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

}  // namespace

TEST(KivGLContextManager, OwnStandaloneContextComesUpInTheFullTier) {
    // Declared first, so that the manager finds no host context to share and has to stand alone.
    // Being destroyed last, it also puts the earlier context back after the manager is gone.
    const NoContextCurrent none;
    // Counts are compared with this baseline, not with zero, so contexts still alive from
    // elsewhere in the process do not upset the test.
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    const HostState host(1, 0, true);
    auto manager = host.Manager();
    // Starts at a value other than the expected 0, so the check below proves that the call wrote
    // it.
    int error = -1;
    ASSERT_TRUE(manager->CheckAndPrepareGLContext(error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(manager->NeedsContextCheck());
    EXPECT_FALSE(manager->DirectToScreen()) << "no host context to share";
    EXPECT_TRUE(manager->OffScreenBufferOK());
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live + 1);
    const CGLContextObj own = CGLGetCurrentContext();
    ASSERT_NE(own, nullptr) << "with a host buffer the own context stays current";

    const KivHardwareSupportFlags& s = manager->Supports();
    EXPECT_TRUE(s.fGPUUsable && s.fOpenGL12 && s.fOpenGL14 && s.fOpenGL20 && s.fOpenGL21);
    EXPECT_TRUE(s.fProgrammableShaders && s.fFramebufferObjects && s.fTextureRectangles);
    EXPECT_FALSE(s.fMinimalOpenGL);
    EXPECT_FALSE(s.fNoOpenGL);
    EXPECT_TRUE(s.fNonPowerOfTwoTextures);
    EXPECT_EQ(s.fMaxTextureSize[0], 2048);
    EXPECT_EQ(s.fMaxTextureSize[1], 2048);
    EXPECT_EQ(s.fPointSizeRange[1], 16.0f);
    EXPECT_GE(s.fLineWidthRange[1], 1.0f) << "read from GL";
    EXPECT_EQ(s.fTextureShrinkFactor[0], 1);
    EXPECT_EQ(s.fVideoMemoryBytes, kKivAssumedVideoMemoryBytes);
    EXPECT_EQ(s.fVolumeRendering, s.fOpenGL20);
    // llvmpipe is Mesa's software rasteriser, so this test passes only where Mesa renders in
    // software.
    EXPECT_NE(std::strstr(s.fRenderer, "llvmpipe"), nullptr) << s.fRenderer;
    ASSERT_TRUE(gExtensionsInitialized);

    EXPECT_EQ(manager->AssertExternalGLContext(), 1) << "the current context is our own";
    // The limit is read straight from GL for comparison, so the expected text follows the driver
    // and is not a fixed number.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    EXPECT_EQ(KivGetGLIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS), std::to_string(units));
    // glGetString accepts only a few names. GL_TEXTURE_2D is not among them, so GL returns null
    // and raises GL_INVALID_ENUM, which must not be left for the next glGetError caller.
    EXPECT_EQ(KivGetGLString(GL_TEXTURE_2D), "FAILED to get a value") << "not a string name";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the query took its error";
    // False here means that no check was due, not that one failed: failures are reported by an
    // exception, as the refusal test shows.
    EXPECT_FALSE(manager->CheckAndPrepareGLContext(error)) << "checked once per preparation";
    // Cleared by hand so that activation has to switch contexts, and so that "the context before"
    // is none, which is what deactivation must bring back.
    CGLSetCurrentContext(nullptr);
    EXPECT_TRUE(manager->ActivateCurrentGLContext());
    EXPECT_EQ(CGLGetCurrentContext(), own);
    manager->DeactivateCurrentGLContext();
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "the context current before comes back";

    manager->ReleaseGPUResources();
    EXPECT_TRUE(manager->NeedsContextCheck());
    EXPECT_FALSE(manager->OffScreenBufferOK());
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);
    // The released context was the current one, so the release must also leave nothing current.
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);

    // A new preparation makes a new context and copies the stored detection.
    ASSERT_TRUE(manager->CheckAndPrepareGLContext(error));
    EXPECT_TRUE(manager->Supports().fProgrammableShaders);
    ASSERT_TRUE(gExtensionsInitialized);
    EXPECT_STREQ(manager->Supports().fRenderer, gSupports.fRenderer);
    manager->ReleaseGPUResources();
    EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live);
}

TEST(KivGLContextManager, RefusalsThrowTheirTextAndLeaveTheCheckDue) {
    struct Case {
        const char* marker;
        uint8_t ownTarget;
        int8_t hostGLStatus;
        const char* message;
    };
    // The first row has the same host values as the standalone test that succeeds, so the marker
    // file alone causes its refusal. The second differs from them only in the host GL status, -1.
    // The third allows no own context while none is current, so there is nothing left to draw
    // with.
    const Case cases[] = {
        {"no_gl.txt", 1, 0, kKivOGLForcedOff},
        {nullptr, 1, -1, kKivOGLExternalFailed},
        {nullptr, 0, 0, kKivOGLNoActiveContext},
    };
    const NoContextCurrent none;
    const int32_t live = KivLiveCocoaOpenGLOffscreenContexts();
    for (const Case& c : cases) {
        // Optional, so that only a row with a marker name creates one. It is declared outside the
        // if because the marker has to last through the preparation below.
        std::optional<ScopedMarkerFile> marker;
        if (c.marker != nullptr) marker.emplace(c.marker);
        const HostState host(c.ownTarget, c.hostGLStatus, true);
        auto manager = host.Manager();
        int error = -1;
        try {
            manager->CheckAndPrepareGLContext(error);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test through gtest.
            ADD_FAILURE() << c.message;
        } catch (const ExceptionOGL& e) {
            EXPECT_STREQ(e.message, c.message);
            EXPECT_EQ(e.code, 0u);
        }
        // The code arrives in the exception, while the out-parameter is set from -1 to 0 even
        // though the call throws.
        EXPECT_EQ(error, 0) << c.message;
        EXPECT_TRUE(manager->NeedsContextCheck()) << c.message;
        EXPECT_FALSE(manager->OffScreenBufferOK()) << c.message;
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), live) << c.message;
        manager->Supports().fNoOpenGL = true;
        EXPECT_FALSE(manager->ActivateCurrentGLContext()) << c.message;
    }
}

// Frames without a host buffer go into the host's framebuffer: the own context shares the
// host's objects, and the persistent depth texture of the screen's size is attached to the
// host framebuffer for the frame and detached after it. A release deletes the texture while
// its objects are still there, so that no name outlives the context it was made in.
TEST(KivGLContextManager, SharedContextLendsTheHostFramebufferAPersistentDepthBuffer) {
    const HostGLContext hostContext;
    ASSERT_NE(hostContext.Get(), nullptr);
    // Loading the GL entry points needs a current context, so this follows the creation of the
    // host context and precedes the first GL call.
    ASSERT_TRUE(LoadGLFunctions());
    GLuint colour = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // 64 by 32 is also the screen size given to HostState below, so the colour and depth
    // attachments cover the same pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    // Stays bound until the end of the test, because the attachment and completeness queries act
    // on the bound framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);

    const HostState host(1, 1, false, 64, 32);
    auto manager = host.Manager();
    int error = -1;
    ASSERT_TRUE(manager->CheckAndPrepareGLContext(error));
    EXPECT_TRUE(manager->DirectToScreen());
    EXPECT_EQ(CGLGetCurrentContext(), hostContext.Get()) << "the host's context comes back";
    EXPECT_EQ(manager->GetPersistentDepthBufferWidth(), 64);
    EXPECT_EQ(manager->GetPersistentDepthBufferHeight(), 32);
    const GLuint depth = manager->GetPersistentDepthBufferID();
    ASSERT_NE(depth, kInvalidGLName);
    // Asked from the host's context. A texture created in another context is visible here only if
    // the two share objects.
    EXPECT_EQ(glIsTexture(depth), GL_TRUE) << "one object space with the own context";

    ASSERT_TRUE(manager->ActivateCurrentGLContext());
    // Textures are shared between such contexts but framebuffer objects are not. The host's
    // framebuffer can therefore be used only with the host's own context current.
    EXPECT_EQ(CGLGetCurrentContext(), hostContext.Get());
    EXPECT_EQ(DepthAttachmentName(), static_cast<GLint>(depth));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    manager->DeactivateCurrentGLContext();
    EXPECT_EQ(DepthAttachmentName(), 0) << "detached after the frame";

    manager->ReleaseGPUResources();
    EXPECT_EQ(CGLGetCurrentContext(), hostContext.Get());
    // Shared objects live on while any context of the group exists, so destroying the own context
    // would not remove the texture. A false answer from the host's context shows that it was
    // deleted explicitly.
    EXPECT_EQ(glIsTexture(depth), GL_FALSE) << "deleted with the context it was made in";
    EXPECT_EQ(manager->GetPersistentDepthBufferWidth(), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
}

// A screen width of -2000 says the host gives no screen size: no depth texture is made,
// attaching it reports success, and the framebuffer keeps no depth.
TEST(KivGLContextManager, NoScreenSizeDisablesThePersistentDepthBuffer) {
    const HostGLContext hostContext;
    ASSERT_NE(hostContext.Get(), nullptr);
    ASSERT_TRUE(LoadGLFunctions());
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // It has no colour attachment either, so it could not be complete. The test therefore looks
    // only at the depth attachment and not at the framebuffer status.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    // The height of 32 is an ordinary one, so the width alone switches the depth buffer off.
    const HostState host(1, 1, false, kKivNoScreenDepthWidth, 32);
    auto manager = host.Manager();
    int error = -1;
    ASSERT_TRUE(manager->CheckAndPrepareGLContext(error));
    EXPECT_EQ(manager->GetPersistentDepthBufferID(), kInvalidGLName);
    EXPECT_TRUE(manager->ActivateCurrentGLContext());
    EXPECT_EQ(DepthAttachmentName(), 0);
    manager->DeactivateCurrentGLContext();
    manager->ReleaseGPUResources();

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// A second manager of the process takes the stored detection; the first one's later
// adjustments (the texture budget, a declared failure) are its own.
TEST(KivGLContextManager, LaterManagersCopyTheFirstCompleteDetection) {
    const HostState host(1, 0, true);
    auto first = host.Manager();
    int error = 0;
    ASSERT_TRUE(first->CheckAndPrepareGLContext(error));
    // Takes the first manager's factor from 1 to 2. The second manager must still read 1, which
    // shows that the doubling did not reach the stored detection.
    first->DoubleTextureShrinkFactors();
    first->Supports().fNoOpenGL = true;
    EXPECT_EQ(first->Supports().fTextureShrinkFactor[0], 2);
    auto second = host.Manager();
    ASSERT_TRUE(second->CheckAndPrepareGLContext(error));
    const KivHardwareSupportFlags& copy = second->Supports();
    EXPECT_EQ(copy.fTextureShrinkFactor[0], 1);
    EXPECT_EQ(copy.fTextureShrinkFactor[1], 1);
    EXPECT_FALSE(copy.fNoOpenGL);
    const KivHardwareSupportFlags& detected = gSupports;
    EXPECT_EQ(copy.fProgrammableShaders, detected.fProgrammableShaders);
    EXPECT_EQ(copy.fLineWidthRange[1], detected.fLineWidthRange[1]);
    EXPECT_STREQ(copy.fVendor, detected.fVendor);
    second->ReleaseGPUResources();
    // The declared failure is taken back before the release, so that the first manager is released
    // as one that has GL.
    first->Supports().fNoOpenGL = false;
    first->ReleaseGPUResources();
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
}

// No context is prepared in this test: the getters and card tests work from the host record and
// the capability fields alone.
TEST(KivGLContextManager, HostStateAndCardTestsAreBookkeepingOnly) {
    auto record = std::make_unique<RenderRecord>();
    std::unique_ptr<KivGLContextManager> manager = CreateGLContextManager();
    EXPECT_TRUE(manager->NeedsContextCheck());
    EXPECT_TRUE(manager->UseOffscreenContext());
    EXPECT_FALSE(manager->Supports().fGPUUsable);
    EXPECT_EQ(manager->Supports().fMaxTextureSize[0], 0) << "zero before detection";

    uint8_t pixel[4] = {};
    record->destination.pixels = pixel;
    // 2 is non-zero but not 1, so a plain truth test of the byte would wrongly allow the own
    // context.
    record->state.ownTarget = 2;
    record->state.hostGLStatus = 1;
    manager->UpdateFromHostState(record.get(), &record->state);
    EXPECT_TRUE(manager->HasHostDrawBuffer());
    EXPECT_FALSE(manager->UseOffscreenContext()) << "only an own-target byte of 1 allows it";
    EXPECT_EQ(manager->HostGLStatus(), 1);
    // Both inputs flip between the two updates, so each getter is seen giving both answers.
    record->state.ownTarget = 1;
    record->destination.pixels = nullptr;
    manager->UpdateFromHostState(record.get(), &record->state);
    EXPECT_TRUE(manager->UseOffscreenContext());
    EXPECT_FALSE(manager->HasHostDrawBuffer());

    struct Card {
        const char* vendor;
        const char* renderer;
        bool nvidia;
        bool intel;
    };
    // In the third row only the renderer string names Intel, so the vendor string alone cannot
    // decide. The empty strings of the last row must match neither maker.
    const Card cards[] = {{"nvidia corporation", "geforce", true, false},
                          {"mesa", "llvmpipe", false, false},
                          {"mesa", "mesa intel(r) uhd", false, true},
                          {"", "", false, false}};
    for (const Card& card : cards) {
        std::strcpy(manager->Supports().fVendor, card.vendor);
        std::strcpy(manager->Supports().fRenderer, card.renderer);
        EXPECT_EQ(manager->IsCardNVIDIA(), card.nvidia) << card.renderer;
        EXPECT_EQ(manager->IsCardINTEL(), card.intel) << card.renderer;
    }

    // Different starting values show that each factor is doubled by itself: 1 becomes 2 and 3
    // becomes 6.
    manager->Supports().fTextureShrinkFactor[0] = 1;
    manager->Supports().fTextureShrinkFactor[1] = 3;
    manager->DoubleTextureShrinkFactors();
    EXPECT_EQ(manager->Supports().fTextureShrinkFactor[0], 2);
    EXPECT_EQ(manager->Supports().fTextureShrinkFactor[1], 6);
}

// Around a pass the manager saves the viewport, depth, blending and program and puts them
// back, with the first texture units unbound on both sides.
TEST(KivGLContextManager, PassContextStateComesBackAtTheScopesEnd) {
    const HostState host(1, 0, true);
    auto manager = host.Manager();
    int error = 0;
    ASSERT_TRUE(manager->CheckAndPrepareGLContext(error));
    // These values differ from those set inside the pass, so a state that was not restored would
    // show: x would read 0 instead of 3, and the height 8 instead of 40.
    glViewport(3, 4, 50, 40);
    glEnable(GL_BLEND);
    glDepthFunc(GL_GREATER);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Unit 1 rather than unit 0, so that clearing only the first unit would not be enough.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    {
        // The constructor saves the state and the destructor restores it at the closing brace. It
        // needs a name, since an unnamed temporary would be destroyed at the end of this
        // statement.
        const StPassContextState pass(*manager);
        KivDrainGLErrors();  // the default program needs resources this test does not serve
        GLint bound = -1;
        // GL_TEXTURE_BINDING_2D reports on the active unit, so unit 1 is selected again in case
        // the pass set-up left another one active.
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << "units zeroed before the pass";

        glViewport(0, 0, 8, 8);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
    }
    KivDrainGLErrors();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(depthFunction, GL_GREATER);
    // Deleted while the manager's context is still current, because the release below takes that
    // context away.
    glDeleteTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    manager->ReleaseGPUResources();
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
}
