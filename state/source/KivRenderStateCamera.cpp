#include "state/source/KivRenderStateCamera.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/math/GmlMatrix.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivMatrixConstruction.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"

namespace {

constexpr float kTopViewAngle = -90.0f;
constexpr double kSmallestInverseDeterminant = 1e-16;
constexpr float kSmallestOrthoScale = 1e-6f;
constexpr float kFallbackOrthoScale = 1.0f;

gml::Vector4f BoxCentre(const KivBoundingBox& box) {
    return gml::Point(box.xCenter, box.yCenter, box.zCenter);
}

float BoxDiagonal(const KivBoundingBox& box) {
    const double dx = static_cast<double>(box.xMax) - box.xMin;
    const double dy = static_cast<double>(box.yMax) - box.yMin;
    const double dz = static_cast<double>(box.zMax) - box.zMin;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Moves the camera back from the box centre along the distance axis.
void PlaceAtDistance(const KivBoundingBox& box, RenderState& state, bool topView, float distance) {
    if (topView) {
        state.camera.y = box.yCenter - distance;
        state.camera.rotX = kTopViewAngle;
    } else {
        state.camera.z = box.zCenter + distance;
    }
}

template <std::size_t N>
void CopyBounded(char (&field)[N], const char* text) {
    if (text != nullptr) std::snprintf(field, N, "%s", text);
}

}  // namespace

void KivCalculateDefaultCamera(const KivBoundingBox& box, RenderState& state, bool topView) {
    state.camera = KivPosition{box.xCenter, box.yCenter, box.zCenter, 0.0f, 0.0f, 0.0f};
    PlaceAtDistance(box, state, topView, kKivDefaultCameraDistanceFactor * BoxDiagonal(box));
    state.fieldOfView = kKivDefaultCameraFieldOfView;
    state.orthographicScale = KivCalculateDefaultOrthoScaleFromPerspectiveProjection(box, state);
    state.orthographic = 0;
    state.defaultCameraCleared = 0;
}

void KivAdjustDefaultCameraDistanceAndFOV(const KivBoundingBox& box, RenderState& state,
                                          bool topView, float factor, float fieldOfView) {
    PlaceAtDistance(box, state, topView, factor * BoxDiagonal(box));
    state.fieldOfView = fieldOfView;
    state.orthographicScale = KivCalculateDefaultOrthoScaleFromPerspectiveProjection(box, state);
}

float KivCalculateDefaultOrthoScaleFromPerspectiveProjection(const KivBoundingBox& box,
                                                             const RenderState& state) {
    gml::Matrix4f cameraToWorld;
    KivPositionToSSEMatrix(cameraToWorld, state.camera);
    double inverseDeterminant = 0.0;
    const gml::Matrix4d worldToCamera =
        gml::Inverse(gml::Convert<double>(cameraToWorld), &inverseDeterminant);
    if (!std::isfinite(inverseDeterminant) ||
        std::fabs(inverseDeterminant) <= kSmallestInverseDeterminant) {
        return kFallbackOrthoScale;
    }
    const double depth = (worldToCamera * gml::Convert<double>(BoxCentre(box))).z();
    float scale = BoxDiagonal(box);
    if (depth < 0.0) {
        const double halfAngle = static_cast<double>(state.fieldOfView) * kKivDegreesToRadians / 2;
        scale = static_cast<float>(-2.0 * std::tan(halfAngle) * depth);
    }
    return scale < kSmallestOrthoScale ? kFallbackOrthoScale : scale;
}

void KivCameraToRenderState(RenderState& state, const KivCamera* camera, float scale,
                            const gml::Vector4f& up) {
    if (camera == nullptr) return;
    const gml::Vector4f eye = gml::Point(camera->eye[0], camera->eye[1], camera->eye[2]);
    const gml::Vector4f target =
        gml::Point(camera->target[0], camera->target[1], camera->target[2]);
    gml::Matrix4f roll;
    KivMakeSSEMatrixRotationAroundAxis(roll, camera->roll, target - eye);
    const gml::Vector4f rolledUp = roll * gml::Direction(up.x(), up.y(), up.z());
    gml::Matrix4f cameraToWorld;
    KivPositionTargetAndUpVectorToSSEMatrix(cameraToWorld, eye, target, rolledUp);
    KivSSEMatrixToPosition(state.camera, cameraToWorld);
    state.fieldOfView = camera->fieldOfView / scale;
    state.orthographic = 0;
}

void KivCameraFromRenderState(KivCamera*& out, const RenderState& state, float scale,
                              const char* name, const char* id) {
    out = KivCreateCamera();
    if (out == nullptr) return;
    CopyBounded(out->list.name, name);
    CopyBounded(out->uniqueID, id);

    KivPosition converted = state.camera;
    TransformKivPositionFromRv6ToRv5(converted);
    KivPosition turn = converted;
    turn.x = turn.y = turn.z = 0.0f;
    KivLegacyMatrix rotation;
    KivPositionToMatrix(&turn, rotation);
    constexpr float kForward[3] = {0.0f, 0.0f, 1.0f};
    float direction[3];
    KivVectorTransform(rotation, kForward, direction);

    out->eye[0] = converted.x;
    out->eye[1] = converted.y;
    out->eye[2] = converted.z;
    out->target[0] = converted.x + direction[0];
    out->target[1] = converted.y + direction[1];
    out->target[2] = converted.z + direction[2];
    out->projection = state.orthographic;
    out->fovScale = scale;
    out->fieldOfView = scale * state.fieldOfView;
}

bool IsCameraPositionValidFloat(const RenderState& state) {
    const KivPosition& c = state.camera;
    const std::array values{c.x, c.y, c.z, c.rotX, c.rotY, c.rotZ};
    for (float v : values) {
        if (!std::isfinite(v) || std::fabs(v) > kKivLargestCameraValue) return false;
    }
    return true;
}
