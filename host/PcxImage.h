#pragma once
// PCX images of 256 colours, the skins that MD2, MD3 and MDL models were made with and that
// the image decoder of the host does not read. The file is a 128-byte header, the rows of
// palette indices run-length encoded, and the palette of 256 red, green, blue triples at its
// end behind a marker byte. Only 8-bit images of one plane are read; other PCX kinds are
// refused with what they are.
//
// Every length the header declares is bounded by the file's bytes before anything is made:
// a run covers at most 63 bytes, so a file decodes to at most 63 bytes of rows for each of
// its bytes of image data. Pure functions, any thread.

#include <cstdint>
#include <span>
#include <string>

#include "host/HostImage.h"

namespace marvane_host {

// Whether the bytes begin as a PCX file does (its maker byte, a known version, run-length
// encoding and a bit depth of 1, 2, 4 or 8); a few bytes of the start are enough.
bool IsPcxImage(std::span<const uint8_t> start);

// The image, opaque, top row first; false with the reason in reason.
bool DecodePcxImage(std::span<const uint8_t> file, RgbaImage& image, std::string& reason);

}  // namespace marvane_host
