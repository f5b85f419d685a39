#pragma once
// The textured example switcher: it draws every material unlit with the example host's
// "Noise1" texture, through the example signature over "sample_vertex_textured.glsl" and
// "sample_fragment_textured.glsl", taking both the shader and the texture from an
// example resource cache that it does not own. Shader and texture are made on the first
// InitializeShadingState (the sample sources installed as the shader source provider)
// and reused afterwards; a texture the host cannot deliver leaves the texture unbound.
//
// It borrows the resource cache weakly (an expired cache gives no shader or texture) and
// shares the camera with its owner. GL thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/rendercore/example/resources/TulExampleResourceCache.h"
#include "engine/rendercore/example/shaders/TulExampleTexturedShader.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "opengl_core/KivGLNames.h"

class TulExampleMaterialSwitcherExternalResourceCache : public TulIMaterialSwitcher {
  public:
    TulExampleMaterialSwitcherExternalResourceCache(
        const boost::shared_ptr<const TulCamera>& camera,
        const boost::shared_ptr<TulExampleResourceCache>& cache);

    void InitializeShadingState() override;
    // Activates the sample shader; true for every material.
    bool SwitchMaterial(int material) override;
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) override;
    bool IsMaterialSwitchNeeded() const override { return true; }
    bool IsFlatShadingMode() const override { return false; }

    // The shader active with the texture and the camera's matrices; nothing while there
    // is no shader.
    void ActivateSampleShader();

    boost::shared_ptr<TulExampleTexturedShader> CurrentShader() const { return mShader.lock(); }
    unsigned Texture() const { return mTexture; }

  private:
    void FindShader();
    void FindTexture();

    boost::weak_ptr<TulExampleResourceCache> mResourceCache;
    boost::shared_ptr<const TulCamera> mCamera;
    boost::weak_ptr<TulExampleTexturedShader> mShader;
    unsigned mTexture = kInvalidGLName;
};
