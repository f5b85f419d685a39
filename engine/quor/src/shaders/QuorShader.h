#pragma once
// The concrete base of every surface shader. Geometry keeps a shader only when it is a Shader
// (a dynamic cast from IShader); the transformed meshes ask it which vertex attributes it reads,
// to pick the pre-shader that fills its surface records, and whether it emits light, to hand
// its triangles to the mesh light. The type is abstract: createShader("Shader") makes nothing.
//
// A hit is shaded in two steps: the hit geometry's pre-shader fills a SurfaceContext
// (preshaders/QuorSurfaceContext.h), then shade turns ray, surface and the worker's render
// context into the light that leaves the surface towards the ray's origin.
//
// Every shader has the parameter "Name" (index 0), up to 35 characters, "Default" at first.
// A shader that tracks whether it emits light keeps its last answer in mIsLightSource and sets
// mIsLightSourceChanged whenever that answer changes (recordIsLightSource); the getter reads
// and clears the flag, so that the mesh light is rebuilt once per change.
//
// Set up on the application's thread; during a render every worker calls the const shading
// operations at once, which only read the shader.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"
#include "engine/quor/src/shaders/QuorIShader.h"

namespace Quor {

class RenderContext;
struct RayQueryContext;
struct SurfaceContext;

class Shader : public Asset, public virtual IShader, public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Shader, Asset, "Shader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr int kNameCapacity = 36;  // 35 characters and the terminating zero

    ~Shader() override = default;

    // The light leaving the surface towards ray's origin, with the coverage of what lies
    // behind it, for the hit that the pre-shader described in surface.
    virtual ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                           RenderContext& context) const = 0;
    // The light the surface emits at texture coordinates uv (first two lanes), looked up with
    // the given footprint; the base emits nothing, (0, 0, 0, 0).
    virtual float4 getEmission(const float4& uv, float footprint, const SurfaceContext& surface,
                               RenderContext& context) const;
    // The vertex attribute mask (eVertexAttribMask bits) that the shader reads from the surface
    // records of its hits.
    virtual uint32_t getRequiredVertexAttributes() const = 0;
    // Whether the surface lets some of what lies behind it through; the base: no.
    virtual bool hasTransparency() const { return false; }
    // Whether surfaces with this shader emit light and so become mesh-light triangles.
    virtual bool isLightSource() { return false; }
    // The emissive colour a light source shows; the base answers opaque red, (1, 0, 0, 1).
    virtual float4 getEmissiveColor() const { return float4(1.0f, 0.0f, 0.0f, 1.0f); }
    // Whether the light-source answer changed since the last call; clears the flag.
    virtual bool getIsLightSourceChanged();

    const char* getShaderName() const { return mName; }

  protected:
    Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Keeps a new light-source answer and flags the change when it differs from the last one.
    void recordIsLightSource(bool emits);

    char mName[kNameCapacity] = "Default";
    bool mIsLightSource = false;
    bool mIsLightSourceChanged = false;
};

}  // namespace Quor
