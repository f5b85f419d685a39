#pragma once
// Reading a mesh's half-edge structure (KivEdge.h): resolving a KivHalfEdgeIndexT to its
// half-edge and finding a half-edge's twin, the other half of the same edge. A reference
// with the none bit (bit 30) set, one past the mesh's edges, or a half-edge whose present
// byte is 0 resolves to nothing (null). The functions only read; the half-edges they return
// belong to the mesh's edge array and live until its edges are rebuilt or killed.

#include "scene/source/KivEdge.h"

struct KivMesh;

// The referenced half-edge: the first or second half (bit 31) of edge ref & EdgeMask.
KivHalfEdge* KivGetHalfEdgeFromIndex(const KivMesh* mesh, const KivHalfEdgeIndexT& ref);
// The twin of the referenced half-edge (bit 31 flipped).
KivHalfEdge* KivGetOppositeHalfEdge(const KivMesh* mesh, const KivHalfEdgeIndexT& ref);
// The twin of a half-edge, from its own reference.
KivHalfEdge* KivGetOppositeHalfEdge(const KivMesh* mesh, const KivHalfEdge* half);
// The number of faces attached to the edge: its present halves, 0, 1 or 2.
int KivGetNumOfAttachedFaces(const KivEdge* edge);
// The half-edge of the face's first set reference (in corner order); null when the face
// does not exist, has no corners or no set reference, or that half-edge is absent.
KivHalfEdge* KivGetFirstHalfEdgeOnFace(const KivMesh* mesh, int face);
// The edge that holds the half-edge.
KivEdge* KivGetEdgeOfHalfEdge(const KivMesh* mesh, const KivHalfEdge* half);

// True when the reference's low 31 bits are not all set (a face's unset reference).
inline bool KivIsHalfEdgeIndexSet(KivHalfEdgeIndexT ref) {
    return (ref & KivHalfEdgeIndex::Unset) != KivHalfEdgeIndex::Unset;
}
// The reference of the twin: bit 31 flipped.
inline KivHalfEdgeIndexT KivOppositeHalfEdgeIndex(KivHalfEdgeIndexT ref) {
    return ref ^ KivHalfEdgeIndex::SecondHalf;
}
