#include "scene/source/KivHalfEdgeBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRecord.h"

namespace {

constexpr char kBuilderSource[] = "scene/source/KivMeshUtils";
constexpr int kEdgeArrayLine = 552;
constexpr int kRecordArrayLine = 567;
// Edge indices have 30 bits, and every triangle may make three edges.
constexpr int64_t kMaxFaces = (int64_t{KivHalfEdgeIndex::EdgeMask} + 1) / 3;

struct FreeWithEngineAllocator {
    void operator()(void* block) const { KivMemoryFree(block); }
};
using RecordArray = std::unique_ptr<KivHalfEdgeBuilderEdgeId[], FreeWithEngineAllocator>;

// Larger id first, then the smaller; within one key the non-reversed records first. The
// corner id only makes the order repeatable.
bool SortsBefore(const KivHalfEdgeBuilderEdgeId& a, const KivHalfEdgeBuilderEdgeId& b) {
    if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (a.reversed != b.reversed) return a.reversed < b.reversed;
    return a.cornerId < b.cornerId;
}

// Larger ids up to this many per record, plus a fixed allowance that small meshes always fall
// within, are sorted by counting; sparser ones by comparison.
constexpr uint64_t kCountedIdsPerRecord = 4;
constexpr uint64_t kCountedIdsAllowance = 1024;
// Runs of one larger id up to this length are ordered by insertion.
constexpr std::ptrdiff_t kInsertionRun = 32;

bool SameKey(const KivHalfEdgeBuilderEdgeId& a, const KivHalfEdgeBuilderEdgeId& b) {
    return a.key[0] == b.key[0] && a.key[1] == b.key[1];
}

KivHalfEdgeIndexT ReferenceOf(int32_t edge, bool second) {
    const auto index = static_cast<KivHalfEdgeIndexT>(edge);
    return second ? (index | KivHalfEdgeIndex::SecondHalf) : index;
}

}  // namespace

void KivHalfEdgeBuilderUpdateHalfEdgeInfo(KivHalfEdge& half, KivHalfEdgeBuilderEdgeId& record,
                                          KivMesh* mesh) {
    const int face = record.cornerId / 3;
    const int corner = record.cornerId % 3;
    KivFace& f = mesh->faces[face];
    half.present = 1;
    half.face = static_cast<uint32_t>(face);
    half.origin = static_cast<uint32_t>(f.vertexIndices[corner]);
    half.destination = static_cast<uint32_t>(f.vertexIndices[(corner + 1) % 3]);
    f.halfEdges[corner] = half.self;
}

bool KivHalfEdgeBuilder::BuildHalfEdges(int& error) {
    error = kKivNoError;
    KivKillMeshEdges(mMesh);
    if (mMesh == nullptr || mMesh->faces == nullptr || mMesh->faceCount <= 0) return true;
    if (mMesh->faceCount > kMaxFaces) {
        error = kKivErrOutOfMemory;
        return true;
    }
    const int64_t capacity = 3 * int64_t{mMesh->faceCount};
    try {
        mCorners.resize(static_cast<std::size_t>(capacity));
        mReferences.resize(static_cast<std::size_t>(capacity));
        mIds.resize(static_cast<std::size_t>(capacity));
        uint32_t largestId = 0;
        const int64_t recordCount = GatherFaces(largestId);

        const uint64_t edgeBytes = static_cast<uint64_t>(capacity) * sizeof(KivEdge);
        mMesh->edges = static_cast<KivEdge*>(
            KivMemoryAllocLog(edgeBytes, kBuilderSource, kEdgeArrayLine, false));
        if (mMesh->edges == nullptr) {
            error = kKivErrOutOfMemory;
            return true;
        }
        // Every edge is zeroed as it is made (MakeEdge), and nothing reads past the edge
        // count: the room that the pairing leaves unused, about half of it on a closed
        // surface, is never written, so its pages are never touched.
        mMesh->edgeCount = 0;

        RecordArray records(static_cast<KivHalfEdgeBuilderEdgeId*>(
            KivMemoryAllocLog(static_cast<uint64_t>(capacity) * sizeof(KivHalfEdgeBuilderEdgeId),
                              kBuilderSource, kRecordArrayLine, false)));
        if (records == nullptr) {
            error = kKivErrOutOfMemory;
            return true;
        }
        const auto count = static_cast<int32_t>(recordCount);
        PlaceRecords(records.get(), count, largestId);

        std::vector<KivHalfEdgeBuilderEdgeMapItem> candidates;
        for (RecordIndex begin = 0; begin < count;) {
            RecordIndex end = begin + 1;
            while (end < count && SameKey(records[begin], records[end]))
                ++end;
            RecordIndex firstReversed = begin;
            while (firstReversed < end && records[firstReversed].reversed == 0)
                ++firstReversed;
            PairRun(records.get(), begin, firstReversed, end, candidates);
            begin = end;
        }
        LinkFaceLoops();
    } catch (const std::bad_alloc&) {
        KivKillMeshEdges(mMesh);
        error = kKivErrOutOfMemory;
    }
    return true;
}

// The welded ids of a triangle's corners; false for a face that takes no part.
bool KivHalfEdgeBuilder::TriangleIds(int face, uint32_t (&ids)[3]) const {
    const KivFace& f = mMesh->faces[face];
    if (f.cornerCount != 3 || f.vertexIndices == nullptr || mMesh->vertices == nullptr) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t v = f.vertexIndices[k];
        if (v < 0 || v >= mMesh->vertexCount) return false;
        ids[k] = mMesh->weldMap != nullptr ? static_cast<uint32_t>(mMesh->weldMap[v])
                                           : static_cast<uint32_t>(v);
    }
    return true;
}

// One pass over the faces: every face's union-find group (itself), normal (cross(p1 - p0,
// p2 - p1) in double, unit length when it has any; zero for faces that take no part) and
// references (unset), and for each taking triangle its corners and welded ids. Returns the
// number of records the triangles with three distinct ids make, with the largest id.
int64_t KivHalfEdgeBuilder::GatherFaces(uint32_t& largestId) {
    const auto faces = static_cast<std::size_t>(mMesh->faceCount);
    mFaceNormals.assign(faces, gml::Vector3f{});
    mFaceGroups.resize(faces);
    mMakesRecords.assign(faces, 0);
    int64_t records = 0;
    for (std::size_t f = 0; f < faces; ++f) {
        mFaceGroups[f] = static_cast<int32_t>(f);
        const KivFace& face = mMesh->faces[f];
        for (int k = 0; k < 3; ++k)
            mReferences[3 * f + k] = face.halfEdges[k] | KivHalfEdgeIndex::Unset;
        uint32_t ids[3];
        if (!TriangleIds(static_cast<int>(f), ids)) continue;
        const int32_t* corner = face.vertexIndices;
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            mCorners[3 * f + k] = static_cast<uint32_t>(corner[k]);
            mIds[3 * f + k] = ids[k];
            for (int a = 0; a < 3; ++a)
                p[k][a] = mMesh->vertices[corner[k]][a];
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0) {
            for (double& c : n)
                c /= length;
        }
        mFaceNormals[f] = gml::Vector3f(static_cast<float>(n[0]), static_cast<float>(n[1]),
                                        static_cast<float>(n[2]));
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) continue;
        mMakesRecords[f] = 1;
        records += 3;
        largestId = std::max({largestId, ids[0], ids[1], ids[2]});
    }
    return records;
}

// The record of corner k of face f, from the gathered welded ids.
KivHalfEdgeBuilderEdgeId KivHalfEdgeBuilder::RecordOf(int32_t f, int k) const {
    const uint32_t a = mIds[3 * f + k], b = mIds[3 * f + (k == 2 ? 0 : k + 1)];
    KivHalfEdgeBuilderEdgeId r;
    r.key[0] = std::min(a, b);
    r.key[1] = std::max(a, b);
    r.cornerId = 3 * f + k;
    r.pairing = -1;
    r.reversed = a > b ? 1 : 0;
    return r;
}

// Writes the records in the order of SortsBefore. Made in corner order and placed by a
// stable count of their larger ids, each run of one larger id comes in corner order, and
// only the run itself remains to be sorted by the smaller id and the direction. Ids too
// sparse to count are sorted by comparison.
void KivHalfEdgeBuilder::PlaceRecords(KivHalfEdgeBuilderEdgeId* records, int32_t count,
                                      uint32_t largestId) const {
    const auto before = [](const KivHalfEdgeBuilderEdgeId& a, const KivHalfEdgeBuilderEdgeId& b) {
        return SortsBefore(a, b);
    };
    if (uint64_t{largestId} >
        kCountedIdsPerRecord * static_cast<uint64_t>(count) + kCountedIdsAllowance) {
        int32_t next = 0;
        for (int32_t f = 0; f < mMesh->faceCount; ++f)
            if (mMakesRecords[static_cast<std::size_t>(f)] != 0)
                for (int k = 0; k < 3; ++k)
                    records[next++] = RecordOf(f, k);
        std::sort(records, records + count, before);
        return;
    }
    std::vector<uint32_t> starts(static_cast<std::size_t>(largestId) + 2, 0);
    for (int32_t f = 0; f < mMesh->faceCount; ++f) {
        if (mMakesRecords[static_cast<std::size_t>(f)] == 0) continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = mIds[3 * f + k], b = mIds[3 * f + (k == 2 ? 0 : k + 1)];
            ++starts[std::max(a, b) + 1];
        }
    }
    for (std::size_t id = 1; id < starts.size(); ++id)
        starts[id] += starts[id - 1];
    for (int32_t f = 0; f < mMesh->faceCount; ++f) {
        if (mMakesRecords[static_cast<std::size_t>(f)] == 0) continue;
        for (int k = 0; k < 3; ++k) {
            const KivHalfEdgeBuilderEdgeId r = RecordOf(f, k);
            records[starts[r.key[1]]++] = r;
        }
    }
    // starts[id] is now the end of id's run.
    uint32_t begin = 0;
    for (std::size_t id = 0; id + 1 < starts.size() && begin < static_cast<uint32_t>(count); ++id) {
        const uint32_t end = starts[id];
        KivHalfEdgeBuilderEdgeId* first = records + begin;
        KivHalfEdgeBuilderEdgeId* last = records + end;
        if (last - first > kInsertionRun) {
            std::sort(first, last, before);
        } else {
            for (KivHalfEdgeBuilderEdgeId* r = first + 1; r < last; ++r) {
                const KivHalfEdgeBuilderEdgeId moving = *r;
                KivHalfEdgeBuilderEdgeId* slot = r;
                for (; slot > first && before(moving, slot[-1]); --slot)
                    *slot = slot[-1];
                *slot = moving;
            }
        }
        begin = end;
    }
}

// One run of records with one key: [begin, firstReversed) run from the smaller id,
// [firstReversed, end) from the larger.
void KivHalfEdgeBuilder::PairRun(KivHalfEdgeBuilderEdgeId* records, RecordIndex begin,
                                 RecordIndex firstReversed, RecordIndex end,
                                 std::vector<KivHalfEdgeBuilderEdgeMapItem>& candidates) {
    const RecordIndex forward = firstReversed - begin, backward = end - firstReversed;
    if (forward == 1 && backward == 1) {
        MakeEdge(records[begin], &records[firstReversed]);
    } else if (forward > 0 && backward > 0) {
        // Pairs within a group of faces already joined come first, then the most nearly
        // parallel faces.
        candidates.clear();
        for (RecordIndex i = begin; i < firstReversed; ++i) {
            for (RecordIndex j = firstReversed; j < end; ++j) {
                const int32_t fi = records[i].cornerId / 3, fj = records[j].cornerId / 3;
                float weight = -FaceDot(fi, fj);
                if (Root(fi) == Root(fj)) weight -= 2.0f;
                candidates.push_back({i, j, weight});
            }
        }
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const KivHalfEdgeBuilderEdgeMapItem& a, const KivHalfEdgeBuilderEdgeMapItem& b) {
                return a.weight < b.weight;
            });
        for (const KivHalfEdgeBuilderEdgeMapItem& c : candidates) {
            if (records[c.first].pairing == -1 && records[c.second].pairing == -1) {
                MakeEdge(records[c.first], &records[c.second]);
            }
        }
    }
    for (RecordIndex r = begin; r < end; ++r)
        if (records[r].pairing == -1) MakeEdge(records[r], nullptr);
}

// The next edge, from first (its first half) and second (its second half, or none: a border).
void KivHalfEdgeBuilder::MakeEdge(KivHalfEdgeBuilderEdgeId& first,
                                  KivHalfEdgeBuilderEdgeId* second) {
    const int32_t e = mMesh->edgeCount++;
    KivEdge& edge = mMesh->edges[e];
    edge = KivEdge{};
    first.pairing = e;
    FillHalf(edge.halves[0], ReferenceOf(e, false), first.cornerId);
    if (second == nullptr) return;
    second->pairing = e;
    FillHalf(edge.halves[1], ReferenceOf(e, true), second->cornerId);
    const int32_t a = first.cornerId / 3, b = second->cornerId / 3;
    edge.builderValue = FaceDot(a, b);
    Join(a, b);
}

// KivHalfEdgeBuilderUpdateHalfEdgeInfo on the builder's copies of the corners and the
// references, which LinkFaceLoops hands back to the faces.
void KivHalfEdgeBuilder::FillHalf(KivHalfEdge& half, KivHalfEdgeIndexT self, int32_t cornerId) {
    const int32_t face = cornerId / 3;
    const int32_t corner = cornerId - 3 * face;
    half.self = self;
    half.present = 1;
    half.face = static_cast<uint32_t>(face);
    half.origin = mCorners[cornerId];
    half.destination = mCorners[3 * face + (corner == 2 ? 0 : corner + 1)];
    mReferences[cornerId] = self;
}

// Every face takes its references back and links its present half-edges into a loop.
void KivHalfEdgeBuilder::LinkFaceLoops() {
    for (int f = 0; f < mMesh->faceCount; ++f) {
        KivHalfEdgeIndexT* refs = mMesh->faces[f].halfEdges;
        for (int k = 0; k < 3; ++k)
            refs[k] = mReferences[3 * f + k];
        for (int k = 0; k < 3; ++k) {
            KivHalfEdge* half = KivGetHalfEdgeFromIndex(mMesh, refs[k]);
            if (half == nullptr) continue;
            half->next = refs[(k + 1) % 3];
            half->previous = refs[(k + 2) % 3];
        }
    }
}

int32_t KivHalfEdgeBuilder::Root(int32_t face) {
    while (mFaceGroups[face] != face) {
        mFaceGroups[face] = mFaceGroups[mFaceGroups[face]];  // path halving keeps every root
        face = mFaceGroups[face];
    }
    return face;
}

// The larger root hangs from the smaller.
void KivHalfEdgeBuilder::Join(int32_t a, int32_t b) {
    const int32_t ra = Root(a), rb = Root(b);
    if (ra != rb) mFaceGroups[std::max(ra, rb)] = std::min(ra, rb);
}

float KivHalfEdgeBuilder::FaceDot(int32_t a, int32_t b) const {
    return Dot3(mFaceNormals[a], mFaceNormals[b]);
}
