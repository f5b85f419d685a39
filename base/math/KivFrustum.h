#pragma once
// KivSSEFrustum, the engine's six-plane volume: a camera's view volume (from its
// view-projection matrix, optionally narrowed to part of the viewport) or a box's volume.
// Beside it, the planes through three points in SIMD, float and double forms, the signed
// distance of a point from a plane, and turning a plane towards a point.
//
// Corner (i, j, k), each 0 or 1, is corner number i + 2j + 4k. For a view volume i runs
// from left to right, j from bottom to top and k from near to far. Every plane's normal
// (a, b, c) has unit length and points into the volume: inside points have a positive
// distance p·plane (p with w = 1).
//
// The plane order lists pointers to the planes as near (k = 0), far (k = 1), top (j = 1),
// bottom (j = 0), left (i = 0), right (i = 1). It points into the same object, so copies
// re-point it at their own planes; it is null until a build has succeeded, and the
// operations that walk it then give up. Value type; no shared state.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivValueTypes.h"

struct alignas(16) KivSSEFrustum {
    static constexpr int kCornerCount = 8;
    static constexpr int kPlaneCount = 6;
    static constexpr int kEdgeCount = 12;

    // Storage order of the planes.
    enum Face : int { kFaceK0 = 0, kFaceK1, kFaceI0, kFaceI1, kFaceJ1, kFaceJ0 };

    gml::Vector4f corners[kCornerCount]{};
    gml::Vector4f* planeOrder[kPlaneCount]{};
    // The loop of the face k = 0 (0→2, 2→3, 3→1, 1→0), that of k = 1 (4→6, 6→7, 7→5, 5→4),
    // then the four edges joining them (0→4, 2→6, 3→7, 1→5).
    gml::Vector4f edges[kEdgeCount][2]{};
    gml::Vector4f planes[kPlaneCount]{};

    KivSSEFrustum() = default;
    // Builds from corners given as float[8][3]; the result of the build is not reported.
    explicit KivSSEFrustum(const float (*cornerPoints)[3]);
    KivSSEFrustum(const KivSSEFrustum& other);
    KivSSEFrustum& operator=(const KivSSEFrustum& other);
    ~KivSSEFrustum() = default;

    // Builds from eight corner points. The plane order is cleared first and set only on
    // success; false when some face's plane passes through the opposite face's corner
    // (flat or twisted corners).
    bool MakeFrustum(const gml::Vector4f* cornerPoints);
    bool MakeFrustum(const float (*cornerPoints)[3]);
    bool MakeFrustumFromBoundingBox(const KivBoundingBox& box);
    // The view volume of the view-projection matrix m: clip space −1..1 on every axis, k = 0
    // being the near plane. rect, when given, holds (x0, y0, x1, y1) in the 0..1 units of
    // the viewport. A singular matrix, a degenerate rect or a corner behind the eye fails
    // before anything is changed.
    bool MakeFrustum(const gml::Matrix4f& m, const gml::Vector4f* rect);

    // Corner i + 2j + 4k, or the zero vector unless i, j and k are each 0 or 1.
    gml::Vector4f GetPoint(int i, int j, int k) const;
    gml::Vector4f CalculateFrustumCenterPoint() const;
    // in clipped by the six planes in plane order. An inverted input, or a frustum without
    // planes, leaves out = in. The extremes of out are those of the clipped box; its centre
    // and corners are left for the caller to recompute.
    void CullBoundingBox(KivSSEBoundingBox& out, const KivSSEBoundingBox& in) const;
    // The cross-section of the volume with the plane through point with the given normal,
    // as triangles, three points each, into out (room for capacity ≥ 6 points); *count
    // receives the number of triangles and centroid, when given and the section has four
    // or more corners, their mean. False for missing outputs, too small a capacity or a
    // failed triangulation. A plane that misses the volume gives true and no triangle.
    bool CullPlane(const gml::Vector4f& point, const gml::Vector4f& normal, gml::Vector4f* out,
                   int* count, int capacity, gml::Vector4f* centroid) const;
    // The nearest point ahead of origin where the ray meets one of the planes, and that
    // plane's index in the plane order; −1 (hit untouched) when it meets none.
    int IntersectRayWithFrustum(gml::Vector4f& hit, const gml::Vector4f& origin,
                                const gml::Vector4f& direction) const;

  private:
    void PointPlaneOrderAtOwnPlanes(const KivSSEFrustum& source);
};

// The plane through a, b and c with unit normal (b − a) × (c − a): the points run
// counter-clockwise seen from its positive side. Computed in double and stored as floats;
// collinear points give (0, 0, 0, 0).
void KivSSEMakePlane(gml::Vector4f& plane, const gml::Vector4f& a, const gml::Vector4f& b,
                     const gml::Vector4f& c);
// The same plane from the first three floats of three positions, in single precision, or
// in double from the float inputs. False for collinear points, abcd then untouched.
bool CalcABCD(const KivPosition* a, const KivPosition* b, const KivPosition* c, float* abcd);
bool CalcABCD(const KivPosition* a, const KivPosition* b, const KivPosition* c, double* abcd);
// From nine doubles. abcd is zeroed first, so collinear points (false) leave it zero.
bool CalcABCD(double ax, double ay, double az, double bx, double by, double bz, double cx,
              double cy, double cz, double* abcd);
// p·plane over four lanes: the signed distance of a point with w = 1.
float KivSSETestPointAgainstPlane(const gml::Vector4f& p, const gml::Vector4f& plane);
// Turns the plane so that p lies on its positive side. False, the plane unchanged, when p
// lies on the plane (|p·plane| < 1e-12).
bool KivSSEAssignPositiveSidePointToAPlane(const gml::Vector4f& p, gml::Vector4f& plane);
