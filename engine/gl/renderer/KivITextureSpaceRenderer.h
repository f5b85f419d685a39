#pragma once
// What the GL scene renderer asks of the texture-space (UV) renderer: frames whose primary
// settings are not in the camera view go to it. The engine sets it every frame; without one
// the scene pass draws such frames in the camera view. Host thread only.

class KivGLRenderer;

class KivITextureSpaceRenderer {
  public:
    virtual ~KivITextureSpaceRenderer() = default;

    virtual void ReleaseGPUResources() = 0;
    // Sets up the texture-space projection; err non-zero stops the pass.
    virtual void SetUVProjection(KivGLRenderer& renderer, int& err) = 0;
    // True when it drew the frame itself.
    virtual bool RenderSceneInUVModeIfNeeded(KivGLRenderer& renderer, int& err) = 0;
};
