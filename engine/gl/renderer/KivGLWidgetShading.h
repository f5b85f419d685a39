#pragma once
// What a light widget's private renderer changes in the shading of its small scene: the two
// blended passes of its transparent meshes, and the image-based light (its environment
// texture) that the widget's materials are shaded with in place of the cacher's own.
//
// Ownership: a plain record owned by value by the renderer; the override light is only
// watched, the texture is the widget's GL name. Threads: host thread only. Errors: none; an
// expired override light means none.

#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

class KivGLCachedImageBasedLight;

// The GL name of a texture the renderer has not created.
inline constexpr uint32_t kKivRendererNoTexture = 47789;

struct KivGLWidgetShading {
    // The first blended pass draws only the far sides of the transparent meshes, the second
    // only their near sides, so that a closed shell blends back to front. Both off outside
    // those passes.
    bool farSidePass = false;
    bool nearSidePass = false;
    // While not empty, a material whose diffuse map is named so shows imageBasedLightTexture
    // (the image-based light's environment) in its place.
    std::string imageBasedLightName;
    uint32_t imageBasedLightTexture = kKivRendererNoTexture;
    // While it lives, the image-based light the materials are shaded with (its light copy,
    // environment texture and irradiance): a light widget's private cache borrows the
    // engine's, so its mirror reflects the scene's environment.
    boost::weak_ptr<KivGLCachedImageBasedLight> imageBasedLight;
};
