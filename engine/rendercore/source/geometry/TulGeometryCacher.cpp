/*
 * Walks the scene's meshes, finds or makes the node for each geometry id, and compares stored
 * hashes with the data sources to decide which buffers to mark for upload. Nodes hold their mesh
 * weakly, so the enumeration that ends a scene walk is what removes departed meshes and frees
 * their buffers. For one mesh the order matters: rebind the node, compare the hashes, attach the
 * vertex buffer, then store the new hashes. The enumerated list shares its nodes with the map and
 * is rebuilt from it.
 */
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <new>

#include "base/source/KivAlloc.h"
#include "log/TulLog.h"

TulCachedGeometryNode::~TulCachedGeometryNode() {
    ReleaseLines();
}

// Resets the count and capacity along with the pointer, so that a second call, as when ReleaseNode
// runs before the destructor, finds nothing to free. The line mode and parameter keep their
// values.
void TulCachedGeometryNode::ReleaseLines() {
    if (fLineIndices != nullptr) KivMemoryFree(fLineIndices);
    fLineIndices = nullptr;
    fLineCount = 0;
    fLineCapacityBytes = 0;
}

TulGeometryCacher::~TulGeometryCacher() {
    fCachedNodes.clear();
    fEnumeratedNodes.clear();
    fGroundPlane.reset();
}

void TulGeometryCacher::ReleaseNode(TulCachedGeometryNode& node) {
    // Resetting the pointer alone would not be enough: a caller that got the buffer from
    // GetCachedVertexBuffer may still share it, and its GL objects would live until that caller
    // let go.
    if (node.fVertexBuffer != nullptr) node.fVertexBuffer->ReleaseGPUResources();
    node.fVertexBuffer.reset();
    node.ReleaseLines();
}

boost::shared_ptr<TulCachedGeometryNode> TulGeometryCacher::NodeFollowingMesh(
    const std::string& key, const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh,
    const boost::shared_ptr<const TulITransformedMeshDataSource>& live) {
    boost::shared_ptr<TulCachedGeometryNode> node = FindCachedGeometryNode(key);
    if (node == nullptr) {
        try {
            node = boost::make_shared<TulCachedGeometryNode>();
        } catch (const std::bad_alloc&) {
            tulLogEmpty("ERROR: Failed to Allocate Cached Node class\n");
            return nullptr;
        }
        node->fMesh = mesh;
        fCachedNodes[key] = node;
        tulLogEmpty("New TulCachedGeometryNode created!\n");
    } else {
        tulLogEmpty("Old TulCachedGeometryNode found.\n");
    }

    // Compares object identity, not content. A node made just above already holds this mesh, so
    // the branch runs only for an older node whose mesh expired or was replaced.
    if (node->fMesh.lock() != live) {
        // The scene replaced the mesh object under this key: the node follows the new one,
        // with a fresh vertex buffer and no hashes, so that everything is rebuilt.
        tulLogEmpty("ERROR: Cannot acquire node data, pointer deleted?..\n");
        ReleaseNode(*node);
        node->fMesh = mesh;
        node->fGeometryHash.clear();
        node->fBonesHash.clear();
        node->fMorphTargetsHash.clear();
        node->fTransformationHash.clear();
    }

    return node;
}

void TulGeometryCacher::AttachVertexBuffer(
    TulCachedGeometryNode& node, const boost::shared_ptr<const TulIGeometryDataSource>& geometry) {
    if (node.fVertexBuffer == nullptr) {
        tulLogEmpty("Creating a new TulVertexBuffer\n");
        node.fVertexBuffer = boost::make_shared<TulVertexBuffer>();
        node.fVertexBuffer->AssignDataSource(geometry);
        tulLogEmpty("New TulVertexBuffer created, data assigned\n");
    } else if (node.fVertexBuffer->DataSource() != geometry) {
        // Expired, or another geometry object under the same id.
        tulLogEmpty("OOPS: TulVertexBuffer Data Source EXPIRED!\n");
        tulLogEmpty("Re-creating TulVertexBuffer with a new data source\n");
        node.fVertexBuffer->ReleaseGPUResources();
        node.fVertexBuffer = boost::make_shared<TulVertexBuffer>();
        node.fVertexBuffer->AssignDataSource(geometry);
    } else {
        tulLogEmpty("TulVertexBuffer already exists\n");
        tulLogEmpty("TulVertexBuffer Data Source Is Valid\n");
    }
}

void TulGeometryCacher::CacheGeometryNode(
    const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh, bool& transformationChanged,
    bool& changed, bool& hasBones, bool& hasMorphTargets, int& maxBoneCount) {
    tulLogEmpty("TulGeometryCacher::CacheGeometryNode\n");
    // The strong reference is held for the whole call, because the geometry and key references
    // below point into objects that the mesh keeps alive.
    const auto live = mesh.lock();
    if (live == nullptr || live->mGeometry == nullptr) return;
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry = live->mGeometry;
    const std::string& key = geometry->UniqueID();

    const boost::shared_ptr<TulCachedGeometryNode> node = NodeFollowingMesh(key, mesh, live);
    if (node == nullptr) return;

    tulLogEmpty("Detecting data source changes...\n");
    const auto& transformation = live->mTransformation;
    // A moved mesh raises both flags, while a geometry, bone or morph change raises only the
    // general one, so the caller can tell movement from other changes.
    if (transformation != nullptr && transformation->HashChanged(node->fTransformationHash)) {
        tulLogEmpty("TRANSFORMATION data source change detected!\n");
        transformationChanged = true;
        changed = true;
    }
    if (geometry->HashChanged(node->fGeometryHash)) {
        tulLogEmpty("GEOMETRY data source change detected!\n");
        changed = true;
    }

    AttachVertexBuffer(*node, geometry);
    // Stored only after the comparison above; stored earlier, it would hide the change from this
    // call.
    node->fGeometryHash = geometry->GetHash();

    if (const auto& bones = live->mBones; bones != nullptr) {
        if (bones->HashChanged(node->fBonesHash)) changed = true;
        const int count = bones->GetBoneCount();
        if (count > 0) hasBones = true;
        maxBoneCount = std::max(maxBoneCount, count);
        node->fBonesHash = bones->GetHash();
    }
    if (const auto& morphs = live->mMorphTargets; morphs != nullptr) {
        if (morphs->HashChanged(node->fMorphTargetsHash)) changed = true;
        hasMorphTargets = true;
        node->fMorphTargetsHash = morphs->GetHash();
    }
    if (transformation != nullptr) node->fTransformationHash = transformation->GetHash();
    // Nothing is uploaded here. The flag makes the next CacheVertexBuffers() filter the triangles
    // and fill the streams again.
    if (changed) node->fVertexBuffer->fStreamsDirty = true;
    tulLogEmpty("*** End of TulGeometryCacher::CacheGeometryNode()\n");
}

void TulGeometryCacher::CacheSceneGeometry(
    const boost::shared_ptr<const TulITransformedMeshDataSourceList>& meshes) {
    tulLogEmpty("\n\n\n RENDERCORE ENTRY: TulGeometryCacher::CacheSceneGeometry()\n");
    bool transformationChanged = false, changed = false, hasBones = false, hasMorphs = false;
    int maxBones = 0;
    if (meshes != nullptr) {
        for (const auto& [key, mesh] : meshes->mMeshes) {
            const boost::weak_ptr<const TulITransformedMeshDataSource> weak = mesh;
            // The flags gathered over this walk end with the method; a caller that needs them has
            // to call CacheGeometryNode itself.
            CacheGeometryNode(weak, transformationChanged, changed, hasBones, hasMorphs, maxBones);
        }
    }
    EnumerateCachedGeometryNodes();
}

void TulGeometryCacher::EnumerateCachedGeometryNodes() {
    fEnumeratedNodes.clear();
    // Advances by hand, since erasing invalidates the iterator of the erased node; erase() returns
    // the next one, and only kept nodes reach the increment.
    for (auto it = fCachedNodes.begin(); it != fCachedNodes.end();) {
        if (it->second == nullptr || it->second->fMesh.expired()) {
            // The mesh left the scene: its buffer and lines go with the node.
            if (it->second != nullptr) ReleaseNode(*it->second);
            it = fCachedNodes.erase(it);
            continue;
        }
        fEnumeratedNodes.push_back(it->second);
        ++it;
    }
}

boost::shared_ptr<TulCachedGeometryNode> TulGeometryCacher::FindCachedGeometryNode(
    const std::string& uniqueID) const {
    if (fCachedNodes.empty()) return nullptr;
    const auto it = fCachedNodes.find(uniqueID);
    return it != fCachedNodes.end() ? it->second : nullptr;
}

boost::shared_ptr<TulVertexBuffer> TulGeometryCacher::GetCachedVertexBuffer(
    const boost::shared_ptr<const TulIGeometryDataSource>& geometry) const {
    if (geometry == nullptr) return nullptr;
    return GetCachedVertexBufferByUniqueID(geometry->UniqueID());
}

boost::shared_ptr<TulVertexBuffer> TulGeometryCacher::GetCachedVertexBufferByUniqueID(
    const std::string& uniqueID) const {
    const auto node = FindCachedGeometryNode(uniqueID);
    return node != nullptr ? node->fVertexBuffer : nullptr;
}

void TulGeometryCacher::TagAllCachedVertexBuffersWithFaceVisibilityUpdate() {
    for (auto& [key, node] : fCachedNodes)
        if (node != nullptr && node->fVertexBuffer != nullptr)
            node->fVertexBuffer->fPerFaceVisibilityDirty = true;
}

// Each node is released before the containers are cleared, so that GL objects and lines go even
// when a caller still shares a node or its buffer.
void TulGeometryCacher::DestroyGeometryVertexBufferCaches() {
    for (auto& [key, node] : fCachedNodes)
        if (node != nullptr) ReleaseNode(*node);
    fCachedNodes.clear();
    fEnumeratedNodes.clear();
}
