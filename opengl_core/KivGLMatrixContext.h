#pragma once
// Emulation of the fixed-function projection and modelview matrices and their push/pop
// stacks, on the CPU. The engine never uses GL's own matrix state: the product
// projection × modelview reaches each program as the uniform "kiv_mvp_matrix", or as
// "modelViewProj" where a program has no such uniform.
//
// Matrices are gml::Matrix4f, column-major as OpenGL stores them, acting on column
// vectors; Multiply post-multiplies like glMultMatrix, so in Load(P), Multiply(A),
// Multiply(B) a point is transformed by B first. Mode 0 is the projection, mode 1 the
// modelview; writers ignore any other mode and readers then give the identity. Stacks have
// no depth limit and an empty stack pops the identity.
//
// One process-wide instance; single-threaded use on the engine's GL thread (only its
// creation is guarded).

#include "base/math/GmlMatrix.h"
#include "base/math/KivMatrixStack.h"

inline constexpr unsigned kKivProjectionMatrixMode = 0;
inline constexpr unsigned kKivModelviewMatrixMode = 1;

class KivGLMatrixContextSingleton {
  public:
    static constexpr unsigned kModeSlots = 4;  // only modes 0 and 1 are used

    KivGLMatrixContextSingleton();
    virtual ~KivGLMatrixContextSingleton() = default;
    KivGLMatrixContextSingleton(const KivGLMatrixContextSingleton&) = delete;
    KivGLMatrixContextSingleton& operator=(const KivGLMatrixContextSingleton&) = delete;

    bool CheckMatrixModeWarn(unsigned mode) const { return mode < 2; }
    void Load(unsigned mode, const gml::Matrix4f& m);
    // The identity for a mode above 1.
    const gml::Matrix4f& Get(unsigned mode) const;
    void Identity(unsigned mode);
    void Multiply(unsigned mode, const gml::Matrix4f& m);
    // Throws kKivErrOutOfMemory (a bare int) when the heap is exhausted; nothing changes.
    void Push(unsigned mode);
    void Pop(unsigned mode);

  private:
    gml::Matrix4f mCurrent[kModeSlots];
    KivSSEMatrixStack mStacks[kModeSlots];
};

KivGLMatrixContextSingleton* MatrixContentSingleton();

void KivLoadGLfloatMatrixAsGL(unsigned mode, const float* m);
void KivLoadGLdoubleMatrixAsGL(unsigned mode, const double* m);
void KivLoadLegacyKivMatrixAsGL(unsigned mode, const float (&m)[4][4]);
void KivLoadSSEMatrixAsGL(unsigned mode, const gml::Matrix4f& m);
void KivLoadSSEIdentityMatrixAsGL(unsigned mode);
void KivMultiplyGLfloatMatrixAsGL(unsigned mode, const float* m);
void KivMultiplyGLdoubleMatrixAsGL(unsigned mode, const double* m);
void KivMultiplyLegacyKivMatrixAsGL(unsigned mode, const float (&m)[4][4]);
void KivMultiplySSEMatrixAsGL(unsigned mode, const gml::Matrix4f& m);
void KivPushGLMatrix(unsigned mode);
void KivPopGLMatrix(unsigned mode);

void KivGetCurrentGLMatrix(gml::Matrix4f& out, unsigned mode);
void KivGetCurrentGLMatrix(float* out, unsigned mode);   // 16 floats, column-major
void KivGetCurrentGLMatrix(double* out, unsigned mode);  // 16 doubles, column-major

// Pushes the mode's matrix for the scope's life and pops it back; nothing for a mode
// above 1.
class CScopeGLMatrixSave {
  public:
    explicit CScopeGLMatrixSave(unsigned mode);
    ~CScopeGLMatrixSave();
    CScopeGLMatrixSave(const CScopeGLMatrixSave&) = delete;
    CScopeGLMatrixSave& operator=(const CScopeGLMatrixSave&) = delete;

  private:
    unsigned mMode;
};

// In-place products with the usual fixed-function matrices. A projection builder that
// fails (empty view volume or depth range) leaves the projection unchanged.
void KivMultiplyCurrentProjectionMatrixByOrtho(double left, double right, double bottom, double top,
                                               double nearValue, double farValue);
void KivMultiplyCurrentProjectionMatrixByOrtho01();
void KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(double width, double height);
// Vertical field of view in degrees, aspect = width / height.
void KivMultiplyCurrentProjectionMatrixByPerspective(float fieldOfViewY, float aspect,
                                                     float nearValue, float farValue);
void KivMultiplyCurrentModelviewMatrixByTranslate(float x, float y, float z);
void KivMultiplyCurrentModelviewMatrixByScale(float x, float y, float z);
void KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(float angleDegrees, float x, float y,
                                                           float z);

// Uploads projection × modelview to uniformName of program, which must be the current
// program; false, uploading nothing, when program is no program or lacks the uniform.
bool PassGLModelviewProjectionMatrixIntoGLSLShader(unsigned program, const char* uniformName);
// The same for the current program under "kiv_mvp_matrix", else "modelViewProj"; false
// when no program is current or it has neither uniform.
bool PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
// Uploads m to location of the current program; nothing for a negative location.
void KivPassSSEMatrixAsShaderParameter(int location, const gml::Matrix4f& m);
