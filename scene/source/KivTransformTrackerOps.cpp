/*
 * Converts trackers to and from matrices and compares, blends and checks them. The matrix routines
 * fall into two families. The pivot family does its work in legacy matrices, and its SIMD
 * overloads convert the result or the input; the box family works in SIMD matrices, and its legacy
 * form converts at the end. Comparison, blending and validity go through one flat row of nine
 * floats, so Values and SetValues must agree on its order. Nothing is kept between calls.
 */
#include "scene/source/KivTransformTrackerOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivSSEMatrix.h"

namespace {

// The byte count that blending copies from the first tracker: all but the host word.
constexpr std::size_t kTweenCopiedBytes = offsetof(KivTransformTracker, hostWord);

// Clears the angles and drops w, so a pivot given as a vector enters the same path as a
// KivPosition.
KivPosition PivotOf(const gml::Vector4f& pivot) {
    return KivPosition{pivot.x(), pivot.y(), pivot.z(), 0.0f, 0.0f, 0.0f};
}

KivPosition TranslationOnly(const float (&t)[3]) {
    return KivPosition{t[0], t[1], t[2], 0.0f, 0.0f, 0.0f};
}

KivPosition RotationOnly(const float (&r)[3]) {
    return KivPosition{0.0f, 0.0f, 0.0f, r[0], r[1], r[2]};
}

// The nine floats of a tracker in a row: scale, translation, rotation.
using TrackerValues = std::array<float, 9>;

// Slots 0 to 2 hold the scale, 3 to 5 the translation and 6 to 8 the rotation. SetValues reads the
// same slots back, so a change of order must be made in both.
TrackerValues Values(const KivTransformTracker& t) {
    TrackerValues v;
    std::copy(std::begin(t.scale), std::end(t.scale), v.begin());
    std::copy(std::begin(t.translation), std::end(t.translation), v.begin() + 3);
    std::copy(std::begin(t.rotation), std::end(t.rotation), v.begin() + 6);
    return v;
}

void SetValues(KivTransformTracker& t, const TrackerValues& v) {
    std::copy(v.begin(), v.begin() + 3, t.scale);
    std::copy(v.begin() + 3, v.begin() + 6, t.translation);
    std::copy(v.begin() + 6, v.end(), t.rotation);
}

// The parameters run translation, rotation, scale, unlike the tracker's field order. All three
// have one type, so swapped arguments would compile without complaint.
void StoreDecomposition(KivTransformTracker& tracker, const gml::Vector4f& translation,
                        const gml::Vector4f& rotation, const gml::Vector4f& scale) {
    for (int i = 0; i < 3; ++i) {
        tracker.translation[i] = translation[i];
        tracker.rotation[i] = rotation[i];
        tracker.scale[i] = scale[i];
    }
}

gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    // The fourth column carries the translation because these matrices act on column vectors.
    m.col[3] = gml::Point(x, y, z);
    return m;
}

gml::Matrix4f Scale(const float (&s)[3]) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    for (int i = 0; i < 3; ++i)
        m(i, i) = s[i];
    return m;
}

}  // namespace

void InitializeTransformTracker(KivTransformTracker& tracker) {
    for (int i = 0; i < 3; ++i) {
        tracker.scale[i] = 1.0f;
        tracker.translation[i] = 0.0f;
        tracker.rotation[i] = 0.0f;
    }
}

void KivTransformTrackerToMatrix(float (&out)[4][4], const KivPosition& pivot,
                                 const KivTransformTracker& tracker) {
    // The pivot's angles are cleared first; otherwise they would turn P and its inverse as well.
    const KivPosition pivotPoint{pivot.x, pivot.y, pivot.z, 0.0f, 0.0f, 0.0f};
    const KivPosition turn = RotationOnly(tracker.rotation);
    const KivPosition move = TranslationOnly(tracker.translation);
    float p[4][4], pInverse[4][4], s[4][4], r[4][4], t[4][4];
    KivPositionToMatrix(&pivotPoint, p);
    KivInvertMatrix(p, pInverse);
    KivSetScale(tracker.scale, s);
    KivPositionToMatrix(&turn, r);
    KivPositionToMatrix(&move, t);
    // The factors are listed from the last applied to the first, and the null pointer ends the
    // list. With pivot (1, 0, 0), scale 2, no rotation and translation (5, 0, 0), the point (3, 0,
    // 0) becomes 2 relative to the pivot, 4 after scaling, 5 after moving back and 10 in the end.
    // The pivot itself lands at 6.
    KivMatrixStack(&out, &t, &p, &r, &s, &pInverse, nullptr);
}

void KivTransformTrackerToMatrixSSE(gml::Matrix4f& out, const KivPosition& pivot,
                                    const KivTransformTracker& tracker) {
    float legacy[4][4];
    KivTransformTrackerToMatrix(legacy, pivot, tracker);
    KivConvertLegacyKivMatrixToSSEMatrix(out, legacy);
}

void KivTransformTrackerToMatrixSSE(gml::Matrix4f& out, const gml::Vector4f& pivot,
                                    const KivTransformTracker& tracker) {
    KivTransformTrackerToMatrixSSE(out, PivotOf(pivot), tracker);
}

void KivMatrixToTransformTracker(KivTransformTracker& tracker, const KivPosition& pivot,
                                 const float (&m)[4][4]) {
    gml::Vector4f translation, rotation, scale;
    // The pivot must be the one the matrix was built with, because another pivot yields a
    // different translation for the same matrix.
    KivDecomposeTransformationMatrixSSE(m, gml::Point(pivot.x, pivot.y, pivot.z), translation,
                                        rotation, scale);
    StoreDecomposition(tracker, translation, rotation, scale);
}

void KivSSEMatrixToTransformTracker(KivTransformTracker& tracker, const KivPosition& pivot,
                                    const gml::Matrix4f& m) {
    float legacy[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(legacy, m);
    KivMatrixToTransformTracker(tracker, pivot, legacy);
}

void KivSSEMatrixToTransformTracker(KivTransformTracker& tracker, const gml::Vector4f& pivot,
                                    const gml::Matrix4f& m) {
    KivSSEMatrixToTransformTracker(tracker, PivotOf(pivot), m);
}

bool AreTransformTrackersEqual(const KivTransformTracker& a, const KivTransformTracker& b) {
    const TrackerValues va = Values(a), vb = Values(b);
    return std::equal(va.begin(), va.end(), vb.begin(), [](float x, float y) {
        // The negated comparison is what lets a NaN difference pass as equal. The tolerance is
        // absolute: from magnitude 16 on, neighbouring floats lie at least about 1.9e-6 apart, so
        // there the test amounts to exact equality, for large translations and angles too.
        return !(static_cast<double>(std::fabs(x - y)) > kKivTrackerTolerance);
    });
}

void TweenTransformTrackers(const KivTransformTracker& a, const KivTransformTracker& b, double t,
                            KivTransformTracker& out) {
    const TrackerValues va = Values(a), vb = Values(b);
    TrackerValues blended;
    // Angles are blended as plain numbers without wrapping: halfway between 350 and 10 degrees
    // comes out as 180, not 0. A t outside 0 to 1 extrapolates.
    std::transform(va.begin(), va.end(), vb.begin(), blended.begin(), [t](float x, float y) {
        const double from = x, to = y;
        return static_cast<float>((to - from) * t + from);
    });
    // The result is assembled in a local and assigned last, so out may be the same object as a or
    // b.
    KivTransformTracker result;
    // The copy is there for the padding bytes; the nine floats it also brings are replaced by
    // SetValues.
    std::memcpy(static_cast<void*>(&result), &a, kTweenCopiedBytes);
    result.hostWord = 0;
    SetValues(result, blended);
    out = result;
}

bool KivIsTransformTrackerBAD(const KivTransformTracker& tracker) {
    const TrackerValues v = Values(tracker);
    return std::any_of(v.begin(), v.end(), [](float x) { return !std::isfinite(x); });
}

void DebugCheckTransformTracker(const KivTransformTracker*) {}

void KivStuffPositionRotationScaleToTracker(KivTransformTracker& tracker,
                                            const gml::Vector4f& position,
                                            const gml::Vector4f& rotation,
                                            const gml::Vector4f& scale) {
    StoreDecomposition(tracker, position, rotation, scale);
    tracker.hostWord = 0;
}

void KivCalculateObjectTransformationMatrixFromTracker(float (&out)[4][4],
                                                       const KivTransformTracker& tracker,
                                                       const KivBoundingBox& box) {
    gml::Matrix4f m;
    KivCalculateObjectTransformationMatrixSSEFromTracker(m, tracker, box);
    KivConvertSSEMatrixToLegacyKivMatrix(out, m);
}

void KivCalculateObjectTransformationMatrixSSEFromTracker(gml::Matrix4f& out,
                                                          const KivTransformTracker& tracker,
                                                          const KivBoundingBox& box) {
    // Unlike the pivot form, this one does not move back to the centre afterwards. With the box
    // centre at (10, 0, 0), scale 2, no rotation and translation (0, 0, 5), the point (11, 0, 0)
    // goes to (1, 0, 0), then (2, 0, 0), and ends at (2, 0, 5).
    const gml::Matrix4f centre = Translation(-box.xCenter, -box.yCenter, -box.zCenter);
    const gml::Matrix4f scale = Scale(tracker.scale);
    gml::Matrix4f rotation;
    KivPositionToSSEMatrix(rotation, RotationOnly(tracker.rotation));
    const gml::Matrix4f move =
        Translation(tracker.translation[0], tracker.translation[1], tracker.translation[2]);
    KivSSEMatrixMultiply(&out, &move, &rotation, &scale, &centre, nullptr);
}

void KivSSEMatrixMakeScaleMatrixAroundBottomCenterPoint(gml::Matrix4f& out, float s,
                                                        const KivBoundingBox& box, bool zUp) {
    const KivPosition pivot = zUp ? KivPosition{box.xCenter, box.yCenter, box.zMin}
                                  : KivPosition{box.xCenter, box.yMin, box.zCenter};
    // The fresh tracker brings zero rotation and translation, which leaves the scale about the
    // pivot as the whole effect.
    KivTransformTracker uniform;
    uniform.scale[0] = uniform.scale[1] = uniform.scale[2] = s;
    KivTransformTrackerToMatrixSSE(out, pivot, uniform);
}
