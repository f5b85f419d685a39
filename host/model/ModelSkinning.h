#pragma once
// Skinned meshes placed by their skeleton. A skinned mesh's vertices are drawn where its
// bones carry them: each vertex at the weighted sum, over the bones that hold it, of the
// bone's world transform times its offset (mesh space to bone space), the weights taken in
// proportion to their sum. The bones' world transforms are those of the model's node tree as
// the file holds it, the pose in which the bones were bound for most files; the node that
// holds the mesh plays no part, whatever its own transform (a reader may give each part of a
// body a node of its own that places it apart). Normals follow each bone's transform as
// normals do (its inverse transpose). A vertex that no bone holds, or only bones without a
// node of their name, stays where the mesh's node puts it.
//
// Runs on the model as read, before the import steps: the result is written back in the
// space of the mesh's node, so that the step that applies the node tree lays it where the
// bones put it. Meshes without bones, meshes that no node holds and meshes whose node
// flattens them (a transform without an inverse) are left alone.
//
// Weights are any positive finite floats, up to the largest. Cost: linear in the nodes, the
// bones and their weights: the node tree is walked once and each node's world transform is
// computed once (ModelNodeTree.h), however many bones hang below it.

struct aiScene;

namespace marvane_host {

class ModelNodeTree;

void PoseSkinnedMeshes(aiScene& model);
// The same through the model's own node tree, made of it as it is now.
void PoseSkinnedMeshes(aiScene& model, ModelNodeTree& tree);

}  // namespace marvane_host
