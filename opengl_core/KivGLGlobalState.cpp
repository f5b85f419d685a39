/*
 * Records the GL state the engine wants and sends it to GL through the state records. A typical
 * setter fills in the fields of one record and then calls that record's Apply, so the fields must
 * be complete before the call. The blend modes funnel into ApplyBlendPreset and the cull modes
 * into EnableFaceCull. The depth setters read GL first, because they send the whole depth record
 * back. Framebuffer and renderbuffer helpers work on whatever is bound to GL_FRAMEBUFFER, so
 * SetRenderTarget comes before them.
 */
#include "opengl_core/KivGLGlobalState.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

GlobalRendererContextStateSingleton::GlobalRendererContextStateSingleton() {
    // Each record is given its own index, so textureUnits[n] describes unit n. This makes no GL
    // call.
    for (int32_t unit = 0; unit < KivRTextureUnitState::kUnits; ++unit)
        textureUnits[static_cast<size_t>(unit)] = std::make_unique<KivRTextureUnitState>(unit);
}

GlobalRendererContextStateSingleton* RCONTEXT() {
    // Built on the first call and shared by every later one; the pointer is never null and must
    // not be deleted by callers.
    static GlobalRendererContextStateSingleton instance;
    return &instance;
}

KivRTextureUnitState* GlobalRendererContextStateSingleton::TextureUnit() {
    // The starting value makes a failed query resolve to unit 0. GL answers with an enum, not an
    // index: GL_TEXTURE3 minus GL_TEXTURE0 gives 3.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    KIV_CHECK_GL();
    const GLint unit = active - GL_TEXTURE0;
    return TextureUnit(unit >= 0 && unit < KivRTextureUnitState::kUnits ? unit : 0);
}

KivRTextureUnitState* GlobalRendererContextStateSingleton::TextureUnit(int32_t unit) {
    return textureUnits[static_cast<size_t>(unit)].get();
}

// Sets the four factors and turns blending on, but leaves the recorded equations and constant
// colour alone. A preset chosen after SetMaxMinBlendEquation therefore does not bring addition
// back.
void GlobalRendererContextStateSingleton::ApplyBlendPreset(uint32_t sourceColor,
                                                           uint32_t destinationColor,
                                                           uint32_t sourceAlpha,
                                                           uint32_t destinationAlpha) {
    blend.enabled = true;
    blend.sourceColor = sourceColor;
    blend.destinationColor = destinationColor;
    blend.sourceAlpha = sourceAlpha;
    blend.destinationAlpha = destinationAlpha;
    blend.Apply();
}

void GlobalRendererContextStateSingleton::AlphaBlend() {
    ApplyBlendPreset(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Destination alpha accumulates transparency instead of opacity, so the target should start with
// alpha 1. With additive blending, drawing opacity 0.25 leaves 0.75, and then opacity 0.5 leaves
// 0.375.
void GlobalRendererContextStateSingleton::AlphaBlendStoreTransparency() {
    ApplyBlendPreset(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
}

// The source factor is GL_ONE because the colour already carries its alpha; GL_SRC_ALPHA would
// multiply it in twice.
void GlobalRendererContextStateSingleton::AlphaBlendColorPremultipliedStoreTransparency() {
    ApplyBlendPreset(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
}

// Colour blends as usual while alpha is summed: 0.25 over 0.5 gives 0.75. A normalised target
// clamps the sum at 1.
void GlobalRendererContextStateSingleton::AlphaBlendAddOpacities() {
    ApplyBlendPreset(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
}

void GlobalRendererContextStateSingleton::AlphaBlendIncomingTransparencyStoreTransparency() {
    ApplyBlendPreset(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA);
}

void GlobalRendererContextStateSingleton::OneOneBlendMode() {
    ApplyBlendPreset(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
}

void GlobalRendererContextStateSingleton::TintAlphaBlendMode(const gml::Vector4f& colour) {
    // The constant has to be in the record before the preset applies it. Only colour[3] weighs the
    // colours here: 0.25 gives a quarter source and three quarters destination, whatever the
    // source alpha is.
    for (int i = 0; i < 4; ++i)
        blend.color[i] = colour[i];
    ApplyBlendPreset(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_ONE, GL_ONE);
}

void GlobalRendererContextStateSingleton::TintColorBlendMode(const gml::Vector4f& colour) {
    for (int i = 0; i < 4; ++i)
        blend.color[i] = colour[i];
    // Unlike the alpha tint, each channel is weighted by its own component, so a colour of (1, 0,
    // 0, 1) replaces red and keeps the destination's green and blue.
    ApplyBlendPreset(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_ONE, GL_ONE);
}

void GlobalRendererContextStateSingleton::DisableBlending() {
    blend.enabled = false;
    blend.Apply();
}

void GlobalRendererContextStateSingleton::SetDefaultBlendEquation() {
    blend.colorEquation = GL_FUNC_ADD;
    blend.alphaEquation = GL_FUNC_ADD;
    blend.ApplyBlendEquation();
}

// Keeps the largest colour and the smallest alpha. GL ignores the blend factors for GL_MAX and
// GL_MIN, so this stays in force until SetDefaultBlendEquation is called.
void GlobalRendererContextStateSingleton::SetMaxMinBlendEquation() {
    blend.colorEquation = GL_MAX;
    blend.alphaEquation = GL_MIN;
    blend.ApplyBlendEquation();
}

void GlobalRendererContextStateSingleton::SetViewport(int32_t x, int32_t y, int32_t width,
                                                      int32_t height) {
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    viewport.Apply();
}

void GlobalRendererContextStateSingleton::SetTriangleRasterizationToFill() {
    triangleFill.mode = GL_FILL;
    triangleFill.Apply();
}

void GlobalRendererContextStateSingleton::SetTriangleRasterizationToWireframe() {
    triangleFill.mode = GL_LINE;
    triangleFill.Apply();
}

bool GlobalRendererContextStateSingleton::IsDepthTestEnabled() {
    depth.testEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    return depth.testEnabled;
}

bool GlobalRendererContextStateSingleton::IsBlendingEnabled() {
    blend.enabled = glIsEnabled(GL_BLEND) == GL_TRUE;
    return blend.enabled;
}

void GlobalRendererContextStateSingleton::EnableDepthTest() {
    depth.testEnabled = true;
    depth.ApplyDepthTest();
}

void GlobalRendererContextStateSingleton::DisableDepthTest() {
    depth.testEnabled = false;
    depth.ApplyDepthTest();
}

void GlobalRendererContextStateSingleton::EnableDepthWriteMask() {
    depth.writeMask = true;
    depth.ApplyDepthMask();
}

void GlobalRendererContextStateSingleton::DisableDepthWriteMask() {
    depth.writeMask = false;
    depth.ApplyDepthMask();
}

void GlobalRendererContextStateSingleton::EnableColorWriteMask() {
    colorMask.allWritable = true;
    colorMask.Apply();
}

void GlobalRendererContextStateSingleton::DisableColorWriteMask() {
    colorMask.allWritable = false;
    colorMask.Apply();
}

// cullMode names the faces that are thrown away, not those that are drawn. The winding is set back
// to counter-clockwise each time, so a different front-face convention does not survive this call.
void GlobalRendererContextStateSingleton::EnableFaceCull(uint32_t cullMode) {
    faceCulling.enabled = true;
    faceCulling.cullMode = cullMode;
    faceCulling.winding = GL_CCW;
    faceCulling.Apply();
}

void GlobalRendererContextStateSingleton::EnableFrontFaceCull() {
    EnableFaceCull(GL_FRONT);
}

void GlobalRendererContextStateSingleton::EnableBackFaceCull() {
    EnableFaceCull(GL_BACK);
}

void GlobalRendererContextStateSingleton::DisableFaceCull() {
    faceCulling.enabled = false;
    // Only the toggle is sent; the recorded mode and winding stay as they were.
    faceCulling.ApplyFaceCullToggle();
}

void GlobalRendererContextStateSingleton::SetColorBufferClearValue(float r, float g, float b,
                                                                   float a) {
    clearing.color[0] = r;
    clearing.color[1] = g;
    clearing.color[2] = b;
    clearing.color[3] = a;
}

void GlobalRendererContextStateSingleton::SetDepthTestFunction(int32_t function) {
    // Apply sends every depth field, so without this read a stale record would undo depth changes
    // made directly in GL.
    depth.Read();
    depth.function = static_cast<uint32_t>(function);
    depth.Apply();
}

void GlobalRendererContextStateSingleton::SetDepthRange(double nearValue, double farValue) {
    depth.Read();
    depth.rangeNear = nearValue;
    depth.rangeFar = farValue;
    depth.Apply();
}

void GlobalRendererContextStateSingleton::SetDepthBufferClearValue(float value) {
    depth.Read();
    depth.clearValue = value;
    depth.Apply();
}

void GlobalRendererContextStateSingleton::ClearCurrentRenderTarget(int32_t buffers) {
    // glClear uses the clear values and write masks current at the time of the call, so both
    // records go first. With depth.writeMask false the depth buffer keeps its contents even when
    // its bit is set. The colour mask is not sent here and limits the clear as GL has it.
    clearing.Apply();
    depth.Apply();
    GLbitfield mask = 0;
    if ((buffers & kKivClearColor) != 0) mask |= GL_COLOR_BUFFER_BIT;
    if ((buffers & kKivClearDepth) != 0) mask |= GL_DEPTH_BUFFER_BIT;
    // The clear colour and depth state have already been sent by now, even when no bit is set.
    if (mask == 0) return;
    glClear(mask);
    KIV_CHECK_GL();
}

void GlobalRendererContextStateSingleton::SetRenderTarget(int32_t framebuffer) {
    renderTarget.framebuffer = framebuffer;
    renderTarget.Apply();
}

int32_t GlobalRendererContextStateSingleton::GetCurrentRenderTargetID() {
    renderTarget.Read();
    return renderTarget.framebuffer;
}

int32_t GlobalRendererContextStateSingleton::GenerateNewRenderTargetID() {
    return static_cast<int32_t>(KivGenGLName(KivGLNameKind::Framebuffer));
}

// Attaches mipmap level 0 to the first colour slot. Texture 0 detaches what was there.
void GlobalRendererContextStateSingleton::Attach2DTextureToCurrentRenderTargetAsColor(
    int32_t texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<GLuint>(texture), 0);
    KIV_CHECK_GL();
}

void GlobalRendererContextStateSingleton::Attach2DTextureToCurrentRenderTargetAsDepth(
    int32_t texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                           static_cast<GLuint>(texture), 0);
    KIV_CHECK_GL();
}

void GlobalRendererContextStateSingleton::AttachRenderBufferToCurrentRenderTargetAsDepth(
    int32_t renderbuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              static_cast<GLuint>(renderbuffer));
    KIV_CHECK_GL();
}

int32_t
GlobalRendererContextStateSingleton::GenerateNewRenderBufferForCurrentRenderTargetDepthBuffer(
    int32_t width, int32_t height) {
    const GLuint name = KivGenGLName(KivGLNameKind::Renderbuffer);
    if (name == kInvalidGLName) return static_cast<int32_t>(kInvalidGLName);
    // The storage call acts on the bound renderbuffer, and a generated name becomes a real object
    // only when first bound, so binding precedes both storage and attachment.
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    KIV_CHECK_GL();
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    KIV_CHECK_GL();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
    KIV_CHECK_GL();
    return static_cast<int32_t>(name);
}

bool GlobalRendererContextStateSingleton::DoesCurrentRenderTargetHasDepthBufferAttached() {
    // Starting from GL_NONE makes a query that GL rejects, as on framebuffer 0, answer false.
    GLint type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    KIV_CHECK_GL();
    return type != GL_NONE;
}

bool GlobalRendererContextStateSingleton::IsCurrentRenderTargetOK() {
    // GL returns 0 if the check itself fails, which also counts as not complete.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    KIV_CHECK_GL();
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void GlobalRendererContextStateSingleton::DeleteRenderBuffer(int32_t& renderbuffer) {
    const GLuint name = static_cast<GLuint>(renderbuffer);
    if (name == kInvalidGLName) return;
    const GLboolean known = glIsRenderbuffer(name);
    KIV_CHECK_GL();
    // A name that was generated but never bound is unknown to GL, so it is neither deleted nor
    // reset.
    if (known != GL_TRUE) return;
    glDeleteRenderbuffers(1, &name);
    KIV_CHECK_GL();
    renderbuffer = static_cast<int32_t>(kInvalidGLName);
}

void GlobalRendererContextStateSingleton::DeleteRenderTarget(int32_t& framebuffer) {
    const GLuint name = static_cast<GLuint>(framebuffer);
    if (name == kInvalidGLName) return;
    const GLboolean known = glIsFramebuffer(name);
    KIV_CHECK_GL();
    if (known != GL_TRUE) return;
    // Deleting the bound framebuffer makes GL fall back to framebuffer 0, while renderTarget keeps
    // the old name until the next Read or SetRenderTarget.
    glDeleteFramebuffers(1, &name);
    KIV_CHECK_GL();
    framebuffer = static_cast<int32_t>(kInvalidGLName);
}

bool GlobalRendererContextStateSingleton::CheckGLErrorWarn() {
    // Takes one pending error, which a later KIV_CHECK_GL will then no longer see or record.
    return glGetError() != GL_NO_ERROR;
}
