/*
 * Fills the state records with glGet queries and sends their fields back through the matching GL
 * setters. Single flags and integers come through KivGLReadBoolean and KivGLReadInteger, floats
 * and vectors through direct queries. The context record differs: it talks to CGL, and its Read
 * also loads the GL entry points, so it has to run before the other records while these are not
 * loaded yet.
 */
#include "opengl_core/KivGLStateRecords.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

namespace {

GLboolean AsGL(bool flag) {
    return flag ? GL_TRUE : GL_FALSE;
}

uint32_t ReadEnum(GLenum query) {
    return static_cast<uint32_t>(KivGLReadInteger(query));
}

}  // namespace

bool KivGLReadBoolean(uint32_t query) {
    // A query that GL rejects writes nothing, so the caller then gets false and not an undefined
    // byte.
    GLboolean value = GL_FALSE;
    glGetBooleanv(query, &value);
    KIV_CHECK_GL();
    return value == GL_TRUE;
}

int32_t KivGLReadInteger(uint32_t query) {
    // For queries of a single value only: GL_VIEWPORT, for one, would write four integers over
    // this one.
    GLint value = 0;
    glGetIntegerv(query, &value);
    KIV_CHECK_GL();
    return value;
}

void KivGLEnableOrDisable(uint32_t capability, bool enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
    KIV_CHECK_GL();
}

void KivRViewportState::Apply() {
    glViewport(x, y, width, height);
    KIV_CHECK_GL();
}

void KivRViewportState::Read() {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    KIV_CHECK_GL();
    x = v[0];
    y = v[1];
    width = v[2];
    height = v[3];
}

void KivRBlendState::Apply() {
    if (!enabled) {
        glDisable(GL_BLEND);
        KIV_CHECK_GL();
        return;
    }
    glEnable(GL_BLEND);
    KIV_CHECK_GL();
    // The factors have to be filled before enabled is set: with the default 0 (GL_ZERO) and
    // GL_FUNC_ADD the result is source * 0 + destination * 0, black with zero alpha.
    glBlendFuncSeparate(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
    KIV_CHECK_GL();
    glBlendColor(color[0], color[1], color[2], color[3]);
    KIV_CHECK_GL();
    ApplyBlendEquation();
}

void KivRBlendState::ApplyBlendEquation() const {
    glBlendEquationSeparate(colorEquation, alphaEquation);
    KIV_CHECK_GL();
}

void KivRBlendState::Read() {
    enabled = KivGLReadBoolean(GL_BLEND);
    sourceColor = ReadEnum(GL_BLEND_SRC_RGB);
    destinationColor = ReadEnum(GL_BLEND_DST_RGB);
    sourceAlpha = ReadEnum(GL_BLEND_SRC_ALPHA);
    destinationAlpha = ReadEnum(GL_BLEND_DST_ALPHA);
    glGetFloatv(GL_BLEND_COLOR, color);
    KIV_CHECK_GL();
    colorEquation = ReadEnum(GL_BLEND_EQUATION_RGB);
    alphaEquation = ReadEnum(GL_BLEND_EQUATION_ALPHA);
}

void KivRTriangleFillState::Apply() {
    // The default mode 0 is no polygon mode: GL answers it with GL_INVALID_ENUM and keeps the old
    // one, so set or read the record first.
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    KIV_CHECK_GL();
}

void KivRTriangleFillState::Read() {
    // GL writes two integers here, front mode then back mode; a single one would be overrun.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    KIV_CHECK_GL();
    mode = static_cast<uint32_t>(modes[1]);
}

// Unlike the blend record, this sends the clear value, range and function with the test off too,
// so they are in place when it is switched on later.
void KivRDepthBufferState::Apply() {
    ApplyDepthTest();
    ApplyDepthMask();
    glClearDepth(clearValue);
    KIV_CHECK_GL();
    glDepthRange(rangeNear, rangeFar);
    KIV_CHECK_GL();
    glDepthFunc(function);
    KIV_CHECK_GL();
}

void KivRDepthBufferState::ApplyDepthTest() {
    KivGLEnableOrDisable(GL_DEPTH_TEST, testEnabled);
}

void KivRDepthBufferState::ApplyDepthMask() {
    // The mask governs glClear as well: while it is false, clearing depth leaves the buffer
    // unchanged.
    glDepthMask(AsGL(writeMask));
    KIV_CHECK_GL();
}

void KivRDepthBufferState::Read() {
    testEnabled = KivGLReadBoolean(GL_DEPTH_TEST);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearValue);
    KIV_CHECK_GL();
    GLdouble range[2] = {0.0, 1.0};
    glGetDoublev(GL_DEPTH_RANGE, range);
    KIV_CHECK_GL();
    rangeNear = range[0];
    rangeFar = range[1];
    function = ReadEnum(GL_DEPTH_FUNC);
    writeMask = KivGLReadBoolean(GL_DEPTH_WRITEMASK);
}

void KivRColorMaskState::Apply() {
    const GLboolean w = AsGL(allWritable);
    glColorMask(w, w, w, w);
    KIV_CHECK_GL();
}

void KivRColorMaskState::Read() {
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    KIV_CHECK_GL();
    allWritable = mask[0] == GL_TRUE;
}

void KivRFaceCullingState::Apply() {
    glFrontFace(winding);
    KIV_CHECK_GL();
    glCullFace(cullMode);
    KIV_CHECK_GL();
    ApplyFaceCullToggle();
}

void KivRFaceCullingState::ApplyFaceCullToggle() {
    KivGLEnableOrDisable(GL_CULL_FACE, enabled);
}

void KivRFaceCullingState::Read() {
    enabled = KivGLReadBoolean(GL_CULL_FACE);
    winding = ReadEnum(GL_FRONT_FACE);
    cullMode = ReadEnum(GL_CULL_FACE_MODE);
}

void KivRRenderTargetState::Apply() {
    // Binding the marker would create a framebuffer of that name; it means none.
    const GLuint name = static_cast<GLuint>(framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, name == kInvalidGLName ? 0 : name);
    KIV_CHECK_GL();
}

void KivRRenderTargetState::Read() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    KIV_CHECK_GL();
    framebuffer = name;
}

void KivRClearingState::Apply() {
    glClearColor(color[0], color[1], color[2], color[3]);
    KIV_CHECK_GL();
}

void KivRClearingState::Read() {
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    KIV_CHECK_GL();
}

void KivRCoreContextState::Apply() {
    if (context != nullptr) CGLSetCurrentContext(context);
}

void KivRCoreContextState::Read() {
    context = CGLGetCurrentContext();
    // Loading needs a current context, hence the null test first. The result is stored in the flag
    // itself, so after a load that gives false the next Read tries again.
    if (context != nullptr && !KivGLFunctionsLoaded()) KivGLFunctionsLoaded() = LoadGLFunctions();
}

void KivRCoreContextState::DebugVerify() {
    static_cast<void>(CGLGetCurrentContext());
}
