// The reusable extra buffer on this machine's real contexts: lent to one user at a time,
// bound with the persistent depth texture and put back, and deleted by a full release while
// its context still exists; and the texture-unit reset before a pass.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

class ExtraBufferProbe : public GLEngineProbe {
  public:
};

// An engine in the full tier with its own context and a host screen of 64 x 32.
struct FullTierEngine {
    explicit FullTierEngine(bool hostBuffer, int8_t hostGLStatus = 0)
        : record(std::make_unique<RenderRecord>()), engine(std::make_unique<ExtraBufferProbe>()) {
        record->state.ownTarget = 1;
        record->state.hostGLStatus = hostGLStatus;
        record->state.screenDepthWidth = 64;
        record->state.screenDepthHeight = 32;
        if (hostBuffer) record->destination.pixels = pixel;
        engine->BindRenderRecord(record.get());
        int error = -1;
        usable = engine->Initialize(error) && error == kKivNoError && record->renderModeCount == 31;
    }
    ~FullTierEngine() { engine.reset(); }
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<ExtraBufferProbe> engine;
    uint8_t pixel[4] = {};
    bool usable = false;
};

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

GLint BoundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

}  // namespace

TEST(KivGLEngineExtraBuffer, IsLentToOneUserAndItsLoanPutsBackWhatItChanged) {
    FullTierEngine full(true);
    ASSERT_TRUE(full.usable);
    KivGLEngine& engine = *full.engine;
    ASSERT_TRUE(full.engine->fGLContextManager->ActivateCurrentGLContext());

    Texture2D* buffer = engine.AcquireReusableExtraBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width(), 64);
    EXPECT_EQ(buffer->height(), 32);
    EXPECT_EQ(engine.AcquireReusableExtraBuffer(), nullptr) << "lent out";
    engine.ReleaseReusableExtraBuffer();

    RCONTEXT()->SetViewport(1, 2, 30, 20);
    gml::Matrix4f shifted = gml::Matrix4f::Identity();
    shifted[3].e[0] = 5.0f;
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, shifted);
    int32_t framebuffer = static_cast<int32_t>(kKivNoGLName);
    std::optional<KivGLBufferLoan> loan(std::in_place, engine, framebuffer);
    EXPECT_TRUE(loan->Lent());
    EXPECT_EQ(loan->Texture(), buffer->objectID());
    ASSERT_NE(static_cast<uint32_t>(framebuffer), kKivNoGLName) << "a framebuffer was made";
    EXPECT_EQ(BoundFramebuffer(), framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(engine.AcquireReusableExtraBuffer(), nullptr) << "lent while active";

    RCONTEXT()->SetViewport(0, 0, 64, 32);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    loan.reset();
    EXPECT_EQ(BoundFramebuffer(), 0);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 30, 20}));
    gml::Matrix4f back;
    KivGetCurrentGLMatrix(back, kKivModelviewMatrixMode);
    EXPECT_EQ(back[3].e[0], 5.0f);
    EXPECT_NE(engine.AcquireReusableExtraBuffer(), nullptr) << "free again";
    engine.ReleaseReusableExtraBuffer();

    GLuint name = static_cast<GLuint>(framebuffer);
    glDeleteFramebuffers(1, &name);

    // 0 also marks an absent framebuffer: a new one is made, the context's own stays alone.
    int32_t absent = 0;
    {
        const KivGLBufferLoan second(engine, absent);
        EXPECT_EQ(second.Texture(), buffer->objectID());
        EXPECT_NE(absent, 0);
        EXPECT_NE(static_cast<uint32_t>(absent), kKivNoGLName);
        EXPECT_EQ(BoundFramebuffer(), absent);
    }
    EXPECT_EQ(BoundFramebuffer(), 0);
    name = static_cast<GLuint>(absent);
    glDeleteFramebuffers(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    full.engine->fGLContextManager->DeactivateCurrentGLContext();
}

TEST(KivGLEngineExtraBuffer, WithoutTheDepthBufferThereIsNone) {
    BoundEngine bound;
    int32_t framebuffer = static_cast<int32_t>(kKivNoGLName);
    EXPECT_EQ(bound.engine->AcquireReusableExtraBuffer(), nullptr);
    const KivGLBufferLoan loan(*bound.engine, framebuffer);
    EXPECT_FALSE(loan.Lent());
    EXPECT_EQ(loan.Texture(), kKivNoGLName);
    EXPECT_EQ(static_cast<uint32_t>(framebuffer), kKivNoGLName) << "nothing was made";
}

// The host's context is current and shared, so the engine's objects are visible from it: a
// full release deletes the extra buffer and the persistent depth texture before the own
// context goes, and the engine keeps no name that GL has forgotten.
TEST(KivGLEngineExtraBuffer, FullReleaseDeletesItAndTheDepthTextureWithTheirContext) {
    PlatformGLContextRequest request;
    request.width = request.height = 64;
    CGLContextObj host = PlatformCreateOffscreenGLContext(request);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(host), kCGLNoError);
    ASSERT_TRUE(LoadGLFunctions());
    {
        FullTierEngine full(false, 1);
        ASSERT_TRUE(full.usable);
        ASSERT_EQ(CGLGetCurrentContext(), host);
        KivGLEngine& engine = *full.engine;
        Texture2D* buffer = engine.AcquireReusableExtraBuffer();
        ASSERT_NE(buffer, nullptr);
        const GLuint extra = buffer->objectID();
        const GLuint depth = full.engine->fGLContextManager->GetPersistentDepthBufferID();
        engine.ReleaseReusableExtraBuffer();
        ASSERT_EQ(glIsTexture(extra), GL_TRUE);
        ASSERT_EQ(glIsTexture(depth), GL_TRUE);

        engine.ReleaseGPUResources();
        EXPECT_EQ(CGLGetCurrentContext(), host) << "the caller's context comes back";
        EXPECT_EQ(glIsTexture(extra), GL_FALSE);
        EXPECT_EQ(glIsTexture(depth), GL_FALSE);
        EXPECT_EQ(full.engine->GetReusableExtraBuffer(), nullptr);
        EXPECT_EQ(full.engine->fGLContextManager->GetPersistentDepthBufferWidth(), -1);
        EXPECT_TRUE(full.engine->fGLContextManager->NeedsContextCheck());
    }
    EXPECT_EQ(CGLGetCurrentContext(), host);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    CGLSetCurrentContext(nullptr);
    PlatformDestroyGLContext(host);
}

// The reset visits at most 8 units, whatever GL offers: a texture on unit 9 stays bound.
TEST(KivGLEngineExtraBuffer, ZeroGLStateClearsTheFirstEightUnitsOnly) {
    FullTierEngine full(true);
    ASSERT_TRUE(full.usable);
    ASSERT_TRUE(full.engine->fGLContextManager->ActivateCurrentGLContext());
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    ASSERT_GT(units, 9);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    for (const GLenum unit : {0, 7, 9}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ZeroGLState();
    KivDrainGLErrors();  // the default program needs resources this test does not serve
    auto bound = [](GLenum unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    };
    EXPECT_EQ(bound(0), 0);
    EXPECT_EQ(bound(7), 0);
    EXPECT_EQ(bound(9), static_cast<GLint>(texture));
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
    full.engine->fGLContextManager->DeactivateCurrentGLContext();
}
