#pragma once
// The projection side of the SIMD maths: OpenGL-style projection and look-at matrices, the
// mapping between clip space and a viewport's pixels, rectangle-to-rectangle mappings for
// tiles and changed regions, and the incenter, interior angles and outward offset of a
// triangle.
//
// Matrices follow gml (column vectors, translation in column 3) and the OpenGL
// conventions: the camera looks down −Z and clip space runs from −1 to 1 on every axis. A
// viewport is four ints x, y, width, height; buffer depth runs from 0 to 1. Angles of the
// perspective are in degrees, those of triangles in radians. Reentrant; no shared state.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Projection and view matrices.

// The glOrtho (orthographic) or glFrustum matrix. False when a pair of bounds is closer
// than 1e-12 or a term is not finite; out is then the identity.
bool KivGenerateProjectionMatrixSSE(gml::Matrix4f& out, float left, float right, float bottom,
                                    float top, float nearPlane, float farPlane, bool orthographic);
// The orthographic matrix; the bounds are narrowed to float first.
bool KivMakeSSEMatrixOrtho(gml::Matrix4f& out, double left, double right, double bottom, double top,
                           double nearPlane, double farPlane);
// The glFrustum matrix in float arithmetic. False, out untouched, when right − left,
// top − bottom or far − near is at most 1e-12 in magnitude.
bool KivMakeSSEMatrixFrustum(gml::Matrix4f& out, float left, float right, float bottom, float top,
                             float nearPlane, float farPlane);
// The same into an OpenGL array of sixteen floats.
bool KivMakeGLMatrixFrustum(float* out, float left, float right, float bottom, float top,
                            float nearPlane, float farPlane);
// The symmetric frustum of the full vertical angle fovY (degrees) and aspect = width /
// height. False, out untouched, for an empty window or depth range.
bool KivMakeSSEMatrixPerspective(gml::Matrix4f& out, float fovY, float aspect, float nearPlane,
                                 float farPlane);
// The view matrix of a camera at eye looking at target with up as its approximate +Y. Up
// along the view direction degenerates without a report.
void KivMakeSSEMatrixLookAt(gml::Matrix4f& out, const gml::Vector4f& eye,
                            const gml::Vector4f& target, const gml::Vector4f& up);

// Clip space and buffer space.

// x from −1..1 to x..x + width, y likewise, z from −1..1 to 0..1.
void KivCalculateClipToBufferMatrix(gml::Matrix4f& out, const int* viewport);
void KivCalculateBufferToClipMatrix(gml::Matrix4f& out, const int* viewport);
// m·p divided by its w (all four lanes), then taken to buffer space. A w of 0 gives
// non-finite lanes.
gml::Vector4f KivProjectIntoBufferSpace(const gml::Matrix4f& m, const int* viewport,
                                        const gml::Vector4f& p);
// The buffer-to-clip matrix times p, no division.
gml::Vector4f KivTransformPointFromBufferSpaceToClipSpace(const int* viewport,
                                                          const gml::Vector4f& p);

// Rectangles (x along left and right, y along top and bottom).

// The scale and translation that put from's corners on to's. False, out untouched, when
// either rectangle has an extent of at most 1e-12.
bool KivCalculateRect2RectTransformationMatrix(gml::Matrix4f& out, const KivVRect& from,
                                               const KivVRect& to);
// The rectangle spanned by the images of in's top-left and bottom-right corners (no
// division by w), each edge rounded to the nearest whole number.
void KivTransformRect(KivVRect& out, const gml::Matrix4f& m, const KivVRect& in);
// changed's edges as fractions of base: (left, right, top, bottom). An empty base (no
// width or no height) gives the whole range (0, 1, 0, 1).
void KivCalculateUVRectOfChangedRectToOriginalRect(gml::Vector4f& out, const KivVRect& base,
                                                   const KivVRect& changed);

// Triangles: three points with w = 1.

// The centre of the inscribed circle; t[0] for a triangle of (nearly) zero perimeter.
void KivComputeTriangleIncenter(gml::Vector4f& out, const gml::Vector4f* t);
// angles[k] = the interior angle at vertex k, in radians; a collinear triangle has 0 and π.
void KivComputeTriangleAnglesRadians(float* angles, const gml::Vector4f* t);
// Moves each edge parallel to itself outwards by distance (inwards when negative), each
// vertex sliding along the ray from the incenter. A vertex with a zero angle or lying on
// the incenter stops the loop: its output and the following ones stay unwritten.
void KivExpandTriangleByValue(gml::Vector4f* out, const gml::Vector4f* t, const float& distance);
