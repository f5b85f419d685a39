/*
 * Holds the current projection and modelview matrices with a stack for each, and sends their
 * product to shaders. The free functions convert their input to gml::Matrix4f and forward it to
 * the one shared context, where the mode is checked. Changing a matrix here does not touch GL: a
 * shader sees it only after one of the Pass functions runs, so they must be called again after
 * each change and before drawing.
 */
#include "opengl_core/KivGLMatrixContext.h"

#include <GL/glew.h>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"

namespace {

const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

// Copies 16 consecutive floats in memory order without transposing, so the caller's array must
// already be column-major.
gml::Matrix4f FromFloats(const float* m) {
    gml::Matrix4f r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = m[i];
    return r;
}

gml::Matrix4f FromDoubles(const double* m) {
    gml::Matrix4f r;
    // Narrows to float, so large translations lose precision that the doubles had.
    for (int i = 0; i < 16; ++i)
        r.data()[i] = static_cast<float>(m[i]);
    return r;
}

// A legacy float[4][4] has the same memory as the column-major matrix: its row i is
// column i.
gml::Matrix4f FromLegacy(const float (&m)[4][4]) {
    return FromFloats(&m[0][0]);
}

gml::Matrix4f ModelviewProjection() {
    const KivGLMatrixContextSingleton* context = MatrixContentSingleton();
    // Modelview stands on the right so that it acts on a point first, and projection then takes
    // the result to clip space.
    return context->Get(kKivProjectionMatrixMode) * context->Get(kKivModelviewMatrixMode);
}

}  // namespace

KivGLMatrixContextSingleton::KivGLMatrixContextSingleton() {
    for (gml::Matrix4f& m : mCurrent)
        m = kIdentity;
}

void KivGLMatrixContextSingleton::Load(unsigned mode, const gml::Matrix4f& m) {
    if (CheckMatrixModeWarn(mode)) mCurrent[mode] = m;
}

// The reference points at the live matrix, so a later Load, Multiply or Pop of the same mode
// changes what the caller sees. Copy it to keep a value, as KivGetCurrentGLMatrix does.
const gml::Matrix4f& KivGLMatrixContextSingleton::Get(unsigned mode) const {
    return CheckMatrixModeWarn(mode) ? mCurrent[mode] : kIdentity;
}

void KivGLMatrixContextSingleton::Identity(unsigned mode) {
    Load(mode, kIdentity);
}

void KivGLMatrixContextSingleton::Multiply(unsigned mode, const gml::Matrix4f& m) {
    if (CheckMatrixModeWarn(mode)) mCurrent[mode] = mCurrent[mode] * m;
}

// Saves a copy and leaves the current matrix as it is, so further products build on it until Pop.
void KivGLMatrixContextSingleton::Push(unsigned mode) {
    if (CheckMatrixModeWarn(mode)) mStacks[mode].Push(mCurrent[mode]);
}

// Overwrites the current matrix; whatever was multiplied in since the matching Push is lost.
void KivGLMatrixContextSingleton::Pop(unsigned mode) {
    if (CheckMatrixModeWarn(mode)) mCurrent[mode] = mStacks[mode].Pop();
}

KivGLMatrixContextSingleton* MatrixContentSingleton() {
    static KivGLMatrixContextSingleton context;  // one-time initialisation is thread-safe
    return &context;
}

void KivLoadGLfloatMatrixAsGL(unsigned mode, const float* m) {
    MatrixContentSingleton()->Load(mode, FromFloats(m));
}

void KivLoadGLdoubleMatrixAsGL(unsigned mode, const double* m) {
    MatrixContentSingleton()->Load(mode, FromDoubles(m));
}

void KivLoadLegacyKivMatrixAsGL(unsigned mode, const float (&m)[4][4]) {
    MatrixContentSingleton()->Load(mode, FromLegacy(m));
}

void KivLoadSSEMatrixAsGL(unsigned mode, const gml::Matrix4f& m) {
    MatrixContentSingleton()->Load(mode, m);
}

void KivLoadSSEIdentityMatrixAsGL(unsigned mode) {
    MatrixContentSingleton()->Identity(mode);
}

void KivMultiplyGLfloatMatrixAsGL(unsigned mode, const float* m) {
    MatrixContentSingleton()->Multiply(mode, FromFloats(m));
}

void KivMultiplyGLdoubleMatrixAsGL(unsigned mode, const double* m) {
    MatrixContentSingleton()->Multiply(mode, FromDoubles(m));
}

void KivMultiplyLegacyKivMatrixAsGL(unsigned mode, const float (&m)[4][4]) {
    MatrixContentSingleton()->Multiply(mode, FromLegacy(m));
}

void KivMultiplySSEMatrixAsGL(unsigned mode, const gml::Matrix4f& m) {
    MatrixContentSingleton()->Multiply(mode, m);
}

void KivPushGLMatrix(unsigned mode) {
    MatrixContentSingleton()->Push(mode);
}

void KivPopGLMatrix(unsigned mode) {
    MatrixContentSingleton()->Pop(mode);
}

void KivGetCurrentGLMatrix(gml::Matrix4f& out, unsigned mode) {
    out = MatrixContentSingleton()->Get(mode);
}

void KivGetCurrentGLMatrix(float* out, unsigned mode) {
    const gml::Matrix4f& m = MatrixContentSingleton()->Get(mode);
    for (int i = 0; i < 16; ++i)
        out[i] = m.data()[i];
}

void KivGetCurrentGLMatrix(double* out, unsigned mode) {
    const gml::Matrix4f& m = MatrixContentSingleton()->Get(mode);
    for (int i = 0; i < 16; ++i)
        out[i] = m.data()[i];
}

// The mode is stored so the destructor pops the same stack, also when an exception leaves the
// scope. Pushes and pops inside the scope must balance, or the destructor restores the wrong
// matrix.
CScopeGLMatrixSave::CScopeGLMatrixSave(unsigned mode) : mMode(mode) {
    KivPushGLMatrix(mMode);
}

CScopeGLMatrixSave::~CScopeGLMatrixSave() {
    KivPopGLMatrix(mMode);
}

void KivMultiplyCurrentProjectionMatrixByOrtho(double left, double right, double bottom, double top,
                                               double nearValue, double farValue) {
    gml::Matrix4f ortho;
    // The builder's result is tested because ortho is not meant to be used after a failure, such
    // as left equal to right.
    if (KivMakeSSEMatrixOrtho(ortho, left, right, bottom, top, nearValue, farValue))
        KivMultiplySSEMatrixAsGL(kKivProjectionMatrixMode, ortho);
}

void KivMultiplyCurrentProjectionMatrixByOrtho01() {
    KivMultiplyCurrentProjectionMatrixByOrtho(0, 1, 0, 1, -1, 1);
}

// Makes one unit one pixel with the origin at the lower left. On an identity projection with width
// 800, x = 0 maps to -1, 400 to 0 and 800 to 1.
void KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(double width, double height) {
    KivMultiplyCurrentProjectionMatrixByOrtho(0, width, 0, height, -1, 1);
}

void KivMultiplyCurrentProjectionMatrixByPerspective(float fieldOfViewY, float aspect,
                                                     float nearValue, float farValue) {
    gml::Matrix4f perspective;
    if (KivMakeSSEMatrixPerspective(perspective, fieldOfViewY, aspect, nearValue, farValue))
        KivMultiplySSEMatrixAsGL(kKivProjectionMatrixMode, perspective);
}

void KivMultiplyCurrentModelviewMatrixByTranslate(float x, float y, float z) {
    gml::Matrix4f translate = kIdentity;
    // The fourth column holds the translation. As the product is post-multiplied, the shift
    // happens in local coordinates: after a scale by 2, translating by (1, 0, 0) moves the origin
    // to (2, 0, 0).
    translate.col[3] = gml::Point(x, y, z);
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, translate);
}

void KivMultiplyCurrentModelviewMatrixByScale(float x, float y, float z) {
    gml::Matrix4f scale = kIdentity;
    // Only the first three diagonal entries change; the last stays 1, so w is kept.
    scale(0, 0) = x;
    scale(1, 1) = y;
    scale(2, 2) = z;
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, scale);
}

void KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(float angleDegrees, float x, float y,
                                                           float z) {
    gml::Matrix4f rotation;
    KivMakeSSEMatrixRotationAroundAxis(rotation, angleDegrees, gml::Direction(x, y, z));
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, rotation);
}

bool PassGLModelviewProjectionMatrixIntoGLSLShader(unsigned program, const char* uniformName) {
    // False for 0 and for a shader's name, which spares the location query a GL error.
    if (glIsProgram(program) != GL_TRUE) return false;
    const GLint location = glGetUniformLocation(program, uniformName);
    // GL gives -1 both for an unknown name and for a uniform the linker dropped as unused.
    if (location < 0) return false;
    const gml::Matrix4f mvp = ModelviewProjection();
    // GL_FALSE means no transpose, as the data is already column-major. glUniformMatrix4fv writes
    // to the program in use, whatever program the location came from.
    glUniformMatrix4fv(location, 1, GL_FALSE, mvp.data());
    return true;
}

bool PassGLModelviewProjectionMatrixIntoCurrentGLSLShader() {
    // Starting at -1 makes a failed query count as no program, just like GL's own answer of 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current < 1) return false;
    const auto program = static_cast<unsigned>(current);
    // The second name is tried only if the first upload fails, so a program with both uniforms
    // gets just kiv_mvp_matrix.
    return PassGLModelviewProjectionMatrixIntoGLSLShader(program, "kiv_mvp_matrix") ||
           PassGLModelviewProjectionMatrixIntoGLSLShader(program, "modelViewProj");
}

void KivPassSSEMatrixAsShaderParameter(int location, const gml::Matrix4f& m) {
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, m.data());
}
