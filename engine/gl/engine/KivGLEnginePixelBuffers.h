#pragma once
// The engine's own pixel memory, outside any host buffer: the kept eye of a stereo pair and the
// assembled lenticular image (the ray-traced pixels are KivGLRaytraceStage.h's). All of it
// comes from KivMemoryAlloc and goes back through KivMemoryFree, when the owner ends or
// on Release. Rows are 4 x width bytes. Used on the host's calling thread only.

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
    KivGLEnginePixelBuffers(const KivGLEnginePixelBuffers&) = delete;
    KivGLEnginePixelBuffers& operator=(const KivGLEnginePixelBuffers&) = delete;

    KivOwnedPixels fStereoTempBuffer;
    // The allocated size of fStereoTempBuffer's pixels while it holds any: the kept eye of a
    // two-eye frame and a side-by-side view grow it to what they hold.
    uint64_t fStereoTempBufferBytes = 0;
    KivOwnedPixels fTemporaryLenticularResultBuffer;
    // The same for the assembled image, which a side-by-side frame grows to the tile.
    uint64_t fTemporaryLenticularResultBufferBytes = 0;
};
