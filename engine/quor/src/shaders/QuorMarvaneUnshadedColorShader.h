#pragma once
// "MarvaneUnshadedColorShader": a surface that shows "ConstantColor" (or, with
// "UseVertexColor", the interpolated vertex colour) exactly, whatever the lights: tool paths
// and overlays keep their colour in a ray-traced image. The colour's alpha becomes the
// coverage. Reads normal, tangent, binormal, vertex colour and texture set 0 (mask 94).
// Read-only while rendering.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/shaders/QuorBaseRayTracingShader.h"

namespace Quor {

class MarvaneUnshadedColorShader : public BaseRayTracingShader {
  public:
    struct type_t
        : ConcreteAssetType<MarvaneUnshadedColorShader, Shader, "MarvaneUnshadedColorShader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr uint32_t kRequiredVertexAttributes = 94;

    MarvaneUnshadedColorShader();
    ~MarvaneUnshadedColorShader() override = default;

    // Colour (c.rgb, 0), alpha (c.a, c.a, c.a, 0).
    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }

  private:
    float4 mvConstantColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
    bool mbUseVertexColor = false;
};

}  // namespace Quor
