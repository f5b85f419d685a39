#pragma once
// Host texture loads as the texture caches make them: the request of KivTextureRequests,
// followed by a check of what the host delivered, so that no cache ever reads past the
// pixels it was given. A host may answer with no pixels, with fewer rows or columns than
// its size answer announced, or with rows shorter than the pixels they claim; every such
// answer counts as a failed load. Delivered rows are read forward from the pixel pointer,
// |row bytes| apart (the host points at the lowest address). Host calling thread only.

#include <cstdint>

#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "state/source/RenderDrawBuffer.h"

// Width and height of buffer's tile (the whole image for an all-zero tile rectangle).
int32_t TulTileWidth(const RenderDrawBuffer& buffer);
int32_t TulTileHeight(const RenderDrawBuffer& buffer);

// The tile has pixels, 8, 16 or 32 bits per channel, at least one row and column, and
// rows of at least width × channels × bytes per channel.
bool TulDeliveredTileIsReadable(const RenderDrawBuffer& buffer, int32_t channels);

// KivLoadTextureFromMarvane, true only when the host delivered a readable tile of at
// least the announced size (four channels when the request forces them).
bool TulLoadHostTexture(const KivMVTextureRequest& request, KivMVTextureResponse& response);
