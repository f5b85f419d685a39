#pragma once
// Where a point lands on screen, in the manner of gluProject, in float and in double
// precision. A viewport is (x, y, width, height) in pixels; window coordinates follow
// OpenGL: x and y from the viewport's lower-left corner, depth from 0 to 1. Matrices are
// column-major and act on column vectors. A point on the eye plane (clip w of almost 0)
// lands at (0, 0, 0, 1) instead of failing.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Below these magnitudes of clip w a point counts as on the eye plane.
inline constexpr float kKivProjectMinimumW = 1e-12f;
inline constexpr double kKivProjectMinimumWDouble = 1e-45;

// Columns (w/2, 0, 0, 0), (0, h/2, 0, 0), (0, 0, 0.5, 0), (x + w/2, y + h/2, 0.5, 1):
// normalised device coordinates to window x, y and depth.
gml::Matrix4f ClipToViewportMatrix(const gml::Vector4f& viewport);
gml::Matrix4d ClipToViewportMatrixDouble(const gml::Vector4f& viewport);

// The window position of m × p after the division by w.
gml::Vector4f KivProjectVertex(const gml::Matrix4f& m, const gml::Vector4f& viewport,
                               const gml::Vector4f& p);
// The same with m = projection × modelview.
gml::Vector4f KivProjectVertex(const gml::Matrix4f& modelview, const gml::Matrix4f& projection,
                               const gml::Vector4f& viewport, const gml::Vector4f& p);
gml::Vector4d KivProjectVertexDouble(const gml::Matrix4d& m, const gml::Vector4f& viewport,
                                     const gml::Vector4d& p);
gml::Vector4d KivProjectVertexDouble(const gml::Matrix4d& modelview,
                                     const gml::Matrix4d& projection, const gml::Vector4f& viewport,
                                     const gml::Vector4d& p);

// gluProject over 16 column-major doubles each and four ints; every coordinate whose
// output is not null is stored rounded to single precision.
void KivGLUProject(double objX, double objY, double objZ, const double* modelview,
                   const double* projection, const int* viewport, double* winX, double* winY,
                   double* winZ);

// The emulated modelview and projection as 16 doubles each, GL's viewport, and the
// negated z axis of position's matrix: the direction its z axis points away from.
void KivGetGLProjectionInformation(const KivPosition& position, double* modelview,
                                   double* projection, int* viewport, float* direction);
