#pragma once
// The OpenGL-style surface shader with constant colours: fixed-function Phong lighting of
// "Diffuse", "Specular", "Ambient" and "Shininess" by every light of the surface's collection,
// plus, for primary rays, an optional mirror reflection ("Reflections", tinted by
// "Reflectivity", whose alpha weighs the reflected coverage) and an optional one-ray diffuse
// inter-reflection ("Diffuse Inter-reflection"). "Transparency" and "EnvironmentTexture" are
// stored and play no part. Normals are used as given: no back-face flip.
//
// BaseOpenGL's type is known but not registered with the context; CompleteOpenGL, identical,
// is ("CompleteOpenGL"). Reads the shading normal (mask 2). Read-only while rendering.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

class Texture2D;

class BaseOpenGL : public Shader {
  public:
    struct type_t : ConcreteAssetType<BaseOpenGL, Shader, "BaseOpenGL"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr uint32_t kRequiredVertexAttributes = 2;

    BaseOpenGL();
    ~BaseOpenGL() override;

    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return kRequiredVertexAttributes; }

    const PhongBRDF& getMaterial() const { return mMaterial; }

  protected:
    // Its diffuse, specular, ambient and exponent are the parameters themselves.
    PhongBRDF mMaterial;
    float4 mvReflectivity = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float mfTransparency = 0.0f;
    bool mbReflections = false;
    bool mbDiffuseInterreflection = false;
    Ref<Texture2D> mEnvironmentTexture;
};

class CompleteOpenGL : public BaseOpenGL {
  public:
    struct type_t : ConcreteAssetType<CompleteOpenGL, BaseOpenGL, "CompleteOpenGL"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    CompleteOpenGL() = default;
    ~CompleteOpenGL() override = default;
};

}  // namespace Quor
