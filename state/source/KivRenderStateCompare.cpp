/*
 * Compares two states by flattening their floats into arrays, and blends two states into a third.
 * The camera tweens gather the blended numbers in a CameraBlend before they write, then copy the
 * first state into the result and lay the blend over it; that order lets the result be either
 * input. The cross-section tween writes field by field and saves a copy of the second state when
 * the result would overwrite it.
 */
#include "state/source/KivRenderStateCompare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/math/KivLegacyPosition.h"
#include "base/math/KivQuaternion.h"
#include "scene/source/KivTransformTrackerOps.h"
#include "state/source/KivRenderSettingsCompare.h"

namespace {

constexpr double kStateTolerance = 1e-6;

bool Near(float a, float b) {
    // The tolerance is absolute: from 16 upward neighbouring floats lie at least 1.9e-6 apart, so
    // there the test amounts to exact equality. The negated form makes two equal infinities, whose
    // difference is NaN, count as near.
    return !(std::fabs(static_cast<double>(a - b)) > kStateTolerance);
}

template <std::size_t N>
bool AllNear(const std::array<float, N>& a, const std::array<float, N>& b) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!Near(a[i], b[i])) return false;
    }
    return true;
}

// Translation, rotation and field of view.
std::array<float, 7> CameraValues(const RenderState& s) {
    const KivPosition& c = s.camera;
    return {c.x, c.y, c.z, c.rotX, c.rotY, c.rotZ, s.fieldOfView};
}
// The view centre and the depth of field, compared and blended with the camera.
std::array<float, 4> ViewValues(const RenderState& s) {
    return {s.viewCentre[0], s.viewCentre[1], s.depthOfFieldAperture, s.depthOfFieldFocus};
}
std::array<float, 10> CrossSectionValues(const RenderState& s) {
    const KivCrossSection& x = s.crossSection;
    return {x.avatarColor.red,    x.avatarColor.green, x.avatarColor.blue, x.outlineColor.red,
            x.outlineColor.green, x.outlineColor.blue, x.offset,           x.firstTilt,
            x.secondTilt,         x.avatarOpacity};
}

bool SameCrossSectionValues(const RenderState& a, const RenderState& b) {
    const KivCrossSection& x = a.crossSection;
    const KivCrossSection& y = b.crossSection;
    return AllNear(CrossSectionValues(a), CrossSectionValues(b)) && x.axis == y.axis &&
           x.on == y.on && x.flip == y.flip && x.showAvatar == y.showAvatar &&
           x.showOutline == y.showOutline;
}

float Blend(float a, float b, double t) {
    // A t outside 0 to 1 extrapolates: from 10 to 20, t = 0.25 gives 12.5 and t = 1.5 gives 25.
    return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

// The blended camera values of a tween, taken before result is overwritten (it may be b).
struct CameraBlend {
    KivPosition camera;
    float fieldOfView;
    float viewCentre[2];
    float depthOfFieldAperture;
    float depthOfFieldFocus;
    float orthographicScale;
};

// Angles are blended as plain numbers, without looking for the shorter way round: from 350 to 10
// degrees, t = 0.5 gives 180.
CameraBlend LinearCameraBlend(const RenderState& a, const RenderState& b, double t) {
    const KivPosition& p = a.camera;
    const KivPosition& q = b.camera;
    return {
        {Blend(p.x, q.x, t), Blend(p.y, q.y, t), Blend(p.z, q.z, t), Blend(p.rotX, q.rotX, t),
         Blend(p.rotY, q.rotY, t), Blend(p.rotZ, q.rotZ, t)},
        Blend(a.fieldOfView, b.fieldOfView, t),
        {Blend(a.viewCentre[0], b.viewCentre[0], t), Blend(a.viewCentre[1], b.viewCentre[1], t)},
        Blend(a.depthOfFieldAperture, b.depthOfFieldAperture, t),
        Blend(a.depthOfFieldFocus, b.depthOfFieldFocus, t),
        Blend(a.orthographicScale, b.orthographicScale, t)};
}

void ApplyCameraBlend(const RenderState& a, const CameraBlend& blend, RenderState& result) {
    // When result is b, this copy destroys b, which is why the caller computes the blend
    // beforehand. Whatever the blend lacks, such as the projection switch and the settings, comes
    // from a.
    if (&result != &a) result = a;
    result.tweenCounter = 0;
    result.camera = blend.camera;
    result.fieldOfView = blend.fieldOfView;
    result.viewCentre[0] = blend.viewCentre[0];
    result.viewCentre[1] = blend.viewCentre[1];
    result.depthOfFieldAperture = blend.depthOfFieldAperture;
    result.depthOfFieldFocus = blend.depthOfFieldFocus;
    result.orthographicScale = blend.orthographicScale;
}

KivQuat CameraOrientation(const KivPosition& camera) {
    KivLegacyMatrix m;
    KivPositionToMatrix(&camera, m);
    KivQuat q;
    KivMatrixToQuat(m, q);
    return q;
}

// The angle between the two camera orientations. The dot product of unit quaternions can
// leave [−1, 1] by rounding, where acos is not a number: clamped.
double ArcAngle(const KivPosition& a, const KivPosition& b) {
    // q and −q describe the same orientation, so the sign is dropped and the angle stays within 0
    // to 90 degrees. It is half the rotation between the cameras: a quarter turn gives 45 degrees.
    const double dot = KivDotQuat(CameraOrientation(a), CameraOrientation(b));
    return std::acos(std::clamp(std::fabs(dot), 0.0, 1.0));
}

}  // namespace

bool AreRenderStatesEqual(const RenderState& a, const RenderState& b) {
    return AllNear(CameraValues(a), CameraValues(b)) && AllNear(ViewValues(a), ViewValues(b)) &&
           AreTransformTrackersEqual(a.objectTransform, b.objectTransform) &&
           a.orthographic == b.orthographic && a.viewValue == b.viewValue &&
           SameCrossSectionValues(a, b) && AreRenderSettingsEqual(a.settings, b.settings);
}

bool AreRenderStatesEqual_CameraPosition(const RenderState& a, const RenderState& b) {
    if (!AllNear(CameraValues(a), CameraValues(b)) || !AllNear(ViewValues(a), ViewValues(b)) ||
        a.orthographic != b.orthographic) {
        return false;
    }
    // The projections are equal here, so testing a's switch covers both.
    return !a.orthographic || Near(a.orthographicScale, b.orthographicScale);
}

bool AreRenderStatesEqual_RenderSettings(const RenderState& a, const RenderState& b) {
    return AreRenderSettingsEqual(a.settings, b.settings);
}

bool AreRenderStatesEqual_CrossSection(const RenderState& a, const RenderState& b) {
    return SameCrossSectionValues(a, b) &&
           AreRenderSettingsEqual(a.crossSection.secondSide, b.crossSection.secondSide);
}

void TweenRenderStates_CameraPosition(const RenderState& a, const RenderState& b, double t,
                                      RenderState& result) {
    ApplyCameraBlend(a, LinearCameraBlend(a, b, t), result);
}

void TweenRenderStates_CameraPositionSpherical(const RenderState& a, const RenderState& b, double t,
                                               RenderState& result) {
    // Angles, lens and view centre keep this linear blend; the arc below replaces the translation
    // alone.
    CameraBlend blend = LinearCameraBlend(a, b, t);
    const double theta = ArcAngle(a.camera, b.camera);
    // Equal orientations would divide by a zero sine, so the linear translation stays. Other
    // angles reach at most 90 degrees, where the sine is positive.
    if (theta != 0.0) {
        const double sinTheta = std::sin(theta);
        // At θ = 60° and t = 0.5 both weights are 0.577. They sum to 1.155, so two cameras at x =
        // 10 give 11.55 plus the offset: the path bows outwards. At t = 0 the weights are 1 and 0,
        // which leaves a's translation plus the offset.
        const double wa = std::sin((1.0 - t) * theta) / sinTheta;
        const double wb = std::sin(t * theta) / sinTheta;
        const float* offset = a.objectTransform.translation;
        const auto arc = [&](float p, float q, float o) {
            return static_cast<float>(p * wa + q * wb + o);
        };
        blend.camera.x = arc(a.camera.x, b.camera.x, offset[0]);
        blend.camera.y = arc(a.camera.y, b.camera.y, offset[1]);
        blend.camera.z = arc(a.camera.z, b.camera.z, offset[2]);
    }
    ApplyCameraBlend(a, blend, result);
}

void TweenRenderStates_RenderSettings(const RenderState& a, const RenderState& b, double t,
                                      RenderState& result) {
    result.tweenCounter = 0;
    TweenRenderSettings(a.settings, b.settings, t, result.settings);
}

void TweenRenderStates_CrossSection(const RenderState& a, const RenderState& b, double t,
                                    RenderState& result) {
    // Copying a into result would destroy b when those two are one object, so b is first saved on
    // the heap. The nested call sees distinct objects and does not come back here. With all three
    // the same, no copy into result takes place and none is needed.
    if (&result == &b && &a != &b) {
        const auto target = std::make_unique<RenderState>(b);
        TweenRenderStates_CrossSection(a, *target, t, result);
        return;
    }
    if (&result != &a) result = a;
    result.tweenCounter = 0;
    const KivCrossSection& p = a.crossSection;
    const KivCrossSection& q = b.crossSection;
    KivCrossSection& x = result.crossSection;
    const auto blendColor = [t](KivColor& out, const KivColor& c, const KivColor& d) {
        out = {Blend(c.red, d.red, t), Blend(c.green, d.green, t), Blend(c.blue, d.blue, t)};
    };
    // Each value is read from p and q before the same field of x is written, so x may be p itself.
    // The axis, the flip and the switches are not blended: they stay those of a, even at t = 1.
    blendColor(x.avatarColor, p.avatarColor, q.avatarColor);
    blendColor(x.outlineColor, p.outlineColor, q.outlineColor);
    x.offset = Blend(p.offset, q.offset, t);
    x.firstTilt = Blend(p.firstTilt, q.firstTilt, t);
    x.secondTilt = Blend(p.secondTilt, q.secondTilt, t);
    x.avatarOpacity = Blend(p.avatarOpacity, q.avatarOpacity, t);
    TweenRenderSettings(p.secondSide, q.secondSide, t, x.secondSide);
}
