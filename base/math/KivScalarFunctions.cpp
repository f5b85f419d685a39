/*
 * Rounds, wraps, compares and maps plain numbers, with the branches arranged around signs, zeros
 * and NaN. The box functions view a box as three axes, and both validation and repair rule out
 * inverted axes before looking for flat ones. Position, angle and scale comparisons share one
 * tolerance test, and the two roughness mappings mirror each other through the same knee
 * constants. No state is stored; the clock function reads the system time.
 */
#include "base/math/KivScalarFunctions.h"

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr float kMinimumScale = 0.001f;
constexpr int32_t kSmallestTextureSize = 32;
constexpr int32_t kLargestPowerOfTwo = int32_t{1} << 30;

// The user-facing knee of the roughness curve and its engine-side partner.
constexpr float kUserRoughnessKnee = 0.6f;
constexpr float kEngineRoughnessKnee = 0.1f;
// 1 − 0.6 as single precision computes it.
constexpr float kUserRoughnessUpperSpan = 0.39999998f;
// This is 1 minus the engine knee and must change together with it, or the upper segment no longer
// ends at 1.
constexpr float kEngineRoughnessUpperSpan = 0.9f;

// Holds copies of the box values, so it serves for checks only; the repair has to write to the
// box's own fields.
struct AxisView {
    float minimum, maximum, center;
};

std::array<AxisView, 3> Axes(const KivBoundingBox& b) {
    return {AxisView{b.xMin, b.xMax, b.xCenter}, AxisView{b.yMin, b.yMax, b.yCenter},
            AxisView{b.zMin, b.zMax, b.zCenter}};
}

// Comparisons with NaN are false, so an axis with a NaN bound does not count as inverted here.
bool AnyAxisInverted(const KivBoundingBox& box) {
    const auto axes = Axes(box);
    return std::any_of(axes.begin(), axes.end(),
                       [](const AxisView& a) { return a.minimum > a.maximum; });
}

// The limit itself passes. NaN never matches, nor do two equal infinities, whose difference is
// NaN.
bool WithinTolerance(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

}  // namespace

float KivRoundF(float x) {
    // In single precision 0.49999997 + 0.5 would round up to 1; in double the sum stays below 1
    // and the floor gives 0.
    const double d = x;
    if (x >= 0.0f || std::isnan(x)) return static_cast<float>(std::floor(d + 0.5));
    return static_cast<float>(std::ceil(d - 0.5));
}

float KivTruncF(float x) {
    return x >= 0.0f ? std::floor(x) : std::ceil(x);
}

float KivFloorF(float x) {
    return std::floor(x);
}

float KivCeilF(float x) {
    return std::ceil(x);
}

float WrapAround01Range(float x) {
    if (x >= 0.0f && x <= 1.0f) return x;
    // A negative x leaves a remainder in (−1, 0], which the next line lifts by 1 unless it is 0. A
    // tiny negative x such as −1e-10 rounds to exactly 1 when lifted. Infinities give NaN.
    float f = x < 0.0f ? x - std::ceil(x) : x - std::floor(x);
    if (f < 0.0f) f += 1.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

double KivSmoothStep(double e0, double e1, double x) {
    // Edges 0 and 10 with x = 2.5 give t = 0.25 and the result 0.15625. Swapped edges give a
    // falling curve; equal edges divide by zero.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void LinearInterpolate(float t, float a, float b, float& out) {
    const double td = t;
    // t is not clamped, so values outside [0, 1] extrapolate: t = 2 from 1 to 3 gives 5.
    out = static_cast<float>(td * b + static_cast<double>(a) * (1.0 - td));
}

float KivSignFloat(float x) {
    return x >= 0.0f ? 1.0f : -1.0f;
}

void KivAssertNonZeroScale(float& s) {
    if (std::fabs(s) < kMinimumScale) s = s >= 0.0f ? kMinimumScale : -kMinimumScale;
}

void KivLimitScaleToPositive(float& s) {
    // Negative values are raised too: −5 becomes 0.001 here, while KivAssertNonZeroScale leaves it
    // alone.
    if (s < kMinimumScale) s = kMinimumScale;
}

float degrees2rads(float degrees) {
    return degrees * 3.1415927f / 180.0f;
}

float rads2degrees(float radians) {
    return radians * 57.295776f;
}

float KivGetAngleByXY(float x, float y) {
    constexpr double pi = std::numbers::pi;
    // Handled apart because the origin would otherwise divide 0 by 0.
    if (x == 0.0f) {
        if (y == 0.0f) return 0.0f;
        return static_cast<float>(y > 0.0f ? pi / 2.0 : -pi / 2.0);
    }
    // Absolute values give the first-quadrant angle, and the signs then place it: (−1, −1) has a =
    // π/4 and returns a + π.
    const float a = static_cast<float>(
        std::atan(std::fabs(static_cast<double>(y)) / std::fabs(static_cast<double>(x))));
    if (y > 0.0f) return x > 0.0f ? a : static_cast<float>(pi - a);
    return x > 0.0f ? -a : static_cast<float>(a + pi);
}

bool KivIsPowerOfTwo(int32_t n) {
    // The sign test must come first: −2³¹ converted to unsigned has a single bit set and would
    // pass.
    return n > 0 && std::has_single_bit(static_cast<uint32_t>(n));
}

bool IsPowerOfTwo(int32_t n) {
    return KivIsPowerOfTwo(n);
}

int32_t FindPowerOfTwo(int32_t n) {
    int32_t p = kSmallestTextureSize;
    // 100 steps through 32 and 64 to 128. The second condition stops before a shift would
    // overflow, so an n above 2³⁰ gets a result smaller than itself.
    while (p < n && p < kLargestPowerOfTwo)
        p <<= 1;
    return p;
}

int32_t KivFindPowerOfTwoRoot(int32_t n) {
    int32_t halvings = 0;
    // 40 goes 20, 10, 5, 2, 1, which makes five halvings.
    while (n >= 2) {
        n >>= 1;
        ++halvings;
    }
    return halvings;
}

bool KivDoesRectAContainRectB(const KivVRect& a, const KivVRect& b) {
    return b.top >= a.top && b.left >= a.left && b.bottom <= a.bottom && b.right <= a.right;
}

bool KivIntersectRects(KivVRect& out, const KivVRect& a, const KivVRect& b) {
    // Built apart from out, so out may be a or b. Rectangles sharing just an edge count as
    // overlapping; without an overlap, out is left with crossed edges.
    const KivVRect overlap{std::max(a.top, b.top), std::max(a.left, b.left),
                           std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
    out = overlap;
    return overlap.top <= overlap.bottom && overlap.left <= overlap.right;
}

int KivValidateBoundingBox(const KivBoundingBox& box) {
    if (AnyAxisInverted(box)) return kKivBoxInverted;
    const auto axes = Axes(box);
    // Three flat axes also return 3, the same value as kKivBoxInverted. At ordinary coordinates
    // the tolerance is far below the float spacing, so in effect the bounds must be equal.
    return static_cast<int>(std::count_if(axes.begin(), axes.end(), [](const AxisView& a) {
        return std::fabs(static_cast<double>(a.minimum) - a.maximum) < kKivFlatAxisTolerance;
    }));
}

bool AttemptToFixABoundingBox(KivBoundingBox& box) {
    if (AnyAxisInverted(box)) return false;
    const auto repair = [](float& minimum, float& maximum, float center) {
        // The centre must agree as well; an axis with equal bounds but a centre elsewhere is left
        // as it is.
        const bool flat =
            std::fabs(static_cast<double>(minimum) - maximum) < kKivFlatAxisTolerance &&
            std::fabs(static_cast<double>(center) - maximum) < kKivFlatAxisTolerance;
        if (!flat) return;
        minimum = center - kKivFlatAxisRepairHalfWidth;
        maximum = center + kKivFlatAxisRepairHalfWidth;
    };
    repair(box.xMin, box.xMax, box.xCenter);
    repair(box.yMin, box.yMax, box.yCenter);
    repair(box.zMin, box.zMax, box.zCenter);
    return true;
}

bool KIV_BAD_FLOAT_BBOX(const KivBoundingBox& box) {
    const auto axes = Axes(box);
    return std::any_of(axes.begin(), axes.end(), [](const AxisView& a) {
        // The finiteness tests are needed because a NaN would pass every ordering test after them.
        return !std::isfinite(a.minimum) || !std::isfinite(a.maximum) || !std::isfinite(a.center) ||
               a.minimum > a.maximum || a.center > a.maximum || a.minimum > a.center;
    });
}

bool KivArePositionsSame(const KivPosition& a, const KivPosition& b) {
    constexpr double tolerance = 1e-12;
    return WithinTolerance(a.x, b.x, tolerance) && WithinTolerance(a.y, b.y, tolerance) &&
           WithinTolerance(a.z, b.z, tolerance) && WithinTolerance(a.rotX, b.rotX, tolerance) &&
           WithinTolerance(a.rotY, b.rotY, tolerance) && WithinTolerance(a.rotZ, b.rotZ, tolerance);
}

bool KivEulerPositionsEqual(const KivPosition& p, const gml::Vector4f& v) {
    constexpr double tolerance = 0.0001;
    return WithinTolerance(p.x, v[0], tolerance) && WithinTolerance(p.y, v[1], tolerance) &&
           WithinTolerance(p.z, v[2], tolerance);
}

// Angles are compared as plain numbers without wrapping, so 0 and 2π differ.
bool KivEulerAnglesEqual(const KivPosition& p, const gml::Vector4f& v) {
    constexpr double tolerance = 0.0001;
    return WithinTolerance(p.rotX, v[0], tolerance) && WithinTolerance(p.rotY, v[1], tolerance) &&
           WithinTolerance(p.rotZ, v[2], tolerance);
}

bool KivEulerScalesEqual(const gml::Vector4f& a, const gml::Vector4f& b) {
    constexpr double tolerance = 1e-8;
    return WithinTolerance(a[0], b[0], tolerance) && WithinTolerance(a[1], b[1], tolerance) &&
           WithinTolerance(a[2], b[2], tolerance);
}

float KivTransferFromUIRoughnessToEngineRoughness(float user) {
    if (std::isnan(user)) return user;
    if (user <= 0.0f) return 0.0f;
    if (user >= 1.0f) return 1.0f;
    if (user <= kUserRoughnessKnee) return user / kUserRoughnessKnee * kEngineRoughnessKnee;
    // User 0.8 gives t = 0.5 and engine 0.55; the reverse function turns 0.55 back into t = 0.5
    // and 0.8.
    const float t = (user - kUserRoughnessKnee) / kUserRoughnessUpperSpan;
    return (1.0f - t) * kEngineRoughnessKnee + t;
}

float KivTransferFromEngineRoughnessToUIRoughness(float engine) {
    if (std::isnan(engine)) return engine;
    if (engine <= 0.0f) return 0.0f;
    if (engine >= 1.0f) return 1.0f;
    if (engine <= kEngineRoughnessKnee) return engine / kEngineRoughnessKnee * kUserRoughnessKnee;
    const float t = (engine - kEngineRoughnessKnee) / kEngineRoughnessUpperSpan;
    return (1.0f - t) * kUserRoughnessKnee + t;
}

void KivCalculateStereoFrustumSkew(float eyeOffset, float focalDistance, float nearPlane,
                                   float nearWidth, float& left, float& right) {
    // Half the near-plane width, carried out to the plane where the two eyes converge.
    const float halfWidthAtFocus = nearWidth * 0.5f * focalDistance / nearPlane;
    // With offset 0.5, focus 10, near plane 1 and width 2, the half width at focus is 10, so left
    // is −1.05 and right 0.95. The width stays 2 and only the centre shifts. Both distances must
    // be non-zero.
    left = -(halfWidthAtFocus + eyeOffset) / focalDistance * nearPlane;
    right = -(eyeOffset - halfWidthAtFocus) / focalDistance * nearPlane;
}

double GetTimeAsDouble() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // The sum is a whole number of microseconds, exact in a double below 2⁵³, so only the division
    // rounds. The wall clock can be set back, so differences between two calls may be negative.
    return (static_cast<double>(now.tv_usec) + static_cast<double>(now.tv_sec) * 1e6) / 1e6;
}
