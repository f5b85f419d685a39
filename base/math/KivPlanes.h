#pragma once
// Plane arithmetic, mirror geometry and ray, segment and plane intersections.
//
// A plane is a float vector (a, b, c, d): the points p with a·x + b·y + c·z + d·w = 0, so
// that its four-lane dot product with a point (w = 1) is the signed distance when (a, b, c)
// has unit length, as it has for the planes built here. Matrices follow gml: column
// vectors, translation in column 3, a product applying its right-hand factor first.
//
// Only the reflected camera throws: the bare internal error code kKivErrInvalidCamera.
// Every other function reports through its result and leaves its outputs untouched on
// failure unless its comment says otherwise. Reentrant; no shared state.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivPointSetTriangulation.h"
#include "base/math/KivValueTypes.h"

// Planes.

// The plane through the three points with unit normal along (p2 − p1) × (p3 − p1): the
// points run counter-clockwise seen from the side the normal points to. Exact square root
// and division. False, abcd untouched, for collinear points.
bool KivPlaneThreePointsToABCD(gml::Vector4f& abcd, const gml::Vector4f& p1,
                               const gml::Vector4f& p2, const gml::Vector4f& p3);
// (a, b, c) = the normal (w = 0) normalised over four lanes (zero below a squared length of
// 1e-6), d = −(that unit normal · point).
void KivPlanePointAndNormalToABCD(gml::Vector4f& abcd, const gml::Vector4f& point,
                                  const gml::Vector4f& normal);
// normal = (a, b, c, 0) normalised; point = where the plane meets the first axis in the
// order z, y, x whose coefficient exceeds 1e-6 in magnitude. False when (a, b, c) has a
// squared length below 1e-6: normal is then zero and point untouched.
bool KivPlaneABCDToPointAndNormal(gml::Vector4f& point, gml::Vector4f& normal,
                                  const gml::Vector4f& abcd);

// The axis to project along for a planar triangulation (KivProjectionAxis): the largest
// magnitude of the normal wins; x wins every tie and y wins a tie with z.
int CalculateProjectionDirectionFor2DTriangulationFromPlaneNormal(const gml::Vector4f& n);

// Reflections.

// The mirror in the plane through point with unit normal n, used as passed:
// x ↦ x − 2·(n·x − point·n)·n.
void KivCalculateWorldToReflectedWorldMatrix(gml::Matrix4f& out, const gml::Vector4f& point,
                                             const gml::Vector4f& normal);
// p − 2·(plane·p)·n̂ with n̂ the normalised (a, b, c); p's w is kept. The mirror image only
// for a plane with a unit normal.
void KivComputeReflectedPosition(gml::Vector4f& out, const gml::Vector4f& p,
                                 const gml::Vector4f& plane);
// The model-view matrix of the camera mirrored in the plane, for planar reflections: it
// looks through the mirror from the mirrored eye, and its frame is left-handed, so the
// image comes out mirrored. Throws kKivErrInvalidCamera for a degenerate plane or view;
// out may have been written by then.
void KivComputeReflectedCameraModelviewMatrixThrow(gml::Matrix4f& out,
                                                   const gml::Matrix4f& modelView,
                                                   const gml::Vector4f& plane);
// Takes reflection directions computed in eye space into the space of an environment map
// or image-based light placed by model: X·model⁻¹·V, V being the inverse view without its
// translation and X the quarter turn about x.
void KivCalculateSSEReflectionMatrix(gml::Matrix4f& out, const gml::Matrix4f& view,
                                     const gml::Matrix4f& model);
// The same with the world's up direction folded in: a Y-up world first turns a quarter
// back about x. A null model stands for the identity.
void KivCalculateSSEReflectionMatrixForEnvironmentMap(gml::Matrix4f& out, const gml::Matrix4f& view,
                                                      KivUpDirection up,
                                                      const gml::Matrix4f* model);

// Intersections.

// The ray origin + t·direction against the plane: false when it runs parallel (|d·n| at
// most 1e-12), when t is not finite, or when t ≤ 0 unless allowBehind. t is stored when
// the pointer is not null.
bool KivTestPlaneRayIntersection(const gml::Vector4f& planePoint, const gml::Vector4f& planeNormal,
                                 const gml::Vector4f& origin, const gml::Vector4f& direction,
                                 gml::Vector4f& hit, bool allowBehind, float* t);
// The segment a → b against the plane: true for 0 ≤ t ≤ 1, only t > 0 being accepted, so
// a segment that starts on the plane misses and one that ends on it hits. hit may have
// been written although the result is false (t > 1).
bool KivTestPlaneSegmentIntersection(const gml::Vector4f& planePoint,
                                     const gml::Vector4f& planeNormal, const gml::Vector4f& a,
                                     const gml::Vector4f& b, gml::Vector4f& hit);
// In double: false when both ends lie strictly on one side or the segment lies in the
// plane; else hit = a + t·(b − a) in all four lanes.
bool KivCalculateSegmentPlaneIntersectionSSE(gml::Vector4f& hit, const gml::Vector4f& a,
                                             const gml::Vector4f& b, const gml::Vector4f& plane);
// Three-float points and a four-float plane, in double: 1 or −1 when both ends lie on the
// positive or on the negative side (nothing written); else 0, with hit and t written unless
// the segment lies in the plane.
int CalculateSegmentPlaneIntersection(float* a, float* b, const float* plane, float* hit, float& t);
// Segments s[0]–s[1] and q[0]–q[1] in the XY plane, end points included; parallel
// segments never meet. hit = (x, y, 0, 1); offsets, when given, receive q[0] − hit and
// q[1] − hit.
bool KivTestSegmentSegmentXYIntersection(gml::Vector4f& hit, const gml::Vector4f* s,
                                         const gml::Vector4f* q, gml::Vector4f* offsets);
