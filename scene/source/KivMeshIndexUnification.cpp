#include "scene/source/KivMeshIndexUnification.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"
#include "scene/source/KivMeshRecord.h"
#include "scene/source/KivMeshTriangleLists.h"
#include "scene/source/KivSkinRenumbering.h"

namespace {

constexpr int32_t kEndOfChain = -1;
constexpr int32_t kNoAttribute = -1;
// One bucket per corner: chains stay about one entry long, so that a corner's lookup costs one
// trip to memory where the table outgrows the cache. The buckets only speed the search up;
// new vertices are numbered in corner order whatever the bucket count.
constexpr int64_t kCornersPerBucket = 1;
constexpr uint64_t kKeyFactor = 7;
constexpr uint64_t kNormalFactor = 3;
constexpr uint64_t kUVFactor = 5;
constexpr uint64_t kColorFactor = 11;

// One new vertex; its index in the table is its new vertex index.
struct Entry {
    int32_t key;     // position identity
    int32_t normal;  // old attribute indices, kNoAttribute for attributes the mesh lacks
    int32_t uv;
    int32_t color;
    int32_t next;          // next entry of the same bucket
    int32_t sourceVertex;  // the old vertex whose position the new vertex takes
};

bool IsExtrusion(const KivMesh& mesh) {
    return mesh.kind == KivMeshKind::Extrusion && mesh.weldSuppression != 0;
}

struct Attribute {
    bool present;
    int32_t count;
};

struct Attributes {
    Attribute normals, uvs, colors;

    explicit Attributes(const KivMesh& mesh)
        : normals{mesh.normalCount > 0 && mesh.normals != nullptr, mesh.normalCount},
          uvs{mesh.uvCount > 0 && mesh.uvs != nullptr, mesh.uvCount},
          colors{mesh.colorCount > 0 && mesh.colors != nullptr, mesh.colorCount} {}
    bool Any() const { return normals.present || uvs.present || colors.present; }
};

// A corner's index in an attribute list; a missing index array reads as the vertex indices.
int32_t IndexAt(const Attribute& attribute, const int32_t* indices, const KivFace& face, int k) {
    if (!attribute.present) return kNoAttribute;
    return indices != nullptr ? indices[k] : face.vertexIndices[k];
}

bool Inside(int32_t index, int32_t count) {
    return index >= 0 && index < count;
}

class Unifier {
  public:
    explicit Unifier(KivMesh& mesh) : mMesh(mesh), mHas(mesh) {}

    bool HasWork() const { return mHas.Any() && mMesh.faceCount > 0 && mMesh.faces != nullptr; }

    int Run() {
        if (!CountCorners()) return kKivErrBadInput;
        if (!AllocateTable()) return kKivErrOutOfMemory;
        FindVertices();
        if (!AllocateResults()) return kKivErrOutOfMemory;
        Install();
        return kKivNoError;
    }

  private:
    // Counts the corners; false when some index leaves its array.
    bool CountCorners() {
        mCorners = 0;
        for (int32_t f = 0; f < mMesh.faceCount; ++f) {
            const KivFace& face = mMesh.faces[f];
            if (face.cornerCount < 0 || (face.cornerCount > 0 && face.vertexIndices == nullptr)) {
                return false;
            }
            for (int k = 0; k < face.cornerCount; ++k) {
                if (!Inside(face.vertexIndices[k], mMesh.vertexCount) ||
                    !AttributeInside(mHas.normals, face.normalIndices, face, k) ||
                    !AttributeInside(mHas.uvs, face.uvIndices, face, k) ||
                    !AttributeInside(mHas.colors, face.colorIndices, face, k)) {
                    return false;
                }
            }
            mCorners += face.cornerCount;
        }
        return mMesh.vertices != nullptr || mCorners == 0;
    }

    static bool AttributeInside(const Attribute& a, const int32_t* indices, const KivFace& face,
                                int k) {
        return !a.present || Inside(IndexAt(a, indices, face, k), a.count);
    }

    bool AllocateTable() {
        mBucketCount = std::max<int64_t>(1, mCorners / kCornersPerBucket);
        mEntries = KivNewScratchArray<Entry>(mCorners);
        mBuckets = KivNewScratchArray<int32_t>(mBucketCount);
        mCornerVertex = KivNewScratchArray<int32_t>(mCorners);
        if ((mCorners > 0 && (mEntries == nullptr || mCornerVertex == nullptr)) ||
            mBuckets == nullptr) {
            return false;
        }
        std::fill_n(mBuckets.get(), mBucketCount, kEndOfChain);
        return true;
    }

    int32_t Key(int32_t vertex) const {
        const int32_t* weld = mMesh.weldMap;
        if (weld == nullptr || !Inside(weld[vertex], mMesh.vertexCount)) return vertex;
        return weld[vertex];
    }

    void FindVertices() {
        int64_t corner = 0;
        for (int32_t f = 0; f < mMesh.faceCount; ++f) {
            const KivFace& face = mMesh.faces[f];
            for (int k = 0; k < face.cornerCount; ++k) {
                const int32_t vertex = face.vertexIndices[k];
                const Entry wanted{Key(vertex),
                                   IndexAt(mHas.normals, face.normalIndices, face, k),
                                   IndexAt(mHas.uvs, face.uvIndices, face, k),
                                   IndexAt(mHas.colors, face.colorIndices, face, k),
                                   kEndOfChain,
                                   vertex};
                mCornerVertex[corner++] = Find(wanted);
            }
        }
    }

    // A linear mix of the key and the attribute indices: neighbouring vertices land in
    // neighbouring buckets, which keeps the walk through a mesh's corners in the cache, and
    // the attribute indices take part so that many corners at one place (a mesh collapsed to
    // a point) still spread over many chains.
    uint64_t Bucket(const Entry& e) const {
        const uint64_t mix = kKeyFactor * static_cast<uint32_t>(e.key) +
                             kNormalFactor * static_cast<uint32_t>(e.normal) +
                             kUVFactor * static_cast<uint32_t>(e.uv) +
                             kColorFactor * static_cast<uint32_t>(e.color);
        return mix % static_cast<uint64_t>(mBucketCount);
    }

    // The new vertex of the corner: the first entry of its bucket with the same key and
    // attribute indices, or a new one linked at the chain's end.
    int32_t Find(const Entry& wanted) {
        const uint64_t bucket = Bucket(wanted);
        int32_t* link = &mBuckets[bucket];
        while (*link != kEndOfChain) {
            const Entry& e = mEntries[*link];
            if (e.key == wanted.key && e.normal == wanted.normal && e.uv == wanted.uv &&
                e.color == wanted.color) {
                return *link;
            }
            link = &mEntries[*link].next;
        }
        const int32_t created = mCreated++;
        mEntries[created] = wanted;
        *link = created;
        return created;
    }

    bool AllocateResults() {
        const int32_t n = mCreated;
        mFirstOfKey = KivNewScratchArray<int32_t>(mMesh.vertexCount);
        if (n > 0 && mFirstOfKey == nullptr) return false;
        mPositions = KivNewMeshArray<float[3]>(n, false);
        mWeldMap = KivNewMeshArray<int32_t>(n, false);
        if (mHas.normals.present) mNormals = KivNewMeshArray<float[3]>(n, false);
        if (mHas.uvs.present) mUVs = KivNewMeshArray<float[2]>(n, false);
        if (mHas.colors.present) mColors = KivNewMeshArray<float[3]>(n, false);
        const bool allocated = n == 0 || (mPositions != nullptr && mWeldMap != nullptr &&
                                          (!mHas.normals.present || mNormals != nullptr) &&
                                          (!mHas.uvs.present || mUVs != nullptr) &&
                                          (!mHas.colors.present || mColors != nullptr));
        if (allocated && PrepareSkin()) return true;
        KivReleaseMeshArray(mPositions);
        KivReleaseMeshArray(mWeldMap);
        KivReleaseMeshArray(mNormals);
        KivReleaseMeshArray(mUVs);
        KivReleaseMeshArray(mColors);
        return false;
    }

    bool PrepareSkin() {
        if ((mMesh.boneCount <= 0 || mMesh.bones == nullptr) &&
            (mMesh.morphCount <= 0 || mMesh.morphs == nullptr)) {
            return true;
        }
        try {
            std::vector<int32_t> sourceVertex(static_cast<std::size_t>(mCreated));
            std::vector<int32_t> sourceNormal(static_cast<std::size_t>(mCreated));
            for (int32_t i = 0; i < mCreated; ++i) {
                sourceVertex[static_cast<std::size_t>(i)] = mEntries[i].sourceVertex;
                sourceNormal[static_cast<std::size_t>(i)] = mEntries[i].normal;
            }
            return mSkin.Prepare(mMesh, sourceVertex, sourceNormal);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Nothing below can fail: the mesh changes only now.
    void Install() {
        FillResults();
        RewriteFaces();
        KivMesh& m = mMesh;
        Replace(m.vertices, mPositions);
        Replace(m.weldMap, mWeldMap);
        m.vertexCount = mCreated;
        if (mHas.normals.present) {
            Replace(m.normals, mNormals);
            m.normalCount = mCreated;
        }
        if (mHas.uvs.present) {
            Replace(m.uvs, mUVs);
            m.uvCount = mCreated;
        }
        if (mHas.colors.present) {
            Replace(m.colors, mColors);
            m.colorCount = mCreated;
        }
        mSkin.Commit(m);
    }

    template <class T>
    static void Replace(T*& field, T*& replacement) {
        KivReleaseMeshArray(field);
        field = replacement;
        replacement = nullptr;
    }

    void FillResults() {
        for (int32_t i = 0; i < mCreated; ++i) {
            const Entry& e = mEntries[i];
            std::memcpy(mPositions[i], mMesh.vertices[e.sourceVertex], sizeof(float[3]));
            if (mNormals != nullptr)
                std::memcpy(mNormals[i], mMesh.normals[e.normal], sizeof(float[3]));
            if (mUVs != nullptr) std::memcpy(mUVs[i], mMesh.uvs[e.uv], sizeof(float[2]));
            if (mColors != nullptr)
                std::memcpy(mColors[i], mMesh.colors[e.color], sizeof(float[3]));
        }
        // Keys are old vertex indices.
        std::fill_n(mFirstOfKey.get(), mMesh.vertexCount, kEndOfChain);
        for (int32_t i = 0; i < mCreated; ++i) {
            int32_t& first = mFirstOfKey[mEntries[i].key];
            if (first == kEndOfChain) first = i;
            mWeldMap[i] = first;
        }
    }

    void RewriteFaces() {
        int64_t corner = 0;
        for (int32_t f = 0; f < mMesh.faceCount; ++f) {
            KivFace& face = mMesh.faces[f];
            for (int k = 0; k < face.cornerCount; ++k)
                face.vertexIndices[k] = mCornerVertex[corner++];
            AliasAttributes(face);
        }
    }

    // The face's index arrays of the attributes the mesh has become its vertex index array;
    // an array of an absent attribute that shared one of them follows it.
    void AliasAttributes(KivFace& face) const {
        int32_t** arrays[3] = {&face.normalIndices, &face.uvIndices, &face.colorIndices};
        const bool replaced[3] = {mHas.normals.present, mHas.uvs.present, mHas.colors.present};
        int32_t* released[3] = {nullptr, nullptr, nullptr};
        int releasedCount = 0;
        for (int a = 0; a < 3; ++a) {
            int32_t* array = *arrays[a];
            if (!replaced[a]) continue;
            *arrays[a] = face.vertexIndices;
            if (array == nullptr || array == face.vertexIndices) continue;
            if (std::find(released, released + releasedCount, array) != released + releasedCount)
                continue;
            released[releasedCount++] = array;
            KivMemoryFree(array);
        }
        for (int a = 0; a < 3; ++a)
            if (std::find(released, released + releasedCount, *arrays[a]) !=
                released + releasedCount)
                *arrays[a] = face.vertexIndices;
    }

    KivMesh& mMesh;
    const Attributes mHas;
    int64_t mCorners = 0;
    int64_t mBucketCount = 1;
    KivScratchArray<Entry> mEntries;
    KivScratchArray<int32_t> mBuckets;
    KivScratchArray<int32_t> mCornerVertex;
    KivScratchArray<int32_t> mFirstOfKey;
    int32_t mCreated = 0;
    float (*mPositions)[3] = nullptr;
    int32_t* mWeldMap = nullptr;
    float (*mNormals)[3] = nullptr;
    float (*mUVs)[2] = nullptr;
    float (*mColors)[3] = nullptr;
    KivSkinRenumbering mSkin;
};

}  // namespace

void KivUnifyMeshIndexLists(int& err, KivMesh* mesh) {
    err = kKivNoError;
    if (mesh == nullptr) return;
    if (IsExtrusion(*mesh)) {
        KivBuildEmbovaTriangles(mesh, false);
        return;
    }
    KivKillMeshEdges(mesh);
    Unifier unifier(*mesh);
    if (!unifier.HasWork()) return;
    err = unifier.Run();
    if (err != kKivNoError) return;
    KivBuildMeshTriangleLists(err, mesh);
    mesh->unified = 1;
}
