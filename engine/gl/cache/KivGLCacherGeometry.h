#pragma once
// The geometry side of a cacher: the render core's geometry cacher with the scene's vertex
// buffers, and what the last display-list walk decided about skinning.
//
// Ownership: a plain record owned by value by the cacher; the geometry cacher is made with
// the record and shared with whoever draws from it. Threads: host thread only, the cacher's
// GL context current when buffers are made or dropped. Errors: none of its own.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/geometry/TulGeometryCacher.h"

// The largest bone count after a walk that found no skinned mesh.
inline constexpr int kKivNoBones = -65535;
// The most bones a mesh may have to be skinned on the GPU.
inline constexpr int kKivMaxGPUSkinningBones = 64;

struct KivGLCacherGeometry {
    boost::shared_ptr<TulGeometryCacher> fGeometryCacher = boost::make_shared<TulGeometryCacher>();
    // Vertex skinning runs on the GPU, for at most fMaxBoneCount bones.
    bool fUseGPUSkinning = false;
    int fMaxBoneCount = 0;
};
