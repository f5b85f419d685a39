/*
 * Turns window positions into rays that leave one point and pass through a cylinder standing
 * around it. Parameter changes rebuild the height factor and the iris tables, while prepare()
 * derives the eye position and lens values from the current placement and parameters. Ray
 * generation reads the eye, near distance and height factor, so prepare() has to run after the
 * placement changes and before rays are made.
 */
#include "engine/quor/src/cameras/QuorCylindricalEnvCamera.h"

#include <cmath>

#include "engine/quor/src/cameras/QuorCameraPacketRows.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

constinit const CylindricalEnvCamera::type_t CylindricalEnvCamera::mType;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

CylindricalEnvCamera::CylindricalEnvCamera() {
    updateTimeStamp();
    registerParam("Field Of View Degrees", &mfFieldOfView, 1, INTERP_VALUES);
    registerParam("Near", &mfNear, 1, INTERP_VALUES);
    registerParam("Far", &mfFar, 1, INTERP_VALUES);
    registerParam("Focal Depth", &mfFocusDistance, 1, INTERP_VALUES);
    registerParam("Focal Blur", &mfFocalBlur, 1, INTERP_VALUES);
    createIrisSampler(true);
    // Runs after the iris sampler is requested so that its tables are filled here too. The call
    // names the class because a further derived override cannot run during construction.
    CylindricalEnvCamera::onParamChange(0);
}

CylindricalEnvCamera::~CylindricalEnvCamera() = default;

void CylindricalEnvCamera::set(float fieldOfView, float nearPlane, float farPlane) {
    mfFieldOfView = fieldOfView;
    mfNear = nearPlane;
    mfFar = farPlane;
    updateTimeStamp();
}

void CylindricalEnvCamera::onParamChange(int /*index*/) {
    set(mfFieldOfView, mfNear, mfFar);
    // Height of the window on a cylinder of radius 1: 90 degrees gives 2 · tan 45° = 2.
    mfHeightFactor = 2.0f * std::tan(mfFieldOfView * 0.5f * kDegreesToRadians);
    if (mpIrisSampler) {
        mpIrisSampler->computeIntegralTable();
        mpIrisSampler->computeSampleTable();
    }
}

void CylindricalEnvCamera::updateLens() {
    mfAperture = 0.5f * mfFocusDistance * mfFocalBlur;
    // Near and focus distance both act as divisors here, so neither may be zero if these ratios
    // are to be finite.
    mfFocusToNear = mfFocusDistance / mfNear;
    mfNearToFocus = mfNear / mfFocusDistance;
}

void CylindricalEnvCamera::prepare(unsigned int /*width*/, unsigned int /*height*/) {
    updateLens();
    // Transforming the origin keeps the placement's translation and drops its rotation and scale.
    mvEye = placementMatrix() * float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float4 CylindricalEnvCamera::getViewDirection(const float4& point) const {
    return point - mvEye;
}

void CylindricalEnvCamera::generateRays(RayPacketQueryContext& packet, RenderContext& /*context*/,
                                        float /*eyeOffset*/) const {
    CameraPacketRows rows(packet);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const float theta = kTwoPi * rows.sampleX(lane);
        // The horizontal part has length near, so eye + direction lies on the cylinder. At the
        // window centre, x = y = 0.5, the direction is (−near, 0, 0).
        const float4 direction(mfNear * std::cos(theta), -mfNear * std::sin(theta),
                               mfNear * mfHeightFactor * (rows.sampleY(lane) - 0.5f), 0.0f);
        float4 start = mvEye + direction;
        start[3] = 1.0f;
        rows.setDirection(lane, direction);
        rows.setStart(lane, start);
        rows.setLensPoint(lane, mvEye);
    }
    rows.setFootprint(0.0f, 0.0f);
}

}  // namespace Quor
