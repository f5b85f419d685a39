// The geometry of the shadow pass: each buffer's light view, the shared depth range of a
// point light's six faces, and the projection fitted to what casts and what receives in
// view.

#include <algorithm>
#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivLightPlacement.h"

namespace {

// Extremes of the searches, as the boxes' empty state has them.
constexpr float kSearchStart = 1e6f;
constexpr float kPointRangeStart = 1e7f;
constexpr float kCropSearchStart = 1e7f;
// A spot light's near plane when a caster lies behind it or almost at it.
constexpr float kSpotMinimumNear = 0.001f;
// A spot light's far plane when the nearest caster lies beyond the farthest receiver.
constexpr float kSpotFarExtension = 100.0f;
// The smallest near plane of a point light.
constexpr float kPointMinimumNear = 0.0001f;
// The near plane of a view whose casters lie behind the light: the far distance / 1024.
constexpr double kDepthNearFallback = 0.01;
constexpr float kNearFromFarFactor = -0.0009765625f;
// Receivers thinner than this share of their box diagonal are widened to it.
constexpr float kMinimumThicknessOfDiagonal = 0.25f;
// The crop of an infinite light spans this many times the casters' extent.
constexpr float kCropWidening = 1.0f;
// The crop never narrows below this share of the receivers' diagonal (and never below
// kMinimumCropExtent), so that casters of no projected width give a finite scale.
constexpr float kMinimumCropShareOfDiagonal = 1e-3f;
constexpr float kMinimumCropExtent = 1e-6f;
// Within a cube face (90 degrees, square) a point's depth is at least its distance times
// this: the cosine of the angle between the axis and a corner ray, 1 / sqrt(3).
constexpr float kCubeFaceCornerCosine = 0.57735027f;
constexpr float kDegreesToRadians = 0.017453293f;
// Infinite lights look along d with up (-1, 0, 0), or (0, -1, 0) when d is nearly along x.
constexpr float kUpSwitchThreshold = 1e-10f;

bool Valid(const KivSSEBoundingBox& box) {
    return box.maximum.x() >= box.minimum.x() && box.maximum.y() >= box.minimum.y() &&
           box.maximum.z() >= box.minimum.z();
}

gml::Vector4f Projected(const gml::Matrix4f& m, const gml::Vector4f& p) {
    const gml::Vector4f q = m * p;
    return q / q.w();
}

// The smallest and largest z of the box's corners under m, divided by w.
void DepthExtent(const gml::Matrix4f& m, const KivSSEBoundingBox& box, float& minZ, float& maxZ) {
    minZ = kSearchStart;
    maxZ = -kSearchStart;
    for (const gml::Vector4f& corner : box.corners) {
        const float z = Projected(m, corner).z();
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    }
}

float Diagonal(const KivSSEBoundingBox& box) {
    const gml::Vector4f d = box.maximum - box.minimum;
    return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
}

// Rotation of a point light's cube face, in degrees about an axis through the origin.
struct FaceTurn {
    float degrees;
    gml::Vector4f axis;
};
constexpr FaceTurn kFaceTurns[kKivShadowFaceCount] = {
    {0.0f, gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f)},  {180.0f, gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f)},
    {90.0f, gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f)}, {-90.0f, gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f)},
    {90.0f, gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f)}, {-90.0f, gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f)},
};

// The widened crop range of one axis: its extent again on both sides, at least the minimum.
void WidenedRange(float low, float high, float minimumExtent, float& outLow, float& outHigh) {
    float extent = high - low;
    const float middle = 0.5f * (low + high);
    outLow = low - kCropWidening * extent;
    outHigh = high + kCropWidening * extent;
    if (!(outHigh - outLow >= minimumExtent)) {
        extent = minimumExtent;
        outLow = middle - 0.5f * extent;
        outHigh = middle + 0.5f * extent;
    }
}

// The light's orthographic projection over the receivers' depths, scaled and shifted so that
// the casters' projected box, widened to a minimum extent, fills the map.
void CropOrthographicToCasters(gml::Matrix4f& result, const KivSSEBoundingBox& casters,
                               const gml::Matrix4f& view, float minZ, float maxZ, float diagonal,
                               float* cropScale) {
    gml::Matrix4f ortho;
    KivMakeSSEMatrixOrtho(ortho, -1.0, 1.0, -1.0, 1.0, -static_cast<double>(maxZ),
                          -static_cast<double>(minZ));
    const gml::Matrix4f toClip = ortho * view;
    float minX = kCropSearchStart, maxX = -kCropSearchStart;
    float minY = kCropSearchStart, maxY = -kCropSearchStart;
    for (const gml::Vector4f& corner : casters.corners) {
        const gml::Vector4f c = toClip * corner;
        const float x = c.x() / c.w(), y = c.y() / c.w();
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const float minimumExtent =
        std::max(kMinimumCropExtent, kMinimumCropShareOfDiagonal * std::max(diagonal, 0.0f));
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    WidenedRange(minX, maxX, minimumExtent, x0, x1);
    WidenedRange(minY, maxY, minimumExtent, y0, y1);
    const float sx = 2.0f / (x1 - x0), sy = 2.0f / (y1 - y0);
    gml::Matrix4f crop = gml::Matrix4f::Identity();
    crop(0, 0) = sx;
    crop(1, 1) = sy;
    crop(0, 3) = -0.5f * (x0 + x1) * sx;
    crop(1, 3) = -0.5f * (y0 + y1) * sy;
    result = crop * ortho;
    if (cropScale != nullptr) {
        cropScale[0] = sx;
        cropScale[1] = sy;
    }
}

}  // namespace

bool KivGLShadowManager::UpdateFrustumCulledBBoxes(KivSSEBoundingBox& casters,
                                                   KivSSEBoundingBox& receivers) const {
    const boost::shared_ptr<TulCamera> camera = fCamera.lock();
    if (camera == nullptr) return false;
    camera->GetFrustumCulledBBoxes(casters, receivers);
    return Valid(casters) && Valid(receivers);
}

void KivGLShadowManager::CalculateLightModelViewMatrix(
    gml::Matrix4f& result, const KivShadowBufferDescriptor& descriptor) const {
    const KivCachedLightParameters& copy = *descriptor.light;
    switch (copy.light.kind) {
        case KivLightKind::Spot: {
            gml::Matrix4f orientation;
            KivConvertLegacyKivMatrixToSSEMatrix(orientation, copy.light.orientation);
            result = gml::Inverse(orientation);
            break;
        }
        case KivLightKind::Point: {
            gml::Vector4f position, target;
            KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, &copy.light);
            gml::Matrix4f turn = gml::Matrix4f::Identity();
            const int32_t face = std::clamp(descriptor.face, 0, kKivShadowFaceCount - 1);
            if (face != 0) {
                const FaceTurn& t = kFaceTurns[face];
                KivMakeSSEMatrixRotationAroundAxis(turn, t.degrees, t.axis);
            }
            gml::Matrix4f placed = gml::Matrix4f::Identity();
            placed.col[3] = gml::Vector4f(position.x(), position.y(), position.z(), 1.0f);
            result = gml::Inverse(placed * turn);
            break;
        }
        case KivLightKind::Infinite: {
            const gml::Vector4f& p = copy.positionOrDirection;
            const gml::Vector4f d =
                gml::NormalizedOrTiny(gml::Vector4f(-p.x(), -p.y(), -p.z(), 0.0f));
            gml::Vector4f up(-1.0f, 0.0f, 0.0f, 0.0f);
            if (gml::LengthSquared(gml::Cross(d, up)) < kUpSwitchThreshold)
                up = gml::Vector4f(0.0f, -1.0f, 0.0f, 0.0f);
            KivMakeSSEMatrixLookAt(result, gml::Point(0.0f, 0.0f, 0.0f),
                                   gml::Vector4f(d.x(), d.y(), d.z(), 1.0f), up);
            break;
        }
        default:
            break;
    }
}

bool KivGLShadowManager::LightDepthRange(const gml::Matrix4f& view, float& nearDepth,
                                         float& farDepth) const {
    float minZ = 0.0f, unused = 0.0f;
    DepthExtent(view, fReceiversBoxes[0], minZ, unused);
    if (minZ > 0.0f) return false;
    float maxCasterZ = 0.0f;
    DepthExtent(view, fCastersBoxes[0], unused, maxCasterZ);
    nearDepth = -maxCasterZ;
    if (static_cast<double>(nearDepth) < kDepthNearFallback) nearDepth = minZ * kNearFromFarFactor;
    farDepth = -minZ;
    return true;
}

bool KivGLShadowManager::CalculateZRangesForTheLight(KivCachedLightParameters& light,
                                                     const gml::Matrix4f& view) const {
    float nearDepth = 0.0f, farDepth = 0.0f;
    if (!LightDepthRange(view, nearDepth, farDepth)) return false;
    light.shadow.depthRange[0] = nearDepth;
    light.shadow.depthRange[1] = farDepth;
    return true;
}

void KivGLShadowManager::CalculateZRangesForPointLights() {
    for (int32_t i = 0; i < fBufferCount; ++i) {
        const KivShadowBufferDescriptor& first = fDescriptors[i];
        if (first.face != 0 || first.light->light.kind != KivLightKind::Point) continue;
        float nearest = kPointRangeStart, farthest = -kPointRangeStart;
        const int32_t end = std::min(i + kKivShadowFaceCount, fBufferCount);
        for (int32_t f = i; f < end; ++f) {
            gml::Matrix4f view = gml::Matrix4f::Identity();
            CalculateLightModelViewMatrix(view, fDescriptors[f]);
            float nearDepth = 0.0f, farDepth = 0.0f;
            if (!LightDepthRange(view, nearDepth, farDepth)) continue;
            farthest = std::max(farthest, farDepth);
            // A face with every caster behind it draws none: its near plane clips nothing. The
            // others keep their near plane as far out as their casters allow, since a near
            // plane of a thousandth of the far one loses the shadows to the lookup's bias.
            float casterMinZ = 0.0f, casterMaxZ = 0.0f;
            DepthExtent(view, fCastersBoxes[0], casterMinZ, casterMaxZ);
            if (casterMinZ > 0.0f) continue;
            if (casterMaxZ > 0.0f)
                nearDepth = std::max(
                    nearDepth, NearestCasterDepth(fCastersBoxes[0], view, kCubeFaceCornerCosine));
            nearest = std::min(nearest, nearDepth);
        }
        if (nearest == kPointRangeStart && farthest > 0.0f)
            nearest = -farthest * kNearFromFarFactor;
        first.light->shadow.depthRange[0] = nearest;
        first.light->shadow.depthRange[1] = farthest;
        i = end - 1;
    }
}

float KivGLShadowManager::NearestCasterDepth(const KivSSEBoundingBox& casters,
                                             const gml::Matrix4f& view, float cornerCosine) {
    const gml::Vector4f light = gml::Inverse(view) * gml::Point(0.0f, 0.0f, 0.0f);
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float outside =
            std::max({casters.minimum[k] - light[k], 0.0f, light[k] - casters.maximum[k]});
        squared += outside * outside;
    }
    return std::sqrt(squared) * cornerCosine;
}

bool KivGLShadowManager::CalculateCroppedProjectionMatrix(gml::Matrix4f& result,
                                                          const KivSSEBoundingBox& casters,
                                                          const KivSSEBoundingBox& receivers,
                                                          const gml::Matrix4f& view,
                                                          const KivLight& light, float* cropScale,
                                                          KivCachedLightParameters& copy) const {
    float minZ = 0.0f, maxZ = 0.0f;
    DepthExtent(view, receivers, minZ, maxZ);
    const float diagonal = Valid(receivers) ? Diagonal(receivers) : -1.0f;
    const float thickness = kMinimumThicknessOfDiagonal * diagonal;
    if (thickness > std::fabs(maxZ - minZ)) {
        const float grow = 0.5f * (thickness - std::fabs(maxZ - minZ));
        maxZ += grow;
        minZ -= grow;
    }
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);

    switch (light.kind) {
        case KivLightKind::Spot: {
            if (minZ > 0.0f && maxZ > 0.0f) return false;
            float casterMinZ = 0.0f, casterZ = 0.0f;
            DepthExtent(view, casters, casterMinZ, casterZ);
            float nearPlane = casterZ > -kSpotMinimumNear ? kSpotMinimumNear : -casterZ;
            // Casters beside the light: no caster in the frustum lies nearer than its distance
            // to their box times the cosine of the frustum's corner angle. The bare 0.001
            // would squeeze the depths of casters and receivers closer than the lookup's bias
            // and lose every shadow of the map.
            if (casterZ > -kSpotMinimumNear) {
                const float halfTangent = std::tan(0.5f * light.coneAngle * kDegreesToRadians);
                const float cornerCosine = std::cos(std::atan(std::sqrt(2.0f) * halfTangent));
                nearPlane = std::max(nearPlane, NearestCasterDepth(casters, view, cornerCosine));
            }
            float farPlane = -minZ;
            if (nearPlane > farPlane) farPlane = nearPlane + kSpotFarExtension;
            return KivMakeSSEMatrixPerspective(result, light.coneAngle, 1.0f, nearPlane,
                                               2.0f * farPlane);
        }
        case KivLightKind::Point: {
            if (minZ > 0.0f && maxZ > 0.0f) return false;
            if (copy.shadow.depthRange[0] < kPointMinimumNear)
                copy.shadow.depthRange[0] = kPointMinimumNear;
            return KivMakeSSEMatrixPerspective(result, 90.0f, 1.0f, copy.shadow.depthRange[0],
                                               copy.shadow.depthRange[1]);
        }
        case KivLightKind::Infinite:
            CropOrthographicToCasters(result, casters, view, minZ, maxZ, diagonal, cropScale);
            return true;
        default:
            return true;
    }
}
