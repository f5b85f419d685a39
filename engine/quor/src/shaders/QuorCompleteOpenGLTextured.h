#pragma once
// "CompleteOpenGLTextured": the OpenGL-style shader whose diffuse colour c comes from
// "DiffuseTexture" (repeating in both directions, filtered by the ray's footprint) or, without
// one, from "Diffuse". Its Phong model is c diffuse, "Specular", c × "Ambient" and "Shininess".
// Seen from behind (view · face normal < 0) it lights the flipped normals and tells the lights
// so. Reflection and inter-reflection as in QuorBaseOpenGL.h, the inter-reflection tinted by c.
// Reads the shading normal and texture set 0 (mask 66). Read-only while rendering.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

class Texture2D;

class CompleteOpenGLTextured : public Shader {
  public:
    struct type_t : ConcreteAssetType<CompleteOpenGLTextured, Shader, "CompleteOpenGLTextured"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr uint32_t kRequiredVertexAttributes = 66;

    CompleteOpenGLTextured();
    ~CompleteOpenGLTextured() override;

    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }

  private:
    float4 mvReflectivity = float4(0.4f, 0.4f, 0.4f, 1.0f);
    float4 mvDiffuse = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float4 mvSpecular = float4(0.2f, 0.2f, 0.2f, 1.0f);
    float4 mvAmbient = float4(0.1f, 0.1f, 0.1f, 1.0f);
    float mfShininess = 25.0f;
    bool mbReflections = false;
    bool mbDiffuseInterreflection = false;
    Ref<Texture2D> mDiffuseTexture;
};

}  // namespace Quor
