#pragma once
// The bone segments of the scene's skinned placements, kept across frames: one vertex
// streamer of lines per display-list node, keyed by the node's 36-character unique id, so that
// the skeleton is walked again only when its root bone moves. Each streamer keeps the root
// bone's matrix and two stamps it was built from. The cache owns its streamers; their GL
// objects go with ReleaseGPUResources or the cache. Host thread only, GL context current.

#include <map>
#include <memory>

#include "base/source/KivZUID.h"
#include "opengl_core/KivGLVertexStreamer.h"

struct KivDisplayListNode;

class VertexEmitterBonesCache {
  public:
    VertexEmitterBonesCache() = default;
    virtual ~VertexEmitterBonesCache() { ReleaseGPUResources(); }
    VertexEmitterBonesCache(const VertexEmitterBonesCache&) = delete;
    VertexEmitterBonesCache& operator=(const VertexEmitterBonesCache&) = delete;

    // The streamer cached under the node's unique id, or null.
    KivGLTimestampedVertexStreamer* FindVertexEmitterForNode(const KivDisplayListNode* node) const;
    // Takes the streamer and keeps it under the node's unique id, replacing an older one.
    void AddVertexEmitterForNode(const KivDisplayListNode* node,
                                 std::unique_ptr<KivGLTimestampedVertexStreamer> streamer);
    // Every streamer's GL objects released and the streamer deleted; the cache is empty.
    void ReleaseGPUResources();
    std::size_t Size() const { return mStreamers.size(); }

  private:
    std::map<KivZUID, std::unique_ptr<KivGLTimestampedVertexStreamer>> mStreamers;
};

// The translation of a joint node's matrix; the zero vector for any other node.
gml::Vector4f GetBoneJointPosition(const KivDisplayListNode* node);
