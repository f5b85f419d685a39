#pragma once
// The per-kind caches of one scene: one cached material per display-list material, the
// material and special-purpose shaders, the scene's lights with the image-based light, and
// the background image sequences.
//
// Ownership: a plain record owned by value by the cacher, which owns each cache outright: a
// release leaves its slot empty and the next caching frame makes it again. Threads: host
// thread only, the cacher's GL context current whenever a cache is made or dropped. Errors:
// none of its own; every user checks a slot before using it and an index against the
// material count.

#include <memory>
#include <vector>

#include "engine/gl/cache/KivGLCachedMaterial.h"

class KivGLCachedBackground;
class KivGLLightCacher;
class KivGLShaderCacher;

struct KivGLCacherStores {
    KivGLCacherStores();
    ~KivGLCacherStores();
    KivGLCacherStores(const KivGLCacherStores&) = delete;
    KivGLCacherStores& operator=(const KivGLCacherStores&) = delete;

    // No entries, or one per material of the display list bound when it was allocated.
    std::vector<KivGLCachedMaterial> fCachedMaterials;
    std::unique_ptr<KivGLShaderCacher> fShaderCacher;
    std::unique_ptr<KivGLLightCacher> fLightCacher;
    // Made by the cacher's engine binding.
    std::unique_ptr<KivGLCachedBackground> fCachedBackground;
};
