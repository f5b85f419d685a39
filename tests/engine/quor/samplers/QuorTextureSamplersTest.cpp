// The texture and environment area samplers against independent answers: histograms against
// weights computed here from the texture's own lookups, mappings against finite-difference
// solid angles, and Monte Carlo estimates of cosine integrals against brute-force sums.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/quor/src/samplers/QuorColorTexture2DSampler.h"
#include "engine/quor/src/samplers/QuorEnvTexture2DSampler.h"
#include "engine/quor/src/samplers/QuorTexture2DSampler.h"
#include "engine/quor/src/samplers/QuorTiledEnvTexture2DSampler.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using namespace Quor;
using quor_test::TestImage;

constexpr double kPi = std::numbers::pi;
// Picked by its position in the kit's table. The tests write NaN, infinity, negative values and
// brightnesses such as 100 into these images, so the entry has to be a format that stores such
// values unchanged.
const quor_test::TextureFormat& kFloatRGBA = quor_test::kTextureFormats[5];

// The three factors add up to 1, so a grey texel keeps its value, while a texel (l, 0.5l, 0.25l)
// gives 0.621l. Sampler weights, radiance() and bruteForce() share this one formula, so a change
// here moves both sides of the estimates.
double Luminance(const float4& c) {
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// An RGBA float image on a texture of its own; the texture dies before its cache.
struct ImageTexture {
    // Sizes the image and leaves texture null. Write the pixels first, then call make(), as the
    // tests below do.
    ImageTexture(int width, int height) : image(width, height, kFloatRGBA) {}
    void make() { texture = quor_test::MakeTexture(image, cache); }
    void fill(const float4& c) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (int k = 0; k < 4; ++k)
                    image.setChannel(x, y, k, c[k]);
    }

    // Members are destroyed in reverse order of declaration: texture, then cache, then image.
    // Reordering these three lines would change which of them outlives the texture.
    TestImage image;
    Ref<TextureCache> cache = quor_test::MakeCache(64ul << 20);
    Ref<Texture2D> texture;
};

// Pearson's statistic of counts against expected shares.
double ChiSquare(const std::vector<double>& counts, const std::vector<double>& shares, double n) {
    // Adds (count − expected)² / expected over the cells. Counts of 60 and 40 against equal shares
    // of 100 draws give 100/50 + 100/50 = 4.
    double chi = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double expected = shares[i] * n;
        // A cell with no expected draws is passed over, since its term would divide by zero.
        if (expected > 0.0) chi += (counts[i] - expected) * (counts[i] - expected) / expected;
    }
    return chi;
}

// Draws n points from sampler; checks the reported probability against weights / total and
// the histogram against the weights.
void ExpectSamplesFollow(const AreaSampler& sampler, const std::vector<double>& weights,
                         unsigned seed) {
    // The weights must be row-major with width × height entries, because a cell is looked up as y
    // * W + x. Their sum must be above zero, or the shares below are not numbers.
    const int W = sampler.width();
    const int H = sampler.height();
    double total = 0.0;
    for (double w : weights)
        total += w;
    std::vector<double> shares(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        shares[i] = weights[i] / total;
    // A fixed seed repeats the same draws on each run, so a statistical limit that holds once
    // keeps holding until the sampler or the weights change.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr int kSamples = 300000;
    std::vector<double> counts(weights.size(), 0.0);
    int badProbabilities = 0;
    for (int i = 0; i < kSamples; ++i) {
        // Starts at an impossible −1, so a sampler that leaves p unwritten misses the expected
        // share by at least 1 and is counted as bad.
        float p = -1.0f;
        // C++ does not fix the order in which the two arguments are drawn, so u and v may trade
        // places between compilers. The checks need just two independent uniform numbers, not a
        // particular pair.
        const float4 point = sampler.mapPointGetProbability(unit(generator), unit(generator), &p);
        // Scales the unit square to cells: 0.5 of 12 columns is column 6. A coordinate of exactly
        // 1 would give column 12, one past the end, so it is clamped to 11.
        const int x = std::clamp(static_cast<int>(point[0] * W), 0, W - 1);
        const int y = std::clamp(static_cast<int>(point[1] * H), 0, H - 1);
        const std::size_t cell = static_cast<std::size_t>(y * W + x);
        counts[cell] += 1.0;
        // The reported p is compared with the share of the whole cell, not with a density. The
        // tolerance is relative, with a small absolute part for shares near zero: for a share of
        // 1/72 it is about 1.5e-6.
        if (std::fabs(p - shares[cell]) > 1e-4 * shares[cell] + 1e-7) ++badProbabilities;
    }
    // A point drawn at the very edge of its cell may land in the neighbour's.
    EXPECT_LE(badProbabilities, kSamples / 10000);
    // The shares add up to one, which takes away one degree of freedom. A chi-square value has
    // mean dof and variance 2 dof, so the limit is the mean plus five standard deviations: for 72
    // cells, 71 + 5 · √142, about 130.6.
    const double dof = static_cast<double>(weights.size() - 1);
    EXPECT_LT(ChiSquare(counts, shares, kSamples), dof + 5.0 * std::sqrt(2.0 * dof));
}

TEST(QuorTextureAreaSamplers, HistogramsFollowTheTexelWeights) {
    // Gives 72 cells, so 300,000 draws put about 4,200 in an average cell, plenty for the
    // chi-square approximation.
    ImageTexture map(12, 6);
    map.image.fillRandom(7);
    map.make();
    const Texture2D& t = *map.texture;
    const int W = 12;
    const int H = 6;
    // Looks up x / W, the cell's lower corner, not its centre: column 3 of 12 reads u = 0.25
    // rather than 0.2917. Weights taken at the centres would come from other lookups and would not
    // match the tables.
    auto corner = [&](int x, int y) {
        return t.sampleLevel(0, static_cast<float>(x) / W, static_cast<float>(y) / H,
                             Texture2D::kClampClamp);
    };

    // The plain sampler: the channel mean at each cell's corner.
    Ref<Texture2DSampler> plain(new Texture2DSampler);
    plain->initialize(map.texture.get(), 0);
    ASSERT_EQ(plain->width(), W);
    ASSERT_EQ(plain->height(), H);
    std::vector<double> plainWeights;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float4 c = corner(x, y);
            // The factor 0.3333 has no effect on the check, because ExpectSamplesFollow divides
            // the weights by their sum.
            plainWeights.push_back(0.3333 * (c[0] + c[1] + c[2]));
        }
    ExpectSamplesFollow(*plain, plainWeights, 11);

    // The colour sampler: corner snapshot, luminance, 2 × 2 box repeating the last row and
    // column.
    Ref<ColorTexture2DSampler> colour(new ColorTexture2DSampler);
    colour->initialize(map.texture.get(), 0);
    // All corner luminances are stored before any box is formed, since a box reads the next column
    // and the next row.
    std::vector<double> G(static_cast<std::size_t>(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float4 c = corner(x, y);
            // Compared without tolerance: the sampler's snapshot must hold the very floats that
            // the same lookup returns here.
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(colour->colorValue(x, y)[k], c[k]);
            G[static_cast<std::size_t>(y * W + x)] = Luminance(c);
        }
    std::vector<double> boxWeights;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // At the last column x1 equals x, so that column counts twice: the weight at (11, y)
            // is half of g(11, y) plus half of g(11, y1), and the last corner cell is just g(11,
            // 5).
            const int x1 = std::min(x + 1, W - 1);
            const int y1 = std::min(y + 1, H - 1);
            auto g = [&](int i, int j) { return G[static_cast<std::size_t>(j * W + i)]; };
            boxWeights.push_back(0.25 * (g(x, y) + g(x1, y) + g(x, y1) + g(x1, y1)));
        }
    ExpectSamplesFollow(*colour, boxWeights, 13);
}

TEST(QuorTextureAreaSamplers, CoarseLevelsGiveSmallerTablesAndColourLookupsClampToThem) {
    ImageTexture map(4, 2);
    map.image.fillRandom(3);
    map.make();
    Ref<ColorTexture2DSampler> sampler(new ColorTexture2DSampler);
    // Level 1 halves the 4 × 2 image to 2 × 1, so the table has two cells, whose corners lie at u
    // = 0 and u = 0.5.
    sampler->initialize(map.texture.get(), 1);
    ASSERT_EQ(sampler->width(), 2);
    ASSERT_EQ(sampler->height(), 1);
    const float4 first = map.texture->sampleLevel(1, 0.0f, 0.0f, Texture2D::kClampClamp);
    const float4 second = map.texture->sampleLevel(1, 0.5f, 0.0f, Texture2D::kClampClamp);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(sampler->colorValue(0, 0)[k], first[k]);
        EXPECT_EQ(sampler->colorValue(1, 0)[k], second[k]);
        // Tells clamping from wrapping in u, whatever the method's name suggests. Wrapping would
        // take u = 1 to column 0 and u = −0.2 to column 1; the expected answers are the other way
        // round, the nearest edge column in both cases.
        EXPECT_EQ(sampler->sampleBilinearWrapU(float4(1.0f, 0.5f, 0.0f, 0.0f), 0.0f)[k], second[k]);
        EXPECT_EQ(sampler->sampleBilinearWrapU(float4(-0.2f, 0.5f, 0.0f, 0.0f), 0.0f)[k], first[k]);
    }
    // Re-initialising at the same size refills the same table.
    const float* values = sampler->values();
    sampler->initialize(map.texture.get(), 1);
    EXPECT_EQ(sampler->values(), values);
}

TEST(QuorTextureAreaSamplers, UnusableTexelsWeighNothingAndABlackImageHasScaleZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ImageTexture map(8, 4);
    // Starts from black, then sets four texels apart: a NaN, a negative, an infinity and one
    // usable red value at (6, 3). Just that last texel may contribute weight, and a NaN or
    // infinity reaching the running sums would spoil the whole table.
    map.fill(float4(0.0f, 0.0f, 0.0f, 1.0f));
    map.image.setChannel(1, 1, 0, nan);
    map.image.setChannel(5, 1, 1, -5.0f);
    map.image.setChannel(3, 2, 2, inf);
    map.image.setChannel(6, 3, 0, 1.0f);
    map.make();

    Ref<Texture2DSampler> plain(new Texture2DSampler);
    plain->initialize(map.texture.get(), 0);
    Ref<ColorTexture2DSampler> colour(new ColorTexture2DSampler);
    colour->initialize(map.texture.get(), 0);
    // The casts give both pointers one type, which the braced list needs before the loop can run
    // over two different sampler classes.
    for (const AreaSampler* sampler : {static_cast<const AreaSampler*>(plain.get()),
                                       static_cast<const AreaSampler*>(colour.get())}) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // The finite check stands beside the sign check because infinity alone would pass
                // the latter. The values must already be clean in the table, not merely avoided
                // when drawing.
                EXPECT_TRUE(std::isfinite(sampler->value(x, y)));
                EXPECT_GE(sampler->value(x, y), 0.0f);
            }
        std::mt19937 generator(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 2000; ++i) {
            float p = 0.0f;
            const float4 point =
                sampler->mapPointGetProbability(unit(generator), unit(generator), &p);
            // Stops the test rather than going on, since converting a NaN or infinite coordinate
            // to int just below would be undefined behaviour.
            ASSERT_TRUE(std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(p));
            const int x = std::clamp(static_cast<int>(point[0] * 8), 0, 7);
            const int y = std::clamp(static_cast<int>(point[1] * 4), 0, 3);
            // Asks for a positive value at the drawn cell instead of naming the cell, because the
            // colour sampler's 2 × 2 box also lends the bright texel's weight to cells on its left
            // and in the row before it.
            EXPECT_GT(sampler->value(x, y), 0.0f);  // only the bright texel's cells are drawn
        }
    }

    ImageTexture black(4, 4);
    black.fill(float4(0.0f, 0.0f, 0.0f, 1.0f));
    black.make();
    Ref<ColorTexture2DSampler> dark(new ColorTexture2DSampler);
    dark->initialize(black.texture.get(), 0);
    // With a total weight of zero there is nothing to divide by, so the scale has to be exactly 0
    // instead of infinity or NaN. Two different flag combinations are tried, as the rule must hold
    // for both.
    dark->computeValuesFromColorValues(false, false, true);
    EXPECT_EQ(dark->densityScale(), 0.0f);
    dark->computeValuesFromColorValues(true, false, false);
    EXPECT_EQ(dark->densityScale(), 0.0f);
}

// |∂d/∂u × ∂d/∂v| by central differences: the solid angle per unit of image area.
template <class Direction>
double SolidAnglePerArea(Direction direction, double u, double v) {
    // The directions are single precision, so the step cannot be tiny: rounding near 6e-8 is
    // multiplied by 0.5 / h = 500 to about 3e-5, and a smaller h would make that grow. The error
    // of the central difference itself shrinks with h².
    constexpr double h = 1e-3;
    const float4 du = (direction(u + h, v) - direction(u - h, v)) * static_cast<float>(0.5 / h);
    const float4 dv = (direction(u, v + h) - direction(u, v - h)) * static_cast<float>(0.5 / h);
    // The length of the cross product is the area of the patch that a unit step in u and in v
    // would sweep on the sphere.
    return std::sqrt(gml::LengthSquared(gml::Cross(du, dv)));
}

TEST(QuorEnvTextureSampler, MappingsMatchTheirClosedFormsAndSolidAngles) {
    Ref<EnvTexture2DSampler> env(new EnvTexture2DSampler);
    // The rows fit x = sin(πv) sin(2πu − π), y = cos(πv), z = sin(πv) cos(2πu − π). So the image
    // centre looks along +z, u = 0.75 along +x, and v = 0 is the +y pole.
    const struct {
        float u, v, x, y, z;
    } polar[] = {
        {0.5f, 0.5f, 0.0f, 0.0f, 1.0f},   {0.75f, 0.5f, 1.0f, 0.0f, 0.0f},
        {0.25f, 0.5f, -1.0f, 0.0f, 0.0f}, {0.5f, 0.25f, 0.0f, 0.70710678f, 0.70710678f},
        {0.0f, 0.5f, 0.0f, 0.0f, -1.0f},
    };
    for (const auto& c : polar) {
        const float4 d = env->getDirection(c.u, c.v);
        EXPECT_NEAR(d[0], c.x, 1e-6f);
        EXPECT_NEAR(d[1], c.y, 1e-6f);
        EXPECT_NEAR(d[2], c.z, 1e-6f);
        // The way back is not checked at u = 0: that column and u = 1 are the same direction −z,
        // so the inverse may return either end of the seam.
        if (c.u > 0.0f) {
            const float4 back = env->getSourceCoordinatesFromDirection(d);
            EXPECT_NEAR(back[0], c.u, 1e-6f);
            EXPECT_NEAR(back[1], c.v, 1e-6f);
        }
    }
    // A vector of length 2 must still map to the pole. At a pole u has no natural value, and the
    // result is expected a hair inside the image, at 1e-6, rather than on its edge.
    const float4 up = env->getSourceCoordinatesFromDirection(float4(0.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(up[0], 1e-6f);
    EXPECT_EQ(up[1], 1e-6f);
    const float4 down = env->getSourceCoordinatesFromDirection(float4(0.0f, -1.0f, 0.0f, 0.0f));
    EXPECT_EQ(down[1], 0.999999f);
    // A default-built direction gives exactly (0, 0), which tells it apart from the upward pole's
    // 1e-6.
    const float4 none = env->getSourceCoordinatesFromDirection(float4());
    EXPECT_EQ(none[0], 0.0f);
    EXPECT_EQ(none[1], 0.0f);

    // Light probe: the centre looks along +z, the rim along −z, and coordinates come back.
    const float4 centre = env->getDirectionFromCoordinatesLightProbe(0.5f, 0.5f);
    EXPECT_EQ(centre[2], 1.0f);
    // The rim is a single direction seen from all sides, so just z is compared there.
    EXPECT_NEAR(env->getDirectionFromCoordinatesLightProbe(1.0f, 0.5f)[2], -1.0f, 1e-6f);
    // Lies off centre by different amounts, +0.1 and −0.2, so swapped or mirrored axes would show
    // up in the round trip. Its distance from the centre, about 0.22, is well inside the rim at
    // 0.5.
    const float4 probe = env->getDirectionFromCoordinatesLightProbe(0.6f, 0.3f);
    const float4 probeUV = EnvTexture2DSampler::LightProbeCoordinates(probe);
    EXPECT_NEAR(probeUV[0], 0.6f, 1e-5f);
    EXPECT_NEAR(probeUV[1], 0.3f, 1e-5f);

    // The geometric weights are the solid angle per image area over 2π².
    const double twoPiSquared = 2.0 * kPi * kPi;
    for (double v : {0.1, 0.3, 0.5, 0.8}) {
        const double polarArea = SolidAnglePerArea(
            [](double a, double b) {
                return EnvTexture2DSampler::SphericalPolarDirection(static_cast<float>(a),
                                                                    static_cast<float>(b));
            },
            0.4, v);
        EXPECT_NEAR(env->geometricWeightSphericalPolar(0.4f, static_cast<float>(v)),
                    polarArea / twoPiSquared, 2e-3);
        // Reuses v to walk outwards from the centre along a horizontal radius, from u = 0.52 to u
        // = 0.8. Both the centre and the rim, where the mapping degenerates, stay out of reach of
        // the difference step.
        const double probeArea = SolidAnglePerArea(
            [&](double a, double b) {
                return env->getDirectionFromCoordinatesLightProbe(static_cast<float>(a),
                                                                  static_cast<float>(b));
            },
            0.5 + 0.4 * (v - 0.05), 0.5);
        EXPECT_NEAR(
            env->geometricWeightLightProbe(static_cast<float>(0.5 + 0.4 * (v - 0.05)), 0.5f),
            probeArea / twoPiSquared, 5e-3);
    }
    // The closed form would be sin 0 = 0 at the pole, but the sampler returns 0.01 there, so the
    // weight does not vanish.
    EXPECT_EQ(env->geometricWeightSphericalPolar(0.5f, 0.0f), 0.01f);
}

TEST(QuorTiledEnvTextureSampler, SamplingLevelAndTilesFollowTheImageSize) {
    // In these rows the level is the first whose width is at most 256: 1024 needs two halvings,
    // 300 needs one, giving 150 × 75. The tile grid is 32 × 16, cut down to one tile per texel on
    // a shorter side, and sampling is possible in the rows that reach the full grid.
    const struct {
        int width, height, level, sourceWidth, sourceHeight, uTiles, vTiles;
        bool canSample;
    } cases[] = {
        {1024, 512, 2, 256, 128, 32, 16, true},
        {16, 8, 0, 16, 8, 16, 8, false},
        {512, 4, 1, 256, 2, 32, 2, false},  // the long side alone decides here
        {300, 150, 1, 150, 75, 32, 16, true},
    };
    for (const auto& c : cases) {
        ImageTexture map(c.width, c.height);
        map.fill(float4(0.5f, 0.5f, 0.5f, 1.0f));
        map.make();
        Ref<TiledEnvTexture2DSampler> sampler(new TiledEnvTexture2DSampler);
        sampler->initializeImage(map.texture.get());
        EXPECT_EQ(sampler->mipLevel(), c.level) << c.width;
        EXPECT_EQ(sampler->sourceWidth(), c.sourceWidth);
        EXPECT_EQ(sampler->sourceHeight(), c.sourceHeight);
        EXPECT_EQ(sampler->uTiles(), c.uTiles);
        EXPECT_EQ(sampler->vTiles(), c.vTiles);
        EXPECT_EQ(sampler->canImportanceSample(), c.canSample);
        // initializeImage() alone stops short of the tables; the fixture below calls initialize(),
        // after which they must exist.
        EXPECT_FALSE(sampler->hasTables());
        // The tiles cover the image exactly once.
        int texels = 0;
        // Matters most for 150 × 75, where 32 × 16 tiles cannot all be the same size and the
        // leftover texels still have to belong to a tile.
        for (int i = 0; i < sampler->numTiles(); ++i)
            texels += sampler->tile(i)->width() * sampler->tile(i)->height();
        EXPECT_EQ(texels, c.sourceWidth * c.sourceHeight);
    }
    Ref<TiledEnvTexture2DSampler> empty(new TiledEnvTexture2DSampler);
    // A null image is accepted. Afterwards the lookup answers with a null sampler, so callers must
    // test the pointer before drawing from it.
    empty->initialize(nullptr);
    EXPECT_FALSE(empty->hasImage());
    EXPECT_EQ(empty->getDiffuseAreaSampler(float4(0.0f, 0.0f, 1.0f, 0.0f)), nullptr);
}

TEST(QuorTiledEnvTextureSampler, PhongLevelsRunFromNarrowToWide) {
    // Exponents outside the table go to its nearest end: 0.2 is below the smallest, 1, and lands
    // on level 15, while a million lands on level 0, whose exponent is about 35.7. A higher level
    // number means a wider lobe.
    EXPECT_EQ(TiledEnvTexture2DSampler::NearestPhongLevel(1.0f), 15);
    EXPECT_EQ(TiledEnvTexture2DSampler::NearestPhongLevel(0.2f), 15);
    EXPECT_EQ(TiledEnvTexture2DSampler::NearestPhongLevel(1e6f), 0);
    EXPECT_NEAR(TiledEnvTexture2DSampler::PhongLevelExponent(0), 35.73, 0.05);
    EXPECT_NEAR(TiledEnvTexture2DSampler::PhongLevelExponent(15), 1.0, 1e-4);
    for (int p = 1; p < 16; ++p)
        EXPECT_LE(TiledEnvTexture2DSampler::PhongLevelExponent(p),
                  TiledEnvTexture2DSampler::PhongLevelExponent(p - 1));
}

// A built sampler over a 256 × 128 map, shared by the Monte Carlo tests below.
class BuiltEnvSampler : public ::testing::Test {
  protected:
    // Call this first in a test, since map and sampler are null until then. texel runs four times
    // per pixel, once per channel, so it must return the same colour for the same coordinates.
    // Pixels, texture and sampler are made in that order, each from the one before.
    void build(const std::function<float4(int, int)>& texel) {
        map = std::make_unique<ImageTexture>(256, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x)
                for (int k = 0; k < 4; ++k)
                    map->image.setChannel(x, y, k, texel(x, y)[k]);
        map->make();
        sampler = new TiledEnvTexture2DSampler;
        sampler->initialize(map->texture.get());
        // ASSERT_TRUE needs a function returning void, and on failure it leaves build() alone, not
        // the test that called it.
        ASSERT_TRUE(sampler->hasTables());
    }
    // The snapshot's luminance in direction d.
    double radiance(const float4& d) const {
        // Reads the map the way the estimators need it, at any direction, with filtering between
        // cells. bruteForce() takes each cell as flat, so the two can differ slightly around sharp
        // edges such as the sun's.
        return Luminance(
            sampler->sampleBilinearWrapU(EnvTexture2DSampler::SphericalPolarCoordinates(d), 0.0f));
    }
    // (1/π) ∫ f(d) L(d) dω over the snapshot's cells, each cell taken at its centre with its
    // exact solid angle.
    double bruteForce(const std::function<double(const float4&)>& f) const {
        const int W = sampler->sourceWidth();
        const int H = sampler->sourceHeight();
        double sum = 0.0;
        for (int y = 0; y < H; ++y) {
            // Integrates sin θ across the row exactly and splits it among W cells, so the cells
            // together make up 4π. Taking sin at the row's centre instead would be an
            // approximation, worst near the poles.
            const double band =
                (std::cos(kPi * y / H) - std::cos(kPi * (y + 1) / H)) * 2.0 * kPi / W;
            for (int x = 0; x < W; ++x) {
                const float4 d = EnvTexture2DSampler::SphericalPolarDirection(
                    static_cast<float>((x + 0.5) / W), static_cast<float>((y + 0.5) / H));
                sum += f(d) * Luminance(sampler->colorValue(x, y)) * band;
            }
        }
        // Dividing by π makes a white map with a cosine factor come out as 1, the scale on which
        // the estimates are compared.
        return sum / kPi;
    }

    // Declared before sampler, so on teardown the fixture lets go of the sampler first, then of
    // the texture and its cache.
    std::unique_ptr<ImageTexture> map;
    Ref<TiledEnvTexture2DSampler> sampler;
};

// The variance is that of a single draw, not of the mean, so runs of different length can be
// compared.
struct Estimate {
    double mean;
    double variance;
};

// Mean and variance of f(d) L(d) g 2π / p over n draws of draw(u, v, &p).
template <class Draw>
Estimate Estimator(const TiledEnvTexture2DSampler& sampler, Draw draw,
                   const std::function<double(const float4&)>& f,
                   const std::function<double(const float4&)>& L, int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        float p = 0.0f;
        const float4 point = draw(unit(generator), unit(generator), &p);
        double value = 0.0;
        // A draw with no probability counts as zero but still counts towards n. Leaving it out
        // would raise the mean, and dividing by p would give infinity or NaN.
        if (p > 0.0f) {
            const float4 d = sampler.getDirection(point[0], point[1]);
            // geometricWeight is solid angle per image area over 2π², so 2π² g, divided by the π
            // in front of the integral, leaves 2π g. For the mean to come out right, p must be a
            // density over image area here, not the share of a cell as in ExpectSamplesFollow.
            value = f(d) * L(d) * sampler.geometricWeight(point[0], point[1]) * 2.0 * kPi / p;
        }
        sum += value;
        squares += value * value;
    }
    const double mean = sum / n;
    // Mean of the squares less the square of the mean: draws of 1 and 3 give 5 − 4 = 1.
    return {mean, squares / n - mean * mean};
}

class EnvSamplerEstimates : public BuiltEnvSampler {
  public:
    Estimate diffuse(const float4& normal, const std::function<double(const float4&)>& f, int n,
                     unsigned seed) const {
        return Estimator(
            *sampler,
            [&](float u, float v, float* p) {
                return sampler->MapPointGetProbability(u, v, normal, p);
            },
            f, snapshot(), n, seed);
    }
    std::function<double(const float4&)> snapshot() const {
        // The returned function holds this, so it must not outlive the fixture.
        return [this](const float4& d) { return radiance(d); };
    }
};

// Covers both poles, where u is ambiguous, the +z axis, and three arbitrary unit vectors. The seed
// is fixed, so the tests that call this share the same six normals.
std::vector<float4> TestNormals() {
    std::vector<float4> normals = {float4(0.0f, 1.0f, 0.0f, 0.0f), float4(0.0f, -1.0f, 0.0f, 0.0f),
                                   float4(0.0f, 0.0f, 1.0f, 0.0f)};
    std::mt19937 generator(17);
    std::normal_distribution<float> gauss;
    for (int i = 0; i < 3; ++i) {
        // Three independent normal numbers have no preferred direction, so scaling them to length
        // one gives a uniformly spread normal.
        float4 n(gauss(generator), gauss(generator), gauss(generator), 0.0f);
        normals.push_back(n * (1.0f / std::sqrt(gml::LengthSquared(n))));
    }
    return normals;
}

TEST_F(EnvSamplerEstimates, UniformWhiteMapIntegratesToOneForAnyNormal) {
    build([](int, int) { return float4(1.0f, 1.0f, 1.0f, 1.0f); });
    constexpr double kExponent = 10.0;
    for (const float4& n : TestNormals()) {
        const auto cosine = [n](const float4& d) {
            return std::max(0.0, static_cast<double>(gml::Dot4(n, d)));
        };
        EXPECT_NEAR(diffuse(n, cosine, 40000, 23).mean, 1.0, 0.02) << n[0] << " " << n[1];

        // The Phong lobes and the diffuse-plus-Phong mixture are unbiased too:
        // (1/π) ∫ cos^e dω = 2 / (e + 1), and the mixture integrates the cosine to 1.
        const auto lobe = [n, kExponent](const float4& d) {
            // The dot product is cut off at zero before the power: with an even exponent such as
            // 10, a negative value would turn positive and add a second lobe behind the surface.
            return std::pow(std::max(0.0, static_cast<double>(gml::Dot4(n, d))), kExponent);
        };
        const Estimate phong = Estimator(
            *sampler,
            [&](float u, float v, float* p) {
                return sampler->MapPointGetProbabilityForPhongLobe(u, v, n, kExponent, p);
            },
            lobe, snapshot(), 40000, 29);
        EXPECT_NEAR(phong.mean, 2.0 / (kExponent + 1.0), 0.02 * 2.0 / (kExponent + 1.0));
        // The integrand is the plain cosine although half of the draws are meant for the Phong
        // lobe. The mean still has to be 1, provided p is the density of the whole mixture and not
        // of the lobe that was picked.
        const Estimate mixed = Estimator(
            *sampler,
            [&](float u, float v, float* p) {
                return sampler->MapPointGetProbabilityForDiffusePlusPhongLobe(u, v, n, n, kExponent,
                                                                              0.5f, 0.5f, p);
            },
            cosine, snapshot(), 40000, 31);
        EXPECT_NEAR(mixed.mean, 1.0, 0.02);
    }
}

TEST_F(EnvSamplerEstimates, SmallSunMatchesBruteForceWithLessVarianceThanCosineSampling) {
    // A dim sky with a 4 × 4-texel sun of 2,000 times its brightness, high in the +x sky.
    build([](int x, int y) {
        // The sun is centred at u = 192/256 = 0.75, which is +x, and v = 42/128, where y is about
        // 0.51. It lights some of the test normals fully and others barely or not at all.
        const bool sun = x >= 190 && x < 194 && y >= 40 && y < 44;
        const float l = sun ? 100.0f : 0.05f;
        return float4(l, l, l, 1.0f);
    });
    for (const float4& n : TestNormals()) {
        const auto cosine = [n](const float4& d) {
            return std::max(0.0, static_cast<double>(gml::Dot4(n, d)));
        };
        const double expected = bruteForce(cosine);
        const Estimate importance = diffuse(n, cosine, 100000, 37);
        // A relative tolerance works because the sky alone contributes about 0.05, so the expected
        // value stays well above zero.
        EXPECT_NEAR(importance.mean, expected, 0.02 * expected) << n[0] << " " << n[1];

        // Cosine-weighted directions: the estimate of (1/π) ∫ L cos dω is L itself.
        std::mt19937 generator(41);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Picks an axis that is not nearly parallel to n. Crossing n with an almost parallel
        // vector gives a result too short to normalise accurately.
        const float4 helper = std::fabs(n[0]) < 0.9f ? float4(1.0f, 0.0f, 0.0f, 0.0f)
                                                     : float4(0.0f, 1.0f, 0.0f, 0.0f);
        float4 t = gml::Cross(n, helper);
        t = t * (1.0f / std::sqrt(gml::LengthSquared(t)));
        // Needs no scaling, since n and t are already perpendicular and of length one.
        const float4 b = gml::Cross(n, t);
        double sum = 0.0;
        double squares = 0.0;
        constexpr int kCosineSamples = 100000;
        for (int i = 0; i < kCosineSamples; ++i) {
            // The square root spreads points evenly over the unit disc; lifting them onto the
            // hemisphere with z = √(1 − r²) then gives a density of cos / π. A radius of 0.6
            // becomes a height of 0.8.
            const double r = std::sqrt(unit(generator));
            const double phi = 2.0 * kPi * unit(generator);
            const double z = std::sqrt(std::max(0.0, 1.0 - r * r));
            const float4 d = t * static_cast<float>(r * std::cos(phi)) +
                             b * static_cast<float>(r * std::sin(phi)) + n * static_cast<float>(z);
            const double value = radiance(d);
            sum += value;
            squares += value * value;
        }
        const double mean = sum / kCosineSamples;
        const double cosineVariance = squares / kCosineSamples - mean * mean;
        // Where the sun is in view, which is where the variance lies.
        if (expected > 0.06) {
            // The sky alone gives about 0.05, so an expected value above 0.06 means the sun
            // contributes; for the upward normal the total is near 0.19. Without the sun both
            // methods see a nearly constant sky, and the comparison would say little.
            EXPECT_LT(importance.variance, cosineVariance) << n[1];
        }
    }
}

TEST_F(EnvSamplerEstimates, AMixtureWeightedOneAndZeroFollowsItsFirstLobeAlone) {
    build([](int x, int y) {
        // The remainder runs from 0 to 16, so l lies between 0.1 and 16.1 and no texel is black.
        // Texel (2, 1) gives 27 % 17 = 10, hence 10.1.
        const float l = 0.1f + static_cast<float>((x * 7 + y * 13) % 17);
        return float4(l, 0.5f * l, 0.25f * l, 1.0f);
    });
    std::mt19937 generator(43);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const float4& n : TestNormals()) {
        const AreaSampler* diffuseLobe = sampler->getDiffuseAreaSampler(n);
        const AreaSampler* phongLobe = sampler->getPhongAreaSampler(n, 20.0f);
        for (int i = 0; i < 200; ++i) {
            // Drawn into variables first, so that both calls get the same pair. The test compares
            // point by point, which also requires the mixture to pass u and v on unchanged when
            // its first weight is 1.
            const float u = unit(generator);
            const float v = unit(generator);
            float single = 0.0f;
            float mixed = 0.0f;
            const float4 a =
                sampler->MapPointGetProbabilityForAreaSampler(diffuseLobe, u, v, n, &single);
            const float4 b = sampler->MapPointGetProbabilityForAreaSamplers(
                diffuseLobe, phongLobe, 1.0f, 0.0f, u, v, n, &mixed);
            EXPECT_NEAR(a[0], b[0], 1e-4f);
            EXPECT_NEAR(a[1], b[1], 1e-4f);
            EXPECT_NEAR(single, mixed, 1e-3f * single);
        }
    }
    // Bins: 1,344 directions in 32 rows; the poles fall in the first and last row.
    EXPECT_EQ(sampler->numDirections(), 1344);
    // Rows near a pole hold far fewer directions than those by the equator, because their circles
    // are shorter.
    EXPECT_EQ(sampler->directionsInRow(0), 6);
    EXPECT_EQ(sampler->directionsInRow(15), 64);
    // rowOffset(r) serves as the first bin of row r, so a bin below rowOffset(1) is in row 0 and
    // one at or above rowOffset(31) is in the last of the 32 rows.
    EXPECT_LT(sampler->directionBin(float4(0.0f, 1.0f, 0.0f, 0.0f)), sampler->rowOffset(1));
    EXPECT_GE(sampler->directionBin(float4(0.0f, -1.0f, 0.0f, 0.0f)), sampler->rowOffset(31));
}

}  // namespace
