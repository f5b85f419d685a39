/*
 * Builds projection and view matrices, converts points between clip space and viewport pixels,
 * maps rectangles onto one another, and measures or offsets triangles. The frustum, perspective
 * and rectangle-mapping builders test their extents with Extent before dividing by them, and write
 * out after that test. Both directions of the viewport mapping rest on
 * KivCalculateClipToBufferMatrix, so a change to its origin or depth range reaches the inverse and
 * the point functions too. The triangle expansion combines WeightedIncenter with the interior
 * angles, so those two must agree on the vertex order.
 */
#include "base/math/KivProjections.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyCameraMatrices.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"

namespace {

constexpr float kMinExtent = 1e-12f;
constexpr double kMinPerimeter = 1e-15;
constexpr float kMinExpandAngle = 1e-8f;
// The square of 1e-8, because it is compared with a squared length before the root is taken.
constexpr float kMinExpandLengthSquared = 1e-16f;

// The comparison is false for NaN, so a bound that is not a number is refused like an empty range.
// It tests the magnitude, so swapped bounds pass and give a mirrored mapping.
bool Extent(float extent) {
    return std::fabs(extent) > kMinExtent;
}

// The glFrustum matrix; the caller has checked the extents.
gml::Matrix4f FrustumColumns(float l, float r, float b, float t, float n, float f) {
    // With n = 1 and f = 3 the depth terms are −2 and −3: a point at z = −1 gets clip z = 2 − 3 =
    // −1 and w = 1, one at z = −3 gets 6 − 3 = 3 and w = 3, so dividing by w yields −1 and 1. The
    // −1 in the third column is what puts −z into w.
    return gml::Matrix4f::FromColumns(
        gml::Vector4f(2.0f * n / (r - l), 0.0f, 0.0f, 0.0f),
        gml::Vector4f(0.0f, 2.0f * n / (t - b), 0.0f, 0.0f),
        gml::Vector4f((r + l) / (r - l), (t + b) / (t - b), (-f - n) / (f - n), -1.0f),
        gml::Vector4f(0.0f, 0.0f, -(2.0f * n * f) / (f - n), 0.0f));
}

// Counts the w lane too, which is 0 for the difference of two points with w = 1.
float Length4(const gml::Vector4f& v) {
    return std::sqrt(gml::LengthSquared(v));
}

// (a·t0 + b·t1 + c·t2)/s with a, b, c the lengths of the opposite edges, or t0 when the
// perimeter s is (nearly) zero; not divided by w.
gml::Vector4f WeightedIncenter(const gml::Vector4f* t) {
    // For the corners (0, 0), (4, 0) and (0, 3) the weights are a = 5, b = 3 and c = 4 with s =
    // 12, which gives (12, 12)/12 = (1, 1).
    const float a = Length4(t[2] - t[1]), b = Length4(t[2] - t[0]), c = Length4(t[1] - t[0]);
    const float s = a + b + c;
    if (std::fabs(s) < kMinPerimeter) return t[0];
    return (t[0] * a + t[1] * b + t[2] * c) * (1.0f / s);
}

}  // namespace

bool KivGenerateProjectionMatrixSSE(gml::Matrix4f& out, float left, float right, float bottom,
                                    float top, float nearPlane, float farPlane, bool orthographic) {
    out = gml::Matrix4f::Identity();
    KivLegacyMatrix legacy;
    if (!KivGenerateProjectionMatrix(&legacy, left, right, bottom, top, nearPlane, farPlane,
                                     orthographic)) {
        return false;
    }
    KivConvertLegacyKivMatrixToSSEMatrix(out, legacy);
    return true;
}

bool KivMakeSSEMatrixOrtho(gml::Matrix4f& out, double left, double right, double bottom, double top,
                           double nearPlane, double farPlane) {
    // Narrowing can merge bounds: 16777216 and 16777217 become the same float, and the range then
    // counts as empty.
    return KivGenerateProjectionMatrixSSE(
        out, static_cast<float>(left), static_cast<float>(right), static_cast<float>(bottom),
        static_cast<float>(top), static_cast<float>(nearPlane), static_cast<float>(farPlane), true);
}

bool KivMakeSSEMatrixFrustum(gml::Matrix4f& out, float left, float right, float bottom, float top,
                             float nearPlane, float farPlane) {
    if (!Extent(right - left) || !Extent(top - bottom) || !Extent(farPlane - nearPlane)) {
        return false;
    }
    out = FrustumColumns(left, right, bottom, top, nearPlane, farPlane);
    return true;
}

bool KivMakeGLMatrixFrustum(float* out, float left, float right, float bottom, float top,
                            float nearPlane, float farPlane) {
    // The local matrix keeps the caller's array unwritten when the bounds are refused.
    gml::Matrix4f m;
    if (!KivMakeSSEMatrixFrustum(m, left, right, bottom, top, nearPlane, farPlane)) return false;
    KivConvertSSEMatrixToGLMatrix(out, m);
    return true;
}

bool KivMakeSSEMatrixPerspective(gml::Matrix4f& out, float fovY, float aspect, float nearPlane,
                                 float farPlane) {
    // Half of fovY in radians, hence 360 and not 180: 90 degrees gives π/4, whose tangent 1 makes
    // h equal to nearPlane. h and w are half the window's size on the near plane, so a nearPlane
    // of 0 makes both 0 and is refused below.
    const float halfAngle = static_cast<float>(fovY * std::numbers::pi / 360.0);
    const float h = std::tan(halfAngle) * nearPlane;
    const float w = aspect * h;
    if (!Extent(2.0f * w) || !Extent(2.0f * h) || !Extent(farPlane - nearPlane)) return false;
    const float n = nearPlane, f = farPlane;
    out = gml::Matrix4f::FromColumns(gml::Vector4f(n / w, 0.0f, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, n / h, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, 0.0f, (-f - n) / (f - n), -1.0f),
                                     gml::Vector4f(0.0f, 0.0f, -(2.0f * n * f) / (f - n), 0.0f));
    return true;
}

void KivMakeSSEMatrixLookAt(gml::Matrix4f& out, const gml::Vector4f& eye,
                            const gml::Vector4f& target, const gml::Vector4f& up) {
    gml::Vector4f forward = target - eye;
    // Eye and target may differ in w; clearing it keeps that difference out of the length and
    // makes forward a pure direction.
    forward.w() = 0.0f;
    forward = gml::NormalizedOrTiny(forward);
    const gml::Vector4f side = gml::NormalizedOrTiny(gml::Cross(forward, up));
    // up need not be perpendicular to the view direction, so the true upward axis is rebuilt from
    // the two perpendicular unit vectors.
    const gml::Vector4f top = gml::Cross(side, forward);
    // The columns place the camera in the world, with −forward as its +Z; the inverse takes world
    // points into camera space. eye goes in whole, so it needs w = 1.
    out = gml::Inverse(gml::Matrix4f::FromColumns(side, top, -forward, eye));
}

void KivCalculateClipToBufferMatrix(gml::Matrix4f& out, const int* viewport) {
    const float x = static_cast<float>(viewport[0]), y = static_cast<float>(viewport[1]);
    // Converted before halving, so an odd width of 5 gives 2.5 and not 2.
    const float halfWidth = static_cast<float>(viewport[2]) / 2.0f;
    const float halfHeight = static_cast<float>(viewport[3]) / 2.0f;
    // A viewport of 10, 20, 200, 100 maps clip x = −1 to 110 − 100 = 10 and x = 1 to 210.
    out = gml::Matrix4f::FromColumns(gml::Vector4f(halfWidth, 0.0f, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, halfHeight, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, 0.0f, 0.5f, 0.0f),
                                     gml::Vector4f(x + halfWidth, y + halfHeight, 0.5f, 1.0f));
}

void KivCalculateBufferToClipMatrix(gml::Matrix4f& out, const int* viewport) {
    gml::Matrix4f clipToBuffer;
    KivCalculateClipToBufferMatrix(clipToBuffer, viewport);
    // An inverse exists just when the viewport's width and height are both non-zero.
    out = gml::Inverse(clipToBuffer);
}

gml::Vector4f KivProjectIntoBufferSpace(const gml::Matrix4f& m, const int* viewport,
                                        const gml::Vector4f& p) {
    const gml::Vector4f clip = m * p;
    // The division must come before the viewport mapping, whose translation column takes full
    // effect when w is 1.
    const gml::Vector4f normalized = clip / gml::Vector4f::Splat(clip.w());
    gml::Matrix4f clipToBuffer;
    KivCalculateClipToBufferMatrix(clipToBuffer, viewport);
    return clipToBuffer * normalized;
}

gml::Vector4f KivTransformPointFromBufferSpaceToClipSpace(const int* viewport,
                                                          const gml::Vector4f& p) {
    gml::Matrix4f bufferToClip;
    KivCalculateBufferToClipMatrix(bufferToClip, viewport);
    return bufferToClip * p;
}

bool KivCalculateRect2RectTransformationMatrix(gml::Matrix4f& out, const KivVRect& from,
                                               const KivVRect& to) {
    const float fromWidth = static_cast<float>(from.right - from.left);
    const float fromHeight = static_cast<float>(from.bottom - from.top);
    const float toWidth = static_cast<float>(to.right - to.left);
    const float toHeight = static_cast<float>(to.bottom - to.top);
    if (!Extent(fromWidth) || !Extent(fromHeight) || !Extent(toWidth) || !Extent(toHeight)) {
        return false;
    }
    // This is to.left − from.left · scale over a common denominator. Mapping 10..30 to 100..140
    // gives scale 2 and tx = (2000 − 400)/20 = 80, so 10 goes to 100 and 30 to 140.
    const float tx =
        (static_cast<float>(to.left) * fromWidth - static_cast<float>(from.left) * toWidth) /
        fromWidth;
    const float ty =
        (static_cast<float>(to.top) * fromHeight - static_cast<float>(from.top) * toHeight) /
        fromHeight;
    out = gml::Matrix4f::FromColumns(gml::Vector4f(toWidth / fromWidth, 0.0f, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, toHeight / fromHeight, 0.0f, 0.0f),
                                     gml::Vector4f(0.0f, 0.0f, 1.0f, 0.0f),
                                     gml::Vector4f(tx, ty, 0.0f, 1.0f));
    return true;
}

void KivTransformRect(KivVRect& out, const gml::Matrix4f& m, const KivVRect& in) {
    const gml::Vector4f p1 =
        m * gml::Point(static_cast<float>(in.left), static_cast<float>(in.top), 0.0f);
    const gml::Vector4f p2 =
        m * gml::Point(static_cast<float>(in.right), static_cast<float>(in.bottom), 0.0f);
    const auto whole = [](float v) { return static_cast<int32_t>(KivRoundF(v)); };
    // A negative scale swaps the edges; min and max put them back in order. Two corners are enough
    // for a matrix that just scales, mirrors and moves.
    out.left = whole(std::min(p1.x(), p2.x()));
    out.right = whole(std::max(p1.x(), p2.x()));
    out.top = whole(std::min(p1.y(), p2.y()));
    out.bottom = whole(std::max(p1.y(), p2.y()));
}

void KivCalculateUVRectOfChangedRectToOriginalRect(gml::Vector4f& out, const KivVRect& base,
                                                   const KivVRect& changed) {
    const int32_t width = base.right - base.left, height = base.bottom - base.top;
    if (width == 0 || height == 0) {
        out = gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
        return;
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The differences are taken as integers, so small offsets stay exact at large coordinates. A
    // base of 100..300 and a change of 150..200 give 0.25 and 0.5; nothing is clamped, so a change
    // outside base leaves the range 0..1.
    out = gml::Vector4f(static_cast<float>(changed.left - base.left) / w,
                        static_cast<float>(changed.right - base.left) / w,
                        static_cast<float>(changed.top - base.top) / h,
                        static_cast<float>(changed.bottom - base.top) / h);
}

void KivComputeTriangleIncenter(gml::Vector4f& out, const gml::Vector4f* t) {
    const gml::Vector4f q = WeightedIncenter(t);
    // The weights add up to 1 only within rounding, so w is brought back to 1 here.
    out = q / gml::Vector4f::Splat(q.w());
}

void KivComputeTriangleAnglesRadians(float* angles, const gml::Vector4f* t) {
    for (int k = 0; k < 3; ++k) {
        const gml::Vector4f e1 = gml::Normalized(t[(k + 1) % 3] - t[k]);
        const gml::Vector4f e2 = gml::Normalized(t[(k + 2) % 3] - t[k]);
        // The approximate normalisation can take the cosine just past ±1.
        const double cosine = std::clamp(static_cast<double>(gml::Dot4(e1, e2)), -1.0, 1.0);
        angles[k] = static_cast<float>(std::acos(cosine));
    }
}

void KivExpandTriangleByValue(gml::Vector4f* out, const gml::Vector4f* t, const float& distance) {
    // The incenter and angles are computed before the loop and each pass reads just t[k], so out
    // may be the same array as t.
    const gml::Vector4f incenter = WeightedIncenter(t);
    float angles[3];
    KivComputeTriangleAnglesRadians(angles, t);
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(angles[k]) < kMinExpandAngle) return;
        const gml::Vector4f e = t[k] - incenter;
        const float lengthSquared = gml::LengthSquared(e);
        if (std::fabs(lengthSquared) < kMinExpandLengthSquared) return;
        // Sliding a vertex by d/sin(θ/2) along its bisector moves both its edges by d.
        const double slide = distance / std::sin(static_cast<double>(angles[k] / 2.0f));
        const float length = std::sqrt(lengthSquared);
        // For corners (0, 0), (4, 0), (0, 3) and distance 1, vertex 0 has a right angle, slide =
        // length = √2 and factor 2, so it moves from (0, 0) to (−1, −1). A distance of −1, minus
        // the inscribed radius, gives factor 0 and lands on the incenter.
        out[k] = incenter + e * static_cast<float>((slide + length) / length);
    }
}
