#pragma once
// The plainest material switcher: one raw GL program over "sample_vertex.glsl" and
// "sample_fragment.glsl", built on the first InitializeShadingState with the sample
// sources installed as the shader source provider, that paints every material opaque red
// with the camera's matrices. Until the program exists, switching sets no GL state.
//
// The switcher shares the camera with its owner. The program is built once and, like the
// provider, never given back: it lives as long as the GL context. GL thread only.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "opengl_core/KivGLNames.h"

class TulExampleMaterialSwitcherSimple : public TulIMaterialSwitcher {
  public:
    explicit TulExampleMaterialSwitcherSimple(const boost::shared_ptr<const TulCamera>& camera);

    void InitializeShadingState() override;
    // Activates the sample shader; true for every material.
    bool SwitchMaterial(int material) override;
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) override;
    bool IsMaterialSwitchNeeded() const override { return true; }
    bool IsFlatShadingMode() const override { return false; }

    // The program current with "modelViewProj", "modelViewIT" and "constantColor" set;
    // nothing while there is no program.
    void ActivateSampleShader();

    unsigned Program() const { return mProgram; }

  private:
    unsigned mProgram = kInvalidGLName;
    boost::shared_ptr<const TulCamera> mCamera;
};
