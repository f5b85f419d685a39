#include "scene/source/KivHalfEdgeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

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
        ComputeFaceNormals();

        const uint64_t edgeBytes = static_cast<uint64_t>(capacity) * sizeof(KivEdge);
        mMesh->edges = static_cast<KivEdge*>(
            KivMemoryAllocLog(edgeBytes, kBuilderSource, kEdgeArrayLine, false));
        if (mMesh->edges == nullptr) {
            error = kKivErrOutOfMemory;
            return true;
        }
        std::memset(static_cast<void*>(mMesh->edges), 0, edgeBytes);
        mMesh->edgeCount = 0;

        RecordArray records(static_cast<KivHalfEdgeBuilderEdgeId*>(
            KivMemoryAllocLog(static_cast<uint64_t>(capacity) * sizeof(KivHalfEdgeBuilderEdgeId),
                              kBuilderSource, kRecordArrayLine, false)));
        if (records == nullptr) {
            error = kKivErrOutOfMemory;
            return true;
        }
        const int32_t count = AppendRecords(records.get());
        std::sort(records.get(), records.get() + count,
                  [](const auto& a, const auto& b) { return SortsBefore(a, b); });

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

// cross(p1 - p0, p2 - p1) in double, unit length when it has any; zero for other faces.
void KivHalfEdgeBuilder::ComputeFaceNormals() {
    const auto faces = static_cast<std::size_t>(mMesh->faceCount);
    mFaceNormals.assign(faces, gml::Vector3f{});
    mFaceGroups.resize(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        mFaceGroups[f] = static_cast<int32_t>(f);
        uint32_t ids[3];
        if (!TriangleIds(static_cast<int>(f), ids)) continue;
        const int32_t* corner = mMesh->faces[f].vertexIndices;
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                p[k][a] = mMesh->vertices[corner[k]][a];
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
    }
}

// Three records per taking triangle; every face's references start unset.
int32_t KivHalfEdgeBuilder::AppendRecords(KivHalfEdgeBuilderEdgeId* records) const {
    int32_t count = 0;
    for (int f = 0; f < mMesh->faceCount; ++f) {
        for (KivHalfEdgeIndexT& ref : mMesh->faces[f].halfEdges)
            ref |= KivHalfEdgeIndex::Unset;
        uint32_t ids[3];
        if (!TriangleIds(f, ids)) continue;
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = ids[k], b = ids[(k + 1) % 3];
            KivHalfEdgeBuilderEdgeId& r = records[count++];
            r.key[0] = std::min(a, b);
            r.key[1] = std::max(a, b);
            r.cornerId = 3 * f + k;
            r.pairing = -1;
            r.reversed = a > b ? 1 : 0;
        }
    }
    return count;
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
    first.pairing = e;
    edge.halves[0].self = ReferenceOf(e, false);
    KivHalfEdgeBuilderUpdateHalfEdgeInfo(edge.halves[0], first, mMesh);
    edge.builderValue = 0.0f;
    if (second == nullptr) return;
    second->pairing = e;
    edge.halves[1].self = ReferenceOf(e, true);
    KivHalfEdgeBuilderUpdateHalfEdgeInfo(edge.halves[1], *second, mMesh);
    const int32_t a = first.cornerId / 3, b = second->cornerId / 3;
    edge.builderValue = FaceDot(a, b);
    Join(a, b);
}

void KivHalfEdgeBuilder::LinkFaceLoops() {
    for (int f = 0; f < mMesh->faceCount; ++f) {
        const KivHalfEdgeIndexT* refs = mMesh->faces[f].halfEdges;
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
