#pragma once
// One cached node per mesh of the scene: the mesh (held weakly), the vertex buffer built
// from its geometry and the hashes of its four data sources as last seen. Each
// synchronisation hands it the scene's meshes; it decides from the hashes what changed,
// creates or re-creates vertex buffers and marks them for re-upload, and tells its caller
// whether anything changed and whether skinning or morphing is needed. The renderers walk
// the enumerated list of nodes. It also remembers the ground plane, which has no node.
//
// Nodes are keyed by the unique id of the mesh's geometry. A node whose mesh has expired
// leaves the map at the next enumeration; a node handed a different live mesh under its key
// is rebound to it with a fresh vertex buffer. GL thread only (vertex buffers are GL
// objects).

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"

class TulCachedGeometryNode {
  public:
    TulCachedGeometryNode() = default;
    ~TulCachedGeometryNode();
    TulCachedGeometryNode(const TulCachedGeometryNode&) = delete;
    TulCachedGeometryNode& operator=(const TulCachedGeometryNode&) = delete;

    // Frees the illustrative-line array.
    void ReleaseLines();

    boost::weak_ptr<const TulITransformedMeshDataSource> fMesh;
    std::string fGeometryHash;
    std::string fBonesHash;
    std::string fMorphTargetsHash;
    std::string fTransformationHash;
    boost::shared_ptr<TulVertexBuffer> fVertexBuffer;
    // Illustrative lines, built and drawn by the GL scene renderer: pairs of vertex indices
    // into the vertex buffer, from the engine allocator.
    std::pair<uint32_t, uint32_t>* fLineIndices = nullptr;
    uint32_t fLineCount = 0;
    float fLineParameter = -1.0f;
    int32_t fLineMode = -1;
    uint64_t fLineCapacityBytes = 0;
};

class TulGeometryCacher {
  public:
    using NodeList = std::vector<boost::shared_ptr<TulCachedGeometryNode>>;

    TulGeometryCacher() = default;
    virtual ~TulGeometryCacher();
    TulGeometryCacher(const TulGeometryCacher&) = delete;
    TulGeometryCacher& operator=(const TulGeometryCacher&) = delete;

    // Caches or refreshes one mesh. The outputs are only ever set (or raised), never
    // cleared, so that they accumulate over a walk of the scene.
    void CacheGeometryNode(const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh,
                           bool& transformationChanged, bool& changed, bool& hasBones,
                           bool& hasMorphTargets, int& maxBoneCount);
    // Every mesh of the list in key order, then the enumeration.
    void CacheSceneGeometry(
        const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes);
    // Drops the nodes whose mesh has expired, then lists the others in map order.
    void EnumerateCachedGeometryNodes();
    NodeList& GetEnumeratedCachedNodeList() { return fEnumeratedNodes; }
    const NodeList& GetEnumeratedCachedNodeList() const { return fEnumeratedNodes; }

    boost::shared_ptr<TulCachedGeometryNode> FindCachedGeometryNode(
        const std::string& uniqueID) const;
    boost::shared_ptr<TulVertexBuffer> GetCachedVertexBuffer(
        const boost::shared_ptr<const TulIGeometryDataSource>& geometry) const;
    boost::shared_ptr<TulVertexBuffer> GetCachedVertexBufferByUniqueID(
        const std::string& uniqueID) const;
    void TagAllCachedVertexBuffersWithFaceVisibilityUpdate();

    void EnableGPUVertexSkinning(bool enable) { fGPUVertexSkinning = enable; }
    bool GPUVertexSkinningEnabled() const { return fGPUVertexSkinning; }

    void SetGroundPlane(const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh) {
        fGroundPlane = mesh;
    }
    boost::shared_ptr<const TulITransformedMeshDataSource> GetGroundPlane() const {
        return fGroundPlane.lock();
    }

    // Releases every node's vertex buffer and lines, then empties the map and the list.
    void DestroyGeometryVertexBufferCaches();

    std::size_t CachedNodeCount() const { return fCachedNodes.size(); }

  private:
    static void ReleaseNode(TulCachedGeometryNode& node);
    // The node cached under key, made when there is none (null when that fails); a node whose
    // mesh object the scene replaced follows the new one with nothing cached.
    boost::shared_ptr<TulCachedGeometryNode> NodeFollowingMesh(
        const std::string& key, const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh,
        const boost::shared_ptr<const TulITransformedMeshDataSource>& live);
    // A vertex buffer on geometry: kept when it already reads it, else made anew.
    static void AttachVertexBuffer(TulCachedGeometryNode& node,
                                   const boost::shared_ptr<const TulIGeometryDataSource>& geometry);

    boost::weak_ptr<const TulITransformedMeshDataSource> fGroundPlane;
    NodeList fEnumeratedNodes;
    bool fGPUVertexSkinning = false;
    std::unordered_map<std::string, boost::shared_ptr<TulCachedGeometryNode>> fCachedNodes;
};
