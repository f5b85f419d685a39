/*
 * Inverts the map from new to old vertices into a table from each old index to its new ones, then
 * uses it to copy weight and delta records. Prepare does all the allocating and keeps the results
 * in this object; Commit hands them to the mesh and frees the arrays they replace. Until Commit,
 * the mesh is only read and the object owns the new arrays.
 */
#include "scene/source/KivSkinRenumbering.h"

#include <algorithm>
#include <new>

#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

// Yields 0 for an index outside the table, so records with a bad index drop out; a default-made
// Splits, whose first is empty, answers 0 for everything.
int64_t KivSkinRenumbering::Splits::CopiesOf(int64_t index) const {
    if (index < 0 || index + 1 >= static_cast<int64_t>(first.size())) return 0;
    return first[static_cast<std::size_t>(index) + 1] - first[static_cast<std::size_t>(index)];
}

// A counting sort. With oldCount 3 and source {2, 0, 2}, the counts become first = {0, 1, 1, 3}
// and news = {1, 0, 2}: old vertex 0 became new vertex 1, old vertex 1 vanished, and old vertex 2
// became new vertices 0 and 2.
KivSkinRenumbering::Splits KivSkinRenumbering::BuildSplits(int32_t oldCount,
                                                           std::span<const int32_t> source) {
    Splits splits;
    const std::size_t count = oldCount > 0 ? static_cast<std::size_t>(oldCount) : 0;
    splits.first.assign(count + 1, 0);
    // Counting one slot ahead makes the running sum below turn first[i] into the start of i's
    // range and first[i + 1] into its end.
    for (const int32_t old : source)
        if (old >= 0 && static_cast<std::size_t>(old) < count) ++splits.first[old + 1];
    for (std::size_t i = 0; i < count; ++i)
        splits.first[i + 1] += splits.first[i];
    splits.news.resize(static_cast<std::size_t>(splits.first[count]));
    // Write positions, one per old index, kept apart so that first still holds the starts. Going
    // through n upwards leaves each range in new-vertex order.
    std::vector<int32_t> next(splits.first.begin(), splits.first.end() - 1);
    for (std::size_t n = 0; n < source.size(); ++n) {
        const int32_t old = source[n];
        if (old >= 0 && static_cast<std::size_t>(old) < count)
            splits.news[static_cast<std::size_t>(next[old]++)] = static_cast<int32_t>(n);
    }
    return splits;
}

namespace {

// The renumbered copy of records (each naming an old index through Index), or null for none;
// false when memory runs out.
template <class Record, class Splits, class IndexOf, class SetIndex>
bool Renumber(const Record* records, int32_t count, const Splits& splits, IndexOf indexOf,
              SetIndex setIndex, Record*& out, int32_t& outCount) {
    // Set before any return, so that the caller's record is releasable whatever happens next.
    out = nullptr;
    outCount = 0;
    if (records == nullptr || count <= 0) return true;
    // The first pass only counts, so that the array is allocated once at its exact size. With the
    // splits {0, 1, 1, 3}, records for old vertices 2 and 1 total 2 + 0 = 2.
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += splits.CopiesOf(indexOf(records[i]));
    if (total == 0) return true;
    out = KivNewMeshArray<Record>(total, false);
    if (out == nullptr) return false;
    int64_t next = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t old = indexOf(records[i]);
        const int64_t copies = splits.CopiesOf(old);
        // The start is read only when there are copies, since an index outside the table has no
        // entry in first.
        const int32_t begin = copies > 0 ? splits.first[static_cast<std::size_t>(old)] : 0;
        for (int64_t c = 0; c < copies; ++c) {
            out[next] = records[i];
            setIndex(out[next++], splits.news[static_cast<std::size_t>(begin + c)]);
        }
    }
    outCount = static_cast<int32_t>(total);
    return true;
}

}  // namespace

KivSkinRenumbering::~KivSkinRenumbering() {
    ReleasePrepared();
}

void KivSkinRenumbering::ReleasePrepared() {
    for (BoneWeights& bone : mBones)
        KivReleaseMeshArray(bone.weights);
    for (MorphDeltas& morph : mMorphs) {
        KivReleaseMeshArray(morph.positions);
        KivReleaseMeshArray(morph.normals);
    }
    mBones.clear();
    mMorphs.clear();
}

bool KivSkinRenumbering::Prepare(const KivMesh& mesh, std::span<const int32_t> sourceVertex,
                                 std::span<const int32_t> sourceNormal) {
    // Makes repeated calls possible: arrays from an earlier Prepare that were not committed are
    // freed first.
    ReleasePrepared();
    const int32_t boneCount = mesh.bones != nullptr ? mesh.boneCount : 0;
    const int32_t morphCount = mesh.morphs != nullptr ? mesh.morphCount : 0;
    if (boneCount <= 0 && morphCount <= 0) return true;
    const auto vertexOf = [](const auto& record) { return static_cast<int64_t>(record.vertex); };
    const auto setVertex = [](KivBoneWeight& w, int32_t n) { w.vertex = n; };
    const auto deltaIndex = [](const KivMorphDelta& d) { return static_cast<int64_t>(d.index); };
    const auto setDelta = [](KivMorphDelta& d, int32_t n) { d.index = static_cast<uint32_t>(n); };
    try {
        const Splits byVertex = BuildSplits(mesh.vertexCount, sourceVertex);
        const bool hasNormals = mesh.normalCount > 0 && mesh.normals != nullptr;
        const Splits byNormal = hasNormals ? BuildSplits(mesh.normalCount, sourceNormal) : Splits{};
        // Without normals the normal deltas follow the vertex numbering, and sourceNormal is not
        // used.
        const Splits& normalSplits = hasNormals ? byNormal : byVertex;
        // Sized before the first array is made, and Renumber writes straight into these entries,
        // so each array is owned here as soon as it exists and ReleasePrepared can find it after a
        // failure midway.
        mBones.resize(static_cast<std::size_t>(std::max(boneCount, 0)));
        mMorphs.resize(static_cast<std::size_t>(std::max(morphCount, 0)));
        for (int32_t b = 0; b < boneCount; ++b) {
            const KivBone& bone = mesh.bones[b];
            BoneWeights& out = mBones[static_cast<std::size_t>(b)];
            if (!Renumber(bone.weights, bone.weightCount, byVertex, vertexOf, setVertex,
                          out.weights, out.count)) {
                // Sends a failed array allocation down the same path as a vector that cannot grow,
                // so one handler cleans up.
                throw std::bad_alloc();
            }
        }
        for (int32_t m = 0; m < morphCount; ++m) {
            const KivMorph& morph = mesh.morphs[m];
            MorphDeltas& out = mMorphs[static_cast<std::size_t>(m)];
            if (!Renumber(morph.positionDeltas, morph.positionDeltaCount, byVertex, deltaIndex,
                          setDelta, out.positions, out.positionCount) ||
                !Renumber(morph.normalDeltas, morph.normalDeltaCount, normalSplits, deltaIndex,
                          setDelta, out.normals, out.normalCount)) {
                throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc&) {
        ReleasePrepared();
        return false;
    }
    return true;
}

// The mesh must still have the bones and morph targets that Prepare saw, as entries are matched by
// position alone. After an early return from Prepare, or a second Commit, the lists are empty and
// nothing changes. A bone whose weights all vanished ends with a null array and a count of 0.
void KivSkinRenumbering::Commit(KivMesh& mesh) {
    for (std::size_t b = 0; b < mBones.size(); ++b) {
        KivBone& bone = mesh.bones[b];
        KivReleaseMeshArray(bone.weights);
        bone.weights = mBones[b].weights;
        bone.weightCount = mBones[b].count;
        // Ownership has passed to the mesh; without this, ReleasePrepared below would free the
        // array the bone now uses.
        mBones[b].weights = nullptr;
    }
    for (std::size_t m = 0; m < mMorphs.size(); ++m) {
        KivMorph& morph = mesh.morphs[m];
        KivReleaseMeshArray(morph.positionDeltas);
        KivReleaseMeshArray(morph.normalDeltas);
        morph.positionDeltas = mMorphs[m].positions;
        morph.positionDeltaCount = mMorphs[m].positionCount;
        morph.normalDeltas = mMorphs[m].normals;
        morph.normalDeltaCount = mMorphs[m].normalCount;
        mMorphs[m].positions = mMorphs[m].normals = nullptr;
    }
    ReleasePrepared();
}
