#pragma once
// Walks over a mesh's half-edge structure (KivEdge.h, KivHalfEdgeAccess.h): every half-edge
// of the mesh, the half-edges around one face, and the edges or faces around one vertex.
//
// Iterators are plain values over a structure that must not change while they are used;
// they hold no resources and may run on any number of threads at once. Unset references and
// absent halves end a walk, never a count.
//
//   for (KivEdgeRingIterator ring(mesh, face.halfEdges[0]); !ring.End(); ring.Next())
//       Visit(ring.Edge(), ring.OtherVertId());

#include <cstdint>

#include "scene/source/KivEdge.h"

struct KivMesh;

// Every present half-edge: edge 0's first half, its second half, edge 1's first half, ...
class KivMeshHalfEdgeIterator {
  public:
    static constexpr KivHalfEdgeIndexT kPastTheLast = 0xffffffffu;

    explicit KivMeshHalfEdgeIterator(const KivMesh* mesh);

    KivHalfEdge* HalfEdge() const;
    // The low 31 bits of the current reference are all set: without an edge array the
    // reference is 0x7fffffff, past the last half-edge 0xffffffff.
    bool End() const;
    void Next() { FindNextValidHalfEdge(); }
    void FindNextValidHalfEdge();

  private:
    // The first present half-edge from position `from` on (edge · 2 + half).
    void SeekFrom(uint64_t from);

    const KivMesh* mMesh;
    KivHalfEdgeIndexT mCurrent;
};

// The half-edges around one face, by their next links, until the walk is back at its start.
class KivHalfEdgeLoopIterator {
  public:
    KivHalfEdgeLoopIterator(const KivMesh* mesh, int face);
    KivHalfEdgeLoopIterator(const KivMesh* mesh, const KivHalfEdgeIndexT& ref);
    // Starts at half unless its own reference has the none bit set.
    KivHalfEdgeLoopIterator(const KivMesh* mesh, KivHalfEdge* half);

    KivHalfEdge* HalfEdge() const { return mCurrent; }
    bool End() const { return mCurrent == nullptr; }
    void Next();

  private:
    const KivMesh* mMesh;
    KivHalfEdge* mStart;
    KivHalfEdge* mCurrent;
};

// The walk shared by the two rings around the vertex at the start half-edge's origin.
// While not reversed the current half-edge leaves the vertex; once reversed (the forward
// turn met a border) it arrives at the vertex.
class KivVertexRingIteratorBase {
  public:
    // Starts at the referenced half-edge; a reference to none or to an absent half-edge gives
    // a walk that has ended.
    KivVertexRingIteratorBase(const KivMesh* mesh, const KivHalfEdgeIndexT& ref);
    // Starts at half as it is.
    KivVertexRingIteratorBase(const KivMesh* mesh, KivHalfEdge* half);

    bool End() const { return mCurrent == nullptr; }
    bool Reversed() const { return mReversed != 0; }
    KivHalfEdge* Current() const { return mCurrent; }
    // The edge that holds the current half-edge; the walk must not be at its end.
    KivEdge* Edge() const;
    // The half-edge of the current edge that leaves the vertex, or null at a border.
    KivHalfEdge* HalfEdgeOut() const;
    // The half-edge of the current edge that arrives at the vertex, or null at a border.
    KivHalfEdge* HalfEdgeIn() const;
    // The vertex at the far end of the current edge.
    uint32_t OtherVertId() const;

  protected:
    KivHalfEdge* Twin(const KivHalfEdge* half) const;
    KivHalfEdge* Resolve(KivHalfEdgeIndexT ref) const;
    // The forward turn: from the current half-edge's twin to the next half-edge leaving the
    // vertex; false (nothing moved) when the twin is missing.
    bool TurnForward();

    const KivMesh* mMesh;
    KivHalfEdge* mStart;
    KivHalfEdge* mCurrent;
    int32_t mReversed = 0;
};

// Every edge at the vertex, once: around an interior vertex the outgoing half-edges back to
// the start; at a border vertex forward to one border, then, reversed, through the arriving
// half-edges from the start's previous one to the other border.
class KivEdgeRingIterator : public KivVertexRingIteratorBase {
  public:
    using KivVertexRingIteratorBase::KivVertexRingIteratorBase;
    void Next();
};

// Every face at the vertex, once: the current half-edge's face while not reversed, and once
// reversed the face across the current (arriving) half-edge, which then always has a twin.
// It never stops on a border edge itself.
class KivFaceRingIterator : public KivVertexRingIteratorBase {
  public:
    using KivVertexRingIteratorBase::KivVertexRingIteratorBase;
    void Next();
    // The current face: that of the half-edge leaving the vertex.
    int Face() const;
};
