#pragma once
// A material switcher that goes through a shader signature and a shader cache of its
// own: the example signature over "sample_vertex.glsl" and "sample_fragment_2.glsl" with
// the fixed colour blue, painted at intensity 0.9, so that every material comes out
// (0, 0, 0.9, 1). The shader is generated on the first InitializeShadingState (with the
// sample sources installed as the shader source provider) and again after
// ReleaseCachedResources.
//
// The switcher owns its cache, which owns the shader; it shares the camera with its
// owner. It must be released or destroyed while its GL context is current. GL thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/rendercore/example/shaders/TulExampleShader.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/shaders/TulShaderCache.h"

inline constexpr float kTulExampleColorIntensity = 0.9f;

class TulExampleMaterialSwitcherShaderCache : public TulIMaterialSwitcher {
  public:
    explicit TulExampleMaterialSwitcherShaderCache(
        const boost::shared_ptr<const TulCamera>& camera);
    // Clears the shader cache first.
    ~TulExampleMaterialSwitcherShaderCache() override;

    void InitializeShadingState() override;
    // Activates the sample shader; true for every material.
    bool SwitchMaterial(int material) override;
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) override;
    bool IsMaterialSwitchNeeded() const override { return true; }
    bool IsFlatShadingMode() const override { return false; }

    // The shader active with the camera's matrices (valid only during this call) and the
    // intensity; nothing while there is no shader.
    void ActivateSampleShader();
    void ReleaseCachedResources();

    boost::shared_ptr<TulExampleShader> CurrentShader() const { return mShader.lock(); }
    const TulShaderCache& ShaderCache() const { return mShaderCache; }

  private:
    TulShaderCache mShaderCache;
    boost::weak_ptr<TulExampleShader> mShader;
    boost::shared_ptr<const TulCamera> mCamera;
};
