/*
 * Brings host pixels into OpenGL 2D textures and refreshes changed rectangles in place. A load
 * turns the record's settings into a host request, then either patches the existing texture, when
 * the delivery covers only part of the image, or deletes the old textures and uploads anew.
 * Environment maps also get a pyramid of blurred levels, and image-based lights their lighting
 * matrices. Padded UV frame, size limits and pending rectangle all feed the request, so they must
 * be set before the load; the source size a load stores feeds the next padding calculation. Reset
 * only forgets the extra GL names, so deletion has to come first.
 */
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/rendercore/source/textures/TulHostTextureLoad.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureHelpers.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/KivGLTextureUnitState.h"

namespace {

constexpr int16_t kUploadBitsPerChannel = 8;
constexpr int16_t kLightingBitsPerChannel = 32;
constexpr int32_t kLightingImageWidth = 128;
constexpr int32_t kLightingImageHeight = 64;
constexpr int32_t kSourceSizeQueryMaximum = 2048;
constexpr int32_t kPreservedChannels = 4;
// Padding of a UV sub-rectangle: 1 % of the texture, but at most this many source pixels.
constexpr double kUVPadding = 0.01;
constexpr double kUVPaddingMaximumPixels = 40.0;
constexpr double kDegenerateUVExtent = 1e-12;

bool InMinimalOpenGLMode(const KivHardwareSupportFlags* hw) {
    return hw != nullptr && hw->InMinimalOpenGLMode();
}

// Index 0 of fMaxTextureSize is the width, index 1 the height. Without hardware flags a fixed
// maximum applies.
int32_t HardwareMaximumWidth(const KivHardwareSupportFlags* hw) {
    return hw != nullptr ? hw->fMaxTextureSize[0] : kKivNoFlagsMaximumTextureSize;
}

int32_t HardwareMaximumHeight(const KivHardwareSupportFlags* hw) {
    return hw != nullptr ? hw->fMaxTextureSize[1] : kKivNoFlagsMaximumTextureSize;
}

// Missing hardware flags count as support here, just as they count as not minimal in
// InMinimalOpenGLMode, so a null pointer selects the ordinary upload path.
bool NonPowerOfTwoSupported(const KivHardwareSupportFlags* hw) {
    return hw == nullptr || hw->fNonPowerOfTwoTextures;
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// An all-zero update rectangle means that no rectangle was given: BuildRequest then leaves subRect
// unset.
bool IsAllZero(const KivVRect& r) {
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// Decides between upload and refresh: in a 256 × 256 image a tile with rows 10 to 30 is partial
// and is patched into the existing texture, while 0, 0, 256, 256 replaces it.
bool TileIsWholeImage(const RenderDrawBuffer& buffer) {
    const KivVRect& r = buffer.tileRect;
    return r.top == 0 && r.left == 0 && r.bottom == buffer.imageHeight &&
           r.right == buffer.imageWidth;
}

// A copy of delivered pixels that outlives the host's buffer, which the next host
// request may reuse.
struct PixelSnapshot {
    // buffer.pixels points into this vector. Moving a snapshot keeps the pointer good because the
    // vector's storage moves along; a copied snapshot would still point into the original's bytes.
    std::vector<uint8_t> bytes;
    RenderDrawBuffer buffer;
};

PixelSnapshot Snapshot(const RenderDrawBuffer& source) {
    PixelSnapshot snapshot;
    snapshot.buffer = source;
    const int32_t rows = TulTileHeight(source);
    // The width is held at 0 or more because a negative one would turn into a huge size_t.
    // Example: 8 bits and 100 columns give 1 × 4 × 100 = 400 bytes a row, whatever the source's
    // stride.
    const size_t rowBytes = static_cast<size_t>(source.bitsPerChannel / 8) * kPreservedChannels *
                            static_cast<size_t>(std::max(TulTileWidth(source), 0));
    // An unreadable tile gives a snapshot with a null pixel pointer but the source's description,
    // so the caller has to expect one without pixels.
    if (!TulDeliveredTileIsReadable(source, kPreservedChannels)) {
        snapshot.buffer.pixels = nullptr;
        return snapshot;
    }
    snapshot.bytes.resize(rowBytes * static_cast<size_t>(rows));
    const size_t stride = static_cast<size_t>(std::llabs(int64_t{source.rowBytes}));
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(snapshot.bytes.data() + row * rowBytes, source.pixels + row * stride, rowBytes);
    snapshot.buffer.pixels = snapshot.bytes.data();
    // Rows are now packed, yet the sign of the source's rowBytes is kept: a stride of −512 for 400
    // bytes of pixels becomes −400. The loop above walks memory forward in both cases, so the row
    // order is unchanged.
    snapshot.buffer.rowBytes =
        source.rowBytes < 0 ? -static_cast<int32_t>(rowBytes) : static_cast<int32_t>(rowBytes);
    return snapshot;
}

// Pixel-store settings are context-wide and outlast the call that set them, so a row length or
// skip left by other code would shift the next transfer. With an alignment of 1 GL takes rows as
// packed: a one-channel row of 3 pixels is 3 bytes, where the default alignment of 4 would step 4.
void SetPixelStore(GLint alignment) {
    const GLenum zeroed[] = {GL_UNPACK_ROW_LENGTH,   GL_PACK_ROW_LENGTH,    GL_UNPACK_SKIP_ROWS,
                             GL_PACK_SKIP_ROWS,      GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS,
                             GL_UNPACK_IMAGE_HEIGHT, GL_PACK_IMAGE_HEIGHT,  GL_UNPACK_SKIP_IMAGES,
                             GL_PACK_SKIP_IMAGES};
    for (GLenum parameter : zeroed)
        glPixelStorei(parameter, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    KIV_CHECK_GL();
}

}  // namespace

void DeleteTextureID(unsigned* name) {
    if (name == nullptr || *name == kInvalidGLName) return;
    int32_t texture = static_cast<int32_t>(*name);
    DeleteTexture(texture);
    *name = static_cast<unsigned>(texture);
}

bool KivUpdateOpenGLTexture(unsigned name, RenderDrawBuffer& buffer) {
    // glIsTexture needs a current context and is false for 0, for deleted names and for names that
    // were never bound, so such a name ends the refresh before any state changes.
    if (name == kInvalidGLName || glIsTexture(name) != GL_TRUE) return false;
    const KivVRect& rect = buffer.tileRect;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const int32_t bytesPerChannel = buffer.bitsPerChannel / 8;
    if (width < 1 || height < 1 || bytesPerChannel < 1) return false;
    // The channel count is derived from the stride: 16 bits and 100 columns with 800 bytes a row
    // give 800 / (2 × 100) = 4. The absolute value lets a negative stride give the same count, and
    // the checks above keep the divisor from being zero.
    const int64_t channels =
        std::llabs(int64_t{buffer.rowBytes}) / (int64_t{bytesPerChannel} * width);
    // GL reads width × channels values a row: any count other than 1, 2 or 4 would read
    // past the host's rows.
    if ((channels != 1 && channels != 2 && channels != 4) ||
        !TulDeliveredTileIsReadable(buffer, static_cast<int32_t>(channels)))
        return false;
    // Flips the tile to GL's bottom-up rows: in an image of 256 rows, host rows 10 to 30 start at
    // y = 256 − 30 = 226 and fill 20 rows. A tile reaching below the image would give a negative y
    // and is refused.
    const int32_t y = buffer.imageHeight - rect.bottom;
    if (rect.left < 0 || y < 0) return false;

    glFlush();
    const StRestore2DTexture saved(0);
    KivRTextureUnitState* unit0 = RCONTEXT()->TextureUnit(0);
    unit0->Bind2DTexture(static_cast<int32_t>(name));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    unit0->Set2DTextureUnitState(kKivFilterLinear, kKivWrapRepeat);

    const GLenum format =
        channels == 1 ? GL_LUMINANCE : (channels == 2 ? GL_LUMINANCE_ALPHA : GL_BGRA);
    const GLenum type = buffer.bitsPerChannel == 32
                            ? GL_FLOAT
                            : (buffer.bitsPerChannel == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE);
    SetPixelStore(1);
    // Host rows run top-down, the texture's bottom-up.
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, y, width, height, format, type, buffer.pixels);
    KIV_CHECK_GL();
    return true;
}

// Stores only the raw rectangle. BuildRequest sends the padded frame, so
// UpdateUVPaddingForUVSubRect has to run between this call and the load. Only Reset clears the
// flag again.
void TulGLCachedTexture::SetUVSubRect(const gml::Vector4f* uv) {
    if (uv == nullptr) return;
    mHasUVSubRect = true;
    for (int i = 0; i < 4; ++i)
        mUVSubRect[i] = (*uv)[i];
}

// Keeps one rectangle: a second call before the load replaces the first instead of joining it.
void TulGLCachedTexture::SetSubrectTextureUpdate(const KivVRect& rectangle) {
    mUpdatePending = true;
    mUpdateRectangle = rectangle;
}

// These limits take the place of the hardware maxima in BuildRequest, they are not combined with
// them, and they stay in force until Reset.
void TulGLCachedTexture::ForceCachedTextureSizeLimits(const KivVPoint& size) {
    mSizeLimitsForced = true;
    mForcedMaximumWidth = size.h;
    mForcedMaximumHeight = size.v;
}

// A texture already on the GPU counts as success without a host request unless force is set. In
// minimal mode the result is false, because no pixels are asked to be kept.
bool TulGLCachedTexture::CacheTexture(const KivHardwareSupportFlags* hw, bool force,
                                      bool nonColourData) {
    mEnabled = CacheTextureFromMarvane(hw, force, false, nullptr, false, false, nonColourData,
                                       nullptr, false);
    return mEnabled;
}

KivMVTextureRequest TulGLCachedTexture::BuildRequest(const KivHardwareSupportFlags* hw,
                                                     bool nonColourData, const int* tiling,
                                                     bool imageBasedLight) const {
    KivMVTextureRequest request;
    request.purpose = mPurpose;
    request.key = mKey;
    // Hardware without support for other sizes gets powers of two whatever the record asks for.
    request.powersOfTwo = NonPowerOfTwoSupported(hw) ? mScaleToPowerOfTwo : true;
    request.forceFourChannels = true;
    request.wholeImage = !HasGLTexture();
    request.maxBitsPerChannel = kUploadBitsPerChannel;
    request.maxWidth = mSizeLimitsForced ? mForcedMaximumWidth : HardwareMaximumWidth(hw);
    request.maxHeight = mSizeLimitsForced ? mForcedMaximumHeight : HardwareMaximumHeight(hw);
    request.xDivisor = hw != nullptr ? hw->fTextureShrinkFactor[0] : 1;
    request.yDivisor = hw != nullptr ? hw->fTextureShrinkFactor[1] : 1;
    request.specialDelivery = nonColourData;
    request.subRectInUV = mHasUVSubRect;
    request.uStart = Clamp01(mPaddedUVFrame[0]);
    request.uEnd = Clamp01(mPaddedUVFrame[1]);
    // Turns v around, since the frame counts from the bottom and the request from the top; minimum
    // and maximum swap roles. A padded frame of v 0.2 to 0.5 becomes vStart = 0.5 and vEnd = 0.8.
    request.vStart = Clamp01(1.0f - mPaddedUVFrame[3]);
    request.vEnd = Clamp01(1.0f - mPaddedUVFrame[2]);
    if (tiling != nullptr) {
        // The fourth tiling value has no field in the request.
        request.stripCountX = tiling[0];
        request.stripCountY = tiling[1];
        request.stripIndex = tiling[2];
    }
    if (imageBasedLight) {
        // Overrides the limits set above. Harmonics of orders 0 to 2 vary slowly over the sphere,
        // so a small image is enough, while 32 bits keep brightness beyond the 8-bit range.
        request.maxBitsPerChannel = kLightingBitsPerChannel;
        request.maxWidth = kLightingImageWidth;
        request.maxHeight = kLightingImageHeight;
    }
    // The request points into this record, so it must not outlive it, and the rectangle must not
    // change while the request is in use.
    if (mUpdatePending && !IsAllZero(mUpdateRectangle)) request.subRect = &mUpdateRectangle;
    return request;
}

// Keeps the reduced size, not the full one; the pixel limit of the UV padding is measured against
// it. It runs after failed host loads too.
void TulGLCachedTexture::StoreResponseSizes(const KivMVTextureResponse& response) {
    mChannelCount = response.channelCount;
    mSourceHeight = response.reducedHeight;
    mSourceWidth = response.reducedWidth;
}

// Sets mGLName only on success. The caller has already deleted the old texture, so after a failure
// the record has no main texture.
bool TulGLCachedTexture::UploadFull(const KivHardwareSupportFlags* hw, RenderDrawBuffer& buffer,
                                    unsigned previousName, unsigned wrap) {
    int error = 0;
    const unsigned name =
        KivLoadOpenGLTexture(error, buffer, false, false, NonPowerOfTwoSupported(hw), mUVScale,
                             previousName, wrap, wrap);
    // kInvalidGLName is what an upload of nothing returns: never a loaded texture.
    if (error != 0 || name == kInvalidGLName) return false;
    mGLName = name;
    return true;
}

bool TulGLCachedTexture::CacheTextureFromMarvane(const KivHardwareSupportFlags* hw, bool force,
                                                 bool /*unused*/, KivColor* lightColour,
                                                 bool skipHostLoad, bool keepPixels,
                                                 bool nonColourData, int* tiling,
                                                 bool imageBasedLight) {
    const bool minimal = InMinimalOpenGLMode(hw);
    // Minimal mode makes no GL texture, so only a caller that wants the pixels has a reason to go
    // on.
    if (minimal && !keepPixels) return false;
    // A light without an image needs no key: with skipHostLoad and imageBasedLight set, the
    // matrices come from the light colour alone.
    if (!(skipHostLoad && imageBasedLight) && (mKey.IsEmpty() || mKey.IsNullKey())) return false;
    // This comes before any look at the pending update, so refreshing an existing texture requires
    // force.
    if (!force && HasGLTexture()) return true;

    KivMVTextureRequest request = BuildRequest(hw, nonColourData, tiling, imageBasedLight);
    KivMVTextureResponse response;
    bool loaded = false;
    if (!skipHostLoad) {
        loaded = TulLoadHostTexture(request, response);
        StoreResponseSizes(response);
    }
    if (!loaded) {
        // The matrices are computed although the call returns false, so false does not mean that
        // the lighting is missing.
        if (imageBasedLight) ComputeSphericalHarmonic(response.buffer, lightColour);
        return false;
    }
    RenderDrawBuffer buffer = response.buffer;

    // Strips and UV sub-rectangles are partial by design and must not be mistaken for a refresh. A
    // tiling of 1 × 1 does not count as tiled.
    const bool tiled = tiling != nullptr && (tiling[0] >= 2 || tiling[1] >= 2);
    if (!mHasUVSubRect && !tiled && !TileIsWholeImage(buffer)) {
        if (minimal) return false;
        const bool sent = KivUpdateOpenGLTexture(mGLName, buffer);
        mUpdatePending = false;
        return sent;
    }

    mCachedWidth = TulTileWidth(buffer);
    mCachedHeight = TulTileHeight(buffer);
    // The pyramid's and the second lighting load's host requests may reuse the memory of
    // this delivery: what is to be kept is copied first.
    PixelSnapshot kept;
    if (keepPixels) kept = Snapshot(buffer);
    // Stays 1, 1 when nothing is uploaded, as in minimal mode, so that the -1 set by Reset does
    // not survive a successful load.
    float uvScale[2] = {1.0f, 1.0f};
    if (!minimal) {
        const unsigned previousName = mGLName;
        DeleteTextureID(&mGLName);
        DeallocateExtraGLTextures();
        if (!imageBasedLight) {
            const unsigned wrap =
                mPurpose == KivTexturePurpose::SphereEnvironment ? GL_CLAMP_TO_EDGE : GL_REPEAT;
            if (!UploadFull(hw, buffer, previousName, wrap)) return false;
            std::copy(mUVScale, mUVScale + 2, uvScale);
            if (mPurpose == KivTexturePurpose::SphereEnvironment && !mHasUVSubRect && !tiled)
                CacheImagePyramidFromMarvane(request);
        } else {
            // Must use the 32-bit delivery before the second host request below, which may reuse
            // its memory.
            ComputeSphericalHarmonic(buffer, lightColour);
            if (TulTileWidth(buffer) >= 1 && TulTileHeight(buffer) >= 1) {
                request.maxBitsPerChannel = kUploadBitsPerChannel;
                request.maxWidth = HardwareMaximumWidth(hw);
                request.maxHeight = HardwareMaximumHeight(hw);
                if (!TulLoadHostTexture(request, response)) return false;
                StoreResponseSizes(response);
                buffer = response.buffer;
                mCachedWidth = TulTileWidth(buffer);
                mCachedHeight = TulTileHeight(buffer);
                if (keepPixels) kept = Snapshot(buffer);
                if (!UploadFull(hw, buffer, previousName, GL_REPEAT)) return false;
                std::copy(mUVScale, mUVScale + 2, uvScale);
                // The pyramid rewrites the request's size limits, divisors and rectangle, so it
                // comes after the last use of the request. Its result is not checked: the load
                // succeeds without it.
                CacheImagePyramidFromMarvane(request);
            }
        }
    }
    std::copy(uvScale, uvScale + 2, mUVScale);
    // Has to follow the pyramid, which uses the pixel cache as scratch space and destroys it at
    // the end; pixels stored earlier would be lost.
    if (keepPixels && !StoreDeliveredPixels(kept.buffer)) return false;
    mUpdatePending = false;
    return true;
}

bool TulGLCachedTexture::CacheTextureFromDrawBuffer(RenderDrawBuffer& buffer) {
    unsigned previousName = kInvalidGLName;
    // The old texture and pixels go before the size check, so an empty buffer leaves the record
    // without a texture.
    if (HasGLTexture()) previousName = DeallocateGLTexture(true);
    if (TulTileWidth(buffer) < 1 || TulTileHeight(buffer) < 1) return false;
    mCachedWidth = TulTileWidth(buffer);
    mCachedHeight = TulTileHeight(buffer);
    int error = 0;
    mGLName = KivLoadOpenGLTexture(error, buffer, false, false, true, nullptr, previousName,
                                   GL_REPEAT, GL_REPEAT);
    return error == 0 && mGLName != kInvalidGLName;
}

uint64_t TulGLCachedTexture::QueryTextureSizeFromMarvane(const KivHardwareSupportFlags* hw) {
    if (InMinimalOpenGLMode(hw)) {
        mVideoMemory = 0;
        return 0;
    }
    if (mPurpose < 0 || mKey.IsEmpty() || mKey.IsNullKey()) return 0;
    KivMVTextureRequest request;
    request.purpose = mPurpose;
    request.key = mKey;
    request.maxBitsPerChannel = kUploadBitsPerChannel;
    request.maxWidth = HardwareMaximumWidth(hw);
    request.maxHeight = HardwareMaximumHeight(hw);
    request.xDivisor = hw != nullptr ? hw->fTextureShrinkFactor[0] : 1;
    request.yDivisor = hw != nullptr ? hw->fTextureShrinkFactor[1] : 1;
    request.powersOfTwo = NonPowerOfTwoSupported(hw) ? mScaleToPowerOfTwo : true;
    request.wholeImage = true;
    KivMVTextureResponse response;
    // A negative answer is raised to 0 first, as it would otherwise become an enormous unsigned
    // size in the texture budget.
    mVideoMemory = static_cast<uint64_t>(
        std::max<int64_t>(KivGetTextureSizeFromMarvane(request, response), 0));
    return mVideoMemory;
}

// Asks for sizes only and changes nothing in the record. The 2048 limit bounds the requested size,
// while the values returned are the response's full ones.
void TulGLCachedTexture::GetSourceTextureSize(long long& width, long long& height) const {
    KivMVTextureRequest request;
    request.purpose = mPurpose;
    request.key = mKey;
    request.forceFourChannels = true;
    request.maxBitsPerChannel = kUploadBitsPerChannel;
    request.maxWidth = kSourceSizeQueryMaximum;
    request.maxHeight = kSourceSizeQueryMaximum;
    request.xDivisor = 1;
    request.yDivisor = 1;
    request.uStart = 0.0f;
    request.uEnd = 1.0f;
    request.vStart = 0.0f;
    request.vEnd = 1.0f;
    KivMVTextureResponse response;
    KivGetTextureSizeFromMarvane(request, response);
    width = response.fullWidth;
    height = response.fullHeight;
}

void TulGLCachedTexture::UpdateUVPaddingForUVSubRect() {
    if (!mHasUVSubRect) return;
    const double umin = mUVSubRect[0], umax = mUVSubRect[1];
    const double vmin = mUVSubRect[2], vmax = mUVSubRect[3];
    // One padding serves both axes, the smallest of the three limits. A source of 8000 × 2000
    // gives min(0.01, 40 / 8000, 40 / 2000) = 0.005. Before a size is known the 1 % stands alone.
    double pad = kUVPadding;
    if (mSourceWidth > 0 && mSourceHeight > 0)
        pad = std::min({kUVPadding, kUVPaddingMaximumPixels / mSourceWidth,
                        kUVPaddingMaximumPixels / mSourceHeight});
    const auto clamp = [](double value) { return std::clamp(value, 0.0, 1.0); };
    const double u0 = clamp(umin - pad), u1 = clamp(umax + pad);
    const double v0 = clamp(vmin - pad), v1 = clamp(vmax + pad);
    if (std::fabs(u1 - u0) < kDegenerateUVExtent || std::fabs(v1 - v0) < kDegenerateUVExtent)
        throw kTulInvalidInputThrown;
    // Each ratio is the share of the padded frame that one border takes. With a padding of 0.005,
    // u from 0.2 to 0.6 widens to 0.195 to 0.605, so the left share is 0.005 / 0.41, about 0.012.
    // At the texture's edge clamping leaves no border and the share is 0.
    const double ratios[4] = {(umin - u0) / (u1 - u0), (u1 - umax) / (u1 - u0),
                              (vmin - v0) / (v1 - v0), (v1 - vmax) / (v1 - v0)};
    for (int i = 0; i < 4; ++i)
        mPaddingRatios[i] = static_cast<float>(ratios[i]);
    // A negative share means the rectangle began outside the texture: a u minimum of −0.1 is
    // clamped to 0, and −0.1 − 0 is below zero.
    if (std::any_of(std::begin(ratios), std::end(ratios), [](double r) { return r < 0.0; }))
        throw kTulInvalidInputThrown;
    mPaddedUVFrame[0] = static_cast<float>(u0);
    mPaddedUVFrame[1] = static_cast<float>(u1);
    mPaddedUVFrame[2] = static_cast<float>(v0);
    mPaddedUVFrame[3] = static_cast<float>(v1);
    if (u0 >= u1 || v0 >= v1) throw kTulInvalidInputThrown;
}

// The name returned belongs to a texture that is already deleted, so it must not be bound;
// CacheTextureFromDrawBuffer hands it to the loader as the previous name.
unsigned TulGLCachedTexture::DeallocateGLTexture(bool alsoPixels) {
    const unsigned previous = mGLName;
    DeleteTextureID(&mGLName);
    DeallocateExtraGLTextures();
    if (alsoPixels && mPreservedPixels.pixels != nullptr) DestroyPreservedPixelsCache();
    return previous;
}

void TulGLCachedTexture::DeallocateExtraGLTextures() {
    DeleteTextureID(&mBlurredLevelsTexture);
    DeleteTextureID(&mMinShininessTexture);
    DeleteTextureID(&mMaxShininessTexture);
}

void TulGLCachedTexture::Reset() {
    mEnabled = true;
    mScaleToPowerOfTwo = false;
    mUVScale[0] = mUVScale[1] = -1.0f;
    mSphericalHarmonicsValid = false;
    std::memset(mSphericalHarmonics, 0, sizeof mSphericalHarmonics);
    DestroyPreservedPixelsCache();
    mLightIntensity = 1.0f;
    mLightColour = KivColor{};
    // Copies of a record share these names. Forgetting them here leaves the textures usable for
    // another copy, but if no copy holds them they can no longer be deleted.
    mBlurredLevelsTexture = mMinShininessTexture = mMaxShininessTexture = kInvalidGLName;
    mSizeLimitsForced = false;
    mForcedMaximumWidth = mForcedMaximumHeight = -1;
    mVideoMemory = 0;
    mHasUVSubRect = false;
    const float wholeFrame[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::copy(wholeFrame, wholeFrame + 4, mUVSubRect);
    std::copy(wholeFrame, wholeFrame + 4, mPaddedUVFrame);
    std::fill(mPaddingRatios, mPaddingRatios + 4, 0.0f);
    mChannelCount = mSourceHeight = mSourceWidth = 0;
    mUpdatePending = false;
    mUpdateRectangle = KivVRect{};
}
