// Irradiance matrices of image-based lights: the uniform white light in closed form (also
// for every image that falls back to the light colour, the empty one first), a directional
// environment against numerical irradiance / π, the image's orientation, and the pixel
// rules (alpha blending, 16-bit scale, blue-green-red order).

#include "engine/rendercore/source/textures/TulSphericalHarmonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "state/source/RenderDrawBuffer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Direction {
    double x, y, z;
};

// The image's direction convention: row i looks at θ = π i / rows from straight up, column
// j at φ = 2π j / columns.
Direction PixelDirection(int i, int j, int rows, int columns) {
    const double theta = kPi * i / rows;
    const double phi = 2.0 * kPi * j / columns;
    return {-std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
}

double Irradiance(const float (&m)[16], const Direction& n) {
    const double v[4] = {n.x, n.y, n.z, 1.0};
    double sum = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sum += v[r] * m[4 * r + c] * v[c];
    return sum;
}

// A four-channel image owning its pixels: blue, green, red, alpha per pixel.
template <typename Channel>
struct Image {
    Image(int rows, int columns) : pixels(static_cast<std::size_t>(rows) * columns * 4) {
        buffer.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        buffer.rowBytes = static_cast<int32_t>(columns * 4 * sizeof(Channel));
        buffer.imageHeight = rows;
        buffer.imageWidth = columns;
        buffer.bitsPerChannel = static_cast<int32_t>(8 * sizeof(Channel));
    }
    Channel* Pixel(int i, int j) {
        return &pixels[(static_cast<std::size_t>(i) * buffer.imageWidth + j) * 4];
    }
    void Fill(Channel blue, Channel green, Channel red, Channel alpha) {
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            pixels[p] = blue;
            pixels[p + 1] = green;
            pixels[p + 2] = red;
            pixels[p + 3] = alpha;
        }
    }
    std::vector<Channel> pixels;
    RenderDrawBuffer buffer;
};

struct Result {
    float m[3][16];
};

Result Compute(const RenderDrawBuffer& image, const KivColor* light) {
    Result r;
    std::memset(r.m, 0x7f, sizeof r.m);  // every element must be written
    TulComputeSphericalHarmonicMatrices(image, light, r.m);
    return r;
}

void ExpectSame(const Result& a, const Result& b, float tolerance) {
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(a.m[c][k], b.m[c][k], tolerance) << "matrix " << c << " element " << k;
}

TEST(TulSphericalHarmonics, WhiteLightGivesTheUniformIrradianceForEveryFallbackImage) {
    const KivColor white{1.0f, 1.0f, 1.0f};
    const RenderDrawBuffer empty{};
    const Result reference = Compute(empty, &white);
    for (int c = 0; c < 3; ++c) {
        const float(&m)[16] = reference.m[c];
        EXPECT_NEAR(m[15], 0.99895f, 5e-5f);
        // L1−1, L10, L11 (column 3) and L2−2, L2−1, L21 vanish on the symmetric grid.
        for (const int k : {3, 7, 11, 1, 2, 6})
            EXPECT_NEAR(m[k], 0.0f, 1e-6f) << "element " << k;
        const double l20 = m[10] / 0.743125;
        EXPECT_NEAR((m[15] + 0.247708 * l20) / 0.886227, 1.1275, 1e-4);  // L00
        std::mt19937 random(5);
        std::normal_distribution<double> gauss;
        for (int n = 0; n < 20; ++n) {
            Direction d{gauss(random), gauss(random), gauss(random)};
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / length, d.y / length, d.z / length};
            EXPECT_NEAR(Irradiance(m, d), 1.0, 0.01);
        }
    }

    // Images that cannot be sampled give the same as no image at all: the empty tests
    // come first, so a width of 0 divides nothing.
    uint8_t bytes[4 * 4 * 4] = {};
    auto fallback = [&](auto edit) {
        RenderDrawBuffer b{};
        b.pixels = bytes;
        b.rowBytes = 16;
        b.imageHeight = 4;
        b.imageWidth = 4;
        b.bitsPerChannel = 8;
        edit(b);
        return b;
    };
    const RenderDrawBuffer cases[] = {
        fallback([](RenderDrawBuffer& b) { b.pixels = nullptr; }),
        fallback([](RenderDrawBuffer& b) { b.imageWidth = 0; }),
        fallback([](RenderDrawBuffer& b) { b.imageHeight = 0; }),
        fallback([](RenderDrawBuffer& b) { b.imageWidth = -3; }),
        fallback([](RenderDrawBuffer& b) { b.rowBytes = 12; }),  // three channels
        fallback([](RenderDrawBuffer& b) { b.bitsPerChannel = 0; }),
        fallback([](RenderDrawBuffer& b) { b.bitsPerChannel = 12; }),
    };
    for (const RenderDrawBuffer& b : cases)
        ExpectSame(Compute(b, &white), reference, 0.0f);
    // A null light colour is black.
    const Result dark = Compute(empty, nullptr);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(dark.m[c][k], 0.0f);
}

// Radiance per channel as functions of direction: a squared cosine lobe, a lobe over a
// floor, and a constant.
double Radiance(int channel, const Direction& w) {
    const Direction lobeA{0.36, 0.8, -0.48};
    const Direction lobeB{-0.6, -0.64, 0.48};
    const double a = std::max(0.0, w.x * lobeA.x + w.y * lobeA.y + w.z * lobeA.z);
    const double b = std::max(0.0, w.x * lobeB.x + w.y * lobeB.y + w.z * lobeB.z);
    switch (channel) {
        case 0:
            return 2.0 * a * a;
        case 1:
            return 0.25 + 0.75 * b;
        default:
            return 0.5;
    }
}

// (1/π) ∫ L(ω) max(0, n·ω) dω by the midpoint rule on a fine θ-φ grid.
double NumericalIrradianceOverPi(int channel, const Direction& n) {
    constexpr int kRows = 360, kColumns = 720;
    double sum = 0.0;
    for (int i = 0; i < kRows; ++i) {
        const double theta = kPi * (i + 0.5) / kRows;
        for (int j = 0; j < kColumns; ++j) {
            const double phi = 2.0 * kPi * (j + 0.5) / kColumns;
            const Direction w{-std::sin(theta) * std::sin(phi), std::cos(theta),
                              -std::sin(theta) * std::cos(phi)};
            const double cosine = std::max(0.0, n.x * w.x + n.y * w.y + n.z * w.z);
            sum += Radiance(channel, w) * cosine * std::sin(theta);
        }
    }
    return sum * (kPi / kRows) * (2.0 * kPi / kColumns) / kPi;
}

TEST(TulSphericalHarmonics, DirectionalImageMatchesNumericalIrradianceOverPi) {
    constexpr int kRows = 64, kColumns = 128;
    Image<float> image(kRows, kColumns);
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            const Direction w = PixelDirection(i, j, kRows, kColumns);
            float* p = image.Pixel(i, j);
            p[2] = float(Radiance(0, w));  // red
            p[1] = float(Radiance(1, w));  // green
            p[0] = float(Radiance(2, w));  // blue
            p[3] = 1.0f;
        }
    }
    const KivColor ignored{9.0f, 9.0f, 9.0f};  // alpha 1: the light colour plays no part
    const Result r = Compute(image.buffer, &ignored);

    std::mt19937 random(11);
    std::normal_distribution<double> gauss;
    double worst[3] = {0, 0, 0};
    for (int n = 0; n < 24; ++n) {
        Direction d{gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / length, d.y / length, d.z / length};
        for (int c = 0; c < 3; ++c) {
            const double expected = NumericalIrradianceOverPi(c, d);
            worst[c] = std::max(worst[c], std::fabs(Irradiance(r.m[c], d) - expected));
        }
    }
    // Against irradiances of about 0.1 to 1: the nine harmonics miss only the small higher
    // orders of the clamped-cosine convolution, most for the clamped lobe in green.
    EXPECT_LT(worst[0], 0.002);
    EXPECT_LT(worst[1], 0.006);
    EXPECT_LT(worst[2], 0.001);
}

TEST(TulSphericalHarmonics, FirstRowsLookStraightUp) {
    constexpr int kRows = 32, kColumns = 64;
    Image<uint8_t> image(kRows, kColumns);
    image.Fill(0, 0, 0, 255);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < kColumns; ++j)
            std::fill_n(image.Pixel(i, j), 3, uint8_t{255});
    const Result r = Compute(image.buffer, nullptr);
    const double up = Irradiance(r.m[0], {0, 1, 0});
    const double down = Irradiance(r.m[0], {0, -1, 0});
    EXPECT_GT(up, 0.1);
    EXPECT_LT(std::fabs(down), 0.05 * up);
    // Round the vertical axis the light is even.
    EXPECT_NEAR(Irradiance(r.m[0], {1, 0, 0}), Irradiance(r.m[0], {0, 0, -1}), 1e-4);
}

TEST(TulSphericalHarmonics, PixelsBlendAlphaScaleByDepthAndComeInBlueGreenRedOrder) {
    constexpr int kRows = 16, kColumns = 32;
    const KivColor light{0.3f, 0.6f, 0.9f};
    // The light colour alone, on the same grid.
    Image<float> lit(kRows, kColumns);
    lit.Fill(light.blue, light.green, light.red, 1.0f);
    const Result expected = Compute(lit.buffer, nullptr);

    Image<uint8_t> transparent(kRows, kColumns);
    transparent.Fill(17, 200, 99, 0);
    ExpectSame(Compute(transparent.buffer, &light), expected, 1e-6f);

    Image<uint8_t> opaque(kRows, kColumns);
    opaque.Fill(51, 102, 204, 255);
    const KivColor other{5.0f, 5.0f, 5.0f};
    ExpectSame(Compute(opaque.buffer, &light), Compute(opaque.buffer, &other), 0.0f);

    // Red is the third byte of a pixel: only the red matrix sees it.
    Image<uint8_t> red(kRows, kColumns);
    red.Fill(0, 0, 255, 255);
    Image<float> white(kRows, kColumns);
    white.Fill(1.0f, 1.0f, 1.0f, 1.0f);
    const Result unit = Compute(white.buffer, nullptr);
    const Result redOnly = Compute(red.buffer, &other);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(redOnly.m[0][k], unit.m[0][k], 1e-6f);
        EXPECT_EQ(redOnly.m[1][k], 0.0f);
        EXPECT_EQ(redOnly.m[2][k], 0.0f);
    }

    // 16 bits: 65,535 counts as 65,535 / 65,536. Its alpha is just below 1, so the light
    // colour of the same value keeps the blend exact.
    Image<uint16_t> deep(kRows, kColumns);
    deep.Fill(65535, 65535, 65535, 65535);
    const float v = 65535.0f / 65536.0f;
    const KivColor same{v, v, v};
    const Result sixteen = Compute(deep.buffer, &same);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sixteen.m[c][15], 0.99998f * unit.m[c][15], 1e-5f);
}

}  // namespace
