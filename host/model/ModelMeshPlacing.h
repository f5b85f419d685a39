#pragma once
// A model's meshes laid out in world coordinates by its node tree, so that the host draws
// them without a tree: every time a node holds a mesh, the mesh's vertices are drawn where
// the node's world transform (its parents' transforms times its own, ModelNodeTree.h) puts
// them. A mesh held by several nodes is drawn once for each; a mesh that no node holds is
// not drawn.
//
// Positions go through the world transform, normals, tangents and bitangents through the
// inverse transpose of it and are normalized again; texture coordinates and vertex colours
// are copied. Faces keep their corners' order, also under a transform that mirrors.
//
// What is placed is joined by material and vertex layout (normals or not, tangents or not,
// the texture coordinate sets and their dimensions, the vertex colour sets): one mesh for
// each pair that is used, the pairs ordered by material and then by layout, the meshes of
// a pair in the order of the node walk. The joined mesh is named after the mesh whose last
// use comes last in it. The importer's own checks and steps may then run on the result as
// they ran on a model whose meshes were laid out so (see ModelImport.cpp). Bones and morph
// targets are not carried over: skinned meshes are posed before (ModelSkinning.h). The
// tree becomes one root that holds every mesh without a transform.
//
// Cost: linear in the nodes and in the vertices and faces placed, plus the sorting of the
// uses by material and layout; each node's world transform is computed once.
//
// Runs on the model as read and checked; the importer owns it. The old meshes and nodes
// are freed, so nothing may keep a pointer into them. The tree is freed by recursion: call
// it on the reading stack.

#include <assimp/matrix3x3.h>
#include <assimp/matrix4x4.h>
#include <assimp/vector3.h>

#include <cstddef>

struct aiScene;

namespace marvane_host {

// The attributes that a mesh's vertices carry, as bits, ordered as the joined meshes are.
using VertexLayout = unsigned;
constexpr VertexLayout kNormals = 0x2;
constexpr VertexLayout kTangents = 0x4;
constexpr VertexLayout TextureSet(unsigned set) {
    return 0x100u << set;
}
constexpr VertexLayout ThreeDimensionalTextureSet(unsigned set) {
    return 0x10000u << set;
}
constexpr VertexLayout ColourSet(unsigned set) {
    return 0x1000000u << set;
}

// A vertex placed by its node's world transform: directions (normals, tangents) go through
// DirectionTransform(world), the inverse transpose, and are normalized again.
aiVector3D PlacedPosition(const aiMatrix4x4& world, const aiVector3D& position);
aiMatrix3x3 DirectionTransform(const aiMatrix4x4& world);
aiVector3D TransformedDirection(const aiMatrix3x3& transform, const aiVector3D& direction);
aiVector3D PlacedDirection(const aiMatrix3x3& transform, const aiVector3D& direction);

struct MeshPlacing {
    std::size_t uses = 0;             // times a node holds a mesh: 0 leaves the model as it was
    std::size_t worldTransforms = 0;  // node transforms computed for them
};

MeshPlacing PlaceMeshesByNodeTree(aiScene& model);

}  // namespace marvane_host
