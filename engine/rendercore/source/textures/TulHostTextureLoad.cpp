/*
 * A load goes through three gates: the host's size answer, the pixel load itself, and a comparison
 * of the delivered tile with the size announced. The tile helpers supply the dimensions for both
 * the readability check and that comparison, so both follow the same rule for an all-zero tile
 * rectangle.
 */
#include "engine/rendercore/source/textures/TulHostTextureLoad.h"

#include <cstdlib>

namespace {
constexpr int32_t kForcedChannels = 4;
}  // namespace

int32_t TulTileWidth(const RenderDrawBuffer& buffer) {
    const KivVRect& tile = buffer.tileRect;
    if (tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0)
        return buffer.imageWidth;
    // Right and bottom are exclusive: left 256 and right 512 give 256 columns.
    return tile.right - tile.left;
}

int32_t TulTileHeight(const RenderDrawBuffer& buffer) {
    const KivVRect& tile = buffer.tileRect;
    if (tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0)
        return buffer.imageHeight;
    return tile.bottom - tile.top;
}

bool TulDeliveredTileIsReadable(const RenderDrawBuffer& buffer, int32_t channels) {
    if (buffer.pixels == nullptr || channels < 1) return false;
    const int32_t bits = buffer.bitsPerChannel;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    const int64_t width = TulTileWidth(buffer);
    if (width < 1 || TulTileHeight(buffer) < 1) return false;
    // The sign of the row bytes is ignored. For 100 columns of four 16-bit channels, a row needs
    // at least 100 × 4 × 2 = 800 bytes; the product is formed in 64 bits so that a huge width
    // cannot overflow it.
    return std::llabs(int64_t{buffer.rowBytes}) >= width * channels * (bits / 8);
}

bool TulLoadHostTexture(const KivMVTextureRequest& request, KivMVTextureResponse& response) {
    KivMVTextureResponse announced;
    if (KivGetTextureSizeFromMarvane(request, announced) <= 0) {
        response = announced;
        return false;
    }
    // From here on a false result can leave response filled, so callers must test the result
    // before they read the buffer.
    if (!KivLoadTextureFromMarvane(request, response)) return false;
    const RenderDrawBuffer& delivered = response.buffer;
    const int32_t channels = request.forceFourChannels ? kForcedChannels : response.channelCount;
    if (!TulDeliveredTileIsReadable(delivered, channels)) return false;
    // Parts cut by strips or UV frames have sizes of their own; whole images and tiles
    // must come at least as large as announced.
    if (request.subRectInUV || request.stripCountX > 1 || request.stripCountY > 1) return true;
    int32_t width = announced.buffer.imageWidth;
    int32_t height = announced.buffer.imageHeight;
    // A whole-image request ignores its rectangle. Otherwise the rectangle sets the expected size:
    // left 100 and right 300 ask for 200 columns, even of an image announced as 1000 wide.
    if (!request.wholeImage && request.subRect != nullptr) {
        width = request.subRect->right - request.subRect->left;
        height = request.subRect->bottom - request.subRect->top;
    }
    return TulTileWidth(delivered) >= width && TulTileHeight(delivered) >= height;
}
