/*
 * Builds a convex volume of six planes from eight corners and tests boxes, planes and rays against
 * it. Every builder ends in the MakeFrustum that takes Vector4f points, which derives the planes,
 * then planeOrder, then the edges. CullBoundingBox and IntersectRayWithFrustum walk planeOrder and
 * give up on a null entry, whereas CullPlane intersects the edges. The free plane functions share
 * one template for the arithmetic, and the volume's own planes are made and oriented with two of
 * them.
 */
#include "base/math/KivFrustum.h"

#include <cmath>
#include <cstddef>

#include "base/math/KivPlanes.h"
#include "base/math/KivPointSetTriangulation.h"

namespace {

constexpr float kOnPlaneDistance = 1e-12f;
constexpr float kMinReciprocalDeterminant = 1e-12f;
constexpr float kMinRectExtent = 1e-20f;
// A plane cuts at most the twelve edges; the collection never holds more than this.
constexpr int kMaxCrossings = 31;

// Per face (storage order): three corners it passes through and a corner of the opposite
// face that it must see on its positive side.
struct FaceCorners {
    int a, b, c, inside;
};
// The three corners fix the plane but not which way it faces; MakeFrustum turns it towards inside
// afterwards. For i = 0 the corners 0, 2 and 4 are even numbers and the inside corner 1 is odd.
constexpr FaceCorners kFaceCorners[KivSSEFrustum::kPlaneCount] = {
    {0, 1, 2, 4},  // k = 0
    {4, 5, 6, 0},  // k = 1
    {0, 2, 4, 1},  // i = 0
    {1, 3, 5, 0},  // i = 1
    {2, 3, 6, 0},  // j = 1
    {0, 1, 4, 2},  // j = 0
};

// Entry p is the storage index behind planeOrder[p], so the order of clipping and the index
// returned by IntersectRayWithFrustum follow this list: a result of 2 means the face j = 1, stored
// in planes[4].
constexpr KivSSEFrustum::Face kPlaneOrder[KivSSEFrustum::kPlaneCount] = {
    KivSSEFrustum::kFaceK0, KivSSEFrustum::kFaceK1, KivSSEFrustum::kFaceJ1,
    KivSSEFrustum::kFaceJ0, KivSSEFrustum::kFaceI0, KivSSEFrustum::kFaceI1};

constexpr int kEdgeCorners[KivSSEFrustum::kEdgeCount][2] = {
    {0, 2}, {2, 3}, {3, 1}, {1, 0}, {4, 6}, {6, 7}, {7, 5}, {5, 4}, {0, 4}, {2, 6}, {3, 7}, {1, 5}};

int CornerNumber(int i, int j, int k) {
    return i + 2 * j + 4 * k;
}

// The plane through three points; the scalar type sets the precision of the arithmetic.
template <typename T>
bool PlaneThroughPoints(const T (&a)[3], const T (&b)[3], const T (&c)[3], T (&abcd)[4]) {
    // Example: a = (0, 0, 2), b = (1, 0, 2), c = (0, 1, 2) give n = (0, 0, 1) and d = −2, so the
    // point (0, 0, 5) is at distance 3. d is divided by the same length as n; otherwise distances
    // would come out scaled.
    const T u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const T v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const T n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                    u[0] * v[1] - u[1] * v[0]};
    const T length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == T(0)) return false;
    const T d = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
    abcd[0] = n[0] / length;
    abcd[1] = n[1] / length;
    abcd[2] = n[2] / length;
    abcd[3] = d / length;
    return true;
}

template <typename T, typename From>
void Widen(const From* p, T (&out)[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<T>(p[i]);
}

template <typename T>
bool PlaneThroughPositions(const KivPosition* a, const KivPosition* b, const KivPosition* c,
                           T* abcd) {
    T pa[3], pb[3], pc[3], plane[4];
    Widen(&a->x, pa);
    Widen(&b->x, pb);
    Widen(&c->x, pc);
    if (!PlaneThroughPoints(pa, pb, pc, plane)) return false;
    for (int i = 0; i < 4; ++i)
        abcd[i] = plane[i];
    return true;
}

bool AllFinite(const gml::Matrix4f& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i])) return false;
    return true;
}

// Takes clip coordinates to the cube [0, 1]³: (x, y, z, w) ↦ ((x + w)/2, (y + w)/2,
// (z + w)/2, w).
gml::Matrix4f ClipToUnitCube() {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    // The fourth column adds w/2: a point on the left clip plane, x = −w, goes to 0, and one on
    // the right, x = w, goes to w, which is 1 after the division.
    for (int i = 0; i < 3; ++i) {
        m(i, i) = 0.5f;
        m(i, 3) = 0.5f;
    }
    return m;
}

}  // namespace

KivSSEFrustum::KivSSEFrustum(const float (*cornerPoints)[3]) {
    // The result is dropped here, but a failed build still shows in planeOrder, whose entries are
    // then null.
    MakeFrustum(cornerPoints);
}

KivSSEFrustum::KivSSEFrustum(const KivSSEFrustum& other) {
    *this = other;
}

KivSSEFrustum& KivSSEFrustum::operator=(const KivSSEFrustum& other) {
    if (this == &other) return *this;
    for (int i = 0; i < kCornerCount; ++i)
        corners[i] = other.corners[i];
    for (int e = 0; e < kEdgeCount; ++e) {
        edges[e][0] = other.edges[e][0];
        edges[e][1] = other.edges[e][1];
    }
    for (int p = 0; p < kPlaneCount; ++p)
        planes[p] = other.planes[p];
    PointPlaneOrderAtOwnPlanes(other);
    return *this;
}

void KivSSEFrustum::PointPlaneOrderAtOwnPlanes(const KivSSEFrustum& source) {
    for (int p = 0; p < kPlaneCount; ++p) {
        const gml::Vector4f* theirs = source.planeOrder[p];
        // Rebased by index: a pointer to source.planes[4] becomes &planes[4]. Copying the pointer
        // itself would make this object clip with the planes of source, and it would dangle once
        // source is gone.
        planeOrder[p] = theirs != nullptr ? &planes[theirs - source.planes] : nullptr;
    }
}

bool KivSSEFrustum::MakeFrustum(const gml::Vector4f* cornerPoints) {
    for (auto& entry : planeOrder)
        entry = nullptr;
    for (int i = 0; i < kCornerCount; ++i)
        corners[i] = cornerPoints[i];
    // Collinear corners get the zero plane from KivSSEMakePlane, whose distance to the inside
    // corner is 0, so the same test rejects them. By then corners and possibly some planes hold
    // new values, while planeOrder is still null.
    for (int f = 0; f < kPlaneCount; ++f) {
        const FaceCorners& face = kFaceCorners[f];
        KivSSEMakePlane(planes[f], corners[face.a], corners[face.b], corners[face.c]);
        if (!KivSSEAssignPositiveSidePointToAPlane(corners[face.inside], planes[f])) return false;
    }
    for (int p = 0; p < kPlaneCount; ++p)
        planeOrder[p] = &planes[kPlaneOrder[p]];
    for (int e = 0; e < kEdgeCount; ++e) {
        edges[e][0] = corners[kEdgeCorners[e][0]];
        edges[e][1] = corners[kEdgeCorners[e][1]];
    }
    return true;
}

bool KivSSEFrustum::MakeFrustum(const float (*cornerPoints)[3]) {
    gml::Vector4f points[kCornerCount];
    for (int i = 0; i < kCornerCount; ++i)
        points[i] = gml::Point(cornerPoints[i][0], cornerPoints[i][1], cornerPoints[i][2]);
    return MakeFrustum(points);
}

bool KivSSEFrustum::MakeFrustumFromBoundingBox(const KivBoundingBox& box) {
    // A box that is flat along an axis fails in MakeFrustum: with zMin = zMax, corner 4 coincides
    // with corner 0 and lies on the plane k = 0.
    gml::Vector4f points[kCornerCount];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                points[CornerNumber(i, j, k)] =
                    gml::Point(i != 0 ? box.xMax : box.xMin, j != 0 ? box.yMax : box.yMin,
                               k != 0 ? box.zMax : box.zMin);
            }
    return MakeFrustum(points);
}

bool KivSSEFrustum::MakeFrustum(const gml::Matrix4f& m, const gml::Vector4f* rect) {
    float reciprocalDeterminant = 0.0f;
    // The product takes world points to the cube, so its inverse takes the cube's corners back to
    // the world.
    const gml::Matrix4f cubeToWorld = gml::Inverse(ClipToUnitCube() * m, &reciprocalDeterminant);
    // An exact reciprocal of a zero determinant would be infinite rather than NaN.
    if (!std::isfinite(reciprocalDeterminant) ||
        !(std::fabs(reciprocalDeterminant) > kMinReciprocalDeterminant) ||
        !AllFinite(cubeToWorld)) {
        return false;
    }
    float x0 = 0.0f, y0 = 0.0f, x1 = 1.0f, y1 = 1.0f;
    if (rect != nullptr) {
        x0 = rect->x();
        y0 = rect->y();
        x1 = rect->z();
        y1 = rect->w();
        // The negated comparisons make NaN fail as well. A rect with x0 > x1 passes, and its
        // planes still point inwards because MakeFrustum orients each by a corner of the opposite
        // face.
        if (!(std::fabs(x0 - x1) >= kMinRectExtent) || !(std::fabs(y0 - y1) >= kMinRectExtent)) {
            return false;
        }
    }
    gml::Vector4f points[kCornerCount];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const gml::Vector4f p = cubeToWorld * gml::Point(i != 0 ? x1 : x0, j != 0 ? y1 : y0,
                                                                 static_cast<float>(k));
                // This w is the reciprocal of the clip-space w: a corner with clip w = 4 comes out
                // with w = 0.25 and its coordinates scaled alike, so the division restores the
                // world point.
                const float w = p.w();
                if (!std::isfinite(w) || w <= 0.0f) return false;
                const gml::Vector4f corner = gml::Point(p.x() / w, p.y() / w, p.z() / w);
                if (!std::isfinite(corner.x()) || !std::isfinite(corner.y()) ||
                    !std::isfinite(corner.z())) {
                    return false;
                }
                points[CornerNumber(i, j, k)] = corner;
            }
    return MakeFrustum(points);
}

gml::Vector4f KivSSEFrustum::GetPoint(int i, int j, int k) const {
    const auto isBit = [](int v) { return v == 0 || v == 1; };
    if (!isBit(i) || !isBit(j) || !isBit(k)) return gml::Vector4f{};
    return corners[CornerNumber(i, j, k)];
}

gml::Vector4f KivSSEFrustum::CalculateFrustumCenterPoint() const {
    gml::Vector4f sum{};
    for (const auto& corner : corners)
        sum += corner;
    return sum * (1.0f / kCornerCount);
}

void KivSSEFrustum::CullBoundingBox(KivSSEBoundingBox& out, const KivSSEBoundingBox& in) const {
    out = in;
    for (int axis = 0; axis < 3; ++axis)
        if (in.maximum[axis] < in.minimum[axis]) return;
    // Clipping runs on a copy, so giving up at a null plane leaves out equal to in. Points and
    // segments are recomputed between planes because a cut can change the box they derive from;
    // after the last cut nothing here reads them.
    KivSSEBoundingBox working = in;
    working.RecalcPointsAndSegments();
    for (int p = 0; p < kPlaneCount; ++p) {
        if (planeOrder[p] == nullptr) return;
        working.CullWithAPlane(*planeOrder[p]);
        if (p + 1 < kPlaneCount) working.RecalcPointsAndSegments();
    }
    out = working;
}

bool KivSSEFrustum::CullPlane(const gml::Vector4f& point, const gml::Vector4f& normal,
                              gml::Vector4f* out, int* count, int capacity,
                              gml::Vector4f* centroid) const {
    if (out == nullptr || count == nullptr || capacity < kKivMinPointSetCapacity) return false;
    gml::Vector4f crossings[kMaxCrossings + 1];
    int found = 0;
    for (const auto& edge : edges) {
        gml::Vector4f hit;
        if (!KivTestPlaneSegmentIntersection(point, normal, edge[0], edge[1], hit)) continue;
        crossings[found++] = hit;
        // The number of crossings has to stay below capacity: with capacity 6 the sixth one
        // already returns false, and *count then keeps whatever the caller had in it.
        if (found >= capacity || found > kMaxCrossings) return false;
    }
    *count = 0;
    // Fewer than three crossings enclose no area. Three are the triangle itself and leave centroid
    // unset; more need the triangulation, in a projection chosen from the plane's normal.
    if (found < 3) return true;
    if (found == 3) {
        for (int k = 0; k < 3; ++k)
            out[k] = crossings[k];
        *count = 1;
        return true;
    }
    if (centroid != nullptr) {
        gml::Vector4f sum{};
        for (int k = 0; k < found; ++k)
            sum += crossings[k];
        *centroid = sum * (1.0f / static_cast<float>(found));
    }
    return KivTriangulateABunchOfPoints(
        crossings, found, CalculateProjectionDirectionFor2DTriangulationFromPlaneNormal(normal),
        out, count, capacity);
}

int KivSSEFrustum::IntersectRayWithFrustum(gml::Vector4f& hit, const gml::Vector4f& origin,
                                           const gml::Vector4f& direction) const {
    // This is a squared distance, so a meeting point 1e10 or farther from origin is ignored. The
    // strict comparison below keeps the earlier plane in the order when two are equally near, as
    // on an edge.
    float bestDistanceSquared = 1e20f;
    int best = -1;
    for (int p = 0; p < kPlaneCount; ++p) {
        if (planeOrder[p] == nullptr) return -1;
        gml::Vector4f planePoint{}, planeNormal{}, meeting;
        KivPlaneABCDToPointAndNormal(planePoint, planeNormal, *planeOrder[p]);
        // The planes are unbounded: seen from inside the volume the nearest meeting point lies on
        // its surface, but from outside it may lie beside the face.
        if (!KivTestPlaneRayIntersection(planePoint, planeNormal, origin, direction, meeting, false,
                                         nullptr)) {
            continue;
        }
        const float distanceSquared = gml::LengthSquared(meeting - origin);
        if (distanceSquared < bestDistanceSquared) {
            bestDistanceSquared = distanceSquared;
            hit = meeting;
            best = p;
        }
    }
    return best;
}

void KivSSEMakePlane(gml::Vector4f& plane, const gml::Vector4f& a, const gml::Vector4f& b,
                     const gml::Vector4f& c) {
    double pa[3], pb[3], pc[3], abcd[4];
    Widen(a.data(), pa);
    Widen(b.data(), pb);
    Widen(c.data(), pc);
    if (!PlaneThroughPoints(pa, pb, pc, abcd)) {
        plane = gml::Vector4f{};
        return;
    }
    plane = gml::Vector4f(abcd[0], abcd[1], abcd[2], abcd[3]);
}

bool CalcABCD(const KivPosition* a, const KivPosition* b, const KivPosition* c, float* abcd) {
    return PlaneThroughPositions(a, b, c, abcd);
}

bool CalcABCD(const KivPosition* a, const KivPosition* b, const KivPosition* c, double* abcd) {
    return PlaneThroughPositions(a, b, c, abcd);
}

bool CalcABCD(double ax, double ay, double az, double bx, double by, double bz, double cx,
              double cy, double cz, double* abcd) {
    for (int i = 0; i < 4; ++i)
        abcd[i] = 0.0;
    const double pa[3] = {ax, ay, az}, pb[3] = {bx, by, bz}, pc[3] = {cx, cy, cz};
    double plane[4];
    if (!PlaneThroughPoints(pa, pb, pc, plane)) return false;
    for (int i = 0; i < 4; ++i)
        abcd[i] = plane[i];
    return true;
}

float KivSSETestPointAgainstPlane(const gml::Vector4f& p, const gml::Vector4f& plane) {
    return gml::Dot4(p, plane);
}

bool KivSSEAssignPositiveSidePointToAPlane(const gml::Vector4f& p, gml::Vector4f& plane) {
    // Example: p = (0, 0, 0, 1) and plane (0, 0, 1, −2) give −2; negating all four components
    // gives (0, 0, −1, 2) and distance 2, the same plane facing the other way. The negated test
    // also returns false for a NaN distance.
    const float distance = gml::Dot4(p, plane);
    if (!(std::fabs(distance) >= kOnPlaneDistance)) return false;
    if (distance < 0.0f) plane = -plane;
    return true;
}
