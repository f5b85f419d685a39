/*
 * Decides whether a ray's hit shadows a point, using squared lengths and a dot product to place
 * the hit before the point, then a distance scaled to the scene to rule out the point itself.
 */
#include "scene/source/KivShadowAcceptance.h"

#include <cmath>

namespace {

double Diagonal(const KivBoundingBox& box) {
    const double dx = static_cast<double>(box.xMin) - box.xMax;
    const double dy = static_cast<double>(box.yMin) - box.yMax;
    const double dz = static_cast<double>(box.zMin) - box.zMax;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool KivShadowHitAccepted(const gml::Vector4f& point, const gml::Vector4f& origin,
                          const gml::Vector4f& hit, const KivBoundingBox& sceneBox) {
    const gml::Vector4f toPoint = point - origin;
    const gml::Vector4f toHit = hit - origin;
    // Negated comparisons also reject a not-a-number operand.
    if (!(gml::Dot3(toPoint, toPoint) > gml::Dot3(toHit, toHit))) return false;
    if (!(gml::Dot3(toPoint, toHit) > 0.0f)) return false;
    const gml::Vector4f apart = hit - point;
    const double distance = std::sqrt(static_cast<double>(gml::Dot3(apart, apart)));
    // For a scene diagonal of 1000 the hit must lie more than about 0.01 from the point.
    return distance > static_cast<double>(kKivShadowSelfHitFraction) * Diagonal(sceneBox);
}
