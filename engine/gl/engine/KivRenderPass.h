#pragma once
// The render modes and passes that the engine binds into the GL scene renderer; defined by
// the renderer's layer.

#include <memory>

#include "engine/gl/renderer/KivRenderMode.h"

// The engine's three passes of a section, made with the engine and handed to the GL scene
// renderer in the order filled, wireframe, point; each is rewritten for every section.
struct KivGLRenderPasses {
    std::unique_ptr<KivRenderPass> fFilledRenderPass;
    std::unique_ptr<KivRenderPass> fWireframeRenderPass;
    std::unique_ptr<KivRenderPass> fPointRenderPass;
};
