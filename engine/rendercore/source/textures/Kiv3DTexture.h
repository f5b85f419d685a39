#pragma once
// 3D textures of host-sized slices: the blurred-levels pyramid of environment maps and
// the noise volume. Images are host draw buffers of 8 bits per channel, four channels in
// blue, green, red, alpha order, read forward from the pixel pointer |row bytes| apart.
// A KivVPoint size is (vertical = rows, horizontal = columns). The active unit's 3D
// binding is 0 afterwards. GL thread only.

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "state/source/RenderDrawBuffer.h"

// A new RGBA8 3D texture of the image's width and height and depth slices, every texel
// transparent black, linear filtering and repeat wrap; its name (kInvalidGLName when GL
// gave none).
unsigned KivCreate3DTexture(const RenderDrawBuffer& image, int depth);
// Writes image into slice at the origin. With wrapBorders, the row and column after the
// image, the slice's last row and column and its corner texel take the image's opposite
// edges, so that bilinear sampling with repeat wrap sees the small image as if it tiled;
// strips are clipped to the slice. Nothing for an image larger than sliceSize or one
// that cannot be read.
void KivUpdate3DTexture(const unsigned& name, int slice, const RenderDrawBuffer& image,
                        bool wrapBorders, const KivVPoint& sliceSize);
