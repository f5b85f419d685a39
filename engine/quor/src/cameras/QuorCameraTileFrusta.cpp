// The bounding planes of the rays of a rectangle of the image window, for each camera that has
// them (QuorFrustum.h gives the layouts). Normals point out of the frustum for a camera whose
// placement does not mirror and whose window has bottom below top; either of those reverses the
// corners' winding in the world, and the normals are flipped to keep the orientation.

#include <cmath>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/cameras/QuorCamera.h"
#include "engine/quor/src/cameras/QuorCylindricalEnvCamera.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/cameras/QuorSphericalEnvCamera.h"

namespace Quor {

namespace {

// Full turn in radians; the window's x from 0 to 1 maps onto it.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// The environment frusta keep their corners off the poles.
constexpr float kLowestY = 0.000001f;
constexpr float kHighestY = 0.99999899f;
// Just under one half, so latitudes stop short of ±π/2 and their cosine stays above zero. For y =
// 0.75 the latitude is π/2 · 0.4999995 · 1, about 45 degrees.
constexpr float kLatitudeScale = 0.4999995f;

// Column k of the rectangle is one corner: row 0 its x, row 1 its y. The result is a direction or
// a point according to origin: the perspective window corner has w 0, the orthographic one w 1.
float4 Corner(const float4* rectangle, int k, const float4& origin, const float4& du,
              const float4& dv) {
    return origin + du * rectangle[0][k] + dv * rectangle[1][k];
}

// Bits 0 … 3: lanes x … w negative (sign bits, so −0 counts).
int32_t SignMask(const float4& v) {
    // For example (−1, 2, −3, 0) sets bits 0 and 2 and gives 5.
    int32_t mask = 0;
    for (int lane = 0; lane < 4; ++lane)
        if (std::signbit(v[lane])) mask |= 1 << lane;
    return mask;
}

// Reads the upper-left 3×3 block alone, which lets Determinant4 pass its minors inside a 4×4
// matrix.
float Determinant3(const gml::Matrix4f& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(2, 0) * m(1, 2)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1));
}

// Cofactor expansion along row 0; frustumFlip uses just the sign of the result.
float Determinant4(const gml::Matrix4f& m) {
    float det = 0.0f;
    for (int c = 0; c < 4; ++c) {
        gml::Matrix4f minor = gml::Matrix4f::Identity();
        for (int r = 1; r < 4; ++r) {
            // mc counts the columns kept: with c = 1, columns 0, 2 and 3 land in 0, 1 and 2.
            int mc = 0;
            for (int cc = 0; cc < 4; ++cc) {
                if (cc == c) continue;
                minor(r - 1, mc++) = m(r, cc);
            }
        }
        const float sign = (c % 2 == 0) ? 1.0f : -1.0f;
        det += sign * m(0, c) * Determinant3(minor);
    }
    return det;
}

// The eight planes of a pinhole frustum from origin o and corner directions d[0 … 3].
void EightPlaneFrustum(const float4& o, const float4* d, Frustum& frustum) {
    // The rays inside the rectangle are blends of the corner directions with non-negative weights,
    // so a sign shared by the four corners holds for the rays between them too.
    const int32_t mask = SignMask(d[0]);
    const bool sameSigns =
        SignMask(d[1]) == mask && SignMask(d[2]) == mask && SignMask(d[3]) == mask;
    frustum.mnRaySignMask = sameSigns ? mask : Frustum::kMixedSigns;
    frustum.mvCentralDirection = CameraNormalize((d[0] + d[1] + d[2] + d[3]) * 0.25f);
    float4 n[4];
    for (int k = 0; k < 4; ++k) {
        // Side plane k holds the origin and corner directions k and k + 1; the mask wraps corner 4
        // to 0. The order of the factors decides which way the normal points, so the caller must
        // hand in the corners already wound for outward normals.
        n[k] = CameraNormalize(gml::Cross(d[k], d[(k + 1) & 3]));
        n[k][3] = 0.0f;
        frustum.mvPlanes[k] = n[k];
        frustum.mvPlanes[k][3] = -gml::Dot3(n[k], o);
    }
    for (int k = 0; k < 4; ++k) {
        // Planes 4 to 7 touch the frustum along its edges. Both adjacent side normals are
        // perpendicular to the shared corner direction, so the double cross product gives their
        // sum times that direction's squared length: a plane through the edge, leaning halfway
        // between its neighbours. These normals are not unit length, so n · p + d is a distance
        // for planes 0 to 3 but just a side test here.
        const float4& through = d[(k + 1) & 3];
        float4 m = gml::Cross(through, gml::Cross(n[k] + n[(k + 1) & 3], through));
        m[3] = 0.0f;
        frustum.mvPlanes[4 + k] = m;
        frustum.mvPlanes[4 + k][3] = -gml::Dot3(m, o);
    }
    frustum.mvOrigin = o;
    // Planes and count are overwritten, whatever the record held before.
    frustum.mnPlanes = Frustum::kMaxPlanes;
}

float ClampPoleY(float y) {
    return y < kLowestY ? kLowestY : (y > kHighestY ? kHighestY : y);
}

}  // namespace

// A negative determinant means the placement mirrors. Mirroring and an upside-down window each
// reverse the winding, and together they cancel, hence the inequality of the two conditions.
bool PerspectiveCamera::frustumFlip() const {
    const bool mirrored = Determinant4(placementMatrix()) < 0.0f;
    return mirrored != (mfBottom > mfTop);
}

// Reads the eye, window vectors and aperture that prepare() derives, so prepare() must have run
// for the current placement and parameters.
void PerspectiveCamera::getTileFrustum(const float4* rectangle, float4* planes) const {
    const bool flip = frustumFlip();
    // hasFocusPlane() also guards the divisions by the focus distance further down.
    if (mfAperture == 0.0f || !hasFocusPlane()) {
        float4 c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = Corner(rectangle, k, mvCorner, mvDu, mvDv);
        float4 n[4];
        float4 points[4];
        for (int k = 0; k < 4; ++k) {
            n[k] = gml::Cross(c[k], c[(k + 1) & 3]);
            points[k] = mvEye;
        }
        generateFrustumFromPlaneArray(points, n, flip, planes, 0.0f);
        return;
    }
    const float4 lens = mvEye + mvRight * mfEyeSeparation;
    // A ray that leaves the lens at offset x and still meets the same focus point has its
    // near-plane direction shifted by −x · near / focus. With aperture 0.5, near 1 and focus
    // distance 10, a is 0.05; s is the same shift for the eye separation.
    const float a = mfAperture * mfNear / mfFocusDistance;
    const float s = mfEyeSeparation * mfNear / mfFocusDistance;
    const float4 ar = mvRight * a;
    const float4 au = mvUp * a;
    float4 v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = Corner(rectangle, k, mvCorner, mvDu, mvDv) - mvRight * s;
    // Each corner moves outward along the window's own axes: 0 left and down, 1 right and down, 2
    // right and up, 3 left and up. This depends on the corner order, so the corners must not be
    // reordered before it.
    v[0] = v[0] - ar - au;
    v[1] = v[1] + ar - au;
    v[2] = v[2] + ar + au;
    v[3] = v[3] - ar + au;
    float4 n[4];
    float4 points[4];
    for (int k = 0; k < 4; ++k) {
        n[k] = gml::Cross(v[k], v[(k + 1) & 3]);
        points[k] = lens;
    }
    generateFrustumFromPlaneArray(points, n, flip, planes, mfAperture);
}

void PerspectiveCamera::getBoundedTileFrustum(const float4* rectangle, Frustum& frustum,
                                              const float4* box) const {
    const bool flip = frustumFlip();
    if (mfAperture == 0.0f || !hasFocusPlane()) {
        float4 c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = Corner(rectangle, k, mvCorner, mvDu, mvDv);
        // Exchanging corners 1 and 3 reverses the winding, which turns the normals of both plane
        // groups at once.
        if (flip) std::swap(c[1], c[3]);
        EightPlaneFrustum(mvEye, c, frustum);
        return;
    }

    const float4 view = CameraNormalize(getViewDirection(mvEye));
    float farthest = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the box row for x, y and z: i = 5 takes x and z from row 1
        // and y from row 0. The loop finds the greatest depth of the box along the view.
        const float4 corner(box[i & 1][0], box[(i >> 1) & 1][1], box[(i >> 2) & 1][2], 1.0f);
        farthest = std::max(farthest, gml::Dot3(corner - mvEye, view));
    }
    // With aperture 0.5, focus distance 10 and farthest depth 40 this is 30 · 0.5 / 40 = 0.375,
    // and it nears the full aperture as the box reaches further away.
    const float apertureAtDepth = mfFocusDistance < farthest
                                      ? (farthest - mfFocusDistance) * mfAperture / farthest
                                      : mfAperture;
    const float s = mfEyeSeparation * mfNear / mfFocusDistance;
    float4 v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = Corner(rectangle, k, mvCorner, mvDu, mvDv) - mvRight * s;
    const auto widen = [&](float a, float4* out) {
        const float4 ar = mvRight * a;
        const float4 au = mvUp * a;
        out[0] = v[0] - ar - au;
        out[1] = v[1] + ar - au;
        out[2] = v[2] + ar + au;
        out[3] = v[3] - ar + au;
    };

    // The sign test takes the full aperture, not the depth-limited one used for the planes, so the
    // mask allows for the wider spread of directions.
    float4 full[4];
    widen(mfAperture * mfNear / mfFocusDistance, full);
    const int32_t mask = SignMask(full[0]);
    const bool sameSigns =
        SignMask(full[1]) == mask && SignMask(full[2]) == mask && SignMask(full[3]) == mask;
    if (!sameSigns || mask > 7) QUOR_KIV_REPORT("[ nRaySignMask<8 && nRaySignMask>-1 ]");
    frustum.mnRaySignMask = sameSigns ? mask : Frustum::kMixedSigns;

    float4 w[4];
    widen(apertureAtDepth * mfNear / mfFocusDistance, w);
    for (float4& corner : w)
        corner = CameraNormalize(corner);
    const float4 lens = mvEye + mvRight * mfEyeSeparation;
    for (int k = 0; k < 4; ++k) {
        float4 n = gml::Cross(w[k], w[(k + 1) & 3]);
        // The normals are negated here instead of swapping corners, because widen() relies on the
        // corner order.
        if (flip) n = -n;
        n[3] = 0.0f;
        // Planes are appended at mnPlanes, unlike the pinhole branch: a record with the default
        // count 0 ends up with four, and a plane that would not fit is reported and left out.
        if (frustum.mnPlanes >= Frustum::kMaxPlanes || frustum.mnPlanes < 0) {
            QUOR_KIV_REPORT("[ mnPlanes<8 ]");
            continue;
        }
        float4& plane = frustum.mvPlanes[frustum.mnPlanes++];
        plane = n;
        plane[3] = -gml::Dot3(n, lens + n * mfAperture);
    }
}

void OrthographicCamera::getBoundedTileFrustum(const float4* rectangle, Frustum& frustum,
                                               const float4* /*box*/) const {
    float4 p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = Corner(rectangle, k, mvCorner, mvDu, mvDv);
    // An upside-down window reverses the corner order; the swap puts it back before the edges are
    // taken.
    if (mfBottom > mfTop) std::swap(p[1], p[3]);
    // The rays share one direction, so the mask is exact and is never kMixedSigns.
    frustum.mnRaySignMask = SignMask(mvViewDirection);
    frustum.mvCentralDirection = CameraNormalize(mvViewDirection);
    for (int k = 0; k < 4; ++k) {
        // Each plane holds one window edge and the view direction. Looking along −z with the
        // bottom edge running along +x, the cross product is −y, which points out below the
        // window.
        float4 n =
            CameraNormalize(gml::Cross(mvViewDirection, CameraNormalize(p[(k + 1) & 3] - p[k])));
        n[3] = 0.0f;
        frustum.mvPlanes[k] = n;
        frustum.mvPlanes[k][3] = -gml::Dot3(n, p[k]);
    }
    frustum.mnPlanes = 4;
}

void CylindricalEnvCamera::getTileFrustum(const float4* rectangle, float4* planes) const {
    float4 d[4];
    for (int k = 0; k < 4; ++k) {
        // Must match the mapping in generateRays: x = 0.25 is a quarter turn and gives a direction
        // along −y.
        const float angle = kTwoPi * rectangle[0][k];
        const float y = ClampPoleY(rectangle[1][k]);
        d[k] = float4(mfNear * std::cos(angle), -mfNear * std::sin(angle),
                      mfNear * mfHeightFactor * (y - 0.5f), 0.0f);
    }
    float4 n[4];
    float4 points[4];
    for (int k = 0; k < 4; ++k) {
        n[k] = gml::Cross(d[k], d[(k + 1) & 3]);
        points[k] = mvEye;
    }
    // No flip: the directions are built in world axes and take just the position from the
    // placement, so a mirroring placement cannot reverse the corners.
    generateFrustumFromPlaneArray(points, n, false, planes, 0.0f);
}

void SphericalEnvCamera::getTileFrustum(const float4* rectangle, float4* planes) const {
    float4 d[4];
    for (int k = 0; k < 4; ++k) {
        const float longitude = kTwoPi * rectangle[0][k];
        // y = 0.5 is level, with 0 and 1 near straight down and up along the world's y axis; x = 0
        // at level looks along +x, and growing x turns towards +z.
        const float latitude = (kTwoPi * ClampPoleY(rectangle[1][k]) - kPi) * kLatitudeScale;
        d[k] = float4(std::cos(longitude) * std::cos(latitude), std::sin(latitude),
                      std::sin(longitude) * std::cos(latitude), 0.0f) *
               mfNear;
    }
    float4 n[4];
    float4 points[4];
    for (int k = 0; k < 4; ++k) {
        n[k] = gml::Cross(d[k], d[(k + 1) & 3]);
        points[k] = mvEye;
    }
    generateFrustumFromPlaneArray(points, n, false, planes, 0.0f);
}

}  // namespace Quor
