#include "host/model/ModelSkinning.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/model/ModelNodeTree.h"

namespace marvane_host {

namespace {

// The matrix that carries normals through the transform: the inverse transpose of its
// upper 3 x 3.
aiMatrix3x3 NormalTransform(const aiMatrix4x4& transform) {
    aiMatrix3x3 normals(transform);
    return normals.Inverse().Transpose();
}

bool Skinned(const aiMesh* mesh) {
    return mesh != nullptr && mesh->mNumBones > 0 && mesh->mBones != nullptr;
}

bool UsableWeight(float weight) {
    return std::isfinite(weight) && weight > 0.0f;
}

// A bone that moves the mesh: its node's place in the world, from mesh space into the
// holder's space.
struct PlacedBone {
    const aiBone* bone;
    aiMatrix4x4 transform;
};

// The weights are taken as shares of each vertex's largest one, so that their sum stays
// finite (at most the number of bones) for weights up to the largest float.
void PoseMesh(ModelNodeTree& tree, aiMesh& mesh, const aiNode& holder) {
    const aiMatrix4x4& holderWorld = tree.World(holder);
    // A holder that flattens its mesh has no inverse to write the pose back through.
    const float determinant = holderWorld.Determinant();
    if (!std::isfinite(determinant) || determinant == 0.0f) return;
    const aiMatrix4x4 intoHolder = aiMatrix4x4(holderWorld).Inverse();
    std::vector<PlacedBone> placed;
    std::vector<float> largest(mesh.mNumVertices, 0.0f);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (bone == nullptr) continue;
        const aiNode* node = tree.Named(bone->mName);
        if (node == nullptr) continue;
        placed.push_back({bone, intoHolder * tree.World(*node) * bone->mOffsetMatrix});
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            if (weight.mVertexId < mesh.mNumVertices && UsableWeight(weight.mWeight))
                largest[weight.mVertexId] = std::max(largest[weight.mVertexId], weight.mWeight);
        }
    }
    std::vector<aiVector3D> positions(mesh.mNumVertices);
    std::vector<aiVector3D> normals(mesh.mNormals != nullptr ? mesh.mNumVertices : 0);
    std::vector<float> shares(mesh.mNumVertices, 0.0f);
    for (const PlacedBone& bone : placed) {
        const aiMatrix3x3 normalTransform = NormalTransform(bone.transform);
        for (unsigned w = 0; w < bone.bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone.bone->mWeights[w];
            if (weight.mVertexId >= mesh.mNumVertices || !UsableWeight(weight.mWeight)) continue;
            const unsigned v = weight.mVertexId;
            const float share = weight.mWeight / largest[v];
            positions[v] += share * (bone.transform * mesh.mVertices[v]);
            if (!normals.empty()) normals[v] += share * (normalTransform * mesh.mNormals[v]);
            shares[v] += share;
        }
    }
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        if (shares[v] <= 0.0f) continue;
        mesh.mVertices[v] = positions[v] / shares[v];
        if (!normals.empty() && normals[v].SquareLength() > 0.0f)
            mesh.mNormals[v] = normals[v].Normalize();
    }
}

}  // namespace

void PoseSkinnedMeshes(aiScene& model) {
    if (model.mRootNode == nullptr || model.mMeshes == nullptr ||
        std::none_of(model.mMeshes, model.mMeshes + model.mNumMeshes, Skinned))
        return;
    ModelNodeTree tree(model);
    PoseSkinnedMeshes(model, tree);
}

void PoseSkinnedMeshes(aiScene& model, ModelNodeTree& tree) {
    if (model.mMeshes == nullptr) return;
    for (unsigned m = 0; m < model.mNumMeshes; ++m) {
        aiMesh* mesh = model.mMeshes[m];
        if (!Skinned(mesh)) continue;
        if (const aiNode* holder = tree.HolderOf(m)) PoseMesh(tree, *mesh, *holder);
    }
}

}  // namespace marvane_host
