#pragma once
// Builds a triangle mesh's half-edge structure (KivEdge.h) in the mesh record: one KivEdge
// per unique edge in the mesh's edge array, and in every triangle the references of its
// three half-edges (the one from corner k to corner k + 1 at index k).
//
// Triangles are joined through their welded vertex ids (the weld map's entry of each
// corner's vertex, or the vertex itself without a map), so corners on distinct vertices at
// one place still share an edge. Two triangles share an edge when they run it in opposite
// directions; at an edge met by more than two, pairs within one already joined group of
// faces go first, then the most nearly parallel ones, and the rest become border edges.
// Inconsistently wound neighbours get two border edges. Faces other than triangles,
// triangles with two corners on one welded id and triangles with a vertex index outside the
// vertices get no half-edges; their references stay unset.
//
// In an edge with two faces the first half runs from the smaller to the larger welded id,
// and the edge's float is the dot product of the two faces' unit normals (0 with one face).
// The mesh owns the edge array; the builder owns only its working arrays. Single-threaded.

#include <cstdint>
#include <vector>

#include "base/math/GmlVector.h"
#include "scene/source/KivEdge.h"

struct KivMesh;

// One directed triangle edge while the structure is built.
struct KivHalfEdgeBuilderEdgeId {
    uint32_t key[2] = {};  // the welded ids of its ends, smaller first
    int32_t cornerId = 0;  // 3 × face + corner
    int32_t pairing = -1;  // the edge it became, -1 while unpaired
    uint8_t reversed = 0;  // 1 when it runs from the larger id to the smaller
};

// A candidate pairing of a non-reversed and a reversed record; lower weights pair first.
struct KivHalfEdgeBuilderEdgeMapItem {
    int32_t first = 0;
    int32_t second = 0;
    float weight = 0.0f;
};

class KivHalfEdgeBuilder {
  public:
    explicit KivHalfEdgeBuilder(KivMesh* mesh) : mMesh(mesh) {}

    // Replaces the mesh's half-edge structure. Returns true; error is 0 on success and
    // kKivErrOutOfMemory when memory runs out, the mesh then having no edges (or an empty
    // edge array when only the working records could not be allocated).
    bool BuildHalfEdges(int& error);

  private:
    using RecordIndex = int32_t;

    bool TriangleIds(int face, uint32_t (&ids)[3]) const;
    int64_t GatherFaces(uint32_t& largestId);
    KivHalfEdgeBuilderEdgeId RecordOf(int32_t face, int corner) const;
    void PlaceRecords(KivHalfEdgeBuilderEdgeId* records, int32_t count, uint32_t largestId) const;
    void PairRun(KivHalfEdgeBuilderEdgeId* records, RecordIndex begin, RecordIndex firstReversed,
                 RecordIndex end, std::vector<KivHalfEdgeBuilderEdgeMapItem>& candidates);
    void MakeEdge(KivHalfEdgeBuilderEdgeId& first, KivHalfEdgeBuilderEdgeId* second);
    void FillHalf(KivHalfEdge& half, KivHalfEdgeIndexT self, int32_t cornerId);
    void LinkFaceLoops();
    int32_t Root(int32_t face);
    void Join(int32_t a, int32_t b);
    float FaceDot(int32_t a, int32_t b) const;

    KivMesh* mMesh;
    std::vector<gml::Vector3f> mFaceNormals;
    std::vector<int32_t> mFaceGroups;  // union-find parents of faces joined by edges
    // Per corner (3 × face + corner) while building: the vertex index of a taking triangle's
    // corner and the face's half-edge reference, written back to the faces at the end.
    std::vector<uint32_t> mCorners;
    std::vector<KivHalfEdgeIndexT> mReferences;
    std::vector<uint32_t> mIds;          // per corner of a taking triangle: its welded id
    std::vector<uint8_t> mMakesRecords;  // per face: a triangle with three distinct ids
};

// Fills half from record: present, face (corner id / 3), origin and destination (the face's
// vertex indices at the corner and the next one), and writes half's own reference, which
// must be set already, into the face's reference at that corner.
void KivHalfEdgeBuilderUpdateHalfEdgeInfo(KivHalfEdge& half, KivHalfEdgeBuilderEdgeId& record,
                                          KivMesh* mesh);
