#pragma once
// Pixel shaders of the software rasterizer. A shader is a plain function of the pixel's
// interpolated 15-float vertex record and a parameter block: floats 1, 2 are the texture
// coordinate (or 1..3 a face-ID colour), 4..6 the tangent, 7..9 the bitangent and 10..12
// the normal or vertex colour; floats 0 and 14 are never set. Each shader comes as an 8-bit
// variant (a pixel word, alpha in bits 24-31, red 16-23, green 8-15, blue 0-7) and a float
// variant (red, green, blue, alpha).
//
// Samplers borrow host buffers, which must outlive the drawing. A pack is filled and used
// by one thread at a time; the shaders themselves are pure.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "state/source/RenderDrawBuffer.h"

// Normal-map texels store a unit component n as (n + 1) * 127/255.
inline constexpr float kNormalEncodeScale = 0.49803921568f;  // 127/255
inline constexpr float kNormalDecodeScale = 2.00787401577f;  // 255/127

// A view of one host pixel buffer with four channels; rows are taken as packed.
struct KivSimpleRasterizerTextureSampler {
    const RenderDrawBuffer* buffer = nullptr;
    int32_t pixelBytes = -1;
    int32_t rowBytes = -1;
    int32_t width = -1;
    int32_t height = -1;

    // Null resets the sampler to unset.
    void SetTexture(const RenderDrawBuffer* texture);
};

struct KivSimpleRasterizerShaderParameters {
    static constexpr int kSamplerCount = 8;
    KivSimpleRasterizerTextureSampler fTextureSamplers[kSamplerCount];
    // Second component above 0.5: the texture shader multiplies the base colour by the
    // texture's alpha instead of blending.
    gml::Vector4f fModeSwitches{0.0f, 0.0f, 0.0f, 0.0f};
    gml::Vector4f fBaseColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Use-base-normal-map switch (above 0.5), bump strength, sampling steps du and dv.
    gml::Vector4f fBumpParameters{0.0f, 0.0f, 0.0f, 1.0f};
    gml::Matrix4f fNormalMapTextureMatrix = gml::Matrix4f::Identity();
    gml::Matrix4f fBumpMapTextureMatrix = gml::Matrix4f::Identity();
    bool fUseVertexColors = false;
    bool fIgnoreTextureAlpha = false;
    bool fUseTangentFrame = false;
};

using KivSoftwareShader8 = uint32_t (*)(const float* record,
                                        const KivSimpleRasterizerShaderParameters* parameters);
using KivSoftwareShaderFloat =
    gml::Vector4f (*)(const float* record, const KivSimpleRasterizerShaderParameters* parameters);

class KivSoftwareRasterizerShaderPack {
  public:
    KivSoftwareRasterizerShaderPack() = default;

    // Both are set before the pack is attached to a rasterizer.
    void SetShaders(KivSoftwareShader8 shader8, KivSoftwareShaderFloat shaderFloat);
    KivSimpleRasterizerShaderParameters* ModifyShaderParameters() { return &fParameters; }

    uint32_t Shade4UBytePixel(const float* record) const { return fShader8(record, &fParameters); }
    gml::Vector4f Shade4FloatPixel(const float* record) const {
        return fShaderFloat(record, &fParameters);
    }

  private:
    KivSoftwareShader8 fShader8 = nullptr;
    KivSoftwareShaderFloat fShaderFloat = nullptr;
    KivSimpleRasterizerShaderParameters fParameters;
};

// Bilinear samplers. The 8-bit one reads x = (width - 1.5) s, y = (height - 1) t; the float
// one reads y = (height - 1)(1 - t): their rows run opposite ways.
gml::Vector4f SampleTexture4UByte(const KivSimpleRasterizerTextureSampler* sampler, float s,
                                  float t);
gml::Vector4f SampleTexture4Float(const KivSimpleRasterizerTextureSampler* sampler, float s,
                                  float t);

// Four values already scaled to 0..255, each truncated and clamped.
uint32_t PackFloat4ToValid8Bit(const gml::Vector4f& rgba);

uint32_t ShadeFaceIDs(const float* record, const KivSimpleRasterizerShaderParameters* p);
gml::Vector4f ShadeFaceIDsFloat4(const float* record, const KivSimpleRasterizerShaderParameters* p);
uint32_t ShadeTextureWithBaseColor(const float* record,
                                   const KivSimpleRasterizerShaderParameters* p);
gml::Vector4f ShadeTextureWithBaseColorFloat4(const float* record,
                                              const KivSimpleRasterizerShaderParameters* p);
uint32_t ShadeNormalMap(const float* record, const KivSimpleRasterizerShaderParameters* p);
gml::Vector4f ShadeNormalMapFloat4(const float* record,
                                   const KivSimpleRasterizerShaderParameters* p);
uint32_t ShadeTangentNormalMap(const float* record, const KivSimpleRasterizerShaderParameters* p);
gml::Vector4f ShadeTangentNormalMapFloat4(const float* record,
                                          const KivSimpleRasterizerShaderParameters* p);
