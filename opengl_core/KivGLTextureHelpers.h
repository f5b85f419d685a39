#pragma once
// Loading an 8-bit host pixel buffer (RenderDrawBuffer) into a 2D texture, as material
// textures and PNG resources reach the GPU.
//
// The buffer's bounds give the image size; its channel count c is |row bytes| divided by
// (bytes per channel x columns): 1 is uploaded as luminance, 2 as luminance-alpha, 4 as
// the host's blue-green-red-alpha. Pixel (x, y) is at pixels + y |row bytes| + x c (the
// bounds' origin is not added). Storage is always RGBA8.
//
// Without allowNonPowerOfTwo an image whose sides are not both powers of two is padded to
// the next powers of two W x H: the column after the image repeats its last column and
// the row after it its last row; the texture's last column and row repeat the image's
// first column and row (wrap-around for repeat sampling); the rest is transparent black.
// coverage then receives w / W and h / H, else 1 and 1.
//
// Threads: the engine's calling thread, context current.

#include <cstdint>

#include "state/source/RenderDrawBuffer.h"

// Returns the texture name (existingTexture when it is not 47789, else a new one), or
// 47789 when nothing was uploaded. error is 0 on success and for an empty image;
// kKivErrBadInput for a buffer without pixels or with a channel count other than 1, 2 or
// 4 (nothing is done then); kKivErrOutOfMemory when the padded copy could not be
// allocated (a texture made here is deleted again; the caller's binding is back in place).
// Filtering: nearest, else trilinear with mipmaps, else linear. wrapS GL_REPEAT repeats
// in all directions, any other value clamps to the edge; wrapT is not consulted.
// Afterwards GL_UNPACK_ALIGNMENT is 1 and GL_UNPACK_ROW_LENGTH 0.
unsigned KivLoadOpenGLTexture(int& error, RenderDrawBuffer& buffer, bool nearest, bool mipmaps,
                              bool allowNonPowerOfTwo, float* coverage, unsigned existingTexture,
                              unsigned wrapS, unsigned wrapT);
