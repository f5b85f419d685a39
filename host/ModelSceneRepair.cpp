/*
 * Edits an imported scene in place, freeing and replacing arrays that the scene owns. One entry
 * point clears lights and cameras and tidies the node tree; the other works on mesh arrays alone.
 * The second counts a mesh's corners first, then copies each per-vertex array through the old
 * indices, and renumbers the faces last.
 */
#include "host/ModelSceneRepair.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace marvane_host {

namespace {

void DropEmptyChildren(aiNode& node) {
    if (node.mChildren == nullptr) {
        node.mNumChildren = 0;
        return;
    }
    // The kept children move forward in order, but the slots behind them can still hold old
    // pointers: A, null, B may become A, B, B. Lowering the count to 2 keeps B from being visited,
    // and later deleted, twice.
    aiNode** end = std::remove(node.mChildren, node.mChildren + node.mNumChildren, nullptr);
    node.mNumChildren = static_cast<unsigned>(end - node.mChildren);
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        DropEmptyChildren(*node.mChildren[c]);
}

template <typename T>
void DropAll(T**& items, unsigned& count) {
    for (unsigned i = 0; i < count && items != nullptr; ++i)
        delete items[i];
    delete[] items;
    items = nullptr;
    // A null list with a count of zero leaves the scene's destructor nothing to delete a second
    // time.
    count = 0;
}

void GiveRootEveryMesh(aiScene& model) {
    auto root = std::make_unique<aiNode>("root");
    if (model.mNumMeshes > 0) {
        root->mMeshes = new unsigned[model.mNumMeshes];
        root->mNumMeshes = model.mNumMeshes;
        for (unsigned m = 0; m < model.mNumMeshes; ++m)
            root->mMeshes[m] = m;
    }
    // The scene owns the node from here on and deletes it along with its mesh list.
    model.mRootNode = root.release();
}

// A new array of one element per corner, copied from the vertex each corner names.
template <typename T>
T* PerCorner(const T* perVertex, const aiMesh& mesh, std::size_t corners) {
    // A channel the mesh lacks stays absent.
    if (perVertex == nullptr) return nullptr;
    T* out = new T[corners];
    std::size_t k = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            out[k++] = perVertex[mesh.mFaces[f].mIndices[i]];
    return out;
}

template <typename T>
void ReplacePerCorner(T*& array, const aiMesh& mesh, std::size_t corners) {
    T* replaced = PerCorner(array, mesh, corners);
    // The old array is the source of the copy, so it can be freed only now.
    delete[] array;
    array = replaced;
}

// The corner count when some vertex is named by two corners and every index is in range;
// 0 otherwise.
std::size_t SharedCorners(const aiMesh& mesh) {
    std::vector<uint8_t> named(mesh.mNumVertices, 0);
    std::size_t corners = 0;
    bool shared = false;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mIndices == nullptr && face.mNumIndices > 0) return 0;
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
            const unsigned v = face.mIndices[i];
            // PerCorner reads through these indices unchecked, so one bad index leaves the whole
            // mesh as it is.
            if (v >= mesh.mNumVertices) return 0;
            shared = shared || named[v] != 0;
            named[v] = 1;
        }
        corners += face.mNumIndices;
    }
    constexpr std::size_t kMostVertices = std::numeric_limits<unsigned>::max() / 2;
    return shared && corners <= kMostVertices ? corners : 0;
}

void GiveCornersTheirOwnVertices(aiMesh& mesh) {
    const std::size_t corners = SharedCorners(mesh);
    if (corners == 0) return;
    // The faces must keep their old indices until every array is copied. Triangles 0 1 2 and 2 1 3
    // turn 4 vertices into 6, and the faces then read 0 1 2 and 3 4 5.
    ReplacePerCorner(mesh.mVertices, mesh, corners);
    ReplacePerCorner(mesh.mTangents, mesh, corners);
    ReplacePerCorner(mesh.mBitangents, mesh, corners);
    for (aiColor4D*& colours : mesh.mColors)
        ReplacePerCorner(colours, mesh, corners);
    for (aiVector3D*& coordinates : mesh.mTextureCoords)
        ReplacePerCorner(coordinates, mesh, corners);
    unsigned next = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            mesh.mFaces[f].mIndices[i] = next++;
    // Vertices that no face names are gone from here on.
    mesh.mNumVertices = next;
}

}  // namespace

void RepairSceneGraph(aiScene& model) {
    DropAll(model.mLights, model.mNumLights);
    DropAll(model.mCameras, model.mNumCameras);
    if (model.mRootNode == nullptr)
        GiveRootEveryMesh(model);
    else
        DropEmptyChildren(*model.mRootNode);
}

void GiveCornersWithoutNormalsTheirOwnVertices(aiScene& model) {
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m) {
        aiMesh* mesh = model.mMeshes[m];
        // Normals are not among the arrays expanded per corner, so a mesh that has them must not
        // get past this test.
        if (mesh == nullptr || mesh->mNormals != nullptr || mesh->mVertices == nullptr ||
            mesh->mNumBones > 0 || mesh->mNumAnimMeshes > 0)
            continue;
        GiveCornersTheirOwnVertices(*mesh);
    }
}

}  // namespace marvane_host
