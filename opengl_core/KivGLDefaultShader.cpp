/*
 * Builds the default program and the dummy texture on demand and drives the program's uniforms.
 * The getters go through DefaultShader, so even a query may build the program. Setting a uniform
 * acts on whichever program is current, which is why the switches for vertex colours and texturing
 * activate the default program first, while the constant-colour setters leave that to their
 * caller. Both names sit in KivGLSingletonsContainer until KillGLSingletons clears them, after
 * which the next use creates them again.
 */
#include "opengl_core/KivGLDefaultShader.h"

#include <GL/glew.h>

#include <cstdint>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureInitializers.h"

unsigned KivGLSingletonsContainer::gDefaultShaderID = kInvalidGLName;
unsigned KivGLSingletonsContainer::gDummyTextureID = kInvalidGLName;

namespace {

const KivGLSingletonsContainer gSingletonsContainer;

constexpr int32_t kDummyTextureSize = 4;
constexpr int kDefaultTextureUnit = 0;

GLint DefaultShaderLocation(const char* uniform) {
    const unsigned program = DefaultShader();
    // After a failed build there is no program to ask, and querying one would raise a GL error.
    // The -1 returned instead is a location that glUniform calls silently ignore.
    if (glIsProgram(program) != GL_TRUE) return -1;
    return glGetUniformLocation(program, uniform);
}

void SetUseTexture(bool use) {
    // The switch travels in the first component of a vec4; the other three are set to zero.
    glUniform4f(GetUseTextureShaderParameter(), use ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
    KIV_CHECK_GL();
}

}  // namespace

unsigned DefaultShader() {
    // A reference, so that the assignment below caches the name in the static itself.
    unsigned& program = KivGLSingletonsContainer::gDefaultShaderID;
    if (program == kInvalidGLName)
        program = KivCreateShaderWarn("default_vertex.glsl", "default_fragment.glsl");
    return program;
}

void KivActivateShader(unsigned program) {
    glUseProgram(program);
    KIV_CHECK_GL();
    // Has to follow glUseProgram, because the matrix is written into the program that is current.
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    KIV_CHECK_GL();
}

void KivActivateDefaultShader() {
    KivActivateShader(DefaultShader());
}

bool DefaultShaderIsActive() {
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The comparison may itself build the default program, though it does not make it current.
    return static_cast<unsigned>(current) == DefaultShader();
}

void AssertDefaultShaderIsActive() {
    DefaultShader();
}

int GetConstantColorShaderParameter() {
    return DefaultShaderLocation("kiv_defaultConstantColor");
}

int GetVertexColorShaderParameter() {
    return DefaultShaderLocation("kiv_defaultUseVertexColors");
}

int GetUseTextureShaderParameter() {
    return DefaultShaderLocation("kiv_defaultUseTexture");
}

void KivSetConstantColor4f(float r, float g, float b, float a) {
    DefaultShader();
    glUniform4f(GetConstantColorShaderParameter(), r, g, b, a);
    KIV_CHECK_GL();
}

void KivSetConstantColor4fv(const float* rgba) {
    DefaultShader();
    glUniform4fv(GetConstantColorShaderParameter(), 1, rgba);
    KIV_CHECK_GL();
}

void KivEnableVertexColorsInDefaultShader() {
    KivActivateDefaultShader();
    glUniform1f(GetVertexColorShaderParameter(), 1.0f);
    KIV_CHECK_GL();
}

void KivDisableVertexColorsInDefaultShader() {
    KivActivateDefaultShader();
    const GLint location = GetVertexColorShaderParameter();
    if (location >= 0) glUniform1f(location, 0.0f);
    KIV_CHECK_GL();
}

void KivBindTextureToDefaultShader(unsigned texture) {
    // glIsTexture is also false for a name that was generated but never bound, so such a texture
    // is skipped too, before any state changes.
    if (glIsTexture(texture) != GL_TRUE) return;
    KivActivateDefaultShader();
    const GLint location = glGetUniformLocation(DefaultShader(), "kiv_defaultTexture");
    if (location < 0) return;
    // A sampler uniform takes the index of a texture unit, not a texture name; the texture itself
    // is bound to that unit below.
    glUniform1i(location, kDefaultTextureUnit);
    KIV_CHECK_GL();
    RCONTEXT()->TextureUnit(kDefaultTextureUnit)->Bind2DTexture(static_cast<int32_t>(texture));
}

void KivEnableTextureForDefaultShader(unsigned texture) {
    // Binding comes first because, for a real texture, it also makes the default program current,
    // and SetUseTexture writes to the current program.
    KivBindTextureToDefaultShader(texture);
    SetUseTexture(true);
}

void KivDisableTextureForDefaultShader() {
    KivBindTextureToDefaultShader(DummyGLTextureID());
    SetUseTexture(false);
}

unsigned DummyGLTextureID() {
    unsigned& dummy = KivGLSingletonsContainer::gDummyTextureID;
    if (dummy != kInvalidGLName) return dummy;
    // Declared ahead of the creation and upload, which disturb the 2D binding, and puts the
    // earlier binding back when it goes out of scope on return.
    const StRestore2DTexture previous;
    // 4 x 4 texels of 4 bytes each, 64 zero bytes in all.
    unsigned char transparentBlack[kDummyTextureSize * kDummyTextureSize * 4] = {};
    KivRTextureDataDescriptor descriptor;
    descriptor.Initialize2D(kKivFormatRGBA8, kDummyTextureSize, kDummyTextureSize, kKivPixelRGBA,
                            kKivTypeUnsignedByte, transparentBlack);
    KivR2DTextureInitializer& initializer = RCONTEXT()->texture2D;
    // The initializer takes a signed name by reference, hence the local copy and the cast back
    // into the static.
    int32_t name = static_cast<int32_t>(kInvalidGLName);
    initializer.GenerateNewTextureID(name);
    dummy = static_cast<unsigned>(name);
    initializer.SetTextureDataDescriptor(descriptor);
    initializer.LoadTexture();
    return dummy;
}

void KillGLSingletons() {
    unsigned& program = KivGLSingletonsContainer::gDefaultShaderID;
    if (program != kInvalidGLName) {
        if (glIsProgram(program) == GL_TRUE) glDeleteProgram(program);
        // Reset even when GL no longer knows the name, so that DefaultShader builds a new program
        // instead of returning a stale one.
        program = kInvalidGLName;
    }
    int32_t dummy = static_cast<int32_t>(KivGLSingletonsContainer::gDummyTextureID);
    DeleteTexture(dummy);
    // Stores back what DeleteTexture left in the local copy, since the call could not reach the
    // unsigned static itself.
    KivGLSingletonsContainer::gDummyTextureID = static_cast<unsigned>(dummy);
}
