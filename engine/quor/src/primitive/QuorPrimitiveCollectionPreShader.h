#pragma once
// The pre-shader of a primitive collection, one per registered shader id: at a hit it lets the hit
// primitive fill its part of the surface record (position, normals, tangent frame, texture
// coordinate and, for spheres, colour) and adds the collection as the hit geometry, the
// collection's two light collections and the primitive's number.
//
// Made with plain new by the collection's builder, which owns it; the shader is borrowed (the
// application keeps its shaders alive as long as the collection). Any number of threads call
// preShade at once; it only reads.

#include "engine/quor/src/preshaders/QuorPreShader.h"

namespace Quor {

class PrimitiveCollection;
class Shader;

class PrimitiveCollectionPreShader final : public PreShader {
  public:
    PrimitiveCollectionPreShader(Shader* shader, PrimitiveCollection* owner);
    ~PrimitiveCollectionPreShader() override = default;

    // barycentric is not used. An index that names no primitive of the collection leaves the
    // primitive's fields as they were.
    void preShade(int index, const float4& barycentric, const float4& point,
                  SurfaceContext* surface) const override;

    PrimitiveCollection* getCollection() const;
};

}  // namespace Quor
