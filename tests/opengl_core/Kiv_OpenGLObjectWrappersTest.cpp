#include "opengl_core/Kiv_OpenGLObjectWrappers.h"

#include <string>

#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

GLint Integer(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return v;
}

// The message of the InternalException the call throws; empty when it throws none.
template <typename Call>
std::string InternalMessage(Call call) {
    try {
        call();
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, 0u);
        EXPECT_NE(std::string(e.file).find("Kiv_OpenGLObjectWrappers"), std::string::npos);
        return e.message;
    }
    return {};
}

class GLObjectWrappersTest : public GLTestContext {
  protected:
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
};

}  // namespace

TEST_F(GLObjectWrappersTest, RenderbufferAttachmentFollowsItsFormat) {
    const std::pair<GLenum, GLenum> cases[] = {{GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT},
                                               {GL_DEPTH_COMPONENT16, GL_DEPTH_ATTACHMENT},
                                               {GL_DEPTH_STENCIL, GL_DEPTH_ATTACHMENT},
                                               {GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT},
                                               {GL_RGBA8, GL_COLOR_ATTACHMENT0}};
    for (const auto& [format, attachment] : cases) {
        const Renderbuffer buffer(format, 8, 8);
        EXPECT_EQ(buffer.attachment(), attachment) << "format 0x" << std::hex << format;
        EXPECT_TRUE(buffer.isInitialized());
        EXPECT_NE(buffer.objectID(), kInvalidGLName);
        EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), 0);
    }
    ExpectNoGLError();
}

TEST_F(GLObjectWrappersTest, Texture2DIsLinearClampedRGBA8AndKeepsThePreviousBinding) {
    GLuint previous = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, previous);
    unsigned name = 0;
    {
        const Texture2D texture(kKivFormatRGBA8, 256, 128);
        name = texture.objectID();
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(previous));
        EXPECT_FALSE(texture.isBound());
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_TRUE(texture.isBound());
        GLint v = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
        EXPECT_EQ(v, GL_RGBA8);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &v);
        EXPECT_EQ(v, 128);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
        EXPECT_EQ(v, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
        EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, previous);
    }
    EXPECT_FALSE(glIsTexture(name)) << "deleted with its wrapper";
    {
        const TextureRECT rect(kKivFormatRGBA8, 30, 20);
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_RECTANGLE), 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, rect.objectID());
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, &v);
        EXPECT_EQ(v, GL_NEAREST);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    glDeleteTextures(1, &previous);
    ExpectNoGLError();
}

TEST_F(GLObjectWrappersTest, FramebufferWithTextureAndDepthDrawsAndChecksItsPreconditions) {
    Texture2D colour(kKivFormatRGBA8, 32, 32);
    Renderbuffer depth(GL_DEPTH_COMPONENT24, 32, 32);
    Renderbuffer stencil(GL_STENCIL_INDEX8, 32, 32);
    Framebuffer framebuffer;
    EXPECT_NE(framebuffer.objectID(), kInvalidGLName);
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(&colour); }), "isBound()");
    EXPECT_EQ(InternalMessage([&] { framebuffer.detach(static_cast<Texture2D*>(nullptr)); }), "")
        << "detaching nothing needs no binding";

    const int32_t cached = RCONTEXT()->renderTarget.framebuffer;
    framebuffer.bind();
    EXPECT_EQ(RCONTEXT()->renderTarget.framebuffer, cached) << "bind bypasses the cache";
    glBindTexture(GL_TEXTURE_2D, colour.objectID());
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(&colour); }), "t && !t->isBound()");
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(static_cast<Texture2D*>(nullptr)); }),
              "t && !t->isBound()");
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(&stencil); }),
              "b && ((b->attachment() == GL_COLOR_ATTACHMENT0) || (b->attachment() == "
              "GL_DEPTH_ATTACHMENT))");
    EXPECT_EQ(InternalMessage([&] { framebuffer.detach(&stencil); }),
              "(b->attachment() == GL_COLOR_ATTACHMENT0) || (b->attachment() == "
              "GL_DEPTH_ATTACHMENT)");

    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(&colour); }), "");
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(&depth); }), "");
    EXPECT_TRUE(framebuffer.statusOkay(nullptr));
    glViewport(0, 0, 32, 32);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::array<uint8_t, 4> pixel = kivtest::ReadPixelRGBA(31, 31);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[0], 0);
    GLfloat z = 0.0f;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    EXPECT_NEAR(z, 0.5f, 1e-6f);
    glClearDepth(1.0);

    framebuffer.detach(&depth);
    framebuffer.detach(&colour);
    EXPECT_FALSE(framebuffer.statusOkay(nullptr)) << "nothing attached";

    Framebuffer other;
    other.bind();
    EXPECT_EQ(InternalMessage([&] { framebuffer.unbind(); }), "isBound()");
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.objectID()));
    framebuffer.bind();
    framebuffer.unbind();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    ExpectNoGLError();
}

TEST_F(GLObjectWrappersTest, IncompleteAttachmentThrowsStatusText) {
    Framebuffer framebuffer;
    framebuffer.bind();
    const Texture2D depthTexture(kKivFormatDepth24, 16, 16);  // depth at the colour point
    EXPECT_EQ(InternalMessage([&] { framebuffer.attach(const_cast<Texture2D*>(&depthTexture)); }),
              "statusOkay(&eStatus)");
    framebuffer.unbind();
    KivDrainGLErrors();
}

// A renderbuffer whose storage GL refuses throws 1 and must not keep its name.
TEST_F(GLObjectWrappersTest, ThrowingRenderbufferDeletesItsName) {
    GLuint probe = 0;
    glGenRenderbuffers(1, &probe);  // names rise: the wrapper gets the next one
    bool threw = false;
    try {
        const Renderbuffer refused(GL_RGBA8, -1, 4);
    } catch (int code) {
        threw = true;
        EXPECT_EQ(code, 1);
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(glIsRenderbuffer(probe + 1)) << "the bound, refused renderbuffer is gone";
    EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), 0);
    glDeleteRenderbuffers(1, &probe);
    ExpectNoGLError();
}

TEST(GLExceptionsTest, CarryTheirFieldsAndAreDistinctTypes) {
    try {
        KIV_THROW_OGL(kKivOGLNoOwnContext);
    } catch (const InternalException&) {
        ADD_FAILURE() << "caught as the other type";
    } catch (const ExceptionOGL& e) {
        EXPECT_STREQ(e.message, "Unable to initialize CGL/Cocoa context");
        EXPECT_EQ(e.code, 0u);
        EXPECT_GT(e.line, 0u);
        EXPECT_NE(std::string(e.file).find("Kiv_OpenGLObjectWrappersTest"), std::string::npos);
    }
    const Context shell;
    EXPECT_FALSE(shell.isValid());
}
