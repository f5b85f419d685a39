/*
 * Builds right-handed frames by normalising the given direction and getting the remaining axes
 * from cross products. With one direction, perpendicular supplies the second axis; with two, their
 * cross product gives the axis at right angles to both. The order of the factors follows the cycle
 * U × V = W, V × W = U, W × U = V, and swapping a pair would mirror the frame. No factory checks
 * its input, so a zero direction or two parallel ones spread not-a-number into the axes.
 */
#include "engine/quor/src/Math/QuorOrthonormalBasis3.h"

#include <cmath>

namespace Quor {

namespace {

float4 WithoutW(const float4& v) {
    return float4(v.x(), v.y(), v.z(), 0.0f);
}

// v scaled to unit length over all four lanes; NaN in every lane for a zero or infinite v,
// the zero vector only when the squared length is not a number.
float4 NormalizeEstimate(const float4& v) {
    const float lengthSquared = gml::LengthSquared(v);
    if (std::isnan(lengthSquared)) return float4{};
    return v * gml::ApproxReciprocalSqrt(lengthSquared);
}

float4 Cross3(const float4& a, const float4& b) {
    return float4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                  a.x() * b.y() - a.y() * b.x(), 0.0f);
}

}  // namespace

// Dropping the smallest component keeps the result away from zero: its length is at least
// √(2/3)·|v|² for any nonzero v. For (1, 2, 3) the first case gives (−13, 2, 3), whose dot product
// with v is −13 + 4 + 9 = 0. The result can jump where the smallest axis changes, so neighbouring
// directions may get frames turned far apart.
float4 perpendicular(const float4& v) {
    const float x = v.x(), y = v.y(), z = v.z();
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ay > ax && az > ax) return float4(-(y * y + z * z), x * y, x * z, 0.0f);  // v×(v×eX)
    if (az > ay) return float4(-x * y, x * x + z * z, -y * z, 0.0f);  // eY·|v|² − (v·eY)·v
    return float4(x * z, y * z, -(x * x + y * y), 0.0f);              // v×(v×eZ)
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromU(const float4& u) {
    const float4 U = NormalizeEstimate(u);
    // Takes the raw u, so this vector grows with |u|² and its squared length with |u|⁴, which
    // overflows far sooner than that of u itself. CreateFromW avoids this by passing the unit
    // axis.
    const float4 V = NormalizeEstimate(perpendicular(u));
    return OrthonormalBasis3(U, V, Cross3(U, V));
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromV(const float4& v) {
    const float4 V = NormalizeEstimate(v);
    const float4 U = NormalizeEstimate(perpendicular(v));
    return OrthonormalBasis3(U, V, Cross3(U, V));
}

// For w = (0, 0, 1) the tie between x and y falls to y, giving U = (0, 1, 0) and V = W × U = (−1,
// 0, 0).
OrthonormalBasis3 OrthonormalBasis3::CreateFromW(const float4& w) {
    const float4 W = NormalizeEstimate(w);
    const float4 U = NormalizeEstimate(perpendicular(W));
    return OrthonormalBasis3(U, NormalizeEstimate(Cross3(W, U)), W);
}

OrthonormalBasis3 OrthonormalBasis3::FastCreateFromW(const float4& w) {
    const float4 W = NormalizeEstimate(w);
    const float4 U = NormalizeEstimate(perpendicular(W));
    return OrthonormalBasis3(U, Cross3(W, U), W);
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromUV(const float4& u, const float4& v) {
    const float4 U = NormalizeEstimate(u);
    const float4 W = NormalizeEstimate(Cross3(U, v));
    // Needs no normalising, because W and U are already unit length and at right angles, up to the
    // error of the estimate.
    return OrthonormalBasis3(U, Cross3(W, U), W);
}

// With v = (0, 1, 0) and u = (1, 1, 0), u × V gives W = (0, 0, 1) and V × W gives U = (1, 0, 0): u
// has lost its part along V.
OrthonormalBasis3 OrthonormalBasis3::CreateFromVU(const float4& v, const float4& u) {
    const float4 V = NormalizeEstimate(v);
    const float4 W = NormalizeEstimate(Cross3(u, V));
    return OrthonormalBasis3(Cross3(V, W), V, W);
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromUW(const float4& u, const float4& w) {
    const float4 U = NormalizeEstimate(u);
    const float4 V = NormalizeEstimate(Cross3(w, U));
    return OrthonormalBasis3(U, V, Cross3(U, V));
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromWU(const float4& w, const float4& u) {
    const float4 W = NormalizeEstimate(w);
    const float4 V = NormalizeEstimate(Cross3(W, u));
    return OrthonormalBasis3(Cross3(V, W), V, W);
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromVW(const float4& v, const float4& w) {
    const float4 V = NormalizeEstimate(v);
    const float4 U = NormalizeEstimate(Cross3(V, w));
    return OrthonormalBasis3(U, V, Cross3(U, V));
}

OrthonormalBasis3 OrthonormalBasis3::CreateFromWV(const float4& w, const float4& v) {
    const float4 W = NormalizeEstimate(w);
    const float4 U = NormalizeEstimate(Cross3(v, W));
    return OrthonormalBasis3(U, Cross3(W, U), W);
}

// Each column gathers one world component of the three axes, which puts the axes in the rows. For
// an orthonormal frame this transpose is also the inverse of GetCanonicalToBasisMatrix.
gml::Matrix4f OrthonormalBasis3::GetBasisToCanonicalMatrix() const {
    return gml::Matrix4f::FromColumns(
        float4(mvU.x(), mvV.x(), mvW.x(), 0.0f), float4(mvU.y(), mvV.y(), mvW.y(), 0.0f),
        float4(mvU.z(), mvV.z(), mvW.z(), 0.0f), float4(0.0f, 0.0f, 0.0f, 1.0f));
}

gml::Matrix4f OrthonormalBasis3::GetCanonicalToBasisMatrix() const {
    return gml::Matrix4f::FromColumns(WithoutW(mvU), WithoutW(mvV), WithoutW(mvW),
                                      float4(0.0f, 0.0f, 0.0f, 1.0f));
}

// The w of p is ignored, so points and directions are treated alike and nothing is translated.
float4 OrthonormalBasis3::Transform(const float4& p) const {
    return WithoutW(mvU * p.x() + mvV * p.y() + mvW * p.z());
}

}  // namespace Quor
