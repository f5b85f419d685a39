#pragma once
// One host pixel buffer as a GL texture: the 2D texture a PNG resource is drawn with, its
// size and the video memory booked for it in gGPUMemoryFootprint. The adapter owns the
// texture: it deletes it when it uploads another buffer, when asked to and when destroyed.
// GL thread only, the engine's GL context current.

#include <cstdint>

#include "opengl_core/KivGLNames.h"
#include "state/source/RenderDrawBuffer.h"

// Video-memory bytes booked by the textures of PNG resources (and of the engine's text
// labels), four per texel; process-wide, host calling thread only.
extern int64_t gGPUMemoryFootprint;

class KivGLBufferToTextureAdapter {
  public:
    KivGLBufferToTextureAdapter() = default;
    ~KivGLBufferToTextureAdapter();
    KivGLBufferToTextureAdapter(const KivGLBufferToTextureAdapter&) = delete;
    KivGLBufferToTextureAdapter& operator=(const KivGLBufferToTextureAdapter&) = delete;

    // Uploads the buffer's tile as a 2D texture without mipmaps, repeating in both
    // directions, in place of the texture held so far (whose name it takes over). False,
    // holding no texture, for a tile without area and for a buffer that cannot be read as
    // 8-bit rows of four channels inside its image.
    bool CacheTextureFromDrawBuffer(RenderDrawBuffer& buffer);
    // Deletes the texture and gives back its booked bytes; the deleted name, or 0 when
    // there was none.
    unsigned DeallocateGLTexture();

    unsigned GLTextureID() const { return fGLTextureID; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    uint64_t BookedBytes() const { return fBookedBytes; }

  private:
    unsigned fGLTextureID = kInvalidGLName;
    int32_t fWidth = -1;
    int32_t fHeight = -1;
    uint64_t fBookedBytes = 0;
};

// Reorders the texels of an 8-bit four-channel image in place into blue, green, red, alpha,
// the order the texture upload reads, from the order its channel positions give (the host
// decodes its PNG images as red, green, blue, alpha), and records that order. Images of
// another depth, without pixels or whose positions are not a permutation of 0 to 3 stay as
// they are.
void KivArrangeImageAsBlueGreenRedAlpha(RenderDrawBuffer& image);
