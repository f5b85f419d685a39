#pragma once
// The eight-view autostereoscopic screen's renderer: it draws the eight views with OpenGL into
// a view framebuffer and mixes them on the GPU with the host's mixer shader. The engine owns
// one, made on the first frame that needs it; its GL objects are deleted when the engine
// releases its GPU resources, before the object itself goes.
//
// GL names that are absent hold kKivLenticularNoGLName. Host thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "opengl_core/KivGLStateSaving.h"

class KivGLEngine;
class KivGLRenderer;
class TulCamera;

inline constexpr uint32_t kKivLenticularNoGLName = 47789;
inline constexpr int32_t kKivLenticularViewWidth = 960;
inline constexpr int32_t kKivLenticularViewHeight = 600;

class KivGLLenticularRenderer {
  public:
    // Borrows both; makes the view camera; no GL call.
    KivGLLenticularRenderer(KivGLEngine* engine, KivGLRenderer* renderer);
    ~KivGLLenticularRenderer();
    KivGLLenticularRenderer(const KivGLLenticularRenderer&) = delete;
    KivGLLenticularRenderer& operator=(const KivGLLenticularRenderer&) = delete;

    uint32_t ViewFramebufferID() const { return fViewFramebufferID; }
    uint32_t ViewColorTextureID() const { return fViewColorTextureID; }
    uint32_t ViewDepthTextureID() const { return fViewDepthTextureID; }
    uint32_t MixerProgramID() const { return fMixerProgramID; }
    int32_t ViewWidth() const { return fViewSize[0]; }
    int32_t ViewHeight() const { return fViewSize[1]; }
    const boost::shared_ptr<TulCamera>& ViewCamera() const { return fViewCamera; }

  private:
    KivGLEngine* fEngine;
    KivGLRenderer* fRenderer;
    // Rebuilt for every view.
    boost::shared_ptr<TulCamera> fViewCamera;
    uint32_t fViewFramebufferID = kKivLenticularNoGLName;
    uint32_t fViewColorTextureID = kKivLenticularNoGLName;
    uint32_t fViewDepthTextureID = kKivLenticularNoGLName;
    uint32_t fMixerProgramID = kKivLenticularNoGLName;
    int32_t fViewSize[2] = {kKivLenticularViewWidth, kKivLenticularViewHeight};
    // The viewport saved around the assembly.
    KivGLContextState fSavedViewportState{kKivSaveViewport};
};
