/*
 * Turns a mesh face into the precomputed constants of the projected ray test, and answers bounds
 * queries from the corners. setUp must succeed before anything else is called, since it stores the
 * face index and vertex source through which the corners are read. The ray test itself uses only
 * the stored constants.
 */
#include "engine/quor/src/primitive/QuorTriangle.h"

#include <algorithm>
#include <cmath>

#include "engine/quor/src/primitive/QuorTriangleRayTest.h"

namespace Quor {

namespace {

constexpr float kSlabSeed = 1e12f;

float Dot4(const gml::Matrix4f& axes, int row, const float4& p) {
    return axes(row, 0) * p[0] + axes(row, 1) * p[1] + axes(row, 2) * p[2] + axes(row, 3) * p[3];
}

}  // namespace

bool Triangle::setUp(const double a[3], const double e1[3], const double e2[3], int face,
                     uint32_t faceFlags, PreShader* faceShader, TransformedTriMesh* owner,
                     const TriangleVertexSource* source) {
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) return false;

    // Ties go to the later axis: x loses to y or z, y loses to z.
    const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    const int dominant = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
    const int u = TRI_INTERSECT_TABLE[dominant + 1];
    const int v = TRI_INTERSECT_TABLE[dominant + 2];

    // N_k is the largest component, so the division is well conditioned and nu and nv stay within
    // [−1, 1].
    const double inverseNk = 1.0 / n[dominant];
    nu = static_cast<float>(n[u] * inverseNk);
    nv = static_cast<float>(n[v] * inverseNk);
    sign = n[dominant] < 0.0 ? -1.0f : 1.0f;
    ak = static_cast<float>(a[dominant]);
    au = static_cast<float>(a[u]);
    av = static_cast<float>(a[v]);

    double e1u = e1[u], e1v = e1[v], e2u = e2[u], e2v = e2[v];
    // The table's axes are cyclic, so this equals −N_k on every dominant axis.
    double determinant = e2u * e1v - e2v * e1u;
    if (determinant == 0.0) determinant = kZeroDeterminantReplacement;
    // Negating both edges along with the determinant keeps β / det and γ / det unchanged, while a
    // positive det lets the ray test compare β + γ ≤ det without dividing. For e1 = (1, 0, 0), e2
    // = (0, 1, 0): k = 2 and the determinant is −1; after the flip det = 1, beta0 = 1 and gamma1 =
    // 1, so β = H_u and γ = H_v.
    if (determinant < 0.0) {
        determinant = -determinant;
        e1u = -e1u;
        e1v = -e1v;
        e2u = -e2u;
        e2v = -e2v;
    }
    beta0 = static_cast<float>(-e2v);
    beta1 = static_cast<float>(e2u);
    gamma0 = static_cast<float>(e1v);
    gamma1 = static_cast<float>(-e1u);
    det = static_cast<float>(determinant);
    invDet = static_cast<float>(1.0 / determinant);

    k = dominant;
    index = face;
    flags = faceFlags;
    preShader = faceShader;
    mesh = owner;
    vertexSource = source;
    lightIndex = -1;
    return true;
}

float4 Triangle::getCentroid() const {
    return (corner(0) + corner(1) + corner(2)) / 3.0f;
}

// Minimum and maximum each rebuild the box from the corners; getBounds gives both in one pass.
float4 Triangle::getBoundsMin() const {
    return getBounds().mvMin;
}

float4 Triangle::getBoundsMax() const {
    return getBounds().mvMax;
}

// Projects the corners on four axes at once, one per matrix row; the row's fourth element is
// weighted by the corner's w.
float4 Triangle::getSlabMin(const gml::Matrix4f& axes) const {
    float4 result;
    for (int j = 0; j < 4; ++j)
        result[j] = std::min({kSlabSeed, Dot4(axes, j, corner(0)), Dot4(axes, j, corner(1)),
                              Dot4(axes, j, corner(2))});
    return result;
}

float4 Triangle::getSlabMax(const gml::Matrix4f& axes) const {
    float4 result;
    for (int j = 0; j < 4; ++j)
        result[j] = std::max({-kSlabSeed, Dot4(axes, j, corner(0)), Dot4(axes, j, corner(1)),
                              Dot4(axes, j, corner(2))});
    return result;
}

bool Triangle::intersectAnalytic(RayQueryContext& query, bool /*cullBackFaces*/) {
    // The last argument means the query's mpIgnore is not consulted here. A hit shortens mfTMax,
    // so later tests accept nothing farther.
    return TestTriangle<true, TriangleVisibility::ByRayKind, false>(*this, query);
}

void Triangle::updateSurfaceContextFromIntersectionPoint(const float4&, SurfaceContext*) const {}

}  // namespace Quor
