/*
 * Builds the matrix in normalised device coordinates, where facing the screen at a fixed pixel
 * size takes just a scale and a translation, then carries it back to world space with clipToWorld.
 * The square version forwards to the non-square one with equal sides and no anchor, and every
 * rejection comes before out is written.
 */
#include "ui/source/widgets/KivUnitSquareBillboard.h"

#include <cmath>

namespace {

constexpr float kSmallestScreenScale = 1e-7f;
constexpr float kLargestScreenScale = 5.0f;
constexpr float kScreenScaleWithoutViewport = 0.1f;
constexpr float kSmallestClipW = 1e-8f;

}  // namespace

bool CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const gml::Matrix4f& worldToClip,
    const gml::Matrix4f& clipToWorld, const int* viewport, float pixels) {
    return CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
        out, point, worldToClip, clipToWorld, viewport, pixels, pixels, nullptr);
}

bool CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const gml::Matrix4f& worldToClip,
    const gml::Matrix4f& clipToWorld, const int* viewport, float pixelWidth, float pixelHeight,
    const gml::Vector4f* anchor) {
    float sx = kScreenScaleWithoutViewport;
    float sy = kScreenScaleWithoutViewport;
    if (viewport != nullptr) {
        // The square and the device range are both 2 wide, so the plain ratio is the scale: 100
        // pixels of an 800-pixel viewport give 0.125.
        sx = pixelWidth / static_cast<float>(viewport[2]);
        sy = pixelHeight / static_cast<float>(viewport[3]);
    }
    const auto inRange = [](float s) {
        return s >= kSmallestScreenScale && s <= kLargestScreenScale;
    };
    if (!inRange(sx) || !inRange(sy)) return false;

    const gml::Vector4f clip = worldToClip * point;
    // Written as a negated >= so that a NaN w is rejected too.
    if (!(clip[3] >= kSmallestClipW)) return false;
    const gml::Vector4f ndc = clip / clip[3];
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(ndc[k])) return false;

    gml::Matrix4f placeAndScale = gml::Matrix4f::Identity();
    placeAndScale(0, 0) = sx;
    placeAndScale(1, 1) = sy;
    placeAndScale.col[3] = gml::Vector4f(ndc[0], ndc[1], ndc[2], 1.0f);
    if (anchor != nullptr) {
        gml::Matrix4f shift = gml::Matrix4f::Identity();
        shift.col[3] = gml::Vector4f(-anchor->x(), -anchor->y(), -anchor->z(), 1.0f);
        // The shift is the right-hand factor, so it moves the anchor to the origin before the
        // scale applies.
        placeAndScale = placeAndScale * shift;
    }
    out = clipToWorld * placeAndScale;
    return true;
}
