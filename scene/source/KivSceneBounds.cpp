/*
 * Picks the meshes that frame a scene and turns their stored boxes into a union box and an orbit
 * distance; clip distances are worked out separately, from boxes the caller hands in.
 * GetValidBBOXList is the shared filter behind the union and the orbit distance. No mesh box is
 * computed here, so the boxes have to be refreshed before those two results can follow a changed
 * mesh.
 */
#include "scene/source/KivSceneBounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivCameraOrbit.h"
#include "base/math/KivMatrixConstruction.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"

namespace {

// Both tests are needed because callers go on to read faces[0].
bool HasFaces(const KivMesh& mesh) {
    return mesh.faceCount > 0 && mesh.faces != nullptr;
}

bool IsGroundPlane(const KivMesh& mesh) {
    return mesh.kind == KivMeshKind::GroundPlane;
}

// The material index of the first face of the first ground-plane mesh with faces.
std::optional<int32_t> GroundPlaneMaterial(const KivScene& scene) {
    for (const KivMesh* mesh : scene.meshes) {
        if (mesh != nullptr && IsGroundPlane(*mesh) && HasFaces(*mesh))
            return mesh->faces[0].materialIndex;
    }
    return std::nullopt;
}

// The centre is copied as the source box holds it, not derived from the extremes, so it has to be
// up to date before the call.
KivBoundingBox ToKivBoundingBox(const KivSSEBoundingBox& box) {
    KivBoundingBox out;
    out.xMin = box.minimum.x();
    out.xMax = box.maximum.x();
    out.xCenter = box.center.x();
    out.yMin = box.minimum.y();
    out.yMax = box.maximum.y();
    out.yCenter = box.center.y();
    out.zMin = box.minimum.z();
    out.zMax = box.maximum.z();
    out.zCenter = box.center.z();
    return out;
}

// How far the ground reaches beyond its own box, in multiples of its extent, and how many
// radii the clip planes keep from the scene centre.
constexpr float kGroundReach = 6.0f;
constexpr float kRadiiWithGround = 3.2f;
constexpr float kRadiiWithoutGround = 1.6f;
constexpr float kDefaultFar = 1024.0f;
constexpr float kNearToFarRatio = 1.0f / 16000.0f;
constexpr float kClosestNear = 0.001f;

float Distance(const gml::Vector4f& a, const gml::Vector4f& b) {
    const gml::Vector4f d = gml::Direction(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
    return std::sqrt(gml::Dot3(d, d));
}

// The farthest of the widened ground footprint's four corners from c, at the ground's
// lowest height.
float FarthestGroundCorner(const gml::Vector4f& c, const KivBoundingBox& ground, bool zUp) {
    // A ground from x = 0 to 10 has a reach of 60 and so spans -60 to 70.
    const float xReach = kGroundReach * (ground.xMax - ground.xMin);
    const float xLow = ground.xMin - xReach, xHigh = ground.xMax + xReach;
    // h is the second horizontal axis: y when z is up, otherwise z. The corner pairs below hold
    // (x, h) and are put back in axis order when each point is made.
    const float hMin = zUp ? ground.yMin : ground.zMin, hMax = zUp ? ground.yMax : ground.zMax;
    const float hReach = kGroundReach * (hMax - hMin);
    const float hLow = hMin - hReach, hHigh = hMax + hReach;
    const float height = zUp ? ground.zMin : ground.yMin;
    const float corners[4][2] = {{xLow, hLow}, {xHigh, hLow}, {xHigh, hHigh}, {xLow, hHigh}};
    float farthest = 0.0f;
    for (const auto& corner : corners) {
        const gml::Vector4f p = zUp ? gml::Point(corner[0], corner[1], height)
                                    : gml::Point(corner[0], height, corner[1]);
        farthest = std::max(farthest, Distance(c, p));
    }
    return farthest;
}

}  // namespace

std::vector<KivBoundingBox> GetValidBBOXList(const KivScene* scene) {
    std::vector<KivBoundingBox> boxes;
    if (scene == nullptr) return boxes;
    const std::optional<int32_t> groundMaterial = GroundPlaneMaterial(*scene);
    for (const KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr || IsGroundPlane(*mesh) || !HasFaces(*mesh)) continue;
        // Just the first face decides: with ground material 4, a mesh whose first face uses 4 is
        // left out even if its later faces use others. HasFaces above has made faces[0] readable.
        if (groundMaterial && mesh->faces[0].materialIndex == *groundMaterial) continue;
        boxes.push_back(mesh->boundingBox);
    }
    return boxes;
}

void CalculateMultiMeshBoundingBox(KivBoundingBox& out, const KivScene* scene) {
    KivSSEBoundingBox all;
    all.ResetBoundingBox();
    // The mesh boxes already include the mesh transform, so they are merged under the identity;
    // applying the transform here would move them twice.
    const gml::Matrix4f untransformed = gml::Matrix4f::Identity();
    for (const KivBoundingBox& box : GetValidBBOXList(scene))
        all.AddTransformedBoundingBoxToBoundingBox(untransformed, KivSSEBoundingBox(box));
    // Has to come after the last box is merged and before the conversion, which copies the centre.
    all.RecalcPointsAndSegments();
    out = ToKivBoundingBox(all);
}

float KivCalculateCameraOrbitDistance(const KivScene* scene, const KivPosition& camera) {
    if (scene == nullptr) return 0.0f;
    const gml::Vector4f eye(camera.x, camera.y, camera.z, 1.0f);
    gml::Matrix4f placement;
    KivPositionToSSEMatrix(placement, camera);
    const gml::Vector4f direction(-placement(2, 0), -placement(2, 1), -placement(2, 2), 0.0f);

    float distance = 0.0f;
    const bool found = IsSphericalPanorama(scene)
                           ? CalculateSphericalPanoramaCameraOrbitDistance(
                                 distance, scene->boundingBox, eye, direction)
                           : CalculateMultiMeshCameraOrbitDistance(
                                 distance, GetValidBBOXList(scene), eye, direction);
    if (found) return distance;
    return KivSSEBoundingBox(scene->boundingBox)
        .CalculateCameraOrbitDistance(eye, direction, nullptr);
}

void KivComputeCameraNearFarPlane(const KivScene* scene, const KivBoundingBox& objects,
                                  const KivBoundingBox& ground, const KivPosition& camera,
                                  bool orthographic, float fovDegrees, bool includeGround,
                                  float& near, float& far, float& distance, float& radius) {
    // The centre comes from the scene's meshes and not from the objects box, so the two may
    // differ; a null scene is treated as one with no meshes.
    const gml::Vector4f center =
        KivComputeSceneCenter(scene != nullptr ? scene->meshes : std::vector<KivMesh*>{});
    distance = Distance(center, gml::Point(camera.x, camera.y, camera.z));
    const gml::Vector4f diagonal = gml::Direction(
        objects.xMax - objects.xMin, objects.yMax - objects.yMin, objects.zMax - objects.zMin);
    radius = 0.5f * std::sqrt(gml::Dot3(diagonal, diagonal));
    if (includeGround) {
        const bool zUp = scene != nullptr && scene->up == kKivZUp;
        radius = std::max(radius, FarthestGroundCorner(center, ground, zUp));
    }
    const float radii = includeGround ? kRadiiWithGround : kRadiiWithoutGround;
    // With distance 10, radius 5 and no ground, far is 10 + 1.6 * 5 = 18 and near is 2.
    far = distance + radii * radius;
    near = distance - radii * radius;
    // At the edge of the view a point at distance near has a depth of near * cos(fov / 2), so the
    // plane moves closer to keep it: 2 becomes about 1.73 at 60 degrees.
    if (!orthographic) {
        const double halfFov = fovDegrees * 0.5 * std::numbers::pi / 180.0;
        near = static_cast<float>(near * std::cos(halfFov));
    }
    if (far < 0.0f) far = kDefaultFar;
    // Runs last because the floor depends on the final far. With distance 2, radius 5 and no
    // ground, near would be -6: an orthographic camera keeps that, a perspective one gets 0.001,
    // as far / 16000 is smaller at far = 10.
    if (!orthographic) near = std::max(near, std::max(far * kNearToFarRatio, kClosestNear));
}
