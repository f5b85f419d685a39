#pragma once
// Small numeric rules shared across the engine: rounding and wrapping of floats, angles
// from coordinates, powers of two for texture sizes, integer rectangles, the validation
// and repair of scene boxes, position tolerances, the stereo frustum offsets, the
// mapping between the roughness the user sees and the one the shaders use, and the
// wall-clock time.
//
// Angles are in radians unless a name says degrees. Rectangles include their edges.
// Every function is stateless and reentrant.

#include <cstdint>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Rounding and wrapping.

// Halves round away from zero; computed in double. NaN stays NaN.
float KivRoundF(float x);
// Towards zero.
float KivTruncF(float x);
float KivFloorF(float x);
float KivCeilF(float x);
// x itself on [0, 1] (1 stays 1); otherwise the fractional part, in [0, 1]: 2.5 → 0.5,
// −0.25 → 0.75, 2 and −1 → 0.
float WrapAround01Range(float x);
// t²·(3 − 2t) with t = (x − e0)/(e1 − e0) clamped to [0, 1].
double KivSmoothStep(double e0, double e1, double x);
// out = t·b + a·(1 − t), summed in double.
void LinearInterpolate(float t, float a, float b, float& out);
// 1 for x ≥ 0 (−0 included), −1 otherwise (NaN included).
float KivSignFloat(float x);
// Pushes |s| < 0.001 out to ±0.001 keeping the sign (0 becomes 0.001); NaN unchanged.
void KivAssertNonZeroScale(float& s);
// Raises s below 0.001 to 0.001.
void KivLimitScaleToPositive(float& s);

// Angles.

float degrees2rads(float degrees);
float rads2degrees(float radians);
// The polar angle of (x, y), in (−π/2, 3π/2]: (−1, −1) gives 5π/4, (1, −1) gives −π/4 and
// the origin 0.
float KivGetAngleByXY(float x, float y);

// Powers of two.

// 1, 2, 4, …; false for 0 and negative numbers.
bool KivIsPowerOfTwo(int32_t n);
bool IsPowerOfTwo(int32_t n);
// The smallest of 32, 64, 128, … that is ≥ n; never below 32 and never above 2³⁰.
int32_t FindPowerOfTwo(int32_t n);
// ⌊log₂ n⌋, and 0 for n < 2.
int32_t KivFindPowerOfTwoRoot(int32_t n);

// Rectangles.

bool KivDoesRectAContainRectB(const KivVRect& a, const KivVRect& b);
// out = the overlap of a and b, written in every case; true when it is not empty.
bool KivIntersectRects(KivVRect& out, const KivVRect& a, const KivVRect& b);

// Scene boxes.

inline constexpr int kKivBoxInverted = 3;
inline constexpr double kKivFlatAxisTolerance = 1e-20;
inline constexpr float kKivFlatAxisRepairHalfWidth = 0.0001f;

// kKivBoxInverted when some axis has its minimum above its maximum, otherwise the number of
// flat axes (|minimum − maximum| < 1e-20). Callers reject 2 or more.
int KivValidateBoundingBox(const KivBoundingBox& box);
// Gives every flat axis whose centre sits on it a width of 0.0002 around the centre. False,
// with the box untouched, when some axis is inverted.
bool AttemptToFixABoundingBox(KivBoundingBox& box);
// Any of the nine values not finite, or on some axis minimum > maximum, centre > maximum or
// minimum > centre.
bool KIV_BAD_FLOAT_BBOX(const KivBoundingBox& box);

// Positions and scales.

// All six floats within 1e-12.
bool KivArePositionsSame(const KivPosition& a, const KivPosition& b);
// The translation of p against v's first three lanes, within 0.0001.
bool KivEulerPositionsEqual(const KivPosition& p, const gml::Vector4f& v);
// The angles of p against v's first three lanes, within 0.0001.
bool KivEulerAnglesEqual(const KivPosition& p, const gml::Vector4f& v);
// The first three lanes within 1e-8.
bool KivEulerScalesEqual(const gml::Vector4f& a, const gml::Vector4f& b);

// Rendering values and time.

// Piecewise linear with the knee at user 0.6 ↔ engine 0.1; both clamp to [0, 1] and pass
// NaN through.
float KivTransferFromUIRoughnessToEngineRoughness(float user);
float KivTransferFromEngineRoughnessToUIRoughness(float engine);
// The near-plane offsets of an asymmetric frustum for an eye eyeOffset along the camera's
// X axis, converging at focalDistance, with a near plane nearWidth wide at nearPlane.
void KivCalculateStereoFrustumSkew(float eyeOffset, float focalDistance, float nearPlane,
                                   float nearWidth, float& left, float& right);
// Seconds since 1 January 1970, with microseconds.
double GetTimeAsDouble();
