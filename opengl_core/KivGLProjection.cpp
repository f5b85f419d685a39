/*
 * Carries points from object space through clip space to window coordinates. The float and double
 * entry points multiply by the matrix and then share the ProjectClipPoint template, which divides
 * by w and applies the viewport matrix. KivGLUProject wraps the double path for plain arrays, and
 * KivGetGLProjectionInformation gathers the matrices and the viewport in the layout it takes.
 */
#include "opengl_core/KivGLProjection.h"

#include <GL/glew.h>

#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "opengl_core/KivGLMatrixContext.h"

namespace {

template <typename T>
gml::Matrix<4, T> ClipToViewport(const gml::Vector4f& viewport) {
    // Converted to T first, so the double form also adds x + w/2 in double precision.
    const T x = viewport.x(), y = viewport.y(), w = viewport.z(), h = viewport.w();
    using V = gml::Vector<4, T>;
    // For the viewport (0, 0, 800, 600), the normalised point (0.5, -1, 0) lands at x = 400 * 0.5
    // + 400 = 600, y = 300 * -1 + 300 = 0 and depth 0.5.
    return gml::Matrix<4, T>::FromColumns(V(w / 2, T(0), T(0), T(0)), V(T(0), h / 2, T(0), T(0)),
                                          V(T(0), T(0), T(0.5), T(0)),
                                          V(x + w / 2, y + h / 2, T(0.5), T(1)));
}

template <typename T>
gml::Vector<4, T> ProjectClipPoint(const gml::Vector<4, T>& clip, const gml::Vector4f& viewport,
                                   T minimumW) {
    using V = gml::Vector<4, T>;
    // The test is on the magnitude and comes before the division. A point behind the eye, with a
    // clearly negative w, is therefore still divided and gets a window position.
    if (std::abs(clip.w()) < minimumW) return V(T(0), T(0), T(0), T(1));
    // w becomes 1 so that the last column of the viewport matrix, its offset, is added exactly
    // once.
    const V ndc(clip.x() / clip.w(), clip.y() / clip.w(), clip.z() / clip.w(), T(1));
    return ClipToViewport<T>(viewport) * ndc;
}

gml::Matrix4d DoublesToMatrix(const double* m) {
    gml::Matrix4d r;
    // Copied index for index without transposing, as both sides are column-major.
    for (int i = 0; i < 16; ++i)
        r.data()[i] = m[i];
    return r;
}

}  // namespace

gml::Matrix4f ClipToViewportMatrix(const gml::Vector4f& viewport) {
    return ClipToViewport<float>(viewport);
}

gml::Matrix4d ClipToViewportMatrixDouble(const gml::Vector4f& viewport) {
    return ClipToViewport<double>(viewport);
}

gml::Vector4f KivProjectVertex(const gml::Matrix4f& m, const gml::Vector4f& viewport,
                               const gml::Vector4f& p) {
    return ProjectClipPoint<float>(m * p, viewport, kKivProjectMinimumW);
}

gml::Vector4f KivProjectVertex(const gml::Matrix4f& modelview, const gml::Matrix4f& projection,
                               const gml::Vector4f& viewport, const gml::Vector4f& p) {
    // Vectors are columns, so the right-hand factor, modelview, acts on p first.
    return KivProjectVertex(projection * modelview, viewport, p);
}

gml::Vector4d KivProjectVertexDouble(const gml::Matrix4d& m, const gml::Vector4f& viewport,
                                     const gml::Vector4d& p) {
    return ProjectClipPoint<double>(m * p, viewport, kKivProjectMinimumWDouble);
}

gml::Vector4d KivProjectVertexDouble(const gml::Matrix4d& modelview,
                                     const gml::Matrix4d& projection, const gml::Vector4f& viewport,
                                     const gml::Vector4d& p) {
    return KivProjectVertexDouble(projection * modelview, viewport, p);
}

void KivGLUProject(double objX, double objY, double objZ, const double* modelview,
                   const double* projection, const int* viewport, double* winX, double* winY,
                   double* winZ) {
    // Viewport integers up to 16777216 in magnitude convert to float exactly.
    const gml::Vector4f view(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                             static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    const gml::Vector4d window =
        KivProjectVertexDouble(DoublesToMatrix(modelview), DoublesToMatrix(projection), view,
                               gml::Vector4d(objX, objY, objZ, 1.0));
    // The projection itself runs in double; only the stored result is narrowed.
    if (winX != nullptr) *winX = static_cast<float>(window.x());
    if (winY != nullptr) *winY = static_cast<float>(window.y());
    if (winZ != nullptr) *winZ = static_cast<float>(window.z());
}

void KivGetGLProjectionInformation(const KivPosition& position, double* modelview,
                                   double* projection, int* viewport, float* direction) {
    // The caller provides room for 16 doubles in each matrix, 4 ints in viewport and 3 floats in
    // direction.
    KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gml::Matrix4f frame;
    KivPositionToSSEMatrix(frame, position);
    // A frame whose third column is (0, 0, 1) gives the direction (0, 0, -1).
    for (int i = 0; i < 3; ++i)
        direction[i] = -frame.col[2][i];
}
