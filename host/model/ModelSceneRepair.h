#pragma once
// Mends to a model as the importer read it, before its import steps run: the steps' own
// check refuses a whole model for faults that touch nothing the host draws, and the normals
// they make can only keep a crease where the two faces have vertices of their own.
//
// Walks over the node tree go without recursion: the tree may be as deep as the reading
// stack allows (ModelNesting.h).
//
// The host draws a model's meshes under lights and a camera of its own, so the model's
// lights and cameras are dropped (a light or camera without a node of its name would fail
// the check), and so are empty places in the node tree (a reader may leave a child slot
// null). A scene without a root node gets one that holds every mesh.

#include <cstddef>

struct aiFace;
struct aiScene;

namespace marvane_host {

// The primitive kind (the importer's aiPrimitiveType bit) that a face of its corners is.
unsigned PrimitiveTypeOf(const aiFace& face);

void RepairSceneGraph(aiScene& model);

// The faces that name a position that is not a finite number are dropped; the other faces
// of their meshes stay. Every point of such a mesh that no kept face names then takes the
// place of one that a kept face names, so that the import steps' check for invalid data,
// which drops a mesh with any bad position whole, keeps the mesh, and the model's box is
// that of its drawn faces. Answers the number of faces dropped.
std::size_t DropFacesTouchingBadPositions(aiScene& model);

// Faces that the import steps' check would refuse the whole model for, although the mesh's
// other faces are sound: one without a corner, one that names a vertex its mesh does not
// have, one of more corners than the importer holds, and a point or line among faces whose
// mesh does not report points or lines. Each is dropped, and counted by its fault; a
// triangle or polygon that its mesh does not report is kept, and the mesh reports it.
struct BadFaces {
    std::size_t withoutCorners = 0;
    std::size_t pastVertices = 0;
    std::size_t tooManyCorners = 0;
    std::size_t pointsAndLines = 0;
};
// What a face of 1 or 2 corners is in a mesh that reports points or lines besides triangles or
// polygons: a point or line that the format holds beside its faces, or a bad face, as in a
// format whose face list holds faces alone (PLY).
enum class FewCorners { PointOrLine, BadFace };
BadFaces DropBadFaces(aiScene& model, FewCorners few = FewCorners::PointOrLine);

// Meshes without a vertex or a face, which the import steps' check refuses the whole model
// for, are dropped, and the nodes' mesh indices renumbered.
void DropEmptyMeshes(aiScene& model);

// Every face corner of a mesh without normals gets a vertex of its own, so that the normals
// made later can differ on the two sides of a sharp edge; the import steps weld the corners
// that end up alike again. Meshes with bones or morph targets, whose weights name vertices,
// and meshes whose faces share no vertex are left as they are.
void GiveCornersWithoutNormalsTheirOwnVertices(aiScene& model);

}  // namespace marvane_host
