#pragma once
// The red cross that the render selector leaves in the host's destination buffer when no
// engine can be created, so that the user sees that the layer failed to render.
//
// The area is the buffer's tile (RenderDrawBuffer.h). Row y (0 = first row in memory)
// starts at pixels + y × rowBytes, rowBytes signed. Column x of row y lies on the cross
// when |x - y| < 20 or |x + y - (height - 1)| < 20: two bands at 45 degrees whatever the
// aspect ratio, from the first pixel of the first and of the last row in memory. Every
// pixel of the area is written, width pixels of four channels a row and never a byte of a
// row's padding: pixels on the cross get the second channel at full value (255, 65535 or
// 1.0f) and the other three 0, all others 0 in every channel.
//
// Nothing is written without pixels, for an empty tile, for a depth other than 8, 16 or 32
// bits per channel, or when rows of the tile's width would overlap (|rowBytes| smaller
// than a row).

#include "state/source/RenderDrawBuffer.h"

inline constexpr int kKivRedCrossHalfBand = 20;

void KivDrawRedCross(RenderDrawBuffer& buffer);
