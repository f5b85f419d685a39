// In-between views against the scene they were cut from: views shifted by 2k pixels must
// give the k-shifted picture at t = 0.5, far closer than a cross-fade, in every layout.
#include "kronos/stereokronoslibrary/KronosStereoInterpolateProblem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A smooth random picture: value noise of cells 4 and 13 pixels, three channels with
// their own phases, values 0..1.
class NoiseScene {
  public:
    // The lattice is filled in a fixed order from the seed, so the same seed gives the same
    // picture on each run with one standard library.
    NoiseScene(int width, int height, uint32_t seed) : fWidth(width), fHeight(height) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        fLattice.resize(static_cast<size_t>(kLatticeSide) * kLatticeSide * 3);
        for (float& v : fLattice)
            v = unit(random);
    }
    // The weights sum to 1, which keeps the result in 0..1. Both scales read the same lattice, so
    // the offset of (7, 3) keeps their cell corners from coinciding at the origin.
    float At(int x, int y, int channel) const {
        return 0.6f * Cell(x, y, channel, 4.0f) + 0.4f * Cell(x + 7, y + 3, channel, 13.0f);
    }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

  private:
    static constexpr int kLatticeSide = 512;
    float Lattice(int i, int j, int c) const {
        // The remainder in C++ takes the sign of the dividend, and shifted views do read left of
        // the scene: -2 % 512 is -2, then 510 after adding the side and reducing again. Without
        // this the index would be negative.
        i = ((i % kLatticeSide) + kLatticeSide) % kLatticeSide;
        j = ((j % kLatticeSide) + kLatticeSide) % kLatticeSide;
        return fLattice[(static_cast<size_t>(j) * kLatticeSide + i) * 3 + c];
    }
    float Cell(int x, int y, int c, float cell) const {
        const float fx = x / cell, fy = y / cell;
        // Floor, not a plain cast, which rounds towards zero: x = -1 with cells of 4 gives fx =
        // -0.25, i = -1 and u = 0.75. A cast would give i = 0 and u = -0.25, outside the cell.
        const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
        const float u = fx - i, v = fy - j;
        // The smoothed fractions have zero slope at 0 and 1, so neighbouring cells join without a
        // crease. For u = 0.25, su is 0.15625.
        const float su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
        return (1 - sv) * ((1 - su) * Lattice(i, j, c) + su * Lattice(i + 1, j, c)) +
               sv * ((1 - su) * Lattice(i, j + 1, c) + su * Lattice(i + 1, j + 1, c));
    }
    int fWidth, fHeight;
    std::vector<float> fLattice;
};

// A view: float RGB per pixel of width x height, cut from a scene by a shift function.
struct View {
    int width = 0, height = 0;
    std::vector<float> rgb;
    float& At(int x, int y, int c) { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
    float At(int x, int y, int c) const {
        return rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
};

// Pixel (x, y) of the view shows the scene at (x + shiftOf(x, y), y).
template <class Shift>
View Cut(const NoiseScene& scene, int width, int height, Shift shiftOf) {
    // Shifts are whole pixels, because the scene is read at integer positions, so a view holds
    // exact scene values and no resampling error enters the comparison.
    View view{width, height, std::vector<float>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                view.At(x, y, c) = scene.At(x + shiftOf(x, y), y, c);
    return view;
}

enum class Layout { RGBA8, RGBA32F, PlanarRGB8 };

// The views through a problem of the layout at t, back as float RGB in 0..1. Rows carry
// padding so that strides differ from the packed width.
View Interpolate(Layout layout, const View& left, const View& right, double t) {
    // The right view is taken to have the left one's size; nothing here checks it.
    const int w = left.width, h = left.height;
    View out{w, h, std::vector<float>(static_cast<size_t>(w) * h * 3)};
    if (layout == Layout::PlanarRGB8) {
        // The three planes lie one below another, each of h rows. At w = 160 and h = 96 the stride
        // is 165, and the second plane begins at 96 * 165 = 15840.
        const int stride = w + 5;
        std::vector<uint8_t> a(3 * stride * h), b(3 * stride * h), o(3 * stride * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Rounding to nearest keeps the error within half a step, about 0.002, which
                    // the end-time test's limit of 0.003 relies on.
                    a[(c * h + y) * stride + x] =
                        static_cast<uint8_t>(std::lround(255 * left.At(x, y, c)));
                    b[(c * h + y) * stride + x] =
                        static_cast<uint8_t>(std::lround(255 * right.At(x, y, c)));
                }
        KronosStereoInterpolateProblemPlanarRGB8 problem(h, w, a.data(), stride, b.data(), stride,
                                                         nullptr, 0, nullptr, 0);
        EXPECT_TRUE(problem.GetInterpolatedImage(t, o.data(), stride));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    out.At(x, y, c) = o[(c * h + y) * stride + x] / 255.0f;
        return out;
    }
    // Channel order B, G, R, A as the host's 8-bit views: the kit must not care.
    auto run = [&](auto zero, float scale) {
        using T = decltype(zero);
        // Buffers are indexed in values, but the problem takes its stride in bytes. At w = 160
        // that is 648 values: 648 bytes for 8-bit channels, 2592 for floats.
        const int strideValues = 4 * w + 8;
        const int strideBytes = strideValues * static_cast<int>(sizeof(T));
        std::vector<T> a(strideValues * h), b(strideValues * h), o(strideValues * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const float l = scale * left.At(x, y, c), r = scale * right.At(x, y, c);
                    // Red, channel 0, goes to offset 2 and blue to offset 0; reading the result
                    // back uses the same mapping. A scale above 1 marks the 8-bit case, which has
                    // to round, while floats are stored as they are.
                    a[y * strideValues + 4 * x + 2 - c] =
                        scale > 1 ? static_cast<T>(std::lround(l)) : static_cast<T>(l);
                    b[y * strideValues + 4 * x + 2 - c] =
                        scale > 1 ? static_cast<T>(std::lround(r)) : static_cast<T>(r);
                }
                // Full alpha is the scale itself: 255 in 8 bits, 1 in float.
                a[y * strideValues + 4 * x + 3] = b[y * strideValues + 4 * x + 3] =
                    static_cast<T>(scale);
            }
        KronosStereoInterpolateProblemInterleaved<T> problem(h, w, a.data(), strideBytes, b.data(),
                                                             strideBytes, nullptr, 0, nullptr, 0);
        EXPECT_TRUE(problem.GetInterpolatedImage(t, o.data(), strideBytes));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c)
                    out.At(x, y, c) =
                        static_cast<float>(o[y * strideValues + 4 * x + 2 - c]) / scale;
                // For 8-bit output the tolerance is about 0.0026, less than one step, so alpha
                // must be exactly 255.
                EXPECT_NEAR(o[y * strideValues + 4 * x + 3], scale, 1e-5 * scale) << "alpha kept";
            }
    };
    // The first argument only carries the channel type into the generic lambda; its value is never
    // read.
    if (layout == Layout::RGBA8)
        run(uint8_t{0}, 255.0f);
    else
        run(0.0f, 1.0f);
    return out;
}

// Root-mean-square difference over the columns from x0 to x1 (exclusive), in 0..1 units.
double Rms(const View& a, const View& b, int x0, int x1, int y0 = 0, int y1 = -1) {
    // A negative end stands for the full height.
    if (y1 < 0) y1 = a.height;
    double sum = 0;
    long count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = a.At(x, y, c) - b.At(x, y, c);
                sum += d * d;
                ++count;
            }
    // The mean is over channels as well as pixels. The range must hold at least one pixel, or this
    // divides zero by zero.
    return std::sqrt(sum / count);
}

View CrossFade(const View& a, const View& b) {
    View out = a;
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = 0.5f * (a.rgb[i] + b.rgb[i]);
    return out;
}

// The peak is 1, so an error of 0.1 is 20 dB, 34 dB is about 0.020 and 38 dB about 0.0126. Equal
// views give infinity, which still passes a lower bound.
double Psnr(double rms) {
    return 20.0 * std::log10(1.0 / rms);
}

class KronosLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(KronosLayoutTest, ShiftedViewsMeetHalfwayAtHalfTime) {
    const NoiseScene scene(512, 512, 20261229u);
    const int w = 160, h = 96;
    for (const int k : {1, 3, 6}) {
        // A scene point at X appears at X - k in the left view and X + k in the right, so halfway
        // in time it belongs at X, where the unshifted cut shows it.
        const View left = Cut(scene, w, h, [k](int, int) { return k; });
        const View right = Cut(scene, w, h, [k](int, int) { return -k; });
        const View truth = Cut(scene, w, h, [](int, int) { return 0; });
        const View mid = Interpolate(GetParam(), left, right, 0.5);
        // The first k columns of the truth are absent from the left view and the last k from the
        // right, so nothing there can be matched. For k = 6 columns 16 to 143 are compared.
        const int margin = 2 * k + 4;
        const double flow = Rms(mid, truth, margin, w - margin);
        const double fade = Rms(CrossFade(left, right), truth, margin, w - margin);
        EXPECT_GT(Psnr(flow), 38.0) << "k " << k;
        // The bound relative to the cross-fade keeps a smooth scene, on which plain blending also
        // scores well, from passing the test by itself.
        EXPECT_LT(flow, 0.2 * fade) << "k " << k;
    }
}

TEST_P(KronosLayoutTest, TwoLayersWithTheirOwnDisparitiesEachLandInPlace) {
    const NoiseScene scene(512, 512, 7u);
    const int w = 192, h = 128;
    // A near square (disparity 12) over a far background (disparity 2).
    const auto inSquare = [](int x, int y) { return x >= 60 && x < 130 && y >= 30 && y < 100; };
    // For s = 1 the square covers columns 54 to 123, for s = -1 columns 66 to 135, and for s = 0
    // columns 60 to 129. The added 200 gives it a texture from another part of the scene than the
    // background around it.
    const auto shiftAt = [&](double s) {
        // The time factor is captured by value because the returned lambda outlives the parameter.
        return [&, s](int x, int y) {
            const int near = static_cast<int>(6 * s);
            return inSquare(x + near, y) ? near + 200 : static_cast<int>(1 * s);
        };
    };
    const View left = Cut(scene, w, h, shiftAt(1));
    const View right = Cut(scene, w, h, shiftAt(-1));
    const View truth = Cut(scene, w, h, shiftAt(0));
    const View mid = Interpolate(GetParam(), left, right, 0.5);
    const View fade = CrossFade(left, right);
    // Inside the square, away from its edges, and in the background beside it.
    const double square = Rms(mid, truth, 72, 118, 42, 88);
    // Columns 8 to 39 stay clear of the square, whose leftmost edge in either view is at column
    // 54, and of the picture's borders.
    const double background = Rms(mid, truth, 8, 40, 8, h - 8);
    EXPECT_GT(Psnr(square), 34.0);
    EXPECT_GT(Psnr(background), 34.0);
    EXPECT_LT(square, 0.25 * Rms(fade, truth, 72, 118, 42, 88));
}

TEST_P(KronosLayoutTest, EndTimesGiveTheViewsAndTinyViewsSurvive) {
    const NoiseScene scene(64, 64, 3u);
    // The sizes run from a single pixel to long strips a few rows high. The shift of 9 exceeds the
    // width of the smallest, so their two views share no column of the scene.
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 3}, {11, 11}, {200, 4}, {200, 12}, {37, 41}}) {
        const View left = Cut(scene, w, h, [](int, int) { return 0; });
        const View right = Cut(scene, w, h, [](int, int) { return 9; });
        // The limit lies between the half step that 8-bit rounding may cost, 0.00196, and a whole
        // step, 0.0039.
        EXPECT_LT(Rms(Interpolate(GetParam(), left, right, 0.0), left, 0, w), 0.003)
            << w << "x" << h;
        EXPECT_LT(Rms(Interpolate(GetParam(), left, right, 1.0), right, 0, w), 0.003)
            << w << "x" << h;
        // A pair of equal views has that view at every time.
        EXPECT_LT(Rms(Interpolate(GetParam(), left, left, 0.5), left, 0, w), 0.003)
            << w << "x" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KronosLayoutTest,
                         ::testing::Values(Layout::RGBA8, Layout::RGBA32F, Layout::PlanarRGB8));

TEST(KronosFloatProblem, KeepsValuesAboveOneAndBelowZeroAtTheEnds) {
    // The stride is 60 bytes, or 15 floats: 12 of pixels and 3 of padding.
    const int w = 3, h = 2, stride = 4 * w * sizeof(float) + 12;
    // The fill of -7 occurs in neither input, so a value left unwritten or a padding float
    // overwritten from a view shows up.
    std::vector<float> a(stride / sizeof(float) * h), b(a.size()), out(a.size(), -7.0f);
    for (size_t i = 0; i < a.size(); ++i) {
        // The left values run from 5 to 34 and the right from 0 down to -72.5, all exact in a
        // float, so the comparison can demand equality and a clamp to 0..1 would fail it.
        a[i] = 5.0f + static_cast<float>(i);
        b[i] = -2.5f * static_cast<float>(i);
    }
    KronosStereoInterpolateProblemInterleavedRGBA32F problem(h, w, a.data(), stride, b.data(),
                                                             stride, nullptr, 0, nullptr, 0);
    for (const double t : {0.0, 1.0}) {
        ASSERT_TRUE(problem.GetInterpolatedImage(t, out.data(), stride));
        const std::vector<float>& view = t == 0.0 ? a : b;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 4 * w; ++i)
                EXPECT_EQ(out[y * stride / sizeof(float) + i],
                          view[y * stride / sizeof(float) + i]);
        // The row padding is the caller's and stays untouched.
        EXPECT_EQ(out[4 * w], -7.0f);
    }
}

}  // namespace
