#pragma once
// The render core's wrapper of one linked GLSL program, the base of the generated surface
// and volume shaders and of the example shaders. Uniforms are addressed by handles: the
// uniform location plus one, so that 0 means absent (or the shader is not valid) and every
// setter silently skips it.
//
// Samplers are bound to the 16 texture units through gTextureUnitManager, shared by all
// shaders: only one shader's samplers are bound at a time, and after Deactivate the next
// shader starts from free units. Activate gives every sampler of the program that holds
// no unit yet a unit of its own with a dummy texture of its type, because a sampler left
// on unit 0 beside a sampler of another type on that unit makes the driver drop the draw.
// Matrices come from the emulated matrix stack, column-major. The shader owns its program
// and deletes it in DeallocateShaderObject or its destructor. GL thread only.

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/math/GmlMatrix.h"
#include "engine/rendercore/source/shaders/TulIShader.h"
#include "opengl_core/KivTextureUnitManager.h"

// Which matrix PassGLStateMatrix uploads, and how it transforms it first.
enum TulGLStateMatrix : int {
    kTulModelViewProjectionMatrix = 4097,  // projection × modelview
    kTulModelViewMatrix = 4098,            // any other value: identity
};
enum TulGLStateMatrixTransform : int {
    kTulMatrixInverseTranspose = 4099,
    kTulMatrixIdentityTransform = 4100,  // any other value: unchanged
    kTulMatrixInverse = 4101,
};

// Uploads m to the uniform of handle (location + 1); false for handle 0 or on any
// failure on the way.
bool KivPassSSEMatrixAsCgShaderParameter(int handle, const gml::Matrix4f& m);

class TulIGLSLShader : public TulIShader {
  public:
    using TextureSetUpHook = void (*)();

    // Valid exactly when program is a program GL knows (never for kInvalidGLName).
    TulIGLSLShader(const TulAbstractShaderSignature& signature, unsigned int program);
    ~TulIGLSLShader() override;

    void DeallocateShaderObject() override;
    void Activate() override;
    // Valid again (while the program exists), hook and model-view-projection handle
    // cleared; the program stays.
    virtual void reset();
    // Drops per-draw inputs; nothing here.
    virtual void ResetInput() {}

    void Deactivate();
    void DeactivateAllGLSLTextures();

    // Location + 1; 0 when absent or not valid (GL is not asked then).
    int GetParameter(const char* name) const;
    // The raw location, -1 when absent; no validity test.
    int GetGLSLParameterHandle(const char* name) const;

    bool ActivateGLSLTexture(int handle, unsigned int texture, bool is3D, bool is1D);
    void ActivateTexture(int handle, unsigned int texture);
    void ActivateTexture3D(int handle, unsigned int texture);
    void ActivateTexture1D(int handle, unsigned int texture);
    void DeactivateGLSLTexture(int handle);
    void DeactivateTexture(int handle);

    void PassParameter1f(int handle, float x) const;
    void PassParameter2f(int handle, float x, float y) const;
    void PassParameter3f(int handle, float x, float y, float z) const;
    void PassParameter4f(int handle, float x, float y, float z, float w) const;
    void PassParameter2fv(int handle, const float* v) const;
    void PassParameter3fv(int handle, const float* v) const;
    void PassParameter4fv(int handle, const float* v) const;
    void PassParameterMatrixfc(int handle, const float* columnMajor) const;
    void PassParameterMatrixSSE(int handle, const gml::Matrix4f* m) const;
    void PassParameterMatrixSSE(int handle, const boost::shared_ptr<const gml::Matrix4f>& m) const;
    // matrix: TulGLStateMatrix; transform: TulGLStateMatrixTransform.
    void PassGLStateMatrix(int handle, int matrix, int transform) const;

    void SetModelViewProjection(int handle) { mModelViewProjectionHandle = handle; }
    int ModelViewProjectionHandle() const { return mModelViewProjectionHandle; }
    // Called right after each texture binding while set; null clears it.
    void SetTextureSetUpHook(TextureSetUpHook hook) { mTextureSetUpHook = hook; }
    unsigned int Program() const { return mProgram; }

  private:
    struct Sampler {
        int32_t location;
        uint32_t target;  // GL_TEXTURE_1D, _2D, _3D, _RECTANGLE or _CUBE_MAP
    };

    bool OwnsProgram() const;
    void FindSamplers();
    void BindDummiesToUnboundSamplers();
    bool BindOnUnit(int32_t unit, uint32_t target, unsigned int texture, int32_t location);

    unsigned int mProgram;
    KivTextureUnitManager* mTextureUnitManager;
    TextureSetUpHook mTextureSetUpHook = nullptr;
    int32_t mModelViewProjectionHandle = 0;
    std::vector<Sampler> mSamplers;
};
