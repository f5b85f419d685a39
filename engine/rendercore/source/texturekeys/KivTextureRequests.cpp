/*
 * Fetches textures from the host in two steps, a size request and then a pixel request, both made
 * through the type-erased key. KivGetTextureSizeFromMarvane turns the size answer into the
 * dimensions, depth and channels wanted and returns their byte count; KivLoadTextureFromMarvane
 * starts with it, completes the same buffer and asks for the pixels. Strips and UV parts take a
 * detour through AskForPart and are then moved to the origin. The full-texture functions fill in a
 * standard request for these two. Scoped objects can lend scratch memory to loads or permit the
 * 32-bit float channel order while they live.
 */
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/RenderDrawBufferOps.h"

int32_t StAllowGLLoadOf32BitTextures::gAllowGLLoadOf32BitTextures = 0;

namespace {

void* gLentScratchMemory = nullptr;

constexpr int32_t kMinimumDeliveredSide = 4;
constexpr int32_t kMinimumUVImageSide = 2;
constexpr int32_t kFullTextureMaximumSide = 16384;
constexpr int16_t kFloatBitsPerChannel = 32;
// 30 is the largest shift that keeps 1 << level positive in 32 bits.
constexpr int32_t kLargestMipLevel = 30;

// Channel positions of the delivered pixels.
constexpr int16_t kHostFourChannels[4] = {2, 1, 0, 3};
constexpr int16_t kFloatFourChannels[4] = {0, 1, 2, 3};
constexpr int16_t kAlternativeFourChannels[4] = {3, 0, 1, 2};
constexpr int16_t kTwoChannels[4] = {0, 1, 0, 0};
constexpr int16_t kAlternativeTwoChannels[4] = {1, 0, 0, 0};
constexpr int16_t kOneChannel[4] = {0, 0, 0, 0};

// While either count is above 1, a count below 1 stands for 1, so that neither divides
// by zero.
struct Strips {
    int32_t x;
    int32_t y;
    bool cut;
};

// Counts of (3, 0) become (3, 1) and cut. Without a cut the counts are returned as given, because
// AskForPart tells a count of 0 from a count of 1.
Strips StripsOf(const KivMVTextureRequest& request) {
    const bool cut = request.stripCountX > 1 || request.stripCountY > 1;
    if (!cut) return {request.stripCountX, request.stripCountY, false};
    return {std::max(request.stripCountX, 1), std::max(request.stripCountY, 1), true};
}

int32_t RoundToInt(double value) {
    // The value passes through float, so whole numbers above 2^24 may lose their last digits.
    return static_cast<int32_t>(KivRoundF(static_cast<float>(value)));
}

int32_t PowerOfTwoAtLeast(int32_t n) {
    if (n <= 1) return 1;
    // The cap at 2^30 keeps the result within int32_t; 600 becomes 1024, and 1024 stays.
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::min(n, 1 << 30))));
}

int32_t MipLevelOf(const KivMVTextureRequest& request) {
    return std::clamp<int32_t>(request.mipLevel, 0, kLargestMipLevel);
}

// The depth that a load of the request delivers, given the depth of the size answer.
int32_t DeliveredDepth(const KivMVTextureRequest& request, int32_t depth) {
    // A forced depth wins. Otherwise a 16-bit texture is raised to 32 when the request allows 32,
    // and an 8-bit one stays at 8. The size calculation and the load both use this rule, so the
    // byte count fits the depth asked for.
    if (request.forcedBitsPerChannel > 0) return request.forcedBitsPerChannel;
    if (depth > 8 && request.maxBitsPerChannel == kFloatBitsPerChannel) return kFloatBitsPerChannel;
    return depth;
}

void SetPositions(RenderDrawBuffer& buffer, const int16_t (&positions)[4]) {
    std::copy(std::begin(positions), std::end(positions), buffer.channelPositions);
}

void SetPositionsForChannels(RenderDrawBuffer& buffer, const KivMVTextureRequest& request,
                             int32_t channels) {
    const bool alternative = request.alternativeChannelOrder;
    // The alternative order takes precedence over the float order. For a channel count other than
    // 4, 2 or 1 the positions already in the buffer remain.
    if (channels == 4) {
        if (alternative)
            SetPositions(buffer, kAlternativeFourChannels);
        else if (request.forcedBitsPerChannel == kFloatBitsPerChannel)
            SetPositions(buffer, kFloatFourChannels);
        else
            SetPositions(buffer, kHostFourChannels);
    } else if (channels == 2) {
        SetPositions(buffer, alternative ? kAlternativeTwoChannels : kTwoChannels);
    } else if (channels == 1) {
        SetPositions(buffer, kOneChannel);
    }
}

bool IsSpecialPurpose(int32_t purpose) {
    return purpose == KivTexturePurpose::Bump || purpose == KivTexturePurpose::Opacity ||
           purpose == KivTexturePurpose::Normal;
}

int32_t RowBytes(int64_t width, int32_t channels, int32_t depth) {
    // The product is formed in 64 bits and narrowed at the end. A negative width gives negative
    // row bytes, which is how the callers express the opposite row direction: 256 pixels of 4
    // channels at 8 bits give 1024 or -1024.
    return static_cast<int32_t>(width * channels * (depth / 8));
}

// The UV sub-rectangle in full-texture pixels; with flipped rows v counts from the other
// edge, unless that turns the rectangle upside down.
KivVRect UVRectangle(const KivMVTextureRequest& request, int32_t fullWidth, int32_t fullHeight) {
    KivVRect rect;
    rect.left = RoundToInt(double{request.uStart} * fullWidth);
    rect.right = RoundToInt(double{request.uEnd} * fullWidth);
    const int32_t atStart = RoundToInt(double{request.vStart} * fullHeight);
    const int32_t atEnd = RoundToInt(double{request.vEnd} * fullHeight);
    rect.top = atStart;
    rect.bottom = atEnd;
    // PrepareTexRequestForFullTexture mirrors v for float loads: a frame from 0 to 0.25 arrives as
    // 1 to 0.75. At height 1024 that is 1024 and 768, swapped here into top 768 and bottom 1024.
    if (request.flipUVRows && atStart >= atEnd) {
        rect.top = atEnd;
        rect.bottom = atStart;
    }
    return rect;
}

// Strip i of n: the columns from i / n to (i + 1) / n of the full width, every row.
KivVRect StripRectangle(const KivMVTextureRequest& request, const Strips& strips, int32_t fullWidth,
                        int32_t fullHeight) {
    KivVRect rect;
    // The right edge uses the same formula as the left edge of the next strip, so neighbours meet
    // without gap or overlap. Of 4 strips over 1024 columns, strip 1 covers 256 to 512.
    rect.left = RoundToInt(static_cast<double>(request.stripIndex) / strips.x * fullWidth);
    rect.right = RoundToInt(static_cast<double>(request.stripIndex + 1) / strips.x * fullWidth);
    rect.top = 0;
    rect.bottom = fullHeight;
    return rect;
}

// Asks the host for a strip or a UV part of the texture through a copy of the prepared
// buffer, which then takes the host's answer.
void AskForPart(const KivMVTextureRequest& request, KivMVTextureResponse& response,
                const Strips& strips) {
    RenderDrawBuffer& buffer = response.buffer;
    RenderDrawBuffer part = buffer;
    const int32_t channels = response.channelCount;
    const int32_t depth = buffer.bitsPerChannel;
    // The UV branch needs a strip count below 1. With both counts at 1 or more the strip branch is
    // considered instead, and only if no tile was set before; if neither applies, the prepared
    // buffer goes out unchanged.
    if ((strips.x < 1 || strips.y < 1) && request.subRectInUV) {
        part.tileRect = UVRectangle(request, response.fullWidth, response.fullHeight);
        const int64_t width = int64_t{part.tileRect.right} - part.tileRect.left;
        // The row direction follows flipUVRows here, replacing the one that the load derived from
        // topDownRows.
        part.rowBytes = RowBytes(request.flipUVRows ? width : -width, channels, depth);
        const int32_t mip = MipLevelOf(request);
        part.imageWidth = std::max(response.fullWidth >> mip, kMinimumUVImageSide);
        part.imageHeight = std::max(response.fullHeight >> mip, kMinimumUVImageSide);
    } else if (strips.x >= 1 && strips.y >= 1 && KivDrawBufferTileIsWholeImage(buffer)) {
        part.tileRect = StripRectangle(request, strips, response.fullWidth, response.fullHeight);
        const int64_t width = int64_t{part.tileRect.right} - part.tileRect.left;
        part.rowBytes = RowBytes(-width, channels, depth);
        // Avoids a division by zero below.
        const int32_t reducedWidth = std::max(response.reducedWidth, 1);
        // Scales the full width by the same factor as the strip: a full width of 4000 in 4 strips
        // has a reduced width of 1000, and if that was limited to 500, the image width becomes
        // 4000 * 500 / 1000 = 2000.
        part.imageWidth =
            RoundToInt(static_cast<double>(response.fullWidth) * buffer.imageWidth / reducedWidth);
    }
    // The result is not looked at; the caller judges success by the rectangle found in the buffer
    // afterwards.
    request.key.DoGetTexturePixels(&part);
    buffer = part;
}

// A strip or a UV part starts at the origin of the delivered pixels; a UV part is the
// whole delivered image.
void MovePartToOrigin(const KivMVTextureRequest& request, KivMVTextureResponse& response) {
    RenderDrawBuffer& buffer = response.buffer;
    KivVRect& rect = buffer.tileRect;
    // Columns 256 to 512 become 0 to 256. The width has to be taken before left is overwritten.
    const int32_t width = rect.right - rect.left;
    rect.left = 0;
    rect.right = width;
    if (request.subRectInUV) {
        const int32_t height = rect.bottom - rect.top;
        rect.top = 0;
        rect.bottom = height;
        buffer.imageWidth = width;
        buffer.imageHeight = height;
    }
    // Computed from the part's own width and the depth in the host's answer; the sign used for the
    // request is dropped.
    buffer.rowBytes = RowBytes(width, response.channelCount, buffer.bitsPerChannel);
}

}  // namespace

// Returns 0 when there is nothing to load, so callers can treat 0 as failure. The request's mip
// level and UV part do not enter, so the byte count is that of the image at level 0.
int64_t KivGetTextureSizeFromMarvane(const KivMVTextureRequest& request,
                                     KivMVTextureResponse& response) {
    // Divisors below 1 are refused before the response is touched, which also protects the
    // divisions further down.
    if (request.xDivisor < 1 || request.yDivisor < 1) return 0;
    response.channelCount = 4;
    if (request.key.IsNullKey()) return 0;

    // Starts from a fresh buffer, so values from an earlier use cannot pass for the host's answer.
    response = KivMVTextureResponse{};
    RenderDrawBuffer& buffer = response.buffer;
    request.key.DoGetTextureSizeFunction(&buffer);
    // An all-zero rectangle stands for the whole image in the later steps.
    buffer.tileRect = KivVRect{};

    int32_t width = buffer.imageWidth;
    int32_t height = buffer.imageHeight;
    // Past this test the width is a valid divisor for the channel count below.
    if (width <= 0) return 0;
    int32_t depth = buffer.bitsPerChannel;
    int32_t channels = 1;
    if (depth < 8) {
        depth = 8;
    } else {
        // The channel count is derived from the row length: 4096 bytes for 1024 pixels at 8 bits
        // is 4 channels, at 16 bits 2. Two channels are reduced to one unless the request keeps
        // them.
        channels = static_cast<int32_t>(buffer.rowBytes / (int64_t{depth / 8} * width));
        if (channels == 2 && !request.keepTwoChannels) channels = 1;
    }

    // The full size is recorded before any reduction, because strip and UV rectangles are measured
    // in full-texture pixels.
    response.fullWidth = width;
    response.fullHeight = height;
    const Strips strips = StripsOf(request);
    if (strips.cut) {
        width = RoundToInt(static_cast<double>(width) / strips.x);
        height = RoundToInt(static_cast<double>(height) / strips.y);
    }
    response.reducedWidth = width;
    response.reducedHeight = height;

    // The order of these steps matters. A width of 3000 in 2 strips gives 1500, rounds up to 2048,
    // is limited to 1024 by a maxWidth of 1024, and ends at 512 with a divisor of 2. The minimum
    // of 4 comes last and so overrides even a smaller maximum.
    if (request.powersOfTwo) {
        width = PowerOfTwoAtLeast(width);
        height = PowerOfTwoAtLeast(height);
    }
    width = std::min(width, request.maxWidth);
    height = std::min(height, request.maxHeight);
    depth = std::min<int32_t>(depth, request.maxBitsPerChannel);
    width = std::max(width / request.xDivisor, kMinimumDeliveredSide);
    height = std::max(height / request.yDivisor, kMinimumDeliveredSide);

    buffer.imageWidth = width;
    buffer.imageHeight = height;
    buffer.bitsPerChannel = depth;
    response.channelCount = channels;

    // What the load delivers: forced four channels and the forced or promoted depth.
    const int32_t deliveredChannels = request.forceFourChannels ? 4 : channels;
    // Needs 64 bits: 16384 by 16384 pixels with 4 channels of 4 bytes take 2^32 bytes.
    const int64_t bytes =
        int64_t{DeliveredDepth(request, depth) / 8} * width * height * deliveredChannels;
    return std::max<int64_t>(bytes, 0);
}

bool KivLoadTextureFromMarvane(const KivMVTextureRequest& request, KivMVTextureResponse& response) {
    int16_t hostPositions[4];
    // Saved first, because the response is overwritten below; the positions are put back if the
    // request asks to keep them.
    std::memcpy(hostPositions, response.buffer.channelPositions, sizeof hostPositions);
    KivMVTextureResponse sized;
    const int64_t bytes = KivGetTextureSizeFromMarvane(request, sized);
    // The caller's response is replaced even when the load then fails.
    response = sized;
    RenderDrawBuffer& buffer = response.buffer;
    if (buffer.bitsPerChannel > 8 && request.maxBitsPerChannel == kFloatBitsPerChannel)
        buffer.bitsPerChannel = kFloatBitsPerChannel;
    if (bytes <= 0) return false;

    const int32_t channels = request.forceFourChannels ? 4 : response.channelCount;
    response.channelCount = channels;
    const int32_t mip = MipLevelOf(request);
    if (mip > 0) {
        const int32_t mask = ~((int32_t{1} << mip) - 1);
        buffer.tileRect.top &= mask;
        buffer.tileRect.left &= mask;
        buffer.tileRect.bottom &= mask;
        buffer.tileRect.right &= mask;
        // Each level halves the requested size, so 1024 at level 3 becomes 128. fullWidth and
        // fullHeight in the response stay at level 0.
        buffer.imageWidth >>= mip;
        buffer.imageHeight >>= mip;
    }

    if (request.keepHostChannelPositions)
        std::memcpy(buffer.channelPositions, hostPositions, sizeof hostPositions);
    else
        SetPositionsForChannels(buffer, request, channels);

    // wholeImage takes precedence over subRect. With neither, the zero rectangle from the size
    // step remains, which also means the whole image.
    if (request.wholeImage)
        buffer.tileRect = KivVRect{};
    else if (request.subRect != nullptr)
        buffer.tileRect = *request.subRect;

    const int32_t depth = DeliveredDepth(request, buffer.bitsPerChannel);
    // While a StAllowGLLoadOf32BitTextures object lives, this overrides both the alternative order
    // and positions kept from the caller, so it must come after they are set.
    if (channels == 4 && depth == kFloatBitsPerChannel &&
        StAllowGLLoadOf32BitTextures::IsLoadingOf32BitGLTexturesAllowed())
        SetPositions(buffer, kFloatFourChannels);

    const KivVRect& tile = buffer.tileRect;
    // A rectangle with right and bottom at zero has no width of its own, so the image width is
    // used.
    const int64_t tileWidth = (tile.right != 0 || tile.bottom != 0)
                                  ? int64_t{tile.right} - tile.left
                                  : int64_t{buffer.imageWidth};
    buffer.rowBytes = RowBytes(request.topDownRows ? tileWidth : -tileWidth, channels, depth);
    buffer.bitsPerChannel = depth;
    buffer.specialDelivery = (IsSpecialPurpose(request.purpose) || request.specialDelivery) ? 1 : 0;
    // Lent memory is marked as such in the buffer. Without a lender the pixel pointer stays as the
    // size step left it.
    if (gLentScratchMemory != nullptr) {
        buffer.pixels = static_cast<uint8_t*>(gLentScratchMemory);
        buffer.pixelsLent = 1;
    } else {
        buffer.pixelsLent = 0;
    }

    const Strips strips = StripsOf(request);
    const bool part = strips.cut || request.subRectInUV;
    if (part)
        AskForPart(request, response, strips);
    else
        request.key.DoGetTexturePixels(&buffer);

    // An empty or reversed rectangle after the pixel request means that nothing usable was
    // delivered. The test must precede MovePartToOrigin, which computes sizes from the edges.
    if (!KivDrawBufferTileIsWholeImage(buffer) && (buffer.tileRect.right <= buffer.tileRect.left ||
                                                   buffer.tileRect.bottom <= buffer.tileRect.top))
        return false;
    if (part) MovePartToOrigin(request, response);
    // Zero edges are replaced by the image size, so callers get explicit bounds for a whole image
    // too.
    if (buffer.tileRect.right == 0) buffer.tileRect.right = buffer.imageWidth;
    if (buffer.tileRect.bottom == 0) buffer.tileRect.bottom = buffer.imageHeight;
    return true;
}

bool KivSharedLoadExactTileFromMarvane(const TulAbstractTextureKey& key, RenderDrawBuffer& buffer,
                                       const KivVRect& rect) {
    if (key.IsNullKey()) return false;
    // The buffer belongs to the caller and may hold old values. Clearing the width lets the test
    // below detect a size request that filled in nothing.
    buffer.pixels = nullptr;
    buffer.imageWidth = 0;
    key.DoGetTextureSizeFunction(&buffer);
    // Set after the size request, which may write to the whole buffer.
    buffer.tileRect = rect;
    if (buffer.imageWidth < 1) return false;
    SetPositions(buffer, kFloatFourChannels);
    // Turns the row direction of the size answer around for the pixel request.
    buffer.rowBytes = -buffer.rowBytes;
    buffer.pixelsLent = 0;
    key.DoGetTexturePixels(&buffer);
    // True means that the pixels were requested; the host's answer is not examined here.
    return true;
}

void PrepareTexRequestForFullTexture(KivMVTextureRequest& request, const TulAbstractTextureKey& key,
                                     int16_t bits, int16_t mipLevel) {
    request = KivMVTextureRequest{};
    request.key = key;
    request.forceFourChannels = true;
    request.maxBitsPerChannel = bits;
    request.maxWidth = kFullTextureMaximumSide;
    request.maxHeight = kFullTextureMaximumSide;
    request.xDivisor = 1;
    request.yDivisor = 1;
    request.forcedBitsPerChannel = bits;
    request.mipLevel = mipLevel;

    const gml::Vector4f frame = key.GetSubRectUVFrame();
    // Exact comparison suffices, since a host key without a sub-rectangle returns these very
    // constants.
    if (frame[0] == 0.0f && frame[1] == 1.0f && frame[2] == 0.0f && frame[3] == 1.0f) return;
    request.subRectInUV = true;
    request.uStart = frame[0];
    request.uEnd = frame[1];
    request.vStart = frame[2];
    request.vEnd = frame[3];
    // Float loads count v from the opposite edge: 0 to 0.25 becomes 1 to 0.75, and flipUVRows
    // makes UVRectangle put the edges back in order.
    if (bits == kFloatBitsPerChannel) {
        request.vStart = 1.0f - request.vStart;
        request.vEnd = 1.0f - request.vEnd;
        request.flipUVRows = true;
    }
}

int64_t CalculateMemoryNeededForFullTextureCache(const TulAbstractTextureKey& key, int16_t bits,
                                                 int16_t mipLevel) {
    KivMVTextureRequest request;
    PrepareTexRequestForFullTexture(request, key, bits, mipLevel);
    KivMVTextureResponse response;
    // Only the byte count is used; no pixels are requested.
    return KivGetTextureSizeFromMarvane(request, response);
}

bool LoadFullTextureFromMarvane(RenderDrawBuffer& buffer, const TulAbstractTextureKey& key,
                                int16_t bits, int16_t mipLevel) {
    KivMVTextureRequest request;
    PrepareTexRequestForFullTexture(request, key, bits, mipLevel);
    KivMVTextureResponse response;
    const bool loaded = KivLoadTextureFromMarvane(request, response);
    // The buffer is overwritten on failure as well, so the caller's earlier contents are lost
    // either way.
    buffer = response.buffer;
    return loaded;
}

StOverrideTextureRequestScratchMemory::StOverrideTextureRequestScratchMemory(void* memory) {
    // The first lender wins: an object created while memory is already lent does not replace it.
    if (gLentScratchMemory == nullptr) gLentScratchMemory = memory;
}

StOverrideTextureRequestScratchMemory::~StOverrideTextureRequestScratchMemory() {
    gLentScratchMemory = nullptr;
}

void* StOverrideTextureRequestScratchMemory::LentMemory() {
    return gLentScratchMemory;
}

StAllowGLLoadOf32BitTextures::StAllowGLLoadOf32BitTextures() {
    // Counting instead of setting a flag lets these objects nest: when the inner of two ends, the
    // count drops from 2 to 1 and loading stays allowed.
    ++gAllowGLLoadOf32BitTextures;
}

StAllowGLLoadOf32BitTextures::~StAllowGLLoadOf32BitTextures() {
    --gAllowGLLoadOf32BitTextures;
}

bool StAllowGLLoadOf32BitTextures::IsLoadingOf32BitGLTexturesAllowed() {
    return gAllowGLLoadOf32BitTextures > 0;
}
