#pragma once
// The GL texture of the image-based light that a cacher has cached for its scene, as the
// light widgets ask for it: the engine answers with its own cacher, the widgets show the
// environment on their spheres with it. Host thread only.

#include <cstdint>

class KivGLCacher;

// The GL name of the active light cacher's cached image-based-light texture; 47789 when
// there is no cacher, its material cache is not ready, it has no active light cacher, no
// cached image-based light or no texture.
uint32_t KivGetCachedIBLTextureID(const KivGLCacher* cacher);
