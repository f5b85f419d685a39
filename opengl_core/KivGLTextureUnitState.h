#pragma once
// The cached state of one texture unit: which texture is bound to which target, and the
// sampling parameters the engine last gave it. A record of the GL state family: Apply
// binds and writes the parameters every time, Read fills the record from GL.
//
// Filter and wrap modes are passed as indices into one small table:
//   0 linear, 1 nearest, 2 trilinear (magnification then linear) - filter modes;
//   3 repeat, 4 clamp to edge - wrap modes.
// The parameter setters configure the texture already bound to the target on the unit;
// they never bind.

#include <cstdint>

#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateRecords.h"

enum KivTextureFilterMode : int32_t {
    kKivFilterLinear = 0,
    kKivFilterNearest = 1,
    kKivFilterTrilinear = 2,
};
enum KivTextureWrapMode : int32_t {
    kKivWrapRepeat = 3,
    kKivWrapClampToEdge = 4,
};

// The GL value of a filter or wrap index (0 to 4).
uint32_t KivTextureFilterWrapValue(int32_t index);

class KivRTextureUnitState : public KivRendererContextState {
  public:
    static constexpr int32_t kUnits = 16;

    KivRTextureUnitState() = default;
    explicit KivRTextureUnitState(int32_t unit) : unit(unit) {}

    // Activates the unit, binds (texture 0 for the no-object marker), writes the five
    // parameters.
    void Apply() override;
    // Activates the unit; reads the binding of the target (2D, rectangle or 3D) and the
    // five parameters of the bound texture.
    void Read() override;
    void ApplyTextureObjectBind();
    // Minification, magnification, wrap S, T and R, on the texture bound to the target.
    void ApplyTextureUnitParameters();
    void GenerateMipMap() const;

    void Bind1DTexture(int32_t name);
    void Bind2DTexture(int32_t name);
    void Bind3DTexture(int32_t name);
    void Bind2DRectTexture(int32_t name);

    void Set1DTextureUnitState(int32_t filterMode, int32_t wrapMode);
    void Set2DTextureUnitState(int32_t filterMode, int32_t wrapMode);
    void Set2DRectTextureUnitState(int32_t filterMode, int32_t wrapMode);
    void Set3DTextureUnitState(int32_t filterMode, int32_t wrapMode);
    // Records the modes only: no target change, no GL call.
    void SetUnitState(int32_t filterMode, int32_t wrapMode);

    int32_t unit = 0;
    uint32_t texture = kInvalidGLName;
    uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
    uint32_t wrapS = 0x2901;   // GL_REPEAT
    uint32_t wrapT = 0x2901;
    uint32_t wrapR = 0x2901;
    uint32_t minFilter = 0x2600;  // GL_NEAREST
    uint32_t magFilter = 0x2600;

  private:
    void Bind(uint32_t newTarget, int32_t name);
    void SetState(uint32_t newTarget, int32_t filterMode, int32_t wrapMode);
    void ActivateUnit() const;
};
