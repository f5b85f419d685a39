#pragma once
// The base of the shaders that shade by tracing further rays (the uber shader, the unshaded
// colour shader). On its own it shades every hit black and fully transparent and reads the
// normal, the tangent and the first texture-coordinate set (mask 70). Its type creates one,
// but the context does not register the name, so createShader cannot make it.
//
// shadePrimitives lets the tool-path primitives of the render context's primitive collection
// (spheres, rounded cones and cylinders) cover a result: where the ray meets one nearer than
// anything else it sees, the primitive's Phong-lit colour replaces the result. The primitive's
// colour is the diffuse term (no 1/π), under a fixed highlight of 0.5 and exponent 60, lit by
// every light of the shaded surface's collection but the mesh lights.
//
// Read-only while rendering, like every shader.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

class BaseRayTracingShader : public Shader {
  public:
    struct type_t : ConcreteAssetType<BaseRayTracingShader, Shader, "BaseRayTracingShader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Normal, tangent and texture set 0.
    static constexpr uint32_t kRequiredVertexAttributes = 70;

    BaseRayTracingShader() = default;
    ~BaseRayTracingShader() override = default;

    // All zero: black, transparent, not dispersed.
    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }

    // previous, or the lit colour of the nearest tool-path primitive that ray meets, with
    // alpha (1, 1, 1, 0) and previous's dispersed flag.
    virtual ColorPCA shadePrimitives(const ColorPCA& previous, const RayQueryContext& ray,
                                     const SurfaceContext& surface, RenderContext& context) const;
    // No class of this system sets it.
    virtual bool getAuxiliaryFlag() const { return false; }
};

}  // namespace Quor
