#pragma once
// The render core's self-contained scene: one placement, stored under
// kTulExampleMeshKey, of the example triangle with the identity matrix, no bones and no
// morph targets, in a scene box of −1 to 1 with Y up. No materials and no lights.
//
// CreateOrUpdateMeshData is the scene's synchronisation, called once a frame before the
// renderers run: the first call builds the content with empty hashes, every later call
// gives the parts their constant hashes, so caches see one change on the second frame
// and none afterwards. Rendering thread only.

#include "engine/rendercore/source/datasources/TulISceneDataSource.h"

inline constexpr const char* kTulExampleMeshKey = "first-triangle-mesh-id";
inline constexpr const char* kTulExampleSceneHash = "example-scene-constant-hash";

class TulExampleScene : public TulISceneDataSource {
  public:
    TulExampleScene();

    void UpdateHash() override { FromString(kTulExampleSceneHash); }
    void CreateOrUpdateMeshData();
};
