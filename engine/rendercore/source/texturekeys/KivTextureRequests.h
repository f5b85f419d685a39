#pragma once
// Asking the host for a texture's pixels. Texture pixels live in the host: the GL texture
// caches, the texture-space renderer, the image interpolator and the ray tracer describe
// what they want in a KivMVTextureRequest (which texture, which size limits and
// reductions, which part, which depth and channel order) and these functions ask the host,
// through the key's size and pixel requests (which end in the render state's texture
// callbacks), first for the texture's size and depth and then for its pixels.
//
// Sizes are in texture pixels. The "reduced" size is the texture's size divided into its
// strips; the delivered size is the reduced one, raised to powers of two when asked,
// limited, divided by the divisors and shifted right by the mip level. Delivered rows are
// bottom-up (negative row bytes) unless the request asks for top-down rows: the host then
// writes the tile's last row first, from the pixel pointer on. The byte count of
// KivGetTextureSizeFromMarvane is what a load of the same request at mip level 0 delivers,
// so lent scratch memory of that size always suffices.
//
// The lent scratch memory and the 32-bit permission counter are process-wide and not
// locked: the guards and the requests that depend on them run on the host's calling thread.

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderDrawBuffer.h"

struct KivMVTextureRequest {
    int32_t purpose = KivTexturePurpose::None;  // the material map the texture serves
    TulAbstractTextureKey key;                  // normally wraps a KivMarvaneTextureKey
    const KivVRect* subRect = nullptr;          // the tile to fetch, in texture pixels
    bool powersOfTwo = false;                   // raise the reduced size to powers of two
    bool keepTwoChannels = false;               // otherwise two channels count as one
    // Four channels in the order 3, 0, 1, 2 and two channels as 1, 0.
    bool alternativeChannelOrder = false;
    bool wholeImage = false;  // ignore subRect
    bool forceFourChannels = false;
    bool topDownRows = false;
    bool keepHostChannelPositions = false;
    int16_t maxBitsPerChannel = 0;
    int32_t maxWidth = 0;  // limits of the raised size
    int32_t maxHeight = 0;
    int32_t xDivisor = 0;  // both must be at least 1
    int32_t yDivisor = 0;
    bool specialDelivery = false;  // mark the delivered buffer as special
    // The texture cut into this many strips; above 1 the reduced size is divided by them.
    // While one count is above 1, a count below 1 counts as 1.
    int32_t stripCountX = 0;
    int32_t stripCountY = 0;
    int32_t stripIndex = 0;
    bool subRectInUV = false;  // fetch the part given by the UV values below
    float uStart = 0.0f;       // fractions of the full texture size
    float uEnd = 0.0f;
    float vStart = 0.0f;
    float vEnd = 0.0f;
    bool flipUVRows = false;           // the v values count from the other edge
    int16_t forcedBitsPerChannel = 0;  // above 0: the depth to deliver
    int16_t mipLevel = 0;              // sizes are reduced by 2 to this power
};

// The delivered buffer (filled by the host) and the sizes behind it; all zero when made.
struct KivMVTextureResponse {
    RenderDrawBuffer buffer;
    int32_t channelCount = 0;
    int32_t reducedHeight = 0;
    int32_t reducedWidth = 0;
    int32_t fullHeight = 0;
    int32_t fullWidth = 0;
};
static_assert(offsetof(KivMVTextureResponse, channelCount) == 872);
static_assert(offsetof(KivMVTextureResponse, fullWidth) == 888);

// The number of bytes the pixels of the request will take; 0 when nothing can be loaded
// (a divisor below 1, a null key, a host width of 0 or less, or a depth limited to 0).
// The response receives the host's size answer reduced as described above.
int64_t KivGetTextureSizeFromMarvane(const KivMVTextureRequest& request,
                                     KivMVTextureResponse& response);
// True when the host was asked for the pixels of a well-formed tile. The response's
// channel positions are kept when the request asks to keep the host's.
bool KivLoadTextureFromMarvane(const KivMVTextureRequest& request, KivMVTextureResponse& response);
// The tile rect of the texture at its own size, in the host's channel order {0, 1, 2, 3}
// and bottom-up, into memory the host supplies. False for a null key or a host width
// below 1.
bool KivSharedLoadExactTileFromMarvane(const TulAbstractTextureKey& key, RenderDrawBuffer& buffer,
                                       const KivVRect& rect);

// The request for the whole texture in four channels of the given depth at the mip level,
// limited to 16384 pixels a side; the key's UV sub-rectangle, when it is not the whole
// texture, becomes the request's (with v counted from the other edge for 32 bits).
void PrepareTexRequestForFullTexture(KivMVTextureRequest& request, const TulAbstractTextureKey& key,
                                     int16_t bits, int16_t mipLevel);
int64_t CalculateMemoryNeededForFullTextureCache(const TulAbstractTextureKey& key, int16_t bits,
                                                 int16_t mipLevel);
// Loads that request and copies the delivered buffer description into buffer.
bool LoadFullTextureFromMarvane(RenderDrawBuffer& buffer, const TulAbstractTextureKey& key,
                                int16_t bits, int16_t mipLevel);

// While it lives, loads deliver into the given memory. Lends the memory only when none is
// lent yet; its end withdraws the lent memory, also one lent by an outer guard.
class StOverrideTextureRequestScratchMemory {
  public:
    explicit StOverrideTextureRequestScratchMemory(void* memory);
    ~StOverrideTextureRequestScratchMemory();
    StOverrideTextureRequestScratchMemory(const StOverrideTextureRequestScratchMemory&) = delete;
    StOverrideTextureRequestScratchMemory& operator=(const StOverrideTextureRequestScratchMemory&) =
        delete;

    // The lent memory, or null.
    static void* LentMemory();
};

// While one lives, four channels of 32 bits are delivered in the order {0, 1, 2, 3}.
class StAllowGLLoadOf32BitTextures {
  public:
    StAllowGLLoadOf32BitTextures();
    ~StAllowGLLoadOf32BitTextures();
    StAllowGLLoadOf32BitTextures(const StAllowGLLoadOf32BitTextures&) = delete;
    StAllowGLLoadOf32BitTextures& operator=(const StAllowGLLoadOf32BitTextures&) = delete;

    static bool IsLoadingOf32BitGLTexturesAllowed();

    static int32_t gAllowGLLoadOf32BitTextures;
};
