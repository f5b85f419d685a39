#pragma once
// The concrete base of every surface shader. Geometry keeps a shader only when it is a Shader
// (a dynamic cast from IShader); the transformed meshes ask it which vertex attributes it reads,
// to pick the pre-shader that fills its surface records, and whether it emits light, to hand
// its triangles to the mesh light. The type is abstract: createShader("Shader") makes nothing.
//
// Every shader has the parameter "Name" (index 0), up to 35 characters, "Default" at first.
// A shader that tracks whether it emits light keeps its last answer in mIsLightSource and sets
// mIsLightSourceChanged whenever that answer changes; getIsLightSourceChanged reads and clears
// the flag, so that the mesh light is rebuilt once per change.
//
// Set up on the application's thread; during a render the workers only read it.

#include <cstdint>

#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/shaders/QuorIShader.h"

namespace Quor {

class Shader : public Asset, public virtual IShader, public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Shader, Asset, "Shader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    static constexpr int kNameCapacity = 36;  // 35 characters and the terminating zero

    ~Shader() override = default;

    // The vertex attribute mask (eVertexAttribMask bits) that the shader reads from the surface
    // records of its hits.
    virtual uint32_t getRequiredVertexAttributes() const = 0;
    // Whether surfaces with this shader emit light and so become mesh-light triangles.
    virtual bool isLightSource() { return false; }
    // Whether the light-source answer changed since the last call; clears the flag.
    virtual bool getIsLightSourceChanged();

    const char* getShaderName() const { return mName; }

  protected:
    Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    char mName[kNameCapacity] = "Default";
    bool mIsLightSource = false;
    bool mIsLightSourceChanged = false;
};

}  // namespace Quor
