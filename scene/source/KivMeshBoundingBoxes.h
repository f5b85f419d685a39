#pragma once
// The bounding boxes of a mesh record and of its bones.
//
// A mesh carries the box of its vertices as stored (untransformedBox) and the box under its
// own transform (boundingBox); each bone carries the box of the vertices it lists. Every box
// computed here starts from the minimum 1e8 and the maximum -1e8 per axis, and each centre is
// (minimum + maximum) / 2; a coordinate that is not a number never moves an extreme.
//
// Legacy matrices (float[4][4]) act on row vectors, gml matrices on column vectors; both
// forms of one transformation hold the same sixteen numbers. A null matrix pointer means no
// matrix. Positions come from the mesh's own vertex array or, when it has none and shares its
// geometry, from the source mesh's. Bone weight pairs naming a vertex outside the positions
// are passed over. Reentrant; the functions write only the records they are given.

#include "base/math/GmlMatrix.h"
#include "base/math/KivValueTypes.h"

struct KivBone;
struct KivBoneInfo;
struct KivMesh;

// The box of m·v over every vertex v that the bone lists, whatever its weight, stored in the
// bone. Nothing when the mesh or the bone is null, the bone has no weights or the mesh has no
// vertices.
void KivGenerateBoneBoundingBox(const KivMesh* mesh, const gml::Matrix4f& m, KivBone* bone);

// Both mesh boxes from the stored bone boxes under the bone block's current matrices: the
// untransformed box under each bone matrix B, the other under m·B (B applied first). Cheap:
// one box transform per bone. The mesh keeps its boxes when it has no bones, when info is
// null, when it has more bones than the block's 200 matrices, or when some bone box or bone
// matrix is not finite.
void KivGenerateApproximateMeshBoundingBox(KivMesh* mesh, const float (*m)[4][4],
                                           KivBoneInfo* info);

// The mesh boxes from the vertices. Without a bone block (or without bones): the
// untransformed box and the box under m, or, without m, under the mesh's own transform when
// it applies; with out, only the transformed box is written, into out, and the mesh keeps
// its boxes. With a bone block and bones: the block's flags decide what is refreshed (bone
// boxes in the mesh's own space, the skinned boxes, which may throw kiv_exception for lack
// of memory), the flags are cleared, and out receives the mesh's transformed box. Nothing
// for a null mesh or one without vertices.
void KivGenerateMeshBoundingBox(KivMesh* mesh, const float (*m)[4][4], KivBoneInfo* info,
                                KivBoundingBox* out);
