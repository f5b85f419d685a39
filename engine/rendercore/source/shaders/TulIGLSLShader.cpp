/*
 * Wraps a linked GLSL program: it lists the program's samplers once, on construction, and then
 * passes uniforms, textures and matrices to it. Activate makes the program current and puts
 * dummies on samplers without a unit; callers then bind real textures and set uniforms, and
 * Deactivate frees the units. The slots of the shared texture unit manager record which sampler
 * location holds which unit, and binding, unbinding and the dummies all search them. Uniform calls
 * write to whichever program is current, so Activate has to come before them.
 */
#include "engine/rendercore/source/shaders/TulIGLSLShader.h"

#include <GL/glew.h>

#include <cmath>
#include <exception>

#include "base/math/KivSSEMatrix.h"
#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLStateSaving.h"

namespace {

// Below this the reciprocal of a determinant is taken for a singular matrix.
constexpr float kSingularReciprocalDeterminant = 1e-12f;

// 0 for a uniform type that is no sampler.
GLenum SamplerTarget(GLenum type) {
    // Shadow samplers share the target of their plain form, since depth comparison is a setting of
    // the texture and not a target of its own.
    switch (type) {
        case GL_SAMPLER_1D:
        case GL_SAMPLER_1D_SHADOW:
            return GL_TEXTURE_1D;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
            return GL_TEXTURE_2D;
        case GL_SAMPLER_3D:
            return GL_TEXTURE_3D;
        case GL_SAMPLER_2D_RECT:
        case GL_SAMPLER_2D_RECT_SHADOW:
            return GL_TEXTURE_RECTANGLE;
        case GL_SAMPLER_CUBE:
            return GL_TEXTURE_CUBE_MAP;
        default:
            return 0;
    }
}

// The inverse by the reciprocal of the determinant; the identity when that reciprocal is
// not a finite value above the threshold (1/0 is infinite, never a pass).
gml::Matrix4f InverseOrIdentity(const gml::Matrix4f& m) {
    float determinant = 0.0f;
    gml::Matrix4f adjugate = gml::Adjugate(m, determinant);
    const float reciprocal = 1.0f / determinant;
    // A determinant of 4 gives 0.25, which scales the adjugate into the inverse. A determinant of
    // 0 gives infinity and one of 1e13 gives 1e-13, so both end as the identity.
    if (!std::isfinite(reciprocal) || !(std::fabs(reciprocal) > kSingularReciprocalDeterminant))
        return gml::Matrix4f::Identity();
    for (auto& column : adjugate.col)
        column *= reciprocal;
    return adjugate;
}

}  // namespace

bool KivPassSSEMatrixAsCgShaderParameter(int handle, const gml::Matrix4f& m) {
    if (handle == 0) return false;
    // Whatever the conversion or the GL check throws ends here as false, so a caller that needs to
    // know must look at the result.
    try {
        float columnMajor[16];
        KivConvertSSEMatrixToGLMatrix(columnMajor, m);
        glUniformMatrix4fv(handle - 1, 1, GL_FALSE, columnMajor);
        KIV_CHECK_GL();
    } catch (...) {
        return false;
    }
    return true;
}

// The sampler list is filled only here, and only for a valid program; reset() leaves it as it is.
TulIGLSLShader::TulIGLSLShader(const TulAbstractShaderSignature& signature, unsigned int program)
    : TulIShader(signature), mProgram(program), mTextureUnitManager(&gTextureUnitManager) {
    mValid = OwnsProgram();
    if (mValid) FindSamplers();
}

// Derived parts are already gone at this point, so the call reaches this class's
// DeallocateShaderObject and not an override. An exception must not leave a destructor, hence the
// terminate.
TulIGLSLShader::~TulIGLSLShader() {
    try {
        if (mValid) DeallocateShaderObject();
    } catch (...) {
        std::terminate();
    }
}

// Units are freed before the program is deleted. Clearing the flag makes a second call do nothing,
// so the destructor may follow an explicit release.
void TulIGLSLShader::DeallocateShaderObject() {
    if (!mValid) return;
    gTextureUnitManager.DeactivateAllGLSLTextures();
    DeleteGLSLProgram(mProgram);
    mValid = false;
}

bool TulIGLSLShader::OwnsProgram() const {
    // A failed build hands over kInvalidGLName (or 0), and a deleted program is
    // kInvalidGLName: neither makes a valid shader.
    if (mProgram == kInvalidGLName || mProgram == 0) return false;
    const bool known = glIsProgram(mProgram) == GL_TRUE;
    KIV_CHECK_GL();
    return known;
}

void TulIGLSLShader::reset() {
    mValid = OwnsProgram();
    mTextureSetUpHook = nullptr;
    mModelViewProjectionHandle = 0;
    mTextureUnitManager = &gTextureUnitManager;
}

void TulIGLSLShader::Activate() {
    if (!mValid) return;
    // Units still held for another program's samplers would pass for this program's own
    // wherever a location coincides, leaving such a sampler on unit 0 beside another type.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // If this program is already current its units are kept, so activating it again does not drop
    // textures bound since the last time.
    if (static_cast<unsigned>(current) != mProgram && mTextureUnitManager != nullptr)
        mTextureUnitManager->DeactivateAllGLSLTextures();
    // The program has to be current before the dummies are bound, because their sampler uniforms
    // are set with glUniform1i, which writes to the current program.
    KivActivateShader(mProgram);
    BindDummiesToUnboundSamplers();
}

void TulIGLSLShader::Deactivate() {
    if (!mValid) return;
    KivActivateDefaultShader();
    mTextureUnitManager->DeactivateAllGLSLTextures();
}

void TulIGLSLShader::DeactivateAllGLSLTextures() {
    mTextureUnitManager->DeactivateAllGLSLTextures();
}

int TulIGLSLShader::GetParameter(const char* name) const {
    if (!mValid) return 0;
    const GLint location = glGetUniformLocation(mProgram, name);
    KIV_CHECK_GL();
    // Location 0 is a legal uniform location, so it becomes handle 1, and GL's -1 for an absent
    // name becomes 0.
    return location < 0 ? 0 : location + 1;
}

// The result is not a handle: raw location 3 corresponds to handle 4 in the setters, which
// subtract one.
int TulIGLSLShader::GetGLSLParameterHandle(const char* name) const {
    const GLint location = glGetUniformLocation(mProgram, name);
    KIV_CHECK_GL();
    return location;
}

void TulIGLSLShader::FindSamplers() {
    GLint count = 0;
    glGetProgramiv(mProgram, GL_ACTIVE_UNIFORMS, &count);
    KIV_CHECK_GL();
    char name[256];
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(mProgram, static_cast<GLuint>(i), sizeof name, &length, &size, &type,
                           name);
        KIV_CHECK_GL();
        const GLenum target = SamplerTarget(type);
        if (target == 0) continue;
        // The index of an active uniform is not its location, so the location is looked up by
        // name.
        const GLint location = glGetUniformLocation(mProgram, name);
        KIV_CHECK_GL();
        if (location >= 0) mSamplers.push_back({location, target});
    }
}

// Leaves the given unit active and does not touch its slot; a caller that takes a new unit records
// it itself. The hook runs while the texture is bound on the active unit, so it can set parameters
// on it.
bool TulIGLSLShader::BindOnUnit(int32_t unit, uint32_t target, unsigned int texture,
                                int32_t location) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    KIV_CHECK_GL();
    glBindTexture(target, texture);
    KIV_CHECK_GL();
    if (mTextureSetUpHook != nullptr) mTextureSetUpHook();
    glUniform1i(location, unit);
    KIV_CHECK_GL();
    return true;
}

void TulIGLSLShader::BindDummiesToUnboundSamplers() {
    if (mSamplers.empty() || mTextureUnitManager == nullptr) return;
    // Binding dummies switches units, and this guard puts the caller's active unit back at the
    // end.
    const StRestoreActiveTextureUnit active;
    for (const Sampler& sampler : mSamplers) {
        int32_t free = -1;
        bool held = false;
        // One pass finds both whether the sampler already holds a unit and the lowest free one. If
        // units 0 and 2 are held for locations 5 and 7, a sampler at location 6 gets unit 1.
        for (int32_t unit = 0; unit < KivTextureUnitManager::kSlots && !held; ++unit) {
            const GLSLShaderBoundTexture& slot = mTextureUnitManager->Slot(unit);
            held = slot.samplerLocation == sampler.location;
            if (free < 0 && slot.IsFree()) free = unit;
        }
        // A sampler that holds a unit keeps its texture; when no unit is free, the sampler is left
        // as it was.
        if (held || free < 0) continue;
        const unsigned dummy = TulDummySamplerTexture(sampler.target);
        if (dummy == kInvalidGLName) continue;
        BindOnUnit(free, sampler.target, dummy, sampler.location);
        // Recording the dummy marks the unit as taken for the next sampler in the loop. A real
        // texture bound later for this location finds the slot and replaces the dummy on the same
        // unit.
        mTextureUnitManager->Slot(free) = {sampler.location, dummy};
    }
}

bool TulIGLSLShader::ActivateGLSLTexture(int handle, unsigned int texture, bool is3D, bool is1D) {
    if (mTextureUnitManager == nullptr || handle < 1) return false;
    // is3D wins when both flags are set; with neither, the texture is bound as 2D.
    const GLenum target = is3D ? GL_TEXTURE_3D : (is1D ? GL_TEXTURE_1D : GL_TEXTURE_2D);
    KIV_CHECK_GL();
    if (texture == kInvalidGLName || glIsTexture(texture) != GL_TRUE) return false;
    const int32_t location = handle - 1;
    int32_t free = -1;
    for (int32_t unit = 0; unit < KivTextureUnitManager::kSlots; ++unit) {
        const GLSLShaderBoundTexture& slot = mTextureUnitManager->Slot(unit);
        // A location that already holds a unit reuses it, so changing a sampler's texture many
        // times uses up no further units.
        if (slot.samplerLocation == location) return BindOnUnit(unit, target, texture, location);
        if (free < 0 && slot.IsFree()) free = unit;
    }
    // All units are held for other locations; nothing has been bound or recorded yet.
    if (free < 0) return false;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(free));
    KIV_CHECK_GL();
    glBindTexture(target, texture);
    KIV_CHECK_GL();
    if (mTextureSetUpHook != nullptr) mTextureSetUpHook();
    mTextureUnitManager->Slot(free) = {location, texture};
    glUniform1i(location, free);
    KIV_CHECK_GL();
    return true;
}

// This and the two variants below drop the result, so a texture that could not be bound goes
// unreported; call ActivateGLSLTexture to learn of it.
void TulIGLSLShader::ActivateTexture(int handle, unsigned int texture) {
    if (handle != 0) ActivateGLSLTexture(handle, texture, false, false);
}

void TulIGLSLShader::ActivateTexture3D(int handle, unsigned int texture) {
    if (handle != 0) ActivateGLSLTexture(handle, texture, true, false);
}

void TulIGLSLShader::ActivateTexture1D(int handle, unsigned int texture) {
    if (handle != 0) ActivateGLSLTexture(handle, texture, false, true);
}

void TulIGLSLShader::DeactivateGLSLTexture(int handle) {
    if (mTextureUnitManager == nullptr) return;
    const int32_t location = handle - 1;
    for (int32_t unit = 0; unit < KivTextureUnitManager::kSlots; ++unit) {
        GLSLShaderBoundTexture& slot = mTextureUnitManager->Slot(unit);
        if (slot.samplerLocation != location) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        KivRTextureUnitState* record = RCONTEXT()->TextureUnit(unit);
        // The call is not told which target the texture used, so both the 2D and the 3D binding
        // are cleared, through the context's unit record.
        record->Bind2DTexture(0);
        record->Bind3DTexture(0);
        KIV_CHECK_GL();
        slot.Reset();
        // Binding reuses the unit of a known location, so a location holds at most one and the
        // search can stop.
        return;
    }
}

void TulIGLSLShader::DeactivateTexture(int handle) {
    if (handle != 0) DeactivateGLSLTexture(handle);
}

// Like the setters below, this writes to the current program and not to mProgram, so the shader
// must be active. Handle 4 reaches location 3.
void TulIGLSLShader::PassParameter1f(int handle, float x) const {
    if (handle == 0) return;
    glUniform1f(handle - 1, x);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameter2f(int handle, float x, float y) const {
    if (handle == 0) return;
    glUniform2f(handle - 1, x, y);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameter3f(int handle, float x, float y, float z) const {
    if (handle == 0) return;
    glUniform3f(handle - 1, x, y, z);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameter4f(int handle, float x, float y, float z, float w) const {
    if (handle == 0) return;
    glUniform4f(handle - 1, x, y, z, w);
    KIV_CHECK_GL();
}

// The count of 1 means one vector, so v must point to two floats here, and to three and four in
// the next two setters.
void TulIGLSLShader::PassParameter2fv(int handle, const float* v) const {
    if (handle == 0) return;
    glUniform2fv(handle - 1, 1, v);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameter3fv(int handle, const float* v) const {
    if (handle == 0) return;
    glUniform3fv(handle - 1, 1, v);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameter4fv(int handle, const float* v) const {
    if (handle == 0) return;
    glUniform4fv(handle - 1, 1, v);
    KIV_CHECK_GL();
}

// Reads 16 floats, column after column; GL_FALSE tells GL not to transpose them.
void TulIGLSLShader::PassParameterMatrixfc(int handle, const float* columnMajor) const {
    if (handle == 0) return;
    glUniformMatrix4fv(handle - 1, 1, GL_FALSE, columnMajor);
    KIV_CHECK_GL();
}

void TulIGLSLShader::PassParameterMatrixSSE(int handle, const gml::Matrix4f* m) const {
    // With a null matrix nothing is uploaded, and the uniform keeps its previous value.
    if (handle == 0 || m == nullptr) return;
    KivPassSSEMatrixAsCgShaderParameter(handle, *m);
}

void TulIGLSLShader::PassParameterMatrixSSE(int handle,
                                            const boost::shared_ptr<const gml::Matrix4f>& m) const {
    PassParameterMatrixSSE(handle, m.get());
}

void TulIGLSLShader::PassGLStateMatrix(int handle, int matrix, int transform) const {
    if (handle == 0) return;
    KIV_CHECK_GL();
    // Stays the identity for any other matrix code, and the stack is then not read.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    if (matrix == kTulModelViewProjectionMatrix || matrix == kTulModelViewMatrix) {
        gml::Matrix4f modelview;
        KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
        m = modelview;
        if (matrix == kTulModelViewProjectionMatrix) {
            gml::Matrix4f projection;
            KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
            // The modelview stands on the right because it is applied to a vertex first, then the
            // projection.
            m = projection * modelview;
        }
    }
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling: a
    // scale of (2, 1, 1) becomes (0.5, 1, 1). A singular matrix yields the identity in both
    // inverse cases.
    if (transform == kTulMatrixInverseTranspose)
        m = gml::Transpose(InverseOrIdentity(m));
    else if (transform == kTulMatrixInverse)
        m = InverseOrIdentity(m);
    KivPassSSEMatrixAsCgShaderParameter(handle, m);
    KIV_CHECK_GL();
}
