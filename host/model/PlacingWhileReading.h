#pragma once
// A model of many meshes laid out by its node tree already in the reading process
// (IsolatedModelRead.h), so that what crosses to the program is the laid-out scene, one mesh
// for each material and vertex layout under one root, in place of every mesh and node of the
// file; the program then reads back, repairs and checks few meshes and nodes. Placing there
// must give the program what its own placing would (ModelMeshPlacing.h), and the program's
// repairs and the importer's check of the tree, which would run on the scene as read, see
// only the laid-out one. So a model is laid out there only when those would find nothing in
// the scene as read:
// - no mesh has bones or morph targets and the model has no animation or skeleton (the
//   program poses skinned meshes before placing them, ModelSkinning.h);
// - every face has corners, no more than the importer holds, each naming a vertex of its
//   mesh, and of a kind its mesh reports; every position is a finite number; every vertex is
//   named by a face; every mesh's material exists (the program's repairs count what they
//   drop, ModelSceneRepair.h, and the check warns once for each mesh);
// - its texture coordinate and colour sets are counted from the first without a gap, of two
//   or three components, and its tangents come with bitangents (placing keeps only those);
// - every node's mesh indices name a mesh, once each within the node, every mesh is held by
//   a node, every child names its node as its parent and is reached once, and every name is
//   a sound string of the importer (the check would refuse the tree as read).
// Cost: linear in the nodes, meshes, vertices and faces. Runs in the reading process on the
// scene as read and mended for the dump; the tree is freed by recursion, on the reading stack.

struct aiScene;

namespace marvane_host {

// A model of more meshes than this is laid out while it is read; one of fewer crosses as it
// is, its meshes and nodes costing the crossing little.
constexpr unsigned kMeshesPlacedWhileReading = 1024;

// Whether the meshes may be laid out before the scene crosses, by the conditions above.
bool PlacingWhileReadingKeepsTheRead(const aiScene& model);

// Lays the meshes out when the model has many and the conditions hold; answers whether it did.
bool PlaceManyMeshesWhileReading(aiScene& model);

}  // namespace marvane_host
