#pragma once
// The sorted transparency of the renderer's cached scene: how the current section handles
// transparent triangles and the render core's handler that keeps them sorted back to front.
//
// Ownership: a plain record owned by value by the renderer; the handler is owned, made on
// demand by the section geometry and dropped by each GPU release. Threads: host thread
// only, with the renderer's GL context current while the handler lives. Errors: none.

#include <cstdint>
#include <memory>

class TulSortedTransparencyHandler;

struct KivGLTransparencySorting {
    KivGLTransparencySorting();
    ~KivGLTransparencySorting();
    KivGLTransparencySorting(const KivGLTransparencySorting&) = delete;
    KivGLTransparencySorting& operator=(const KivGLTransparencySorting&) = delete;

    // 0, 1 or 2: how the current section handles its transparent triangles.
    int32_t fTransparencyHandlingMode = 0;
    std::unique_ptr<TulSortedTransparencyHandler> fTransparencyHandler;
};
