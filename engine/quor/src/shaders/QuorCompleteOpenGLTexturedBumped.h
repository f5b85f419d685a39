#pragma once
// "CompleteOpenGLTexturedBumped": the textured OpenGL-style shader (QuorCompleteOpenGLTextured.h)
// with bump-map parameters ("BumpScale", "BumpTexture"). Shading is the textured shader's, with
// this class's defaults (no ambient): the bump map does not perturb the normals that lighting
// and reflection use. perturbedNormal gives the normal that the bump map describes, for callers
// that want it. "EnvironmentTexture" is stored and plays no part. Mask 66. Read-only while
// rendering.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

class Texture2D;

class CompleteOpenGLTexturedBumped : public Shader {
  public:
    struct type_t
        : ConcreteAssetType<CompleteOpenGLTexturedBumped, Shader, "CompleteOpenGLTexturedBumped"> {
    };
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr uint32_t kRequiredVertexAttributes = 66;

    CompleteOpenGLTexturedBumped();
    ~CompleteOpenGLTexturedBumped() override;

    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }

    // N bent by the bump map at texture coordinates uv (first two channels as slopes, the
    // fourth as the strength of the central differences), unit length; N itself without a
    // bump map.
    float4 perturbedNormal(const float4& N, const float4& uv, float footprint) const;

  private:
    float4 mvReflectivity = float4(0.4f, 0.4f, 0.4f, 1.0f);
    float4 mvDiffuse = float4(1.0f, 1.0f, 1.0f, 1.0f);
    float4 mvSpecular = float4(0.2f, 0.2f, 0.2f, 1.0f);
    float4 mvAmbient = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float mfShininess = 25.0f;
    float mfBumpScale = 1.0f;
    bool mbDiffuseInterreflection = false;
    bool mbReflections = false;
    Ref<Texture2D> mDiffuseTexture;
    Ref<Texture2D> mBumpTexture;
    Ref<Texture2D> mEnvironmentTexture;
};

}  // namespace Quor
