#pragma once
// A cached texture that lives on the GPU: loaded from the texture source named by its key
// through a host texture request, uploaded into an OpenGL 2D texture and refreshed in
// place, rectangle by rectangle, when the host reports a change. It keeps what the shaders
// need to sample it: the UV scale of a padded upload, a padded UV sub-rectangle, the
// channel count and source size, and for environment textures a 3D texture of blurred
// levels and the spherical-harmonic lighting matrices. It also tells the texture budget
// how much video memory the texture will take.
//
// Host rectangles count rows down from the top of the image; GL texture rows run
// bottom-up, so a refreshed rectangle lands at y = rows − bottom. UV sub-rectangles are
// (u min, u max, v min, v max) in texture fractions. The record owns its GL textures
// (main, blurred levels and the two shininess textures) from a successful load until
// DeallocateGLTexture. GL thread only, the engine's context current.

#include <cstdint>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "engine/rendercore/source/textures/TulCachedTexture.h"
#include "opengl_core/KivHardwareSupportFlags.h"

// Thrown by UpdateUVPaddingForUVSubRect for a sub-rectangle without area.
inline constexpr int kTulInvalidInputThrown = 4;

// Rows and columns of the blurred-levels pyramid's first slice, and its depth.
inline constexpr KivVPoint kTulEnvironmentSliceSize{36, 72};
inline constexpr int32_t kTulEnvironmentSlices = 16;

class TulGLCachedTexture : public TulCachedTexture {
  public:
    TulGLCachedTexture() = default;
    TulGLCachedTexture(const TulGLCachedTexture&) = default;
    TulGLCachedTexture& operator=(const TulGLCachedTexture&) = default;
    ~TulGLCachedTexture() override = default;
    void CopyFrom2(const TulGLCachedTexture& source) { *this = source; }

    void SetScalingToPowerOfTwo(bool scale) { mScaleToPowerOfTwo = scale; }
    // Null changes nothing.
    void SetUVSubRect(const gml::Vector4f* uv);
    void SetSubrectTextureUpdate(const KivVRect& rectangle);
    // vertical = maximum height, horizontal = maximum width.
    void ForceCachedTextureSizeLimits(const KivVPoint& size);

    unsigned GetDiscreteShininess3DGLID() const { return mBlurredLevelsTexture; }
    unsigned GetMinShininessGLID() const { return mMinShininessTexture; }
    unsigned GetMaxShininessGLID() const { return mMaxShininessTexture; }

    // The full load with the usual arguments; the result also becomes the enabled flag.
    bool CacheTexture(const KivHardwareSupportFlags* hw, bool force, bool nonColourData);
    // Loads (or, with an update pending, refreshes) the texture; false when the host
    // delivers nothing usable or the upload fails. The third argument is not used.
    bool CacheTextureFromMarvane(const KivHardwareSupportFlags* hw, bool force, bool unused,
                                 KivColor* lightColour, bool skipHostLoad, bool keepPixels,
                                 bool nonColourData, int* tiling, bool imageBasedLight);
    // The lighting matrices of an image-based light without any GL texture; always true.
    bool CacheIBLTextureFromMarvaneSphericalHarmonicsOnly(const KivColor* lightColour,
                                                          bool skipHostLoad);
    // Projects a latitude-longitude image (or, for an empty or non-four-channel one, the
    // light colour alone) onto the spherical harmonics of orders 0 to 2 and stores the
    // three irradiance matrices (divided by π), row by row.
    void ComputeSphericalHarmonic(const RenderDrawBuffer& image, const KivColor* lightColour);
    // The blurred-levels 3D texture from the request of the full load; 13 host requests.
    bool CacheImagePyramidFromMarvane(KivMVTextureRequest& request);
    // Bilinear resampling of an 8-bit four-channel source to size, into the pixel cache.
    void ResizePixelBufferIntoCache(const KivVPoint& size, const RenderDrawBuffer& source);
    bool CacheTextureFromDrawBuffer(RenderDrawBuffer& buffer);

    // Bytes the texture will take (asks the host for sizes only); also kept.
    uint64_t QueryTextureSizeFromMarvane(const KivHardwareSupportFlags* hw);
    void GetSourceTextureSize(long long& width, long long& height) const;
    // Widens the UV sub-rectangle by 1 % of the texture, at most 40 source pixels; throws
    // kTulInvalidInputThrown when the result has no area.
    void UpdateUVPaddingForUVSubRect();

    // Deletes the four GL textures (and, when asked, the pixel cache); returns the main
    // texture's former name.
    unsigned DeallocateGLTexture(bool alsoPixels);
    void DeallocateExtraGLTextures();
    // The uncached state, GL textures not deleted (callers delete them first); key,
    // purpose, main name, preserved-pixels description and cached size are kept.
    void Reset();

    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool UpdatePending() const { return mUpdatePending; }
    uint64_t VideoMemory() const { return mVideoMemory; }
    const float* UVScale() const { return mUVScale; }
    bool HasUVSubRect() const { return mHasUVSubRect; }
    // u minimum, u maximum, v minimum, v maximum, before padding.
    const float* UVSubRect() const { return mUVSubRect; }
    const float* PaddedUVFrame() const { return mPaddedUVFrame; }
    const float* PaddingRatios() const { return mPaddingRatios; }
    int32_t ChannelCount() const { return mChannelCount; }
    int32_t SourceWidth() const { return mSourceWidth; }
    int32_t SourceHeight() const { return mSourceHeight; }
    // The size of an image that was not loaded here (an interpolated background view).
    void SetSourceSize(int32_t width, int32_t height) {
        mSourceWidth = width;
        mSourceHeight = height;
    }
    // Red, green, blue; 16 floats each, row by row.
    const float* SphericalHarmonicMatrix(int channel) const { return mSphericalHarmonics[channel]; }
    bool SphericalHarmonicsValid() const { return mSphericalHarmonicsValid; }
    // The next use computes the spherical harmonics again (the image changed).
    void InvalidateSphericalHarmonics() { mSphericalHarmonicsValid = false; }
    float LightIntensity() const { return mLightIntensity; }
    void SetLightIntensity(float intensity) { mLightIntensity = intensity; }
    const KivColor& LightColour() const { return mLightColour; }
    void SetLightColour(const KivColor& colour) { mLightColour = colour; }

  private:
    KivMVTextureRequest BuildRequest(const KivHardwareSupportFlags* hw, bool nonColourData,
                                     const int* tiling, bool imageBasedLight) const;
    void StoreResponseSizes(const KivMVTextureResponse& response);
    bool UploadFull(const KivHardwareSupportFlags* hw, RenderDrawBuffer& buffer,
                    unsigned previousName, unsigned wrap);

    bool mUpdatePending = false;
    KivVRect mUpdateRectangle;
    bool mScaleToPowerOfTwo = false;
    uint64_t mVideoMemory = 0;
    bool mHasUVSubRect = false;
    float mUVSubRect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float mPaddingRatios[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, right, below, above
    float mPaddedUVFrame[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float mUVScale[2] = {-1.0f, -1.0f};
    bool mEnabled = true;
    int32_t mChannelCount = 0;
    int32_t mSourceHeight = 0;
    int32_t mSourceWidth = 0;
    bool mSizeLimitsForced = false;
    int32_t mForcedMaximumWidth = -1;
    int32_t mForcedMaximumHeight = -1;
    float mSphericalHarmonics[3][16] = {};
    bool mSphericalHarmonicsValid = false;
    float mLightIntensity = 1.0f;
    KivColor mLightColour;
    unsigned mBlurredLevelsTexture = kInvalidGLName;
    unsigned mMinShininessTexture = kInvalidGLName;
    unsigned mMaxShininessTexture = kInvalidGLName;
};

// Refreshes the tile of buffer in the existing 2D texture name (at x = left, y = rows −
// bottom); false, sending nothing, when name is no texture or the tile cannot be read.
bool KivUpdateOpenGLTexture(unsigned name, RenderDrawBuffer& buffer);
// DeleteTexture on *name for a non-null pointer to a name other than kInvalidGLName.
void DeleteTextureID(unsigned* name);
