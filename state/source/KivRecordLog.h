#pragma once
// The log writers that print host records: draw buffers, the value range of an HDR
// buffer, a material's texture map, and PNG dumps of a buffer through the host's writer.
// Everything goes through writelog (base/source/KivLog.h), so nothing is printed while
// logging is off. Host texts are printed as arguments, never as formats, and bounded by
// their fields.
//
// The PNG counter is process-wide and unguarded, like the rest of the log's state: dumps
// are made on the host's calling thread.

#include "scene/source/KivMaterial.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

// The buffer's tile size (warning about an empty one), row bytes, depth, tile rectangle,
// image size and pixel pointer; also a warning when a row of four bytes a pixel would not
// fit in the row bytes.
void writelogDrawBuffer(const char* label, const RenderDrawBuffer& buffer);

// For a buffer of 16 or 32 bits per channel, the minimum and maximum of each of the four
// components over the tile's pixels (16-bit values as they stand, 32-bit floats); an
// 8-bit buffer is reported as not HDR. A buffer without pixels reports the starting
// values, 50000000 and -50000000.
void writelogHDRMinMax(const RenderDrawBuffer& buffer);

// The path, key and purpose of the material's map at index; "Custom Map Type <n>" for
// the slots from 13 on. Nothing for a null material or an index outside the slots.
void writelogMaterialTexture(const KivMaterial* material, int index);

// Hands the host's PNG writer the buffer's tile as a whole top-left image with positive
// row bytes (the pixels are not copied), to be written as
// "<documents folder><name>_<n>.png" with n counting the dumps from 0. Nothing without
// all three arguments or without a PNG writer in the state.
void writePNG(const RenderDrawBuffer* buffer, const char* name, const RenderState* state);
