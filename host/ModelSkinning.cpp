/*
 * Bakes the pose held by the node tree into the vertices and normals of meshes with bones. Each
 * such mesh is posed in the space of the first node that holds it, so applying that node's world
 * transform afterwards puts the vertices where the bones carry them. The bones stay attached, so a
 * second call would deform the mesh again.
 */
#include "host/ModelSkinning.h"

#include <assimp/scene.h>

#include <cmath>
#include <vector>

namespace marvane_host {

namespace {

aiMatrix4x4 WorldTransform(const aiNode* node) {
    // Starts as the identity; each parent multiplies from the left, so a node N under P under root
    // R gives R * P * N.
    aiMatrix4x4 world;
    for (; node != nullptr; node = node->mParent)
        world = node->mTransformation * world;
    return world;
}

// The first node, depth first, that holds the mesh.
const aiNode* NodeHolding(const aiNode* node, unsigned mesh) {
    if (node == nullptr) return nullptr;
    for (unsigned m = 0; m < node->mNumMeshes; ++m)
        if (node->mMeshes[m] == mesh) return node;
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        if (const aiNode* found = NodeHolding(node->mChildren[c], mesh)) return found;
    return nullptr;
}

// The matrix that carries normals through the transform: the inverse transpose of its
// upper 3 x 3.
aiMatrix3x3 NormalTransform(const aiMatrix4x4& transform) {
    // Inverse changes the matrix it is called on, hence the local copy. A transform that doubles x
    // halves the x of a normal before it is normalized.
    aiMatrix3x3 normals(transform);
    return normals.Inverse().Transpose();
}

bool UsableWeight(float weight) {
    return std::isfinite(weight) && weight > 0.0f;
}

void PoseMesh(const aiScene& model, aiMesh& mesh, const aiNode& holder) {
    const aiMatrix4x4 holderWorld = WorldTransform(&holder);
    // A holder that flattens its mesh has no inverse to write the pose back through.
    const float determinant = holderWorld.Determinant();
    if (!std::isfinite(determinant) || determinant == 0.0f) return;
    const aiMatrix4x4 intoHolder = aiMatrix4x4(holderWorld).Inverse();
    // The sums are kept apart from the mesh because each bone must read the unposed vertices.
    std::vector<aiVector3D> positions(mesh.mNumVertices);
    std::vector<aiVector3D> normals(mesh.mNormals != nullptr ? mesh.mNumVertices : 0);
    std::vector<float> weights(mesh.mNumVertices, 0.0f);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (bone == nullptr) continue;
        const aiNode* node = model.mRootNode->FindNode(bone->mName);
        // A bone without a node adds nothing; the division by the summed weights below shares its
        // part among the others.
        if (node == nullptr) continue;
        // Mesh space to the bone's place in the world, then into the holder's space.
        const aiMatrix4x4 transform = intoHolder * WorldTransform(node) * bone->mOffsetMatrix;
        const aiMatrix3x3 normalTransform = NormalTransform(transform);
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            if (weight.mVertexId >= mesh.mNumVertices || !UsableWeight(weight.mWeight)) continue;
            const unsigned v = weight.mVertexId;
            positions[v] += weight.mWeight * (transform * mesh.mVertices[v]);
            if (!normals.empty())
                normals[v] += weight.mWeight * (normalTransform * mesh.mNormals[v]);
            weights[v] += weight.mWeight;
        }
    }
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        // A vertex without a usable weight keeps its place and normal.
        if (weights[v] <= 0.0f) continue;
        // Weights need not add up to 1: x values 4 and 10 with weights 0.5 and 0.25 give 4.5 /
        // 0.75 = 6.
        mesh.mVertices[v] = positions[v] / weights[v];
        // Opposed normals can cancel to zero, which has no direction; the old normal then stays.
        if (!normals.empty() && normals[v].SquareLength() > 0.0f)
            mesh.mNormals[v] = normals[v].Normalize();
    }
}

}  // namespace

void PoseSkinnedMeshes(aiScene& model) {
    if (model.mRootNode == nullptr) return;
    for (unsigned m = 0; m < model.mNumMeshes; ++m) {
        aiMesh* mesh = model.mMeshes[m];
        if (mesh == nullptr || mesh->mNumBones == 0 || mesh->mBones == nullptr) continue;
        if (const aiNode* holder = NodeHolding(model.mRootNode, m)) PoseMesh(model, *mesh, *holder);
    }
}

}  // namespace marvane_host
