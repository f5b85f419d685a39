/*
 * Checks that state records can save GL state and put it back, using plain GL calls as the
 * independent witness. SetRaw writes a complete RawState, the records read it, a second state
 * overwrites it, and after the records apply themselves ExpectRaw queries GL for the first state.
 * Further tests fix what a record leaves alone or reduces to one value, and cover the framebuffer
 * binding and the current context. Since TearDown issues GL calls, a test that drops the context
 * must make it current again before it ends.
 */
#include "opengl_core/KivGLStateRecords.h"

#include "tests/opengl_core/GLTestContext.h"

namespace {

// Two full sets of the state the records mirror, told apart in every field.
struct RawState {
    GLint viewport[4];
    bool blend;
    // In the order that glBlendFuncSeparate takes them: source and destination for RGB, then
    // source and destination for alpha.
    GLenum factors[4];
    // RGB first, then alpha.
    GLenum equations[2];
    GLfloat blendColor[4];
    GLenum polygonMode;
    bool depthTest;
    bool depthMask;
    GLfloat depthClear;
    GLdouble depthRange[2];
    GLenum depthFunc;
    // One flag stands for the four channels, so a mask that differs between channels cannot be
    // expressed here.
    bool colorWritable;
    bool cull;
    GLenum cullMode;
    GLenum frontFace;
    GLfloat clearColor[4];
};

// Blending has to be on in this state: a blend record with blending off does not write factors,
// colour or equations, so the full round trip could not succeed. The fractions are exact in
// binary, which avoids rounding in the comparisons.
const RawState kStateA = {{3, 4, 100, 200},
                          true,
                          {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO},
                          {GL_FUNC_SUBTRACT, GL_MAX},
                          {0.25f, 0.5f, 0.75f, 1.0f},
                          GL_LINE,
                          true,
                          false,
                          0.5f,
                          {0.25, 0.75},
                          GL_GREATER,
                          false,
                          true,
                          GL_FRONT,
                          GL_CW,
                          {0.125f, 0.25f, 0.375f, 0.5f}};

// Also the state that TearDown leaves behind: blending, depth test and culling off, depth and
// colour writes on.
const RawState kStateB = {{0, 0, 2048, 2048},
                          false,
                          {GL_ONE, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR},
                          {GL_FUNC_ADD, GL_FUNC_ADD},
                          {0.0f, 0.0f, 0.0f, 0.0f},
                          GL_FILL,
                          false,
                          true,
                          1.0f,
                          {0.0, 1.0},
                          GL_LESS,
                          true,
                          false,
                          GL_BACK,
                          GL_CCW,
                          {0.0f, 0.0f, 0.0f, 1.0f}};

void Enable(GLenum capability, bool on) {
    on ? glEnable(capability) : glDisable(capability);
}

// Values go straight to GL without passing through a record, so a mistake in a record cannot
// cancel itself out. Factors and equations are set even when blending is off, because GL stores
// them independently of the switch.
void SetRaw(const RawState& s) {
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    Enable(GL_BLEND, s.blend);
    glBlendFuncSeparate(s.factors[0], s.factors[1], s.factors[2], s.factors[3]);
    glBlendEquationSeparate(s.equations[0], s.equations[1]);
    glBlendColor(s.blendColor[0], s.blendColor[1], s.blendColor[2], s.blendColor[3]);
    // Both faces get the same mode, so RawState needs a single field for it.
    glPolygonMode(GL_FRONT_AND_BACK, s.polygonMode);
    Enable(GL_DEPTH_TEST, s.depthTest);
    glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
    glClearDepth(s.depthClear);
    glDepthRange(s.depthRange[0], s.depthRange[1]);
    glDepthFunc(s.depthFunc);
    const GLboolean w = s.colorWritable ? GL_TRUE : GL_FALSE;
    glColorMask(w, w, w, w);
    Enable(GL_CULL_FACE, s.cull);
    glCullFace(s.cullMode);
    glFrontFace(s.frontFace);
    glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
}

// For queries that return one value; one that writes several, such as the viewport, would overrun
// v and needs an array of its own.
GLint Integer(GLenum query) {
    GLint v = 0;
    glGetIntegerv(query, &v);
    return v;
}

// Reads each field back from GL rather than from the records, so it can confirm both what SetRaw
// wrote and what the records applied.
void ExpectRaw(const RawState& s) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(viewport[i], s.viewport[i]);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, s.blend);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), static_cast<GLint>(s.factors[0]));
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), static_cast<GLint>(s.factors[1]));
    EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), static_cast<GLint>(s.factors[2]));
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), static_cast<GLint>(s.factors[3]));
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), static_cast<GLint>(s.equations[0]));
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_ALPHA), static_cast<GLint>(s.equations[1]));
    GLfloat f[4];
    glGetFloatv(GL_BLEND_COLOR, f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(f[i], s.blendColor[i]);
    // The query returns two values, the front mode and then the back mode, so both faces are
    // checked.
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], static_cast<GLint>(s.polygonMode));
    EXPECT_EQ(modes[1], static_cast<GLint>(s.polygonMode));
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, s.depthTest);
    // Sized for the colour mask further down; the depth mask fills just the first element.
    GLboolean b[4];
    glGetBooleanv(GL_DEPTH_WRITEMASK, b);
    EXPECT_EQ(b[0] == GL_TRUE, s.depthMask);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, f);
    EXPECT_FLOAT_EQ(f[0], s.depthClear);
    GLdouble range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_DOUBLE_EQ(range[0], s.depthRange[0]);
    EXPECT_DOUBLE_EQ(range[1], s.depthRange[1]);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), static_cast<GLint>(s.depthFunc));
    glGetBooleanv(GL_COLOR_WRITEMASK, b);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b[i] == GL_TRUE, s.colorWritable);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, s.cull);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), static_cast<GLint>(s.cullMode));
    EXPECT_EQ(Integer(GL_FRONT_FACE), static_cast<GLint>(s.frontFace));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(f[i], s.clearColor[i]);
}

class GLStateRecordsTest : public GLTestContext {
  protected:
    // Runs after each test, so masks closed or modes changed by one test do not reach the next
    // one.
    void TearDown() override { SetRaw(kStateB); }
};

}  // namespace

TEST_F(GLStateRecordsTest, ReadThenApplyPutsEveryGroupBack) {
    SetRaw(kStateA);
    KivRViewportState viewport;
    KivRBlendState blend;
    KivRTriangleFillState fill;
    KivRDepthBufferState depth;
    KivRColorMaskState mask;
    KivRFaceCullingState culling;
    KivRClearingState clearing;
    // Going through the base class lets one loop read and another apply the seven records. Each
    // covers a separate group of state, so their order does not affect the result.
    KivRendererContextState* records[] = {&viewport, &blend,   &fill,    &depth,
                                          &mask,     &culling, &clearing};
    for (KivRendererContextState* r : records)
        r->Read();
    // The second state must really be in place before the records apply; otherwise an Apply that
    // did nothing would pass.
    SetRaw(kStateB);
    ExpectRaw(kStateB);
    for (KivRendererContextState* r : records)
        r->Apply();
    ExpectRaw(kStateA);
    ExpectNoGLError();
}

// The record is applied without being read first, so it holds its defaults with blending off.
// Applying it may flip the switch and nothing else; the factors, colour and equations of kStateA
// differ from those defaults, so any write to them would be noticed.
TEST_F(GLStateRecordsTest, DisabledBlendTouchesNeitherFactorsNorColourNorEquations) {
    SetRaw(kStateA);
    KivRBlendState disabled;  // defaults: zero factors, add, black
    disabled.Apply();
    RawState expected = kStateA;
    expected.blend = false;
    ExpectRaw(expected);
}

TEST_F(GLStateRecordsTest, ColourMaskFollowsTheRedChannelAndAppliesToAllFour) {
    // Red alone is closed, so the record reads as not writable although three channels are open.
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    KivRColorMaskState mask;
    mask.Read();
    EXPECT_FALSE(mask.allWritable);
    // Everything is opened before applying, so the closed channels seen afterwards come from the
    // record. Green, blue and alpha end up closed too, since the record does not remember them
    // separately.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask.Apply();
    GLboolean b[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, b);
    for (GLboolean channel : b)
        EXPECT_EQ(channel, GL_FALSE);
}

// The two faces are given different modes and the record has one field, so the value it keeps
// shows which face was read: GL_LINE from the back, not GL_POINT from the front.
TEST_F(GLStateRecordsTest, FillRecordKeepsTheBackFaceMode) {
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_LINE);
    KivRTriangleFillState fill;
    fill.Read();
    EXPECT_EQ(fill.mode, static_cast<uint32_t>(GL_LINE));
}

TEST_F(GLStateRecordsTest, RenderTargetRecordRoundTripsTheFramebufferBinding) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    KivRRenderTargetState target;
    target.Read();
    EXPECT_EQ(target.framebuffer, static_cast<int32_t>(framebuffer));
    // Moves the binding away first, so that finding the framebuffer bound again is the work of
    // Apply.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.Apply();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(GLStateRecordsTest, CoreContextRecordSeesTheCurrentContextOrNone) {
    KivRCoreContextState core;
    core.Read();
    EXPECT_EQ(core.context, mContext);
    EXPECT_TRUE(core.IsContextThere());
    EXPECT_TRUE(KivGLFunctionsLoaded());

    // Asserted because the checks below mean nothing while a context is still current.
    ASSERT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    KivRCoreContextState none;
    none.Read();
    EXPECT_FALSE(none.IsContextThere());
    none.Apply();  // null: no switch
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    // The first record still holds the original context. Applying it proves the switch and also
    // gives TearDown the current context that its GL calls need.
    core.Apply();
    EXPECT_EQ(CGLGetCurrentContext(), mContext);
}
