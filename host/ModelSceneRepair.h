#pragma once
// Mends to a model as the importer read it, before its import steps run: the steps' own
// check refuses a whole model for faults that touch nothing the host draws, and the normals
// they make can only keep a crease where the two faces have vertices of their own.
//
// The host draws a model's meshes under lights and a camera of its own, so the model's
// lights and cameras are dropped (a light or camera without a node of its name would fail
// the check), and so are empty places in the node tree (a reader may leave a child slot
// null). A scene without a root node gets one that holds every mesh.

struct aiScene;

namespace marvane_host {

void RepairSceneGraph(aiScene& model);

// Every face corner of a mesh without normals gets a vertex of its own, so that the normals
// made later can differ on the two sides of a sharp edge; the import steps weld the corners
// that end up alike again. Meshes with bones or morph targets, whose weights name vertices,
// and meshes whose faces share no vertex are left as they are.
void GiveCornersWithoutNormalsTheirOwnVertices(aiScene& model);

}  // namespace marvane_host
