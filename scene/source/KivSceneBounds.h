#pragma once
// Where the scene's geometry lies: the boxes of the meshes that frame the scene (not the
// ground plane, nor meshes drawn with its material), their union, and the distance at
// which an orbiting camera passes through the middle of the scene.
//
// Mesh boxes are those under the mesh transform (KivMesh::boundingBox); they are read as
// the last box computation left them.

#include <vector>

#include "base/math/KivValueTypes.h"

struct KivScene;

// In scene order, the box of every mesh that is not a ground plane, has faces and whose
// first face does not use the ground plane's material (the material of the first face of
// the first ground-plane mesh with faces).
std::vector<KivBoundingBox> GetValidBBOXList(const KivScene* scene);
// The union of the boxes of GetValidBBOXList: minima 1e7, maxima −1e7 and centres 0
// when there are none.
void CalculateMultiMeshBoundingBox(KivBoundingBox& out, const KivScene* scene);
// Near and far clip distances around the scene: distance is how far the camera's
// translation lies from the centre of the scene's meshes (KivComputeSceneCenter) and radius
// half the diagonal of the objects box. With includeGround the radius also reaches the
// ground box's footprint, widened six times its extent on both horizontal axes at its
// lowest height, and the planes lie 3.2 radii before and behind the centre, else 1.6. A
// perspective camera's near plane is brought in by cos(fov / 2) and kept at least
// max(far / 16000, 0.001); a far plane behind the camera becomes 1024.
void KivComputeCameraNearFarPlane(const KivScene* scene, const KivBoundingBox& objects,
                                  const KivBoundingBox& ground, const KivPosition& camera,
                                  bool orthographic, float fovDegrees, bool includeGround,
                                  float& near, float& far, float& distance, float& radius);
// The orbit distance along the camera's view (the negated third row of its matrix) over
// the framing boxes, or for a spherical panorama to the plane through the scene box's
// centre; when that fails, through the scene box itself. 0 for a null scene.
float KivCalculateCameraOrbitDistance(const KivScene* scene, const KivPosition& camera);
