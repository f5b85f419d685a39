#pragma once
// Boxes over placed meshes: the scene's box, world boxes of the placements (all of them
// under an extra matrix, or those that take part in some render passes), the box of a
// group's members in world space or in the group's own space, and the attenuation range of
// a light that spans the scene. Ground planes never enter these boxes.
//
// The functions that refresh mesh boxes from vertices (KivMeshBoundingBoxes.h) write the
// host's mesh records; the others read the mesh boxes as they are.

#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivValueTypes.h"

struct KivDisplayList;
struct KivDisplayListNode;
struct KivLight;
struct KivScene;

// Refreshes the boxes of every placed mesh below start under its node (matrix and bone
// block), then merges the box of every mesh that is not a ground plane into the scene's
// box, which is left as it was when there is none. Nothing for a null start or scene.
void KivGenerateMeshBoundingBoxesDL(KivDisplayListNode* start, KivScene* scene);
// The box of every placed mesh below start under its node matrix followed by matrix, from
// the (skinned) vertices. box starts at minima 1e16 and maxima -1e16, and keeps them when no
// mesh is placed. Nothing for a null start or scene; the mesh records keep their boxes.
void KivGenerateMeshBoundingBoxesWorldCoordinate(KivDisplayListNode* start, KivScene* scene,
                                                 const float (&matrix)[4][4], KivBoundingBox& box);

// The world box of the placed meshes whose render-pass mask (GetNodeVisibilityMask) shares
// a bit with passMask: each mesh's untransformed box under its node matrix. A null list or
// a list without a root leaves box untouched; otherwise the box is reset first and always
// finished (corners and centre), also when the walk fails midway.
void KivRecalculateWorldSpaceBoundingBoxDL(KivSSEBoundingBox& box, KivDisplayList* list,
                                           unsigned int passMask);
// group[0] is a group node, the other entries its members. The members' boxes from their
// vertices, each under its node matrix followed by matrix, with their bone blocks asked for
// precise skinned boxes. Box is untouched when group is empty or group[0] is not a group
// node, and becomes ZeroOut() when no member contributed.
void KivSlowCalculateWorldSpaceGroupBoundingBoxUsingVertices(
    KivSSEBoundingBox& box, const std::vector<KivDisplayListNode*>& group,
    const gml::Matrix4f& matrix);
// group[0] is a group node, the other entries its members. The members' untransformed mesh
// boxes, each under its node matrix and then the inverse of the group node's matrix. Box is
// untouched when group is empty or group[0] is not a group node; it stays reset when the
// group matrix is singular, and becomes ZeroOut() when no member contributed.
void KivFastCalculateUntransformedGroupBoundingBoxUsingSubmeshBoundingBoxes(
    KivSSEBoundingBox& box, const std::vector<KivDisplayListNode*>& group);
// For a spot or point light: the inner attenuation distance becomes the distance from the
// light's position (read from its orientation matrix) to the nearest of the eight corners
// and the centre of the list's world box over render passes 1 to 8, the outer distance the
// distance to the farthest. Writes the host's light record. Nothing for other kinds, a
// null light, or a null list or one without a root.
void KivGenerateDefaultAttenuationRanges(KivLight* light, KivDisplayList* list);
