/*
 * Turns a light's kind, position and target into its orientation matrix and reads a position and
 * target back out of it. The matrix keeps only the direction to the target, so a target read back
 * lies at a fixed distance: a spot light at (0, 0, 5) aimed at the origin reads back a target of
 * (0, 0, −5). The shadow-ray origin builds on the read-back values and so follows the matrix, not
 * the stored fields.
 */
#include "scene/source/KivLightPlacement.h"

#include <cmath>
#include <cstring>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivVectorFunctions.h"

namespace {

// Directions shorter than this (squared) give no infinite-light offset.
constexpr float kMinimumSquaredDirection = 1e-6f;

// A localZ of 0 gives the light's position; a negative one gives a point ahead of the light.
gml::Vector4f PointFromMatrix(const KivLegacyMatrix& m, float localZ) {
    const float local[3] = {0.0f, 0.0f, localZ};
    float world[3];
    KivTransformPoint(local, m, world);
    return gml::Point(world[0], world[1], world[2]);
}

double BoxDiagonal(const KivBoundingBox& box) {
    const double dx = static_cast<double>(box.xMax) - box.xMin;
    const double dy = static_cast<double>(box.yMax) - box.yMin;
    const double dz = static_cast<double>(box.zMax) - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The identity is written first, so a null light or a kind without a frame of its own still leaves
// a valid matrix.
void KivGenerateCoordinateSystemForLightSource(const KivLight* light, float (&out)[4][4]) {
    KivIdentityMatrix(out);
    if (light == nullptr) return;
    const KivLightKind kind = light->kind;
    if (kind != KivLightKind::Spot && kind != KivLightKind::Point &&
        kind != KivLightKind::Infinite) {
        return;
    }
    float a[3] = {1.0f, 0.0f, 0.0f}, b[3] = {0.0f, 1.0f, 0.0f}, z[3] = {0.0f, 0.0f, 1.0f};
    if (kind != KivLightKind::Point) {
        // From target to position, because the light looks down its local −Z axis.
        KivVectorDiff(light->position, light->target, z);
        KivNormalize(z);
        KivVectorGetOrthogonals(z, a, b);
        KivInvertVector(a);  // (−a, b, z) is right-handed
    }
    KivLegacyMatrix rotation, translation;
    KivConstructMatrixFromColumnVectors(rotation, a, b, z);
    KivIdentityMatrix(translation);
    KivAddTranslationToMatrix(translation, light->position);
    // The rotation acts first and the translation second, so the position enters the matrix
    // unrotated.
    KivMatrixStack(&out, &translation, &rotation, nullptr);
}

void KivComputeLightPositionAndTargetFromOrientationMatrix(gml::Vector4f& position,
                                                           gml::Vector4f& target,
                                                           const KivLight* light) {
    if (light == nullptr) {
        position = target = gml::Point(0.0f, 0.0f, 0.0f);
        return;
    }
    // An image-based light's matrix holds just a turn, so the position slots carry angles and must
    // not be used as a place.
    if (light->kind == KivLightKind::ImageBased) {
        KivPosition angles;
        KivMatrixToPosition(light->orientation, &angles);
        position = gml::Point(angles.rotX, angles.rotY, angles.rotZ);
        target = gml::Point(light->target[0], light->target[1], light->target[2]);
        return;
    }
    position = PointFromMatrix(light->orientation, 0.0f);
    target = PointFromMatrix(light->orientation,
                             light->kind == KivLightKind::Spot ? -kKivSpotTargetDistance : -1.0f);
}

void KivComputeLightPositionAndTargetFromOrientationMatrix(KivLight* dst, const KivLight* src) {
    if (dst == nullptr || src == nullptr) return;
    gml::Vector4f position, target;
    // Read into locals before the copy, so dst may be the same light as src; its fields are then
    // refreshed in place.
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, src);
    if (dst != src) std::memcpy(static_cast<void*>(dst), src, sizeof(KivLight));
    for (int i = 0; i < 3; ++i) {
        dst->position[i] = position[i];
        dst->target[i] = target[i];
    }
}

gml::Vector4f KivGetLightRayOrigin(const KivLight* light, const KivBoundingBox& box,
                                   const gml::Vector4f* point) {
    gml::Vector4f position, target;
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, light);
    if (light->kind != KivLightKind::Infinite) {
        position.w() = 1.0f;
        return position;
    }
    // With w = 0 this result differs from a real origin, which has w = 1.
    if (point == nullptr) return gml::Vector4f{};
    gml::Vector4f direction = target - position;
    direction.w() = 0.0f;
    const float squared = gml::LengthSquared(direction);
    // Negated so that a NaN length also ends here and returns the point itself.
    if (!(squared >= kMinimumSquaredDirection)) return *point;
    const gml::Vector4f unit = direction * gml::ApproxReciprocalSqrt(squared);
    const float reach = static_cast<float>(kKivInfiniteLightRayOriginDiagonals * BoxDiagonal(box));
    // Steps back against the light's direction: a box of 3 by 4 by 12 has diagonal 13, so light
    // shining along (0, 0, −1) on the world origin starts at about (0, 0, 260).
    return *point - unit * reach;
}
