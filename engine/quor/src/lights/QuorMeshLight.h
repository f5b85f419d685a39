#pragma once
// The light made of emissive triangles, as the geometry sees it: the render tree hands a
// reference to it down to every transformed mesh, which registers each triangle whose shader
// emits light. Sampling, its tree and its grid belong to the lights and are not declared here.
//
// Triangles are added on the application's thread while the scene is prepared.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class PreShader;

class MeshLight : public virtual RefCountedObject {
  public:
    // Appends one emissive triangle with its world vertices a, b, c, the pre-shader that
    // describes its surface and the caller's index for it, and marks the light changed. Answers
    // the triangle's position in the light's list, the list length before the call; when the
    // list cannot grow nothing is added and that position is still answered.
    virtual int addTriangle(int index, const float4* a, const float4* b, const float4* c,
                            PreShader* preShader) = 0;

  protected:
    MeshLight() = default;
};

}  // namespace Quor
