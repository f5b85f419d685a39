/*
 * Computes the colour of one pixel from an interpolated vertex record, as pairs of shader
 * functions for a software rasterizer. Each pair has a Float4 version that does the work and an
 * 8-bit version that packs that result into one word. A shader takes texture coordinates from the
 * record, wraps them, samples through a KivSimpleRasterizerTextureSampler and then blends colours
 * or turns normals. The shader functions keep nothing between pixels: what they need comes from
 * the record and the parameter block. SetTexture has to run before sampling, because the samplers
 * use the sizes it caches.
 */
#include "softraster/KivSoftwareRasterizerShaderPack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivScalarFunctions.h"

namespace {

// Compared with squared lengths, so a vector counts as having no direction below a length of 1e-6.
// It also serves as the tolerance for inverting the tangent frame.
constexpr double kDegenerateSquaredLength = 1e-12;

struct Vec3d {
    double x = 0.0, y = 0.0, z = 0.0;
};

double SquaredLength(const Vec3d& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// A vector too short to have a direction becomes (1e-12, 1e-12, 1e-12).
Vec3d NormalizedOrTiny(const Vec3d& v) {
    const double len2 = SquaredLength(v);
    if (len2 < kDegenerateSquaredLength)
        return {kDegenerateSquaredLength, kDegenerateSquaredLength, kDegenerateSquaredLength};
    const double inv = 1.0 / std::sqrt(len2);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// Shaders read tangent, bitangent and normal from 4, 7 and 10. Index 10 is also where the vertex
// colour sits, so one record carries either a colour or a normal.
Vec3d RecordVector(const float* record, int first) {
    return {record[first], record[first + 1], record[first + 2]};
}

// Undoes EncodeNormal as long as kNormalDecodeScale is the reciprocal of kNormalEncodeScale;
// change the two together.
Vec3d DecodeNormal(const gml::Vector4f& c) {
    return {(c[0] - kNormalEncodeScale) * kNormalDecodeScale,
            (c[1] - kNormalEncodeScale) * kNormalDecodeScale,
            (c[2] - kNormalEncodeScale) * kNormalDecodeScale};
}

gml::Vector4f EncodeNormal(const Vec3d& r) {
    return gml::Vector4f(float((r.x + 1.0) * kNormalEncodeScale),
                         float((r.y + 1.0) * kNormalEncodeScale),
                         float((r.z + 1.0) * kNormalEncodeScale), 1.0f);
}

// (u, v, 0, 1) as a row vector times the matrix's stored rows: u row0 + v row1 + row3.
void TransformTexCoord(const gml::Matrix4f& m, float u, float v, float& s, float& t) {
    s = u * m.col[0][0] + v * m.col[1][0] + m.col[3][0];
    t = u * m.col[0][1] + v * m.col[1][1] + m.col[3][1];
}

// Tests the buffer before reading its depth, so a sampler without a texture matches no depth.
bool SamplerHasBits(const KivSimpleRasterizerTextureSampler& sampler, int bits) {
    return sampler.buffer != nullptr && sampler.buffer->bitsPerChannel == bits;
}

// The shaders skip a map of another depth, such as 16 bits, instead of taking in the samplers'
// black fallback colour.
bool SamplerIsReadable(const KivSimpleRasterizerTextureSampler& sampler) {
    return SamplerHasBits(sampler, 32) || SamplerHasBits(sampler, 8);
}

// Whatever is not 32-bit goes to the 8-bit sampler, so callers check SamplerIsReadable first.
gml::Vector4f SampleAnyFormat(const KivSimpleRasterizerTextureSampler& sampler, float s, float t) {
    return SamplerHasBits(sampler, 32) ? SampleTexture4Float(&sampler, s, t)
                                       : SampleTexture4UByte(&sampler, s, t);
}

// Indices and fractions of one bilinear footprint along one axis.
struct Footprint {
    int i0 = 0, i1 = 0;
    float f = 0.0f;
};

// Picks the two neighbouring texels and the weight of the second. For size 4, x = 1.5 gives texels
// 1 and 2 at weight 0.5, x = -0.5 gives texel 0 at weight 0, and x = 5 gives texel 3 twice. Both
// indices stay in 0..size - 1 for any size of at least 1, which the samplers rely on when they
// address memory.
Footprint AxisFootprint(float x, int size) {
    const float fl = std::floor(x);
    const int last = std::max(size - 1, 0);
    Footprint fp;
    // Clamp in float first so that a far or NaN coordinate never overflows the conversion.
    const float clamped = std::isnan(fl) ? 0.0f : std::clamp(fl, 0.0f, float(last));
    fp.i0 = int(clamped);
    fp.i1 = std::min(fp.i0 + 1, last);
    fp.f = std::clamp(x - float(fp.i0), 0.0f, 1.0f);
    // std::clamp passes NaN through, so the weight needs its own test even though the index was
    // already set to 0.
    if (std::isnan(fp.f)) fp.f = 0.0f;
    return fp;
}

float Lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

// Scales 0..1 colours to 0..255 and writes alpha as 255: the alpha a Float4 shader returns does
// not reach the 8-bit word.
uint32_t PackShaded(const gml::Vector4f& c) {
    return PackFloat4ToValid8Bit(
        gml::Vector4f(c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f, 255.0f));
}

}  // namespace

// Keeps the pointer but copies the sizes, so a buffer whose tile rectangle or depth changes must
// be set again. Width and height are those of the tile, not of the whole image, and rows are taken
// to follow each other without padding: an 8-bit tile 100 wide has 400 bytes per row, a 32-bit one
// 1600.
void KivSimpleRasterizerTextureSampler::SetTexture(const RenderDrawBuffer* texture) {
    buffer = texture;
    if (texture == nullptr) {
        // Negative sizes fail the samplers' size tests as well.
        pixelBytes = rowBytes = width = height = -1;
        return;
    }
    pixelBytes = texture->bitsPerChannel / 8 * 4;
    width = texture->tileRect.right - texture->tileRect.left;
    height = texture->tileRect.bottom - texture->tileRect.top;
    rowBytes = width * pixelBytes;
}

// Both functions should compute the same effect, one returning a packed word and the other four
// floats; nothing here checks that they match.
void KivSoftwareRasterizerShaderPack::SetShaders(KivSoftwareShader8 shader8,
                                                 KivSoftwareShaderFloat shaderFloat) {
    fShader8 = shader8;
    fShaderFloat = shaderFloat;
}

gml::Vector4f SampleTexture4UByte(const KivSimpleRasterizerTextureSampler* sampler, float s,
                                  float t) {
    if (sampler == nullptr) return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    // Missing pixels read as transparent black, so a blend by alpha falls back to its base colour.
    // A wrong depth or an empty size reads as opaque black instead.
    if (sampler->buffer == nullptr || sampler->buffer->pixels == nullptr)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    if (sampler->buffer->bitsPerChannel != 8 || sampler->width < 1 || sampler->height < 1)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    // With width 4, s = 1 lands on 2.5, halfway between columns 2 and 3.
    const Footprint fx = AxisFootprint((float(sampler->width) - 1.5f) * s, sampler->width);
    const Footprint fy = AxisFootprint((float(sampler->height) - 1.0f) * t, sampler->height);
    const uint8_t* base = sampler->buffer->pixels;
    auto texel = [&](int x, int y) {
        uint32_t word;
        // Copying the bytes avoids alignment and aliasing trouble, and the row offset is widened
        // before the multiplication so that large textures don't overflow int.
        std::memcpy(&word, base + std::ptrdiff_t(y) * sampler->rowBytes + x * 4, 4);
        return word;
    };
    const uint32_t tl = texel(fx.i0, fy.i0), tr = texel(fx.i1, fy.i0);
    const uint32_t bl = texel(fx.i0, fy.i1), br = texel(fx.i1, fy.i1);
    auto channel = [](uint32_t w, int shift) { return float((w >> shift) & 0xFFu); };
    const float aTop = Lerp(channel(tl, 24), channel(tr, 24), fx.f);
    // Where no alpha contributes, the colour hidden in the transparent texels is dropped instead
    // of returned.
    if (aTop == 0.0f && channel(bl, 24) == 0.0f && channel(br, 24) == 0.0f)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    auto bilinear = [&](int shift) {
        const float top = Lerp(channel(tl, shift), channel(tr, shift), fx.f);
        const float bottom = Lerp(channel(bl, shift), channel(br, shift), fx.f);
        return Lerp(top, bottom, fy.f) / 255.0f;
    };
    // The word holds alpha, red, green and blue from the top byte down, the order
    // PackFloat4ToValid8Bit writes.
    return gml::Vector4f(bilinear(16), bilinear(8), bilinear(0), bilinear(24));
}

gml::Vector4f SampleTexture4Float(const KivSimpleRasterizerTextureSampler* sampler, float s,
                                  float t) {
    if (sampler == nullptr) return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (sampler->buffer == nullptr || sampler->buffer->pixels == nullptr)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    if (sampler->buffer->bitsPerChannel != 32 || sampler->width <= 1 || sampler->height <= 1)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    const Footprint fx = AxisFootprint((float(sampler->width) - 1.5f) * s, sampler->width);
    // Rows run the other way from the 8-bit sampler: t = 1 reads row 0 here, while t = 0 reads row
    // 0 there.
    const Footprint fy =
        AxisFootprint((float(sampler->height) - 1.0f) * (1.0f - t), sampler->height);
    const uint8_t* base = sampler->buffer->pixels;
    auto texel = [&](int x, int y, float(&out)[4]) {
        std::memcpy(out, base + std::ptrdiff_t(y) * sampler->rowBytes + x * 16, 16);
    };
    float tl[4], tr[4], bl[4], br[4];
    texel(fx.i0, fy.i0, tl);
    texel(fx.i1, fy.i0, tr);
    texel(fx.i0, fy.i1, bl);
    texel(fx.i1, fy.i1, br);
    if (Lerp(tl[3], tr[3], fx.f) == 0.0f && bl[3] == 0.0f && br[3] == 0.0f)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = Lerp(Lerp(tl[c], tr[c], fx.f), Lerp(bl[c], br[c], fx.f), fy.f);
    return gml::Vector4f(out[0], out[1], out[2], out[3]);
}

uint32_t PackFloat4ToValid8Bit(const gml::Vector4f& rgba) {
    // Converting a negative, too large or NaN float to an unsigned integer is undefined, so the
    // value is brought into 0..255 before the cast.
    auto byte = [](float v) {
        const float t = KivTruncF(v);
        return uint32_t(std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 255.0f));
    };
    return (byte(rgba[3]) << 24) | (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

// Passes the first texture coordinate through as a colour. The rasterizer interpolates it
// linearly, so a face keeps one ID only if all its vertices carry the same three values.
gml::Vector4f ShadeFaceIDsFloat4(const float* record, const KivSimpleRasterizerShaderParameters*) {
    return gml::Vector4f(record[1], record[2], record[3], 1.0f);
}

uint32_t ShadeFaceIDs(const float* record, const KivSimpleRasterizerShaderParameters* p) {
    return PackShaded(ShadeFaceIDsFloat4(record, p));
}

gml::Vector4f ShadeTextureWithBaseColorFloat4(const float* record,
                                              const KivSimpleRasterizerShaderParameters* p) {
    const gml::Vector4f t = SampleTexture4UByte(
        &p->fTextureSamplers[0], WrapAround01Range(record[1]), WrapAround01Range(record[2]));
    const gml::Vector4f base = p->fUseVertexColors
                                   ? gml::Vector4f(record[10], record[11], record[12], 1.0f)
                                   : p->fBaseColor;
    const float f = p->fIgnoreTextureAlpha ? 0.0f : t[3];
    const bool multiply = p->fModeSwitches[1] > 0.5f;
    // In the mixing case, alpha 0.25 with texture red 0.8 and base red 0.4 gives 0.2 + 0.3 = 0.5.
    // The other case takes only the alpha from the texture and scales the base by it.
    gml::Vector4f out;
    for (int c = 0; c < 4; ++c)
        out[c] = multiply ? f * base[c] : f * t[c] + (1.0f - f) * base[c];
    return out;
}

uint32_t ShadeTextureWithBaseColor(const float* record,
                                   const KivSimpleRasterizerShaderParameters* p) {
    return PackShaded(ShadeTextureWithBaseColorFloat4(record, p));
}

gml::Vector4f ShadeNormalMapFloat4(const float* record,
                                   const KivSimpleRasterizerShaderParameters* p) {
    const KivSimpleRasterizerTextureSampler& bumpMap = p->fTextureSamplers[0];
    const KivSimpleRasterizerTextureSampler& normalMap = p->fTextureSamplers[1];
    const float u = record[1], v = record[2];

    // The flat normal, which remains when neither map can be read.
    Vec3d b{0.0, 0.0, 1.0};
    if (p->fBumpParameters[0] > 0.5f && SamplerIsReadable(normalMap)) {
        float s, t;
        TransformTexCoord(p->fNormalMapTextureMatrix, u, v, s, t);
        const gml::Vector4f c =
            SampleAnyFormat(normalMap, WrapAround01Range(s), WrapAround01Range(t));
        const double a = c[3];
        const Vec3d n = DecodeNormal(c);
        // Alpha fades the mapped normal towards flat: at 0 the sum is exactly (0, 0, 1).
        b = NormalizedOrTiny({a * n.x, a * n.y, a * n.z + (1.0 - a)});
    }

    if (SamplerIsReadable(bumpMap)) {
        float s, t;
        TransformTexCoord(p->fBumpMapTextureMatrix, u, v, s, t);
        const float du = p->fBumpParameters[2], dv = p->fBumpParameters[3];
        auto sample = [&](float ss, float tt) {
            return SampleAnyFormat(bumpMap, WrapAround01Range(ss), WrapAround01Range(tt));
        };
        // The height is the red channel, and its slope comes from the neighbours on either side.
        // With strength 1 and centre alpha 1, heights 0.5 on the left and 0.6 on the right lower
        // b.x by 0.2. The steps are added after the texture matrix, so they are not scaled or
        // turned by it.
        const double ac = sample(s, t)[3];
        const double hL = sample(s - du, t)[0], hR = sample(s + du, t)[0];
        const double hD = sample(s, t - dv)[0], hU = sample(s, t + dv)[0];
        const double f = 2.0 * p->fBumpParameters[1] * ac;
        b.x -= f * (hR - hL);
        b.y -= f * (hU - hD);
    }

    Vec3d r;
    if (p->fUseTangentFrame) {
        // Linear interpolation between vertices shortens unit vectors, so each axis is normalized
        // again before use.
        const Vec3d tn = NormalizedOrTiny(RecordVector(record, 4));
        const Vec3d bn = NormalizedOrTiny(RecordVector(record, 7));
        const Vec3d nn = NormalizedOrTiny(RecordVector(record, 10));
        r = {b.x * tn.x + b.y * bn.x + b.z * nn.x, b.x * tn.y + b.y * bn.y + b.z * nn.y,
             b.x * tn.z + b.y * bn.z + b.z * nn.z};
    } else {
        // These two vectors keep their length, so longer ones tilt the normal more; z is added
        // directly in place of a normal from the record.
        const Vec3d tv = RecordVector(record, 4), bv = RecordVector(record, 7);
        r = {b.x * tv.x + b.y * bv.x, b.x * tv.y + b.y * bv.y, b.x * tv.z + b.y * bv.z + b.z};
    }
    const double len2 = SquaredLength(r);
    // Written as a negated comparison so that a NaN length also ends in the flat normal.
    if (!(len2 >= kDegenerateSquaredLength)) return EncodeNormal({0.0, 0.0, 1.0});
    const double inv = 1.0 / std::sqrt(len2);
    return EncodeNormal({r.x * inv, r.y * inv, r.z * inv});
}

uint32_t ShadeNormalMap(const float* record, const KivSimpleRasterizerShaderParameters* p) {
    return PackShaded(ShadeNormalMapFloat4(record, p));
}

gml::Vector4f ShadeTangentNormalMapFloat4(const float* record,
                                          const KivSimpleRasterizerShaderParameters* p) {
    float s, t;
    TransformTexCoord(p->fNormalMapTextureMatrix, record[1], record[2], s, t);
    const gml::Vector4f c =
        SampleTexture4Float(&p->fTextureSamplers[0], WrapAround01Range(s), WrapAround01Range(t));
    // This is (0, 0, 1) as EncodeNormal would write it, so a poorly covered texel becomes a flat
    // normal.
    if (c[3] < 0.95f)
        return gml::Vector4f(kNormalEncodeScale, kNormalEncodeScale, 2.0f * kNormalEncodeScale,
                             1.0f);
    const Vec3d n = DecodeNormal(c);
    const Vec3d nv = RecordVector(record, 10), tv = RecordVector(record, 4),
                bv = RecordVector(record, 7);
    if (SquaredLength(n) < kDegenerateSquaredLength ||
        SquaredLength(nv) < kDegenerateSquaredLength ||
        SquaredLength(tv) < kDegenerateSquaredLength ||
        SquaredLength(bv) < kDegenerateSquaredLength)
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vec3d nn = NormalizedOrTiny(n), nN = NormalizedOrTiny(nv), tN = NormalizedOrTiny(tv),
                bN = NormalizedOrTiny(bv);
    // Rows T, B, N, (0, 0, 0, 1), stored row by row.
    const double frame[16] = {tN.x, tN.y, tN.z, 0.0, bN.x, bN.y, bN.z, 0.0,
                              nN.x, nN.y, nN.z, 0.0, 0.0,  0.0,  0.0,  1.0};
    double inverse[16] = {};
    // A frame that cannot be inverted (T parallel to B, say) has no tangent space to map
    // into: such a texel is marked like a degenerate frame, fully transparent.
    if (!KivInvertDoubleMatrix(frame, inverse, kDegenerateSquaredLength))
        return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const double in[3] = {nn.x, nn.y, nn.z};
    double r[3] = {};
    // Solves r.x T + r.y B + r.z N = n, so a sampled normal equal to N gives (0, 0, 1). Using the
    // inverse keeps this true when the axes are not perpendicular, where plain dot products with
    // T, B and N would be wrong.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            r[j] += in[i] * inverse[4 * i + j];
    const Vec3d rv{r[0], r[1], r[2]};
    const double len2 = SquaredLength(rv);
    if (len2 < kDegenerateSquaredLength) return gml::Vector4f(1.0f, 0.0f, 0.0f, 1.0f);
    const double inv = 1.0 / std::sqrt(len2);
    return EncodeNormal({rv.x * inv, rv.y * inv, rv.z * inv});
}

uint32_t ShadeTangentNormalMap(const float* record, const KivSimpleRasterizerShaderParameters* p) {
    return PackShaded(ShadeTangentNormalMapFloat4(record, p));
}
