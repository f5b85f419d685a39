#pragma once
// The engine's own pixel memory, outside any host buffer: the ray-traced pixels that are
// blended into a GL frame (the multi-view work buffers are the composition stage's,
// KivGLMultiViewComposition.h, in the same KivOwnedPixels). All of it comes from
// KivMemoryAlloc and goes back through KivMemoryFree, when the owner ends or on Release. Rows
// are 4 x width bytes. Used on the host's calling thread only.

#include <cstdint>
#include <memory>

#include "base/source/KivAlloc.h"
#include "state/source/RenderDrawBuffer.h"

struct KivPixelMemoryFree {
    void operator()(unsigned char* pixels) const { KivMemoryFree(pixels); }
};

using KivOwnedPixels = std::unique_ptr<unsigned char[], KivPixelMemoryFree>;

struct KivGLEnginePixelBuffers {
    KivGLEnginePixelBuffers() = default;
    ~KivGLEnginePixelBuffers() { ReleaseRaytracePixels(); }
    KivGLEnginePixelBuffers(const KivGLEnginePixelBuffers&) = delete;
    KivGLEnginePixelBuffers& operator=(const KivGLEnginePixelBuffers&) = delete;

    // The ray-traced pixels go back; the buffer's other fields stay as they were.
    void ReleaseRaytracePixels() {
        if (fTemporaryRaytraceDrawBuffer.pixels != nullptr)
            KivMemoryFree(fTemporaryRaytraceDrawBuffer.pixels);
        fTemporaryRaytraceDrawBuffer.pixels = nullptr;
        fTemporaryRaytraceBufferBytes = 0;
    }

    // A host-shaped record whose pixels this object owns.
    RenderDrawBuffer fTemporaryRaytraceDrawBuffer{};
    // The allocated size of those pixels.
    uint64_t fTemporaryRaytraceBufferBytes = 0;
};
