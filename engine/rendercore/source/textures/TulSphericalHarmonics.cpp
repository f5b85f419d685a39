/*
 * Each grid sample, a pixel or the light colour, becomes a radiance and a direction, and its
 * weighted products with nine basis values are added to per-channel sums. When the walk ends, each
 * channel's sums are folded into its matrix. The choice between image and light colour is made
 * once, before the loop, so both cases share the same weights and directions.
 */
#include "engine/rendercore/source/textures/TulSphericalHarmonics.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "state/source/RenderDrawBuffer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFallbackRows = 32;
constexpr int kFallbackColumns = 32;
constexpr long long kSampledChannels = 4;
constexpr int kColourChannels = 3;
constexpr int kCoefficients = 9;

// The real spherical harmonics of orders 0 to 2, in the order L00, L1−1, L10, L11, L2−2,
// L2−1, L20, L21, L22.
constexpr double kY00 = 0.282095;
constexpr double kY1 = 0.488603;
constexpr double kY2Mixed = 1.092548;
constexpr double kY20 = 0.315392;
constexpr double kY22 = 0.546274;

// The values index the sums, so their order must match the basis array in Accumulate;
// FoldIntoMatrix then reads the sums by these names.
enum Coefficient : int { L00 = 0, L1m1, L10, L11, L2m2, L2m1, L20, L21, L22 };

// The irradiance fold of the coefficients (Ramamoorthi and Hanrahan's constants).
constexpr double kC1 = 0.429043;
constexpr double kC2 = 0.511664;
constexpr double kC3 = 0.743125;
constexpr double kC4 = 0.886227;
constexpr double kC5 = 0.247708;

constexpr double k8BitScale = 1.0 / 255.0;
constexpr double k16BitScale = 1.0 / 65536.0;  // exactly 2⁻¹⁶, as the host's own conversion

struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

using Coefficients = double[kColourChannels][kCoefficients];

// Zero marks an unsupported depth; SamplesImage must reject it before dividing by the result.
int BytesPerChannel(int32_t bits) {
    return bits == 8 || bits == 16 || bits == 32 ? bits / 8 : 0;
}

// Emptiness is tested before the channel count, which divides by the row's width.
bool SamplesImage(const RenderDrawBuffer& image) {
    if (image.pixels == nullptr || image.imageHeight < 1 || image.imageWidth < 1) return false;
    const int bytes = BytesPerChannel(image.bitsPerChannel);
    if (bytes == 0) return false;
    // For 1024 columns of 32-bit channels, 16384 row bytes give 16384 / (4 × 1024) = 4 and the
    // image is sampled; 12288 give 3 and it is not.
    const long long channels = std::llabs(static_cast<long long>(image.rowBytes) /
                                          (static_cast<long long>(bytes) * image.imageWidth));
    return channels == kSampledChannels;
}

double ChannelValue(const uint8_t* channel, int bytes) {
    switch (bytes) {
        case 1:
            return channel[0] * k8BitScale;
        case 2: {
            uint16_t v = 0;
            // Copied rather than read through a cast pointer, so the pixel address needs no
            // particular alignment.
            std::memcpy(&v, channel, sizeof v);
            return v * k16BitScale;
        }
        // Four-byte channels are floats and are not scaled, so radiance above 1 is kept.
        default: {
            float v = 0.0f;
            std::memcpy(&v, channel, sizeof v);
            return v;
        }
    }
}

// The pixel's blue, green, red, alpha as colour, the light colour blended in by alpha.
Rgb PixelRadiance(const uint8_t* pixel, int bytes, const Rgb& light) {
    // Offsets count in channels: with 16 bits, blue is at byte 0, green at 2, red at 4 and alpha
    // at 6.
    Rgb value{ChannelValue(pixel + 2 * bytes, bytes), ChannelValue(pixel + bytes, bytes),
              ChannelValue(pixel, bytes)};
    const double alpha = ChannelValue(pixel + 3 * bytes, bytes);
    // Alpha outside this range, NaN included, leaves the colour as it is. Red 0.8 with alpha 0.25
    // over light red 0.4 gives 0.2 + 0.3 = 0.5. A 16-bit alpha tops out at 65535 / 65536, so such
    // pixels always take in a trace of the light.
    if (alpha >= 0.0 && alpha < 1.0) {
        value.red = value.red * alpha + (1.0 - alpha) * light.red;
        value.green = value.green * alpha + (1.0 - alpha) * light.green;
        value.blue = value.blue * alpha + (1.0 - alpha) * light.blue;
    }
    return value;
}

void Accumulate(Coefficients& sums, const Rgb& radiance, double weight, double x, double y,
                double z) {
    const double basis[kCoefficients] = {kY00,
                                         kY1 * y,
                                         kY1 * z,
                                         kY1 * x,
                                         kY2Mixed * x * y,
                                         kY2Mixed * y * z,
                                         kY20 * (3.0 * z * z - 1.0),
                                         kY2Mixed * x * z,
                                         kY22 * (x * x - y * y)};
    const double values[kColourChannels] = {radiance.red, radiance.green, radiance.blue};
    for (int c = 0; c < kColourChannels; ++c)
        for (int k = 0; k < kCoefficients; ++k)
            sums[c][k] += weight * values[c] * basis[k];
}

// The product (n, 1)ᵀ M (n, 1) meets each off-diagonal entry twice, once on either side of the
// diagonal, so the mixed and linear terms carry half their final factor here. Because M is
// symmetric, reading it by rows or by columns gives the same matrix.
void FoldIntoMatrix(const double (&L)[kCoefficients], float (&m)[16]) {
    const double rows[4][4] = {
        {kC1 * L[L22], kC1 * L[L2m2], kC1 * L[L21], kC2 * L[L11]},
        {kC1 * L[L2m2], -kC1 * L[L22], kC1 * L[L2m1], kC2 * L[L1m1]},
        {kC1 * L[L21], kC1 * L[L2m1], kC3 * L[L20], kC2 * L[L10]},
        {kC2 * L[L11], kC2 * L[L1m1], kC2 * L[L10], kC4 * L[L00] - kC5 * L[L20]},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = static_cast<float>(rows[r][c]);
}

}  // namespace

void TulComputeSphericalHarmonicMatrices(const RenderDrawBuffer& image, const KivColor* lightColour,
                                         TulIrradianceMatrices& matrices) {
    const Rgb light = lightColour != nullptr
                          ? Rgb{lightColour->red, lightColour->green, lightColour->blue}
                          : Rgb{};
    const bool sampleImage = SamplesImage(image);
    const int rows = sampleImage ? image.imageHeight : kFallbackRows;
    const int columns = sampleImage ? image.imageWidth : kFallbackColumns;
    // May be 0 for an unsupported depth; the pixel pointer is then never read or advanced.
    const int bytes = BytesPerChannel(image.bitsPerChannel);
    const std::size_t pixelBytes = static_cast<std::size_t>(kSampledChannels) * bytes;

    // Must start at zero, as Accumulate only adds.
    Coefficients sums{};
    // A sample spans π / rows by 2π / columns, times sin θ; divided by π, this leaves 2π / (rows ×
    // columns) for the loop to scale by sin θ. On the 32 × 32 grid that is about 0.00614, and all
    // weights together come to about 4, the full sphere's 4π over π.
    const double rowWeight = 2.0 * kPi / (static_cast<double>(rows) * columns);
    const uint8_t* pixel = image.pixels;
    for (int i = 0; i < rows; ++i) {
        // Row 0 has θ = 0 and so no weight, and the last row stops one step short of straight
        // down. An image of a single row therefore gives all-zero matrices.
        const double theta = kPi * static_cast<float>(static_cast<float>(i) / rows);
        const double sinTheta = std::sin(theta);
        const double y = std::cos(theta);
        const double weight = sinTheta * rowWeight;
        for (int j = 0; j < columns; ++j) {
            // Column 0 faces −Z, and the column a quarter of the way along faces −X.
            const double phi = 2.0 * kPi * j / columns;
            const double x = -sinTheta * std::sin(phi);
            const double z = -sinTheta * std::cos(phi);
            Rgb radiance = light;
            if (sampleImage) {
                radiance = PixelRadiance(pixel, bytes, light);
                // Advances once per sample and never jumps at a row's end, so the rows must follow
                // each other without padding.
                pixel += pixelBytes;
            }
            Accumulate(sums, radiance, weight, x, y, z);
        }
    }
    for (int c = 0; c < kColourChannels; ++c)
        FoldIntoMatrix(sums[c], matrices[c]);
}
