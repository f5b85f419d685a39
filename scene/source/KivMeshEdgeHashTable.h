#pragma once
// Adding the half-edges of a mesh one directed edge at a time, as an alternative to the
// batch builder (KivHalfEdgeBuilder.h): a hash of vertex pairs finds the edge that a new
// half-edge a → b completes, the first unfinished edge b → a.
//
// The table borrows the mesh; the mesh's edge array must have room for maxEdges edges. The
// table owns its entry and bucket arrays (engine allocator) and has one entry per edge it
// can record, so the chains never outgrow it. Single-threaded.

#include <cstdint>

#include "scene/source/KivEdge.h"

struct KivMesh;

struct KivMeshEdgeHashEntry {
    int32_t a = 0;  // the vertex ids of the edge's first half-edge, a → b
    int32_t b = 0;
    int32_t edge = 0;   // its index in the mesh's edge array
    int32_t next = -1;  // the next entry in the same bucket, -1 for none
};

class KivMeshEdgeHashTable {
  public:
    static constexpr int kEdgeLimitReached = 2;  // the error of UpdateVertexConnection

    KivMeshEdgeHashTable() = default;
    ~KivMeshEdgeHashTable() { Release(); }
    KivMeshEdgeHashTable(const KivMeshEdgeHashTable&) = delete;
    KivMeshEdgeHashTable& operator=(const KivMeshEdgeHashTable&) = delete;

    // An empty table for up to maxEdges edges of mesh, with as many buckets (at least one).
    // False, with the table empty, when an allocation fails.
    bool Create(KivMesh* mesh, int maxEdges);
    void Release();

    KivMesh* mesh = nullptr;
    KivMeshEdgeHashEntry* entries = nullptr;
    int32_t* buckets = nullptr;  // the first entry of each bucket, -1 for none
    int32_t bucketCount = 0;
    int32_t used = 0;
    int32_t capacity = 0;  // entries available
};

// Adds the half-edge origin → destination of face, whose welded ids are a → b: the second
// half of an edge b → a that has none yet, or else the first half of a new edge at the end
// of the mesh's edge array. Sets its reference, ends, face and present byte (not its face
// links), and for a second half the edge's float to the dot product of the two faces' stored
// normals. Returns its reference. error is 0, or kEdgeLimitReached when a new edge is needed
// and the mesh already has maxEdges edges (the result then resolves to nothing).
KivHalfEdgeIndexT UpdateVertexConnection(int& error, KivMesh* mesh, int a, int b, int origin,
                                         int destination, int face, KivMeshEdgeHashTable& table,
                                         int& maxEdges);
