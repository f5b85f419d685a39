/*
 * Edits an imported scene in place: lights, cameras and null children are removed, unusable faces
 * filtered out, empty meshes deleted and shared vertices split by corner. Both face filters go
 * through KeepFaces and only shorten a mesh's face list, so they can leave a mesh with no faces;
 * DropEmptyMeshes removes such a mesh and renumbers the nodes, and so belongs after them. The
 * arrays stay the library's own, made with new[] and freed with delete[], because the scene's
 * destructor frees whatever is left in them.
 */
#include "host/model/ModelSceneRepair.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace marvane_host {

namespace {

void DropEmptyChildren(aiNode& root) {
    std::vector<aiNode*> pending = {&root};
    while (!pending.empty()) {
        aiNode& node = *pending.back();
        pending.pop_back();
        // A child count without an array would lead a later walk through a null pointer, so the
        // count is brought to 0.
        if (node.mChildren == nullptr) {
            node.mNumChildren = 0;
            continue;
        }
        // The order of the children is kept: A, null, B becomes A, B with a count of 2. The nulls
        // go before the children are pushed, so every pointer on the stack can be followed.
        aiNode** end = std::remove(node.mChildren, node.mChildren + node.mNumChildren, nullptr);
        node.mNumChildren = static_cast<unsigned>(end - node.mChildren);
        pending.insert(pending.end(), node.mChildren, end);
    }
}

// Pointer and count are taken by reference so that the scene ends with null and 0, and its
// destructor does not free the items a second time.
template <typename T>
void DropAll(T**& items, unsigned& count) {
    for (unsigned i = 0; i < count && items != nullptr; ++i)
        delete items[i];
    delete[] items;
    items = nullptr;
    count = 0;
}

void GiveRootEveryMesh(aiScene& model) {
    // The unique_ptr frees the node if allocating the index array throws; the scene owns it only
    // from the release on.
    auto root = std::make_unique<aiNode>("root");
    if (model.mNumMeshes > 0) {
        root->mMeshes = new unsigned[model.mNumMeshes];
        root->mNumMeshes = model.mNumMeshes;
        for (unsigned m = 0; m < model.mNumMeshes; ++m)
            root->mMeshes[m] = m;
    }
    model.mRootNode = root.release();
}

// A new array of one element per corner, copied from the vertex each corner names.
template <typename T>
T* PerCorner(const T* perVertex, const aiMesh& mesh, std::size_t corners) {
    // A channel that the mesh does not have stays absent.
    if (perVertex == nullptr) return nullptr;
    T* out = new T[corners];
    std::size_t k = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            out[k++] = perVertex[mesh.mFaces[f].mIndices[i]];
    return out;
}

// The old array is the source of the copy, so it is freed only after the new one is filled.
template <typename T>
void ReplacePerCorner(T*& array, const aiMesh& mesh, std::size_t corners) {
    T* replaced = PerCorner(array, mesh, corners);
    delete[] array;
    array = replaced;
}

// The corner count when some vertex is named by two corners and every index is in range;
// 0 otherwise.
std::size_t SharedCorners(const aiMesh& mesh) {
    // One flag per vertex, set when a corner names it. Triangles 0 1 2 and 0 2 3 meet vertex 0 a
    // second time, so the vertices are shared and the answer is 6.
    std::vector<uint8_t> named(mesh.mNumVertices, 0);
    std::size_t corners = 0;
    bool shared = false;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mIndices == nullptr && face.mNumIndices > 0) return 0;
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
            const unsigned v = face.mIndices[i];
            // PerCorner reads through the indices without a check, so one bad index rules out the
            // whole mesh.
            if (v >= mesh.mNumVertices) return 0;
            shared = shared || named[v] != 0;
            named[v] = 1;
        }
        corners += face.mNumIndices;
    }
    // The corner count becomes mNumVertices, an unsigned, and has to fit it.
    constexpr std::size_t kMostVertices = std::numeric_limits<unsigned>::max() / 2;
    return shared && corners <= kMostVertices ? corners : 0;
}

// Normals, bone weights and morph targets are not carried over, so the mesh must have none; the
// caller sees to that.
void GiveCornersTheirOwnVertices(aiMesh& mesh) {
    const std::size_t corners = SharedCorners(mesh);
    if (corners == 0) return;
    ReplacePerCorner(mesh.mVertices, mesh, corners);
    ReplacePerCorner(mesh.mTangents, mesh, corners);
    ReplacePerCorner(mesh.mBitangents, mesh, corners);
    for (aiColor4D*& colours : mesh.mColors)
        ReplacePerCorner(colours, mesh, corners);
    for (aiVector3D*& coordinates : mesh.mTextureCoords)
        ReplacePerCorner(coordinates, mesh, corners);
    // The indices are rewritten only after every channel is copied, since the copies read the old
    // ones. Corners are numbered in the order PerCorner visits them: triangles 0 1 2 and 0 2 3
    // become 0 1 2 and 3 4 5, and 4 vertices become 6.
    unsigned next = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            mesh.mFaces[f].mIndices[i] = next++;
    mesh.mNumVertices = next;
}

bool IsFinite(const aiVector3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Keeps the faces for which keep(face) holds, in their order, and answers how many were
// dropped. Kept faces move to the front by swapping; the dropped ones, at the end, are freed
// with the array.
template <class Keep>
std::size_t KeepFaces(aiMesh& mesh, Keep keep) {
    unsigned kept = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        aiFace& face = mesh.mFaces[f];
        if (!keep(face)) continue;
        // kept never passes f, so the swap touches no face still to be tested. Swapping the
        // members moves the index arrays, where assigning an aiFace would copy them.
        std::swap(mesh.mFaces[kept].mIndices, face.mIndices);
        std::swap(mesh.mFaces[kept].mNumIndices, face.mNumIndices);
        ++kept;
    }
    const std::size_t dropped = mesh.mNumFaces - kept;
    mesh.mNumFaces = kept;
    return dropped;
}

void DropBadFaces(aiMesh& mesh, FewCorners few, BadFaces& bad) {
    if (mesh.mFaces == nullptr) return;
    // A mesh that reports no kind is not checked for kinds.
    const unsigned reported = mesh.mPrimitiveTypes;
    // A mesh that reports only points or lines keeps them even under BadFace.
    const bool fewAreBad = few == FewCorners::BadFace &&
                           (reported & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0;
    unsigned drawnKinds = 0;
    KeepFaces(mesh, [&](const aiFace& face) {
        // Each face is counted once, by the first fault it meets. This test comes first because
        // the later ones read the indices.
        if (face.mNumIndices == 0 || face.mIndices == nullptr) {
            ++bad.withoutCorners;
            return false;
        }
        if (face.mNumIndices > AI_MAX_FACE_INDICES) {
            ++bad.tooManyCorners;
            return false;
        }
        const unsigned* begin = face.mIndices;
        const unsigned* end = begin + face.mNumIndices;
        if (std::any_of(begin, end, [&](unsigned v) { return v >= mesh.mNumVertices; })) {
            ++bad.pastVertices;
            return false;
        }
        if (fewAreBad && face.mNumIndices < 3) {
            ++bad.pointsAndLines;
            return false;
        }
        const unsigned kind = PrimitiveTypeOf(face);
        // In a mesh that reports triangles alone, a face of 4 corners is kept and adds the polygon
        // bit, while one of 2 corners is dropped.
        if (reported != 0 && (reported & kind) == 0) {
            if (face.mNumIndices < 3) {
                ++bad.pointsAndLines;
                return false;
            }
            drawnKinds |= kind;
        }
        return true;
    });
    mesh.mPrimitiveTypes |= drawnKinds;
}

// Answers the faces dropped from the mesh.
std::size_t DropFacesTouchingBadPositions(aiMesh& mesh) {
    if (mesh.mVertices == nullptr || mesh.mFaces == nullptr) return 0;
    std::vector<uint8_t> bad(mesh.mNumVertices, 0);
    bool any = false;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
        any |= (bad[v] = !IsFinite(mesh.mVertices[v])) != 0;
    // A mesh whose positions are all finite is left untouched, its unused points included.
    if (!any) return 0;
    const auto touchesBad = [&](const aiFace& face) {
        for (unsigned i = 0; i < face.mNumIndices; ++i)
            if (face.mIndices[i] < mesh.mNumVertices && bad[face.mIndices[i]] != 0) return true;
        return false;
    };
    const std::size_t dropped = KeepFaces(
        mesh, [&](const aiFace& face) { return face.mIndices == nullptr || !touchesBad(face); });
    const unsigned kept = mesh.mNumFaces;
    // The points that only dropped faces named go too, to a point of a kept face, so that
    // the model's box is that of what is drawn.
    std::vector<uint8_t> named(mesh.mNumVertices, 0);
    for (unsigned f = 0; f < kept; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            if (mesh.mFaces[f].mIndices[i] < mesh.mNumVertices)
                named[mesh.mFaces[f].mIndices[i]] = 1;
    // The lowest vertex that a kept face names is finite, as faces touching bad positions are
    // gone. With vertex 1 bad and faces 0 1 2 and 2 3 4, vertices 0 and 1 move to vertex 2. No
    // vertex is removed, so the indices stay valid. With no face left, all points go to the
    // origin.
    const auto first = std::find(named.begin(), named.end(), 1);
    const aiVector3D stand =
        first != named.end() ? mesh.mVertices[first - named.begin()] : aiVector3D();
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
        if (named[v] == 0) mesh.mVertices[v] = stand;
    return dropped;
}

bool IsEmpty(const aiMesh* mesh) {
    return mesh == nullptr || mesh->mNumVertices == 0 || mesh->mVertices == nullptr ||
           mesh->mNumFaces == 0 || mesh->mFaces == nullptr;
}

// Every node's mesh indices through the map; indices that map to kDropped are left out.
constexpr unsigned kDropped = std::numeric_limits<unsigned>::max();

void RenumberNodeMeshes(aiNode& root, const std::vector<unsigned>& map) {
    std::vector<aiNode*> pending = {&root};
    while (!pending.empty()) {
        aiNode& node = *pending.back();
        pending.pop_back();
        unsigned kept = 0;
        for (unsigned m = 0; m < node.mNumMeshes && node.mMeshes != nullptr; ++m) {
            const unsigned index = node.mMeshes[m];
            // Writing in place is sound because kept never passes m. With the map 0, kDropped, 1 a
            // node's list 0 1 2 becomes 0 1. An index beyond the map is left out too.
            if (index < map.size() && map[index] != kDropped) node.mMeshes[kept++] = map[index];
        }
        node.mNumMeshes = kept;
        for (unsigned c = 0; c < node.mNumChildren && node.mChildren != nullptr; ++c)
            if (node.mChildren[c] != nullptr) pending.push_back(node.mChildren[c]);
    }
}

}  // namespace

// A face without corners would come out as a polygon, so callers rule it out first.
unsigned PrimitiveTypeOf(const aiFace& face) {
    switch (face.mNumIndices) {
        case 1:
            return aiPrimitiveType_POINT;
        case 2:
            return aiPrimitiveType_LINE;
        case 3:
            return aiPrimitiveType_TRIANGLE;
        default:
            return aiPrimitiveType_POLYGON;
    }
}

BadFaces DropBadFaces(aiScene& model, FewCorners few) {
    BadFaces bad;
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m)
        if (model.mMeshes[m] != nullptr) DropBadFaces(*model.mMeshes[m], few, bad);
    return bad;
}

std::size_t DropFacesTouchingBadPositions(aiScene& model) {
    std::size_t dropped = 0;
    for (unsigned m = 0; m < model.mNumMeshes && model.mMeshes != nullptr; ++m)
        if (model.mMeshes[m] != nullptr)
            dropped += DropFacesTouchingBadPositions(*model.mMeshes[m]);
    return dropped;
}

void DropEmptyMeshes(aiScene& model) {
    if (model.mMeshes == nullptr) return;
    // Old mesh number to new one; a mesh keeps the kDropped entry unless it is found to hold
    // something.
    std::vector<unsigned> map(model.mNumMeshes, kDropped);
    unsigned kept = 0;
    for (unsigned m = 0; m < model.mNumMeshes; ++m) {
        if (IsEmpty(model.mMeshes[m])) {
            delete model.mMeshes[m];
            continue;
        }
        map[m] = kept;
        model.mMeshes[kept++] = model.mMeshes[m];
    }
    // Nothing was dropped, so every mesh has its old number and the nodes need no change.
    if (kept == model.mNumMeshes) return;
    model.mNumMeshes = kept;
    if (model.mRootNode != nullptr) RenumberNodeMeshes(*model.mRootNode, map);
}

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
        // A mesh that brings its own normals keeps them, and its vertices as they are.
        if (mesh == nullptr || mesh->mNormals != nullptr || mesh->mVertices == nullptr ||
            mesh->mNumBones > 0 || mesh->mNumAnimMeshes > 0)
            continue;
        GiveCornersTheirOwnVertices(*mesh);
    }
}

}  // namespace marvane_host
