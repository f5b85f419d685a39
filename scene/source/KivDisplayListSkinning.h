#pragma once
// Deforming a mesh record on the CPU by the bone pose or the morph weights of the node that
// places it, and the mesh boxes of a skinned placement.
//
// Bones blend linearly with at most four influences per vertex (KivBoneTransforms.h): the
// deformed point is the sum of the four weighted terms, and a vertex without influences
// (or with more than four) follows bone 0 alone. Bone matrices are the node's KivBoneInfo
// block, legacy row-vector matrices, bone i at boneMatrices[i]. Only a node block's 200
// bones are ever read: weight pairs of a mesh's bones beyond the 200th are left out.
//
// Morph target t takes the weight of record t of the node's KivMorphInfo block, which has
// room for 50 records; targets beyond the 50th add nothing.
//
// Reentrant; the functions write only the records named as their output.

#include <vector>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

struct KivBoneInfo;
struct KivMesh;
struct KivMorphInfo;

// One list of influences per mesh vertex.
using KivPerVertexWeights = std::vector<std::vector<KivVertexWeight>>;

// The caller sizes weights to the vertex count. For every bone b in order and every weight
// pair of b in order, appends (b, weight) to the list of the pair's vertex. A pair that
// names a vertex outside weights empties weights (every vertex then follows bone 0).
void KivGetSkinnedWeights(const KivMesh* mesh, KivPerVertexWeights& weights);
// The vertex (x, y, z, 1) deformed by its blend, with w set to 0; the zero vector for a
// null mesh or matrices, or a vertex outside the mesh's vertices.
gml::Vector4f KivGetSkinnedVertex(const KivMesh* mesh, const float (*boneMatrices)[4][4],
                                  const KivPerVertexWeights& weights, int vertex);
// Normal number vertex, as the direction (x, y, z, 0), blended with that vertex's
// influences, w 0; the zero vector for a normal outside the mesh's normals.
gml::Vector4f KivGetSkinnedNormal(const KivMesh* mesh, const float (*boneMatrices)[4][4],
                                  const KivPerVertexWeights& weights, int vertex);

// Recomputes the mesh's untransformed box from its deformed vertices and its box from the
// same points transformed by matrix (without a matrix both are equal). Boxes of no vertex
// keep extremes of ±1e8. Writes the host's mesh record. Throws kiv_exception
// (kKivErrOutOfMemory) when its working mesh cannot be made; the record is then unchanged.
// Does nothing for a null mesh or bone block.
void KivGetSkinnedMeshBoundingBox(KivMesh* mesh, const float (*matrix)[4][4],
                                  const KivBoneInfo* bones);
// Writes the deformed vertices and normals of mesh into out, whose arrays must be at least
// as long. Normals blend with the transposed inverse of each bone matrix; a normal beyond
// the vertex count has no influences and follows bone 0.
void KivSaveSkinnedMeshCopy(const KivMesh* mesh, const KivBoneInfo* bones, KivMesh* out);
// Writes the morphed vertices and normals of mesh into out (which may be mesh). A target
// contributes when its record's weight is at least 1e-13 (a NaN weight counts) and its
// name equals the record's over 255 characters; deltas whose index lies outside the
// vertices (or normals) are left out. Without a weight block out receives the rest shape.
void KivGetMorphDisplacedMesh(const KivMesh* mesh, const KivMorphInfo* weights, KivMesh* out);
