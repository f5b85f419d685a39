#pragma once
// The built-in volume document: a stack of greyscale image layers shown as a 3D volume, as
// the editor hands one to the engine. Each layer is one slice; the volume mesh holds two
// faces (one quad) per slice, bottom slice first, and the quad of slice z carries material
// z + 1, whose diffuse texture is the layer (material 0 carries none). The layers show a
// soft-edged sphere with a denser shell and a small core, so that every volume style has
// something to show. The volume fills [-1, 1] on each axis; Y up.

#include <string>

#include "host/FrameRenderer.h"
#include "host/HostScene.h"

namespace marvane_host {

class HostTextureStore;

inline constexpr int kVolumeSceneEdge = 64;

// Adds the layers, their materials and the volume mesh; the caller finishes the scene.
bool AddVolumeScene(HostScene& scene, HostTextureStore& textures, std::string& error,
                    int edge = kVolumeSceneEdge);
HostCamera VolumeCamera();

}  // namespace marvane_host
