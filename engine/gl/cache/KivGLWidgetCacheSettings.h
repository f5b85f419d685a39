#pragma once
// How a light widget's private cacher differs from the engine's: the diffuse map that the
// widget's renderer binds a texture of its own to, and whether a GPU release also drops the
// engine's registered scenes.
//
// Ownership: a plain record owned by value by the cacher; set by the widget's scene renderer
// when it makes its cacher. Threads: host thread only. Errors: none.

#include <string>

struct KivGLWidgetCacheSettings {
    // While not empty, the material shaders sample a diffuse map named so even though no
    // texture of that name is cached: the renderer binds a texture of its own there (a light
    // widget's environment).
    std::string fRendererSuppliedDiffuseMap;
    // The engine's cacher drops the engine's registered scenes when it releases its GPU
    // resources; a light widget's private cacher clears this, so that releasing or remaking
    // it leaves the document's and the widgets' scenes alone.
    bool fReleasesEngineScenes = true;
};
