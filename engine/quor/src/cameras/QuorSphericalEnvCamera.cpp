/*
 * Turns each packet of image samples into parallel-view rays without using the film window.
 * prepare must run before generateRays or getViewDirection, because it places the eye they read.
 * The eye only fills the lens points and view directions here; ray starts and directions come from
 * the sample position and the jitter integrator alone. A parameter change restamps the camera and
 * rebuilds the iris tables.
 */
#include "engine/quor/src/cameras/QuorSphericalEnvCamera.h"

#include <cmath>

#include "engine/quor/src/cameras/QuorCameraPacketRows.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

constinit const SphericalEnvCamera::type_t SphericalEnvCamera::mType;

namespace {

constexpr int kJitterSamples = 64;
// The target window on the plane z = 0: x jitter width, y jitter height, and the y sweep.
constexpr float kTargetJitterX = 4.0f;
constexpr float kTargetJitterY = 20.0f;
constexpr float kTargetSweepY = 79.75f;

}  // namespace

SphericalEnvCamera::SphericalEnvCamera() {
    updateTimeStamp();
    registerParam("Near", &mfNear, 1, INTERP_VALUES);
    registerParam("Far", &mfFar, 1, INTERP_VALUES);
    registerParam("Focus Distance", &mfFocusDistance, 1, INTERP_VALUES);
    registerParam("Focal Blur", &mfFocalBlur, 1, INTERP_VALUES);
    createIrisSampler(true);
    mpSampleIntegrator.reset(new ProgressiveIntegrator2D);
    if (mpSampleIntegrator) mpSampleIntegrator->setNumberOfSamples(kJitterSamples);
    // Runs last because it restamps the camera and fills the tables of the iris sampler created
    // above.
    SphericalEnvCamera::onParamChange(0);
}

SphericalEnvCamera::~SphericalEnvCamera() = default;

void SphericalEnvCamera::set(float value, float nearPlane, float farPlane) {
    mfValue = value;
    mfNear = nearPlane;
    mfFar = farPlane;
    updateTimeStamp();
}

void SphericalEnvCamera::onParamChange(int /*index*/) {
    set(mfValue, mfNear, mfFar);
    if (mpIrisSampler) {
        // The order matters: the integral table is built from the density values, and the sample
        // table from the integral table.
        mpIrisSampler->initializeValuesFromDensity();
        mpIrisSampler->computeIntegralTable();
        mpIrisSampler->computeSampleTable();
    }
}

void SphericalEnvCamera::updateLens() {
    mfAperture = 0.5f * mfFocusDistance * mfFocalBlur;
    mfFocusToNear = mfFocusDistance / mfNear;
    mfNearToFocus = mfNear / mfFocusDistance;
}

void SphericalEnvCamera::prepare(unsigned int /*width*/, unsigned int /*height*/) {
    updateLens();
    // The eye is the camera's local origin (w = 1, so translation counts) taken through the
    // placement matrix.
    mvEye = placementMatrix() * float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float4 SphericalEnvCamera::getViewDirection(const float4& point) const {
    return point - mvEye;
}

void SphericalEnvCamera::generateRays(RayPacketQueryContext& packet, RenderContext& context,
                                      float /*eyeOffset*/) const {
    CameraPacketRows rows(packet);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const float u = rows.sampleX(lane);
        // Maps u from [0, 1] to x in [−1, 1], so that (0, x, z) has unit length: u = 0.75 gives x
        // = 0.5 and z ≈ 0.866. Outside that range the root would be of a negative number and z a
        // NaN.
        const float x = (u - 0.5f) + (u - 0.5f);
        const float z = std::sqrt(1.0f - x * x);
        // The value 0.5 means no jitter, so without an integrator the target stays at the centre
        // of its window. For example, sampleY = 0.5 then gives y = 79.75 · 0.5 = 39.875.
        float a = 0.5f;
        float b = 0.5f;
        if (mpSampleIntegrator) mpSampleIntegrator->generateUV(packet, lane, context, &a, &b);
        const float4 target(
            kTargetJitterX * (a - 0.5f),
            kTargetJitterY * (b - 0.5f) + kTargetSweepY * (0.75f * rows.sampleY(lane) + 0.125f),
            0.0f, 1.0f);
        const float4 direction(0.0f, x, z, 0.0f);
        rows.setDirection(lane, direction);
        rows.setStart(lane, target - direction * kStartDistance);
        rows.setLensPoint(lane, mvEye);
    }
    rows.setFootprint(0.0f, 0.0f);
}

}  // namespace Quor
