/*
 * Steps through half-edges, keeping the current one in the iterator until an end state that
 * further Next calls leave alone. The mesh-wide walk counts positions through the edge array, and
 * the loop walk follows next links. The two vertex rings share TurnForward, which circles the
 * vertex through twins; when a twin is missing they set mReversed and go the other way from
 * mStart. From then on mCurrent arrives at the vertex instead of leaving it, and the accessors
 * swap halves to match.
 */
#include "scene/source/KivHalfEdgeIterators.h"

#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr KivHalfEdgeIndexT kNoEdgeArray = KivHalfEdgeIndex::Unset;

// Position p of the mesh-wide order names half p & 1 of edge p >> 1.
KivHalfEdgeIndexT ReferenceAt(uint64_t position) {
    // Position 7 is edge 3's second half, 0x80000003, and PositionOf turns that back into 7.
    const auto edge = static_cast<KivHalfEdgeIndexT>(position >> 1);
    return (position & 1) != 0 ? (edge | KivHalfEdgeIndex::SecondHalf) : edge;
}

uint64_t PositionOf(KivHalfEdgeIndexT ref) {
    return (static_cast<uint64_t>(ref & KivHalfEdgeIndex::EdgeMask) << 1) |
           ((ref & KivHalfEdgeIndex::SecondHalf) != 0 ? 1 : 0);
}

}  // namespace

KivMeshHalfEdgeIterator::KivMeshHalfEdgeIterator(const KivMesh* mesh)
    : mMesh(mesh), mCurrent(kNoEdgeArray) {
    if (mesh != nullptr && mesh->edges != nullptr) SeekFrom(0);
}

KivHalfEdge* KivMeshHalfEdgeIterator::HalfEdge() const {
    return KivGetHalfEdgeFromIndex(mMesh, mCurrent);
}

bool KivMeshHalfEdgeIterator::End() const {
    return !KivIsHalfEdgeIndexSet(mCurrent);
}

void KivMeshHalfEdgeIterator::FindNextValidHalfEdge() {
    // This also keeps SeekFrom, which dereferences mMesh, from running on a null mesh.
    if (End()) return;
    SeekFrom(PositionOf(mCurrent) + 1);
}

void KivMeshHalfEdgeIterator::SeekFrom(uint64_t from) {
    const uint64_t end = mMesh->edgeCount > 0 ? 2 * static_cast<uint64_t>(mMesh->edgeCount) : 0;
    for (uint64_t p = from; p < end; ++p) {
        // A border edge has no second half: if edge 0 is one, the walk goes from position 0 to 2.
        if (mMesh->edges[p >> 1].halves[p & 1].present != 0) {
            mCurrent = ReferenceAt(p);
            return;
        }
    }
    mCurrent = kPastTheLast;
}

KivHalfEdgeLoopIterator::KivHalfEdgeLoopIterator(const KivMesh* mesh, int face)
    : mMesh(mesh), mStart(KivGetFirstHalfEdgeOnFace(mesh, face)), mCurrent(mStart) {}

KivHalfEdgeLoopIterator::KivHalfEdgeLoopIterator(const KivMesh* mesh, const KivHalfEdgeIndexT& ref)
    : mMesh(mesh), mStart(KivGetHalfEdgeFromIndex(mesh, ref)), mCurrent(mStart) {}

KivHalfEdgeLoopIterator::KivHalfEdgeLoopIterator(const KivMesh* mesh, KivHalfEdge* half)
    : mMesh(mesh),
      mStart(half != nullptr && (half->self & KivHalfEdgeIndex::None) == 0 ? half : nullptr),
      mCurrent(mStart) {}

void KivHalfEdgeLoopIterator::Next() {
    if (mCurrent == nullptr) return;
    KivHalfEdge* next = KivGetHalfEdgeFromIndex(mMesh, mCurrent->next);
    // A next link that does not resolve also gives null, so an open chain ends just as a closed
    // loop does.
    mCurrent = next == mStart ? nullptr : next;
}

KivVertexRingIteratorBase::KivVertexRingIteratorBase(const KivMesh* mesh,
                                                     const KivHalfEdgeIndexT& ref)
    : mMesh(mesh), mStart(KivGetHalfEdgeFromIndex(mesh, ref)), mCurrent(mStart) {}

KivVertexRingIteratorBase::KivVertexRingIteratorBase(const KivMesh* mesh, KivHalfEdge* half)
    : mMesh(mesh), mStart(half), mCurrent(half) {}

KivEdge* KivVertexRingIteratorBase::Edge() const {
    return KivGetEdgeOfHalfEdge(mMesh, mCurrent);
}

KivHalfEdge* KivVertexRingIteratorBase::HalfEdgeOut() const {
    return mReversed != 0 ? Twin(mCurrent) : mCurrent;
}

KivHalfEdge* KivVertexRingIteratorBase::HalfEdgeIn() const {
    return mReversed != 0 ? mCurrent : Twin(mCurrent);
}

uint32_t KivVertexRingIteratorBase::OtherVertId() const {
    return mReversed != 0 ? mCurrent->origin : mCurrent->destination;
}

KivHalfEdge* KivVertexRingIteratorBase::Twin(const KivHalfEdge* half) const {
    return KivGetOppositeHalfEdge(mMesh, half);
}

KivHalfEdge* KivVertexRingIteratorBase::Resolve(KivHalfEdgeIndexT ref) const {
    return KivGetHalfEdgeFromIndex(mMesh, ref);
}

bool KivVertexRingIteratorBase::TurnForward() {
    const KivHalfEdge* twin = Twin(mCurrent);
    if (twin == nullptr) return false;
    // The twin arrives at the vertex, so its next link leaves it again, one face further on.
    KivHalfEdge* next = Resolve(twin->next);
    mCurrent = next == mStart ? nullptr : next;
    // True even if the walk has just ended; only a missing twin makes the rings reverse.
    return true;
}

void KivEdgeRingIterator::Next() {
    if (mCurrent == nullptr) return;
    if (mReversed == 0) {
        if (TurnForward()) return;
        // A border: go on from the start in the other direction.
        mReversed = 1;
        // With faces A, B, C in an open fan and the start in B, the forward turn gives B's and C's
        // outgoing edges; this step gives the edge between A and B, and the next one A's border
        // edge.
        mCurrent = Resolve(mStart->previous);
        return;
    }
    const KivHalfEdge* twin = Twin(mCurrent);
    mCurrent = twin == nullptr ? nullptr : Resolve(twin->previous);
}

void KivFaceRingIterator::Next() {
    if (mCurrent == nullptr) return;
    KivHalfEdge* arriving = nullptr;
    if (mReversed == 0) {
        if (TurnForward()) return;
        mReversed = 1;
        // This half-edge lies in the start's own face, already visited, so the face across it is
        // the new one.
        arriving = Resolve(mStart->previous);
    } else {
        const KivHalfEdge* twin = Twin(mCurrent);
        if (twin == nullptr) {
            mCurrent = nullptr;
            return;
        }
        arriving = Resolve(twin->previous);
    }
    // Only an arriving half-edge with a face across it names a further face.
    mCurrent = arriving != nullptr && Twin(arriving) != nullptr ? arriving : nullptr;
}

int KivFaceRingIterator::Face() const {
    // After the end this is null in either direction, which gives -1.
    const KivHalfEdge* out = HalfEdgeOut();
    return out != nullptr ? static_cast<int>(out->face) : -1;
}
