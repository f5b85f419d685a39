/*
 * Composes the background's lookup matrix from simple range maps: the tile within a base
 * rectangle, for a narrow eye the view within the scene rectangle, and last a flip of the rows.
 * Each map is a scale and an offset per axis, so the product stays one too. Rectangles without
 * area are turned away before any division by their size.
 */
#include "engine/gl/renderer/KivBackgroundTextureMatrix.h"

#include "base/math/KivProjections.h"
#include "base/math/KivScalarFunctions.h"
#include "state/source/KivImageType.h"

namespace {

// (s, t) to (s0 + (s1 − s0) s, t0 + (t1 − t0) t).
gml::Matrix4f RangeMatrix(float s0, float s1, float t0, float t1) {
    // Swapped ends are allowed and give a negative scale: the range 1 to 0 turns t into 1 − t.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[0] = gml::Vector4f(s1 - s0, 0.0f, 0.0f, 0.0f);
    m.col[1] = gml::Vector4f(0.0f, t1 - t0, 0.0f, 0.0f);
    m.col[3] = gml::Vector4f(s0, t0, 0.0f, 1.0f);
    return m;
}

bool HasArea(const KivVRect& r) {
    return r.right > r.left && r.bottom > r.top;
}

}  // namespace

gml::Matrix4f KivCalculateBackgroundTextureMatrix(int32_t imageType, const KivVRect& cameraTile,
                                                  const KivVRect& all, const KivVRect& sceneRect,
                                                  float k) {
    if (imageType == static_cast<int32_t>(KivImageType::Sphere)) return gml::Matrix4f::Identity();
    const KivVRect& tile = cameraTile;
    KivVRect scene = sceneRect;
    if (scene.right > scene.left) {
        // Only the horizontal edges scale: with k = 0.5, 100 to 900 becomes 50 to 450. Rounding
        // can collapse a thin rectangle, which is why the area test comes after this step.
        scene.left = static_cast<int32_t>(KivRoundF(static_cast<float>(scene.left) * k));
        scene.right = static_cast<int32_t>(KivRoundF(static_cast<float>(scene.right) * k));
    } else {
        scene = all;
    }
    if (!HasArea(all) || !HasArea(scene)) return gml::Matrix4f::Identity();
    gml::Vector4f uv;
    KivCalculateUVRectOfChangedRectToOriginalRect(uv, scene, all);
    // An eye narrower than the view places its tile in the view and the view in the scene
    // rectangle; otherwise the tile goes straight into the scene rectangle.
    const bool narrowEye = k < 1.0f;
    const KivVRect& base = narrowEye ? all : scene;
    const float left = narrowEye ? 0.0f : static_cast<float>(base.left);
    const float width = static_cast<float>(base.right - base.left);
    const float height = static_cast<float>(base.bottom - base.top);
    // For a base from 0 to 1000, a tile from 250 to 500 gives s from 0.25 to 0.5.
    const gml::Matrix4f tileRange =
        RangeMatrix((static_cast<float>(tile.left) - left) / width,
                    (static_cast<float>(tile.right) - left) / width,
                    static_cast<float>(tile.top - base.top) / height,
                    static_cast<float>(tile.bottom - base.top) / height);
    const gml::Matrix4f viewRange =
        narrowEye ? RangeMatrix(uv[0], uv[1], uv[2], uv[3]) : gml::Matrix4f::Identity();
    const gml::Matrix4f flipRows = RangeMatrix(0.0f, 1.0f, 1.0f, 0.0f);
    // Applied from right to left: tile first, flip last. Another order would flip or scale within
    // the wrong rectangle.
    return flipRows * viewRange * tileRange;
}
