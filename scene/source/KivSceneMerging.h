#pragma once
// Collapsing a scene into one mesh. The first mergeable mesh (display mode not NotMerged,
// not a ground plane) becomes the target: every mergeable mesh's vertices and normals are
// taken through its own transform and appended to the target's arrays, with its face
// indices shifted to match; faces keep their material indices, so the merged mesh still
// draws with the scene's materials. Every other mesh and every key frame is removed, and
// the target loses everything that preparation derives (weld map, tangents, triangles,
// edges, material runs) and its colours, bones and morphs: it is to be prepared anew.
//
// A mesh that shares its geometry with another first receives copies of it, and is then
// merged with them under its own transform.

struct KivMesh;
struct KivScene;

// The merged mesh, now the scene's only mesh, or null when nothing was merged: a null
// scene, no mergeable mesh, no visible face (a face with any flag bit set, in a mesh that
// is not a ground plane), or memory exhausted. A failure may leave the scene partly
// changed (shared geometry copied, arrays enlarged, faces hidden) but consistent.
//
// Faces whose material is transparent (transparency above 0, or an opacity map) with a
// transparency above transparencyThreshold are hidden (flags 0) as they are merged; a
// scene without transparent materials hides nothing, whatever the threshold.
KivMesh* KivMergeSceneIntoSingleMesh(KivScene* scene, float transparencyThreshold);
