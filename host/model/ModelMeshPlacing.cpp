/*
 * Rebuilds a scene so that its meshes lie in world coordinates under a single root, those of one
 * material and vertex layout joined into one. PlaceMeshesByNodeTree lists the uses of meshes by
 * nodes, sorts them into groups, and has JoinedMesh fill a fresh mesh for each group through the
 * nodes' world transforms. The old meshes and nodes serve as sources until the last group is
 * built, and are deleted only then. The meshes must be replaced before the tree, because the new
 * root lists the new meshes.
 */
#include "host/model/ModelMeshPlacing.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "host/model/ModelNodeTree.h"
#include "host/model/ModelSceneRepair.h"

namespace marvane_host {

namespace {

// Layouts are compared and sorted as plain numbers, so two sets sharing a bit would let meshes
// with different arrays be joined.
static_assert(ColourSet(AI_MAX_NUMBER_OF_COLOR_SETS - 1) != 0 &&
                  TextureSet(AI_MAX_NUMBER_OF_TEXTURECOORDS - 1) < ThreeDimensionalTextureSet(0) &&
                  ThreeDimensionalTextureSet(AI_MAX_NUMBER_OF_TEXTURECOORDS - 1) < ColourSet(0),
              "every set has a bit of its own");

// Sets are counted from the first until one is missing, as the importer's steps count them.
VertexLayout LayoutOf(const aiMesh& mesh) {
    VertexLayout layout = 0;
    if (mesh.HasNormals()) layout |= kNormals;
    if (mesh.HasTangentsAndBitangents()) layout |= kTangents;
    // A set behind a gap is not recorded and so not copied later: with sets 0 and 2, only set 0
    // remains.
    for (unsigned set = 0; mesh.HasTextureCoords(set); ++set) {
        layout |= TextureSet(set);
        if (mesh.mNumUVComponents[set] == 3) layout |= ThreeDimensionalTextureSet(set);
    }
    for (unsigned set = 0; mesh.HasVertexColors(set); ++set)
        layout |= ColourSet(set);
    return layout;
}

unsigned TextureSets(VertexLayout layout) {
    unsigned sets = 0;
    // The limit is tested first, as the next bit belongs to another kind of set.
    while (sets < AI_MAX_NUMBER_OF_TEXTURECOORDS && (layout & TextureSet(sets)) != 0)
        ++sets;
    return sets;
}

unsigned ColourSets(VertexLayout layout) {
    unsigned sets = 0;
    while (sets < AI_MAX_NUMBER_OF_COLOR_SETS && (layout & ColourSet(sets)) != 0)
        ++sets;
    return sets;
}

// One time that a node holds a mesh.
struct Use {
    // Material and layout are kept here so that sorting and grouping need not go back to the mesh.
    // The mesh is an index into the model's array, and the node is borrowed from its tree.
    unsigned material;
    VertexLayout layout;
    unsigned mesh;
    const aiNode* node;
};

// True for uses that go into one joined mesh, though they may be of different source meshes. It
// must compare the same fields as the sort in PlaceMeshesByNodeTree, which brings such uses side
// by side.
bool SameMesh(const Use& a, const Use& b) {
    return a.material == b.material && a.layout == b.layout;
}

// A mesh held by three nodes gives three uses and is copied three times; one that no node holds
// gives none and drops out of the model.
std::vector<Use> UsesInWalkOrder(const aiScene& model, const ModelNodeTree& tree) {
    std::vector<Use> uses;
    for (const aiNode* node : tree.InWalkOrder()) {
        if (node->mMeshes == nullptr) continue;
        for (unsigned m = 0; m < node->mNumMeshes; ++m) {
            const unsigned index = node->mMeshes[m];
            // Indices out of range and null meshes end here, so the later steps index the model's
            // meshes without checking.
            if (index >= model.mNumMeshes || model.mMeshes[index] == nullptr) continue;
            const aiMesh& mesh = *model.mMeshes[index];
            uses.push_back({mesh.mMaterialIndex, LayoutOf(mesh), index, node});
        }
    }
    return uses;
}

// A fresh mesh with room for the uses' vertices and faces and the arrays of their layout. A
// mesh used so often that its copies count more vertices or faces than a mesh can is more
// than memory holds.
std::unique_ptr<aiMesh> EmptyJoinedMesh(const aiScene& model, std::span<const Use> uses) {
    // Summed in 64 bits, since a 32-bit sum could wrap and give arrays that are too small:
    // 6,000,000,000 vertices would become 1,705,032,704.
    std::uint64_t totalVertices = 0, totalFaces = 0;
    for (const Use& use : uses) {
        totalVertices += model.mMeshes[use.mesh]->mNumVertices;
        totalFaces += model.mMeshes[use.mesh]->mNumFaces;
    }
    constexpr std::uint64_t kMost = std::numeric_limits<unsigned>::max();
    if (totalVertices > kMost || totalFaces > kMost) throw std::bad_alloc();
    const auto vertices = static_cast<unsigned>(totalVertices);
    const auto faces = static_cast<unsigned>(totalFaces);
    // The uses of one group share material and layout, so the first speaks for all; the span must
    // not be empty.
    const VertexLayout layout = uses.front().layout;
    // The mesh owns each array once it is assigned, so an allocation that throws further down
    // frees the earlier ones.
    auto mesh = std::make_unique<aiMesh>();
    mesh->mMaterialIndex = uses.front().material;
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    if ((layout & kNormals) != 0) mesh->mNormals = new aiVector3D[vertices];
    if ((layout & kTangents) != 0) {
        mesh->mTangents = new aiVector3D[vertices];
        mesh->mBitangents = new aiVector3D[vertices];
    }
    for (unsigned set = 0; set < TextureSets(layout); ++set) {
        mesh->mTextureCoords[set] = new aiVector3D[vertices];
        mesh->mNumUVComponents[set] = (layout & ThreeDimensionalTextureSet(set)) != 0 ? 3 : 2;
    }
    for (unsigned set = 0; set < ColourSets(layout); ++set)
        mesh->mColors[set] = new aiColor4D[vertices];
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    return mesh;
}

void CopyDirections(const aiVector3D* from, unsigned count, const aiMatrix3x3& transform,
                    aiVector3D* to) {
    for (unsigned v = 0; v < count; ++v)
        to[v] = PlacedDirection(transform, from[v]);
}

// The source mesh's vertices and faces at the ends of joined's arrays, through the world
// transform; first names the first of its vertices in joined.
void AppendPlaced(const aiMesh& source, const aiMatrix4x4& world, unsigned first,
                  unsigned firstFace, VertexLayout layout, aiMesh& joined) {
    const unsigned count = source.mNumVertices;
    // Computed once for each use, as it takes a matrix inversion.
    const aiMatrix3x3 directions = DirectionTransform(world);
    for (unsigned v = 0; v < count; ++v)
        joined.mVertices[first + v] = PlacedPosition(world, source.mVertices[v]);
    if ((layout & kNormals) != 0)
        CopyDirections(source.mNormals, count, directions, joined.mNormals + first);
    if ((layout & kTangents) != 0) {
        CopyDirections(source.mTangents, count, directions, joined.mTangents + first);
        CopyDirections(source.mBitangents, count, directions, joined.mBitangents + first);
    }
    // Texture coordinates and colours do not depend on where the mesh stands, so they are copied
    // unchanged.
    for (unsigned set = 0; set < TextureSets(layout); ++set)
        std::copy_n(source.mTextureCoords[set], count, joined.mTextureCoords[set] + first);
    for (unsigned set = 0; set < ColourSets(layout); ++set)
        std::copy_n(source.mColors[set], count, joined.mColors[set] + first);
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& from = source.mFaces[f];
        aiFace& to = joined.mFaces[firstFace + f];
        to.mNumIndices = from.mNumIndices;
        // Each face owns its index array, so the source's cannot be shared: it is deleted with the
        // old mesh.
        to.mIndices = new unsigned[from.mNumIndices];
        // Indices move by the vertices already in joined: with first at 100, the face 0, 1, 2
        // becomes 100, 101, 102.
        for (unsigned k = 0; k < from.mNumIndices; ++k)
            to.mIndices[k] = from.mIndices[k] + first;
        joined.mPrimitiveTypes |= PrimitiveTypeOf(from);
    }
}

// usesLeft counts, for each mesh of the model, its uses not yet placed.
std::unique_ptr<aiMesh> JoinedMesh(const aiScene& model, ModelNodeTree& tree,
                                   std::span<const Use> uses, std::vector<unsigned>& usesLeft) {
    std::unique_ptr<aiMesh> joined = EmptyJoinedMesh(model, uses);
    // Both count what has been appended so far and so give the place where the next use starts.
    unsigned vertices = 0, faces = 0;
    for (const Use& use : uses) {
        const aiMesh& source = *model.mMeshes[use.mesh];
        AppendPlaced(source, tree.World(*use.node), vertices, faces, use.layout, *joined);
        vertices += source.mNumVertices;
        faces += source.mNumFaces;
        // A mesh gives its name at its last use, and a later one overwrites it: for the uses A, B,
        // A the joined mesh ends up named A.
        if (--usesLeft[use.mesh] == 0) joined->mName = source.mName;
    }
    return joined;
}

void ReplaceMeshes(aiScene& model, std::vector<std::unique_ptr<aiMesh>>& placed) {
    // Allocated before anything is deleted, so a failure here leaves the old meshes in place.
    auto* meshes = new aiMesh*[placed.size()];
    for (unsigned m = 0; m < model.mNumMeshes; ++m)
        delete model.mMeshes[m];
    delete[] model.mMeshes;
    model.mNumMeshes = static_cast<unsigned>(placed.size());
    model.mMeshes = meshes;
    for (std::size_t m = 0; m < placed.size(); ++m)
        meshes[m] = placed[m].release();
    placed.clear();
}

void ReplaceTreeByOneRoot(aiScene& model) {
    // Keeps the old root's name. A new node's transform is the identity, as it must be for
    // vertices already in world coordinates.
    auto root = std::make_unique<aiNode>(model.mRootNode->mName.C_Str());
    root->mMeshes = new unsigned[model.mNumMeshes];
    root->mNumMeshes = model.mNumMeshes;
    for (unsigned m = 0; m < model.mNumMeshes; ++m)
        root->mMeshes[m] = m;
    // Deletes the whole old tree with it, so the node pointers kept in the uses must not be
    // followed afterwards.
    delete model.mRootNode;
    model.mRootNode = root.release();
}

}  // namespace

aiVector3D PlacedPosition(const aiMatrix4x4& world, const aiVector3D& position) {
    // Includes the translation; the product does not use the matrix's last row.
    return world * position;
}

aiVector3D TransformedDirection(const aiMatrix3x3& transform, const aiVector3D& direction) {
    // A 3 x 3 matrix carries no translation. The result keeps whatever length the transform gives
    // it.
    return transform * direction;
}

aiVector3D PlacedDirection(const aiMatrix3x3& transform, const aiVector3D& direction) {
    // Scaling changes lengths: under a world scale of 2 the direction matrix turns (0, 0, 1) into
    // (0, 0, 0.5), which becomes (0, 0, 1) again.
    return TransformedDirection(transform, direction).Normalize();
}

// The inverse of the whole 4 x 4 matrix, whose upper 3 x 3 block is the inverse of the
// world's own when the last row is (0, 0, 0, 1).
aiMatrix3x3 DirectionTransform(const aiMatrix4x4& world) {
    aiMatrix4x4 inverseTranspose = world;
    // Both calls change the matrix in place, hence the copy. The inverse transpose keeps normals
    // upright under uneven scaling: with x doubled, the edge (1, -1, 0) becomes (2, -1, 0) and the
    // normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular.
    inverseTranspose.Inverse().Transpose();
    return aiMatrix3x3(inverseTranspose);
}

MeshPlacing PlaceMeshesByNodeTree(aiScene& model) {
    if (model.mRootNode == nullptr || model.mMeshes == nullptr) return {};
    ModelNodeTree tree(model);
    std::vector<Use> uses = UsesInWalkOrder(model, tree);
    if (uses.empty()) return {};
    // Stable, so uses within a group stay in walk order; the joined meshes come out by material,
    // then by layout.
    std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
        return a.material != b.material ? a.material < b.material : a.layout < b.layout;
    });
    std::vector<unsigned> usesLeft(model.mNumMeshes, 0);
    for (const Use& use : uses)
        ++usesLeft[use.mesh];
    std::vector<std::unique_ptr<aiMesh>> placed;
    for (auto begin = uses.begin(); begin != uses.end();) {
        // Equal uses are neighbours after the sort, so each group ends at the first use that
        // differs.
        const auto end = std::find_if_not(begin, uses.end(),
                                          [&](const Use& use) { return SameMesh(use, *begin); });
        placed.push_back(JoinedMesh(model, tree, std::span(begin, end), usesLeft));
        begin = end;
    }
    ReplaceMeshes(model, placed);
    ReplaceTreeByOneRoot(model);
    return {uses.size(), tree.TransformsComputed()};
}

}  // namespace marvane_host
