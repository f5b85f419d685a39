#pragma once
// Creating, loading and updating texture images, one initializer class per target. A
// descriptor names its formats by index into one fixed table of GL values (below); an
// update descriptor carries kKivTextureUpdateMarker as its internal format.
//
// The usual sequence: fill a descriptor; on the global cache's initializer for the
// target GenerateNewTextureID (or SetExistingTextureID); SetTextureDataDescriptor;
// CreateTexture / LoadTexture / UpdateTexture; set sampling through the active unit's
// record; bind back what was bound before. Create, load and update bind the texture on
// the active unit directly, without the unit records knowing; without a texture (47789)
// they do nothing. Textures belong to whoever asked for the name: an initializer never
// deletes one.

#include <cstdint>

#include "opengl_core/KivGLNames.h"

// Indices into the format table.
enum KivTextureFormatIndex : int32_t {
    kKivFormatRGBA8 = 0,
    kKivFormatRGBA16F = 1,
    kKivFormatRGBA32F = 2,
    kKivFormatDepth24 = 3,
    kKivFormatLuminance8 = 4,
    kKivFormatLuminance16F = 5,
    kKivFormatLuminance32F = 6,
    kKivFormatLuminance8Alpha8 = 7,
    kKivFormatLuminanceAlpha16F = 8,
    kKivFormatLuminanceAlpha32F = 9,
    kKivPixelRGBA = 10,
    kKivPixelBGRA = 11,
    kKivPixelDepth = 12,
    kKivTypeUnsignedByte = 13,
    kKivTypeFloat = 14,
    kKivTypeUnsignedShort = 15,
    kKivPixelLuminance = 16,
    kKivPixelLuminanceAlpha = 17,
    kKivUpdateMarkerIndex = 18,
    kKivTextureFormatCount = 19,
};
// GL_INVALID_ENUM's value, in the internal-format field of an update.
inline constexpr uint32_t kKivTextureUpdateMarker = 0x0500;

// The GL value of entry index (0 to 18); the update marker for any other index.
uint32_t KivTextureFormatValue(int32_t index);

class KivRTextureDataDescriptor {
  public:
    virtual ~KivRTextureDataDescriptor() = default;

    void Initialize1D(int32_t internalIndex, int32_t width, int32_t formatIndex, int32_t typeIndex,
                      void* data);
    void Initialize1DNoData(int32_t internalIndex, int32_t width);
    void Initialize2D(int32_t internalIndex, int32_t width, int32_t height, int32_t formatIndex,
                      int32_t typeIndex, void* data);
    void Initialize2DNoData(int32_t internalIndex, int32_t width, int32_t height);
    void Initialize3D(int32_t internalIndex, int32_t width, int32_t height, int32_t depth,
                      int32_t formatIndex, int32_t typeIndex, void* data);
    void Initialize3DNoData(int32_t internalIndex, int32_t width, int32_t height, int32_t depth);
    void InitializeForUpdate1D(int32_t x, int32_t width, int32_t formatIndex, int32_t typeIndex,
                               void* data);
    void InitializeForUpdate2D(int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t formatIndex, int32_t typeIndex, void* data);
    void InitializeForUpdate3D(int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                               int32_t depth, int32_t formatIndex, int32_t typeIndex, void* data);

    // -1 in every integer field until an initialiser sets it.
    uint32_t internalFormat = static_cast<uint32_t>(-1);
    int32_t x = -1, y = -1, z = -1;
    int32_t width = -1, height = -1, depth = -1;
    uint32_t pixelFormat = static_cast<uint32_t>(-1);
    uint32_t pixelType = static_cast<uint32_t>(-1);
    void* data = nullptr;  // borrowed

  private:
    void SetImage(int32_t internalIndex, int32_t w, int32_t h, int32_t d, uint32_t format,
                  uint32_t type, void* pixels);
    void SetUpdate(int32_t ox, int32_t oy, int32_t oz, int32_t w, int32_t h, int32_t d,
                   int32_t formatIndex, int32_t typeIndex, void* pixels);
};

class KivRTextureInitializer {
  public:
    explicit KivRTextureInitializer(uint32_t target) : mTarget(target) {}
    virtual ~KivRTextureInitializer() = default;

    // Storage of the descriptor's size and internal format, without data.
    virtual void CreateTexture() = 0;
    // Storage and the descriptor's data.
    virtual void LoadTexture() = 0;
    // The descriptor's part of the existing image.
    virtual void UpdateTexture() = 0;

    // A fresh name (never 47789) into name and the initializer; 47789 when GL gave none.
    void GenerateNewTextureID(int32_t& name);
    void SetExistingTextureID(int32_t name) { mTexture = static_cast<uint32_t>(name); }
    void SetTextureDataDescriptor(const KivRTextureDataDescriptor& d) { mDescriptor = d; }

    uint32_t texture() const { return mTexture; }
    uint32_t target() const { return mTarget; }
    const KivRTextureDataDescriptor& descriptor() const { return mDescriptor; }

  protected:
    // False, binding nothing, while the initializer holds no texture (47789).
    bool BindOnActiveUnit() const;

    uint32_t mTarget;
    uint32_t mTexture = kInvalidGLName;
    KivRTextureDataDescriptor mDescriptor;
};

class KivR1DTextureInitializer : public KivRTextureInitializer {
  public:
    KivR1DTextureInitializer();
    void CreateTexture() override;
    void LoadTexture() override;
    void UpdateTexture() override;
};

// 2D and rectangle images share their calls; only a 2D depth texture is created with
// GL_DEPTH_COMPONENT as its pixel format.
class KivR2DTextureInitializer : public KivRTextureInitializer {
  public:
    KivR2DTextureInitializer();
    void CreateTexture() override;
    void LoadTexture() override;
    void UpdateTexture() override;

  protected:
    explicit KivR2DTextureInitializer(uint32_t target) : KivRTextureInitializer(target) {}
};

class KivR2DRECTTextureInitializer : public KivR2DTextureInitializer {
  public:
    KivR2DRECTTextureInitializer();
    void CreateTexture() override;
};

class KivR3DTextureInitializer : public KivRTextureInitializer {
  public:
    KivR3DTextureInitializer();
    void CreateTexture() override;
    void LoadTexture() override;
    void UpdateTexture() override;
};

uint32_t SingleComponentTextureInternalFormat8Bit();
uint32_t DualComponentTextureInternalFormat8Bit();
uint32_t SingleComponentTextureExternalFormat();
uint32_t DualComponentTextureExternalFormat();
// Luminance formats give 1 component and GL_LUMINANCE, RGBA formats 4 and GL_RGBA; any
// other gives 0 components, leaves externalFormat and returns false.
bool InternalToExternalTextureFormat(int& components, unsigned& externalFormat,
                                     unsigned internalFormat);

// Deletes the texture when the name is not 47789 and GL knows it, then sets the name to
// 47789; otherwise leaves the name alone.
void DeleteTexture(int32_t& name);
