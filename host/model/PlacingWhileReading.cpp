/*
 * Decides whether a scene is sound enough to be laid out early, and lays it out if so. The mesh
 * checks run first, each guarding the reads of the next, then the node tree is checked against the
 * mesh count. Nothing in the scene is changed until every check has passed, so a refusal leaves it
 * as read.
 */
#include "host/model/PlacingWhileReading.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/model/ModelMeshPlacing.h"
#include "host/model/ModelNodeTree.h"
#include "host/model/ModelSceneRepair.h"

namespace marvane_host {

namespace {

// As the importer's check takes a string: shorter than its bound, its first zero at its end.
bool IsSoundString(const aiString& text) {
    // The length test comes first because it keeps the search inside the string's buffer. A length
    // of 3 searches 4 bytes and needs the first zero at index 3, so a zero within the name fails.
    return text.length < MAXLEN &&
           std::memchr(text.data, '\0', text.length + 1) == text.data + text.length;
}

bool IsFinite(const aiVector3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Sets counted from the first until one is missing, and none after it.
template <class Array, std::size_t N>
bool SetsWithoutGap(Array* const (&sets)[N]) {
    // Sets of {a, none, b} fail, since b follows the first missing one; with no set missing the
    // range is empty and passes.
    const auto missing = std::find(std::begin(sets), std::end(sets), nullptr);
    return std::all_of(missing, std::end(sets), [](const Array* set) { return set == nullptr; });
}

bool HasSoundLayout(const aiMesh& mesh) {
    if (!SetsWithoutGap(mesh.mTextureCoords) || !SetsWithoutGap(mesh.mColors)) return false;
    for (unsigned set = 0; mesh.HasTextureCoords(set); ++set)
        if (mesh.mNumUVComponents[set] != 2 && mesh.mNumUVComponents[set] != 3) return false;
    return (mesh.mTangents == nullptr) == (mesh.mBitangents == nullptr);
}

bool HasSoundFaces(const aiMesh& mesh) {
    if (mesh.mVertices == nullptr || mesh.mFaces == nullptr) return false;
    if (!std::all_of(mesh.mVertices, mesh.mVertices + mesh.mNumVertices, IsFinite)) return false;
    // Marks the vertices that faces name, so that one left over at the end refuses the mesh.
    std::vector<bool> named(mesh.mNumVertices, false);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 0 || face.mIndices == nullptr ||
            face.mNumIndices > AI_MAX_FACE_INDICES)
            return false;
        // A mesh that reports no primitive types at all is not held to them.
        if (mesh.mPrimitiveTypes != 0 && (mesh.mPrimitiveTypes & PrimitiveTypeOf(face)) == 0)
            return false;
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
            // Must come before the mark below, which would otherwise be written past the vector's
            // end.
            if (face.mIndices[k] >= mesh.mNumVertices) return false;
            named[face.mIndices[k]] = true;
        }
    }
    return std::find(named.begin(), named.end(), false) == named.end();
}

bool IsPlainMesh(const aiScene& model, const aiMesh* mesh) {
    return mesh != nullptr && mesh->mNumBones == 0 && mesh->mNumAnimMeshes == 0 &&
           mesh->mMaterialIndex < model.mNumMaterials && IsSoundString(mesh->mName) &&
           HasSoundLayout(*mesh) && HasSoundFaces(*mesh);
}

// Every mesh held, every index sound, every child reached once from its own parent.
bool HasSoundTree(const aiScene& model) {
    if (model.mRootNode == nullptr) return false;
    const ModelNodeTree tree(model);
    std::vector<const aiNode*> heldBy(model.mNumMeshes, nullptr);
    std::size_t children = 0;
    for (const aiNode* node : tree.InWalkOrder()) {
        if (!IsSoundString(node->mName)) return false;
        if (node->mNumMeshes > 0 && node->mMeshes == nullptr) return false;
        for (unsigned m = 0; m < node->mNumMeshes; ++m) {
            const unsigned index = node->mMeshes[m];
            // Holds the last node seen with each mesh. Nodes are taken one at a time, so finding
            // this same node means that it lists the mesh twice; another node's entry is allowed
            // and is overwritten.
            if (index >= model.mNumMeshes || heldBy[index] == node) return false;
            heldBy[index] = node;
        }
        if (node->mNumChildren > 0 && node->mChildren == nullptr) return false;
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            if (node->mChildren[c] == nullptr || node->mChildren[c]->mParent != node) return false;
        children += node->mNumChildren;
    }
    // Every node but the root is one child entry, so a walk of 5 nodes must have counted 4
    // children. A mesh still without a holder is in no node.
    return children + 1 == tree.InWalkOrder().size() &&
           std::find(heldBy.begin(), heldBy.end(), nullptr) == heldBy.end();
}

}  // namespace

bool PlacingWhileReadingKeepsTheRead(const aiScene& model) {
    if (model.mNumAnimations > 0 || model.mNumSkeletons > 0 || model.mMeshes == nullptr)
        return false;
    return std::all_of(model.mMeshes, model.mMeshes + model.mNumMeshes,
                       [&](const aiMesh* mesh) { return IsPlainMesh(model, mesh); }) &&
           HasSoundTree(model);
}

bool PlaceManyMeshesWhileReading(aiScene& model) {
    // The count is compared first, so a small model is spared the walk over its vertices and
    // faces.
    if (model.mNumMeshes <= kMeshesPlacedWhileReading || !PlacingWhileReadingKeepsTheRead(model))
        return false;
    return PlaceMeshesByNodeTree(model).uses > 0;
}

}  // namespace marvane_host
