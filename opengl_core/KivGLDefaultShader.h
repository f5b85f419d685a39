#pragma once
// The default program, for drawing that needs no material shader (lines, flat triangles,
// bounding boxes, widget geometry, picking colours), and a 4 × 4 transparent-black dummy
// texture. The program comes from the resources "default_vertex.glsl" and
// "default_fragment.glsl": a constant colour or per-vertex colours, optionally multiplied
// by one 2D texture on unit 0 (docs/shaders.md).
//
// Both GL objects are process-wide, created lazily in the current context (a failed
// build is retried at the next use) and released only by KillGLSingletons, which the
// material cache calls when it releases its GPU resources. KivActivateShader is the
// engine's usual way to make a program current: it passes the emulated
// projection × modelview at the same time. GL thread only.

class KivGLSingletonsContainer {
  public:
    virtual ~KivGLSingletonsContainer() = default;

    // kInvalidGLName while not created.
    static unsigned gDefaultShaderID;
    static unsigned gDummyTextureID;
};

// The default program, built on first use; kInvalidGLName while building fails.
unsigned DefaultShader();

// glUseProgram(program), then projection × modelview into "kiv_mvp_matrix" (or
// "modelViewProj").
void KivActivateShader(unsigned program);
void KivActivateDefaultShader();
bool DefaultShaderIsActive();
// Makes sure the program exists; reports nothing.
void AssertDefaultShaderIsActive();

// Locations in the default program; -1 when it is no valid program.
int GetConstantColorShaderParameter();
int GetVertexColorShaderParameter();
int GetUseTextureShaderParameter();

// Set the constant colour of the current program, which callers make the default one.
void KivSetConstantColor4f(float r, float g, float b, float a);
void KivSetConstantColor4fv(const float* rgba);
// Activate the default program and switch its per-vertex colours on or off.
void KivEnableVertexColorsInDefaultShader();
void KivDisableVertexColorsInDefaultShader();

// Binds texture to unit 0 for the default program's sampler; a name that is no texture
// does nothing at all.
void KivBindTextureToDefaultShader(unsigned texture);
// Binds texture and switches texturing on (on the current program, even when texture is
// no texture and nothing was bound).
void KivEnableTextureForDefaultShader(unsigned texture);
// Binds the dummy texture and switches texturing off.
void KivDisableTextureForDefaultShader();

// The dummy texture, created on first use; the 2D binding of the active unit is kept.
unsigned DummyGLTextureID();

// Deletes the default program and the dummy texture; both are recreated on next use.
void KillGLSingletons();
