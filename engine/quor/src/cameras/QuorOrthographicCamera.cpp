/*
 * Makes parallel rays that start on a rectangle in the world. The setter stores the window, and
 * prepare() carries it through the placement into a corner, two edge vectors and a view direction.
 * Ray generation reads just those derived values, so a new window or placement has no effect on
 * rays until prepare() runs again.
 */
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"

#include <cmath>

#include "engine/quor/src/cameras/QuorCameraPacketRows.h"

namespace Quor {

constinit const OrthographicCamera::type_t OrthographicCamera::mType;

OrthographicCamera::OrthographicCamera() = default;

OrthographicCamera::~OrthographicCamera() = default;

void OrthographicCamera::set(float left, float right, float bottom, float top, float nearPlane,
                             float farPlane) {
    mfLeft = left;
    mfRight = right;
    mfBottom = bottom;
    mfTop = top;
    mfNear = nearPlane;
    mfFar = farPlane;
    updateTimeStamp();
}

void OrthographicCamera::prepare(unsigned int width, unsigned int /*height*/) {
    const gml::Matrix4f m = placementMatrix();
    const gml::Matrix4f inverse = inversePlacementMatrix();
    // Row 2 of the inverse, negated. The length is not normalised: a placement that scales by 2
    // gives a direction of length 0.5.
    mvViewDirection = float4(-inverse(2, 0), -inverse(2, 1), -inverse(2, 2), 0.0f);
    // w = 1 makes the corners points, so the placement's translation applies; it cancels in the
    // two differences.
    mvCorner = m * float4(mfLeft, mfBottom, -mfNear, 1.0f);
    mvDu = m * float4(mfRight, mfBottom, -mfNear, 1.0f) - mvCorner;
    mvDv = m * float4(mfLeft, mfTop, -mfNear, 1.0f) - mvCorner;
    // A zero width counts as one pixel, which avoids a division by zero. A window 2 units wide
    // over 1000 pixels gives 0.002.
    const float frameWidth = static_cast<float>(width > 0 ? width : 1);
    mvPixelSize = float4::Splat(std::sqrt(gml::LengthSquared(mvDu)) / frameWidth);
}

float4 OrthographicCamera::getViewDirection(const float4& /*point*/) const {
    return mvViewDirection;
}

void OrthographicCamera::generateRays(RayPacketQueryContext& packet, RenderContext& /*context*/,
                                      float /*eyeOffset*/) const {
    CameraPacketRows rows(packet);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        float4 start = mvCorner + mvDu * rows.sampleX(lane) + mvDv * rows.sampleY(lane);
        start[3] = 1.0f;
        rows.setStart(lane, start);
        rows.setDirection(lane, mvViewDirection);
        rows.setLensPoint(lane, mvViewDirection);
    }
    // Parallel rays do not spread, so the slope is zero.
    rows.setFootprint(mvPixelSize[0], 0.0f);
}

}  // namespace Quor
