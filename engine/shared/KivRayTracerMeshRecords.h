#pragma once
// The bridge's records of the meshes it translated into the ray tracer: for each placement of
// a host mesh (a display-list node), the per-triangle shader, flag, face-id and colour-index
// arrays that the ray tracer reads as face streams, the skin transformer whose streams it
// reads as vertex streams, the geometry made from them, and snapshots of the host's arrays,
// matrix and stamps from which a later pass tells whether the translation still holds.
//
// Ownership: the records own their arrays, skin transformers and geometry references; the
// ray tracer's geometry streams point into those arrays, so a record outlives every scene
// built from it and is dropped only with the translated scene. The host's pointers kept
// here are snapshots, compared and never dereferenced. Records are kept by the placement's
// unique id; two nodes may carry one id, so each id holds a chain of records, owned front to
// back.
//
// Threads: the host's calling thread only; the ray tracer's workers read the arrays while a
// tile renders, never while records change. Errors: none of its own; a failed allocation
// throws std::bad_alloc.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/source/KivZUID.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorIGeometry.h"
#include "engine/quor/src/shaders/QuorIShader.h"

class TulSkinTransformer;
struct KivDisplayListNode;

struct KivRayTracerMeshRecord {
    KivRayTracerMeshRecord();
    ~KivRayTracerMeshRecord();
    KivRayTracerMeshRecord(const KivRayTracerMeshRecord&) = delete;
    KivRayTracerMeshRecord& operator=(const KivRayTracerMeshRecord&) = delete;

    std::vector<Quor::Ref<Quor::IShader>> fTriangleShaders;
    std::vector<int32_t> fTriangleFaceIDs;
    std::vector<uint32_t> fTriangleFlags;
    std::vector<uint32_t> fTriangleColorIndices;
    const void* fVertices = nullptr;
    const void* fUVs = nullptr;
    const void* fNormals = nullptr;
    const void* fTangents = nullptr;
    const void* fTriangles = nullptr;
    float fMatrix[4][4];
    const void* fColors = nullptr;
    uint64_t fNodeTimestamp = 0;
    uint64_t fBonesTimestamp = 0;
    uint64_t fMorphsTimestamp = 0;
    bool fHasQuorGeometry = false;
    std::unique_ptr<TulSkinTransformer> fSkinTransformer;  // null when the mesh is not skinned
    Quor::Ref<Quor::IGeometry> fGeometry;
    // Further change detection, compared and never dereferenced like the snapshots above:
    // the node the record was made for, the binormal array and the counts that the streams
    // were sized by, and whether the face-integer stream holds face ids (else colour indices).
    const KivDisplayListNode* fNode = nullptr;
    const void* fBinormals = nullptr;
    int32_t fVertexCount = 0;
    int32_t fTriangleCount = 0;
    int32_t fColorCount = 0;
    bool fFaceIDsInStream = false;
    // The next placement under the same unique id.
    std::unique_ptr<KivRayTracerMeshRecord> fNextWithSameID;
};

class KivRayTracerMeshRecords {
  public:
    using Record = KivRayTracerMeshRecord;
    // The first record of each id; the others follow through fNextWithSameID.
    using Chains = std::map<KivZUID, std::unique_ptr<Record>>;

    // The record made for this very placement (same id, same node), or null.
    Record* OfPlacement(const KivZUID& key, const KivDisplayListNode* node) const;
    // The first record of the chain under key, or null.
    Record* FirstWithID(const KivZUID& key) const;
    // Stores record under key in place of replaced (destroyed), or after the records already
    // there when replaced is null or not among them. Returns the stored record.
    Record* Put(const KivZUID& key, Record* replaced, std::unique_ptr<Record> record);
    // Destroys every record.
    void Clear() { fChains.clear(); }

    const Chains& ByID() const { return fChains; }
    bool Empty() const { return fChains.empty(); }

  private:
    Chains fChains;
};
