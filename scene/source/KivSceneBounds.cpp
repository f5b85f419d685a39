#include "scene/source/KivSceneBounds.h"

#include <optional>

#include "base/math/GmlMatrix.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivCameraOrbit.h"
#include "base/math/KivMatrixConstruction.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"

namespace {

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

}  // namespace

std::vector<KivBoundingBox> GetValidBBOXList(const KivScene* scene) {
    std::vector<KivBoundingBox> boxes;
    if (scene == nullptr) return boxes;
    const std::optional<int32_t> groundMaterial = GroundPlaneMaterial(*scene);
    for (const KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr || IsGroundPlane(*mesh) || !HasFaces(*mesh)) continue;
        if (groundMaterial && mesh->faces[0].materialIndex == *groundMaterial) continue;
        boxes.push_back(mesh->boundingBox);
    }
    return boxes;
}

void CalculateMultiMeshBoundingBox(KivBoundingBox& out, const KivScene* scene) {
    KivSSEBoundingBox all;
    all.ResetBoundingBox();
    const gml::Matrix4f untransformed = gml::Matrix4f::Identity();
    for (const KivBoundingBox& box : GetValidBBOXList(scene))
        all.AddTransformedBoundingBoxToBoundingBox(untransformed, KivSSEBoundingBox(box));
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
