#pragma once
// The engine's own pixel memory, outside any host buffer: the owner type of the buffers that the
// stages keep (the ray-traced pixels in KivGLRaytraceStage.h, the kept eye of a stereo pair and
// the assembled lenticular image in KivGLMultiViewComposition.h). All of it comes from
// KivMemoryAlloc and goes back through KivMemoryFree when its owner lets go. Rows are
// 4 x width bytes. Used on the host's calling thread only.

#include <memory>

#include "base/source/KivAlloc.h"

struct KivPixelMemoryFree {
    void operator()(unsigned char* pixels) const { KivMemoryFree(pixels); }
};

using KivOwnedPixels = std::unique_ptr<unsigned char[], KivPixelMemoryFree>;
