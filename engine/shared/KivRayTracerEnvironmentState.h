#pragma once
// What the bridge knows of the environment between passes: the display list's image-based
// light and its texture, the fallback texture whose spherical harmonics light the scene when
// the engine has no cached one, and the switches that decide which background shaders show
// it. The rebuild analysis and the display-list walk write it; the environment, background
// and texture operations read it.
//
// Ownership: the light and the host's texture key are borrowed from the display list bound
// for the pass (the light pointer is valid only while that list is); the fallback texture is
// shared with the engine's caches. Host thread only; nothing here throws.

#include <boost/shared_ptr.hpp>

#include "scene/source/KivMarvaneTextureKey.h"

class TulGLCachedTexture;
struct KivLight;

struct KivRayTracerEnvironmentState {
    // The image-based light counts as switched off when it is, or when the render state asks
    // for no global environment.
    bool IBLLightSwitchedOn() const {
        return fIBLLight != nullptr && !fIBLLightOff && !fGlobalEnvironmentOff;
    }

    const KivLight* fIBLLight = nullptr;
    bool fHasIBLTextureKey = false;
    bool fIBLTextureBound = false;
    KivMarvaneTextureKey fIBLTextureKey;
    boost::shared_ptr<TulGLCachedTexture> fFallbackIBLTexture;
    bool fGroundPlaneEnvironmentVisible = true;
    // The image-based light is switched off (display-list walk) and the render state asks
    // for no global environment (rebuild analysis): two writers, two flags.
    bool fIBLLightOff = false;
    bool fGlobalEnvironmentOff = false;
    bool fEyeBackgroundUsesIBLImage = false;
};
