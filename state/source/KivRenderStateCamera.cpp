/*
 * Places the camera of a render state, measures what it shows and tests whether it can be used.
 * The default view writes position and field of view into the state first and derives the
 * orthographic scale from them last. The two conversions to and from a scene camera share a scale
 * factor: one divides the field of view by it, the other multiplies. A scene camera without a
 * finite eye and target is stored as a NaN position, which the position test then rejects.
 */
#include "state/source/KivRenderStateCamera.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/math/GmlMatrix.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivMatrixConstruction.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivCameraRecord.h"

namespace {

constexpr float kTopViewAngle = -90.0f;
constexpr double kSmallestInverseDeterminant = 1e-16;
// Smaller scales are replaced by 1.0. A box shrunk to a point has diagonal 0, so its front default
// view stands at distance 0, gets scale 0 and ends with 1.0.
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

constexpr float kUnusablePosition = std::numeric_limits<float>::quiet_NaN();
// Below this sine of the angle between the view and the up vector, up is taken as parallel.
constexpr float kParallelUpSine = 1e-3f;
constexpr float kQuarterTurn = 90.0f;
// A perspective view narrower than a half turn: tan(fov / 2) is finite.
constexpr float kLargestFieldOfView = 180.0f;

bool FinitePoint(const gml::Vector4f& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

// The up vector for a camera looking along view. One along the view (a camera looking
// straight down or up) gives no frame: it is turned by a quarter about the x axis (the z axis
// when it lies along x), towards the view. With +y up, a camera looking down gets -z as its up
// and one looking up +z, the up of the default top view.
gml::Vector4f UpAcrossView(const gml::Vector4f& view, const gml::Vector4f& up) {
    const gml::Vector4f direction = gml::Direction(up.x(), up.y(), up.z());
    const float across = gml::LengthSquared(gml::Cross(view, direction));
    const float lengths = gml::LengthSquared(view) * gml::LengthSquared(direction);
    // The squared length of the cross product is |view|²·|up|²·sin², so this compares sines
    // without a root or a division. In its negated form a NaN hands up back unchanged, and a view
    // of zero length counts as parallel.
    if (!(across <= kParallelUpSine * kParallelUpSine * lengths)) return direction;
    // The sign carries up towards the view: view (0, −1, 0) with up +y has a negative dot product,
    // turns by −90 degrees about x and gives (0, 0, −1).
    const float turn = gml::Dot3(view, direction) < 0.0f ? -kQuarterTurn : kQuarterTurn;
    const bool alongX = std::fabs(direction.x()) >= std::fabs(direction.y()) &&
                        std::fabs(direction.x()) >= std::fabs(direction.z());
    gml::Matrix4f quarter;
    KivMakeSSEMatrixRotationAroundAxis(
        quarter, turn,
        alongX ? gml::Direction(0.0f, 0.0f, 1.0f) : gml::Direction(1.0f, 0.0f, 0.0f));
    return quarter * direction;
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
    // Reads the camera and the field of view just written, so it must follow them. With a diagonal
    // of 10 the front view stands 19 away and the scale is 2·tan(15°)·19, about 10.18.
    state.orthographicScale = KivCalculateDefaultOrthoScaleFromPerspectiveProjection(box, state);
    state.orthographic = 0;
    state.defaultCameraCleared = 0;
}

void KivAdjustDefaultCameraDistanceAndFOV(const KivBoundingBox& box, RenderState& state,
                                          bool topView, float factor, float fieldOfView) {
    // The rest of the camera stays as it stands, so topView has to match the view it was placed
    // with: the other branch moves a different coordinate and does not reset the X angle.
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
    // A NaN would pass the magnitude test, hence the separate isfinite.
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
    // Also catches a negative scale: with the centre in front, a field of view of 200 degrees
    // makes the tangent negative and the result 1.0.
    return scale < kSmallestOrthoScale ? kFallbackOrthoScale : scale;
}

void KivCameraToRenderState(RenderState& state, const KivCamera* camera, float scale,
                            const gml::Vector4f& up) {
    if (camera == nullptr) return;
    const gml::Vector4f eye = gml::Point(camera->eye[0], camera->eye[1], camera->eye[2]);
    const gml::Vector4f target =
        gml::Point(camera->target[0], camera->target[1], camera->target[2]);
    if (!FinitePoint(eye) || !FinitePoint(target)) {
        // No view can be built: the position is marked so that the engine refuses it.
        state.camera.x = state.camera.y = state.camera.z = kUnusablePosition;
        state.fieldOfView = camera->fieldOfView / scale;
        state.orthographic = 0;
        return;
    }
    const gml::Vector4f view = target - eye;
    gml::Matrix4f roll;
    KivMakeSSEMatrixRotationAroundAxis(roll, camera->roll, view);
    // Up is made usable before the roll, because a roll about the view axis cannot pull an up
    // vector lying along that axis away from it.
    const gml::Vector4f rolledUp = roll * UpAcrossView(view, up);
    gml::Matrix4f cameraToWorld;
    KivPositionTargetAndUpVectorToSSEMatrix(cameraToWorld, eye, target, rolledUp);
    KivSSEMatrixToPosition(state.camera, cameraToWorld);
    // A scale of 0 turns a positive field of view into infinity, which IsCameraLensUsable refuses.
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
    // Without its translation the matrix is a pure rotation, so the transformed axis is a
    // direction that can be added to the eye. With no rotation, an eye at (1, 2, 3) gets the
    // target (1, 2, 4).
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
    // A state of 30 degrees with scale 2 is stored as 60; KivCameraToRenderState with the same
    // scale divides it back to 30.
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

bool IsCameraLensUsable(const RenderState& state) {
    // Judges the lens of the active projection alone, so an orthographic state passes whatever its
    // field of view. The perspective comparisons need no isfinite: NaN fails them and infinity is
    // not below 180.
    const bool lens = state.orthographic != 0
                          ? std::isfinite(state.orthographicScale) && state.orthographicScale > 0.0f
                          : state.fieldOfView > 0.0f && state.fieldOfView < kLargestFieldOfView;
    return lens && std::isfinite(state.pixelAspectRatio) &&
           std::isfinite(state.depthOfFieldAperture) && std::isfinite(state.depthOfFieldFocus);
}
