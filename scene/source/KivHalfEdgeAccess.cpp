/*
 * Turns half-edge references into pointers into the mesh's edge array. KivGetHalfEdgeFromIndex
 * makes the bounds and presence checks, and the twin and first-on-face lookups end in it, so they
 * share its null results. KivGetEdgeOfHalfEdge does its own bounds check and ignores presence.
 */
#include "scene/source/KivHalfEdgeAccess.h"

#include "scene/source/KivMesh.h"

KivHalfEdge* KivGetHalfEdgeFromIndex(const KivMesh* mesh, const KivHalfEdgeIndexT& ref) {
    // An unset reference, 0x7fffffff, has the none bit set too, so it stops here.
    if (mesh == nullptr || mesh->edges == nullptr || (ref & KivHalfEdgeIndex::None) != 0) {
        return nullptr;
    }
    const uint32_t edge = ref & KivHalfEdgeIndex::EdgeMask;
    // The count must be known positive before the cast, since a negative one would become a huge
    // unsigned limit.
    if (mesh->edgeCount <= 0 || edge >= static_cast<uint32_t>(mesh->edgeCount)) return nullptr;
    // For example, 0x80000005 selects edge 5, second half.
    KivHalfEdge& half = mesh->edges[edge].halves[(ref & KivHalfEdgeIndex::SecondHalf) ? 1 : 0];
    return half.present != 0 ? &half : nullptr;
}

KivHalfEdge* KivGetOppositeHalfEdge(const KivMesh* mesh, const KivHalfEdgeIndexT& ref) {
    if ((ref & KivHalfEdgeIndex::None) != 0) return nullptr;
    return KivGetHalfEdgeFromIndex(mesh, KivOppositeHalfEdgeIndex(ref));
}

KivHalfEdge* KivGetOppositeHalfEdge(const KivMesh* mesh, const KivHalfEdge* half) {
    if (half == nullptr) return nullptr;
    return KivGetOppositeHalfEdge(mesh, half->self);
}

int KivGetNumOfAttachedFaces(const KivEdge* edge) {
    if (edge == nullptr) return 0;
    return (edge->halves[0].present != 0 ? 1 : 0) + (edge->halves[1].present != 0 ? 1 : 0);
}

KivHalfEdge* KivGetFirstHalfEdgeOnFace(const KivMesh* mesh, int face) {
    if (mesh == nullptr || mesh->faces == nullptr || face < 0 || face >= mesh->faceCount) {
        return nullptr;
    }
    const KivFace& f = mesh->faces[face];
    if (f.cornerCount <= 0) return nullptr;
    for (const KivHalfEdgeIndexT ref : f.halfEdges)
        if (KivIsHalfEdgeIndexSet(ref)) return KivGetHalfEdgeFromIndex(mesh, ref);
    return nullptr;
}

KivEdge* KivGetEdgeOfHalfEdge(const KivMesh* mesh, const KivHalfEdge* half) {
    if (mesh == nullptr || mesh->edges == nullptr || half == nullptr) return nullptr;
    // Both halves of an edge mask to the same index.
    const uint32_t edge = half->self & KivHalfEdgeIndex::EdgeMask;
    if (mesh->edgeCount <= 0 || edge >= static_cast<uint32_t>(mesh->edgeCount)) return nullptr;
    return &mesh->edges[edge];
}
