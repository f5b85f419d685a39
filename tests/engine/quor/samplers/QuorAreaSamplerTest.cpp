/*
 * Fills small tables of cell values, maps points of the unit square through the sampler and checks
 * that cells are hit in proportion to their values. The main test draws four million points from a
 * seeded generator and compares the histogram with the table by a chi-square test, together with
 * the probability reported for each point. The others use tables small enough to invert by hand,
 * or tables with zero and vanishing cells, where a division by zero or a step out of the square
 * would show.
 */
#include "engine/quor/src/samplers/QuorAreaSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"

namespace {

using namespace Quor;

// Values are given row by row, so cell (x, y) is at y * width + x. The order of calls matters: the
// table gets its size first, then its values, and the sums are computed last, from the values set
// by then.
Ref<AreaSampler> Table(int width, int height, const std::vector<float>& values) {
    Ref<AreaSampler> sampler(new AreaSampler);
    sampler->createIntegralTable(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sampler->setValue(x, y, values[static_cast<std::size_t>(y * width + x)]);
    sampler->computeIntegralTable();
    return sampler;
}

// The clamp keeps coordinate 1 in the last cell: with 12 cells it scales to 12, which is one past
// the end, and becomes 11.
int CellOf(float coordinate, int size) {
    return std::clamp(static_cast<int>(std::floor(coordinate * static_cast<float>(size))), 0,
                      size - 1);
}

// The cell of a mapped point; a point on a cell edge belongs to either cell, and is given to
// the one the sampler can choose.
int CellOfPoint(const float4& p, int width, int height, const std::vector<float>& values) {
    constexpr float kEdge = 1e-5f;
    const int x = CellOf(p[0], width);
    const int y = CellOf(p[1], height);
    const auto value = [&](int cx, int cy) {
        return values[static_cast<std::size_t>(cy * width + cx)];
    };
    int bestX = x;
    int bestY = y;
    // A cell of value 0 cannot be chosen, so a point found in one was rounded across an edge and
    // belongs to a neighbour. If no neighbour with a value lies close enough, the empty cell is
    // kept, and the histogram test then fails on it.
    if (value(x, y) == 0.0f) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int cx = x + dx;
                const int cy = y + dy;
                if (cx < 0 || cy < 0 || cx >= width || cy >= height || value(cx, cy) == 0.0f)
                    continue;
                // The gap is the distance from the point to the cell along one axis, and 0 inside
                // it. With width 12, cell 3 starts at 0.25, so a point at 0.249995 has a gap of
                // about 5e-6 and still counts as touching it.
                const float gapX = std::max({0.0f, static_cast<float>(cx) / width - p[0],
                                             p[0] - static_cast<float>(cx + 1) / width});
                const float gapY = std::max({0.0f, static_cast<float>(cy) / height - p[1],
                                             p[1] - static_cast<float>(cy + 1) / height});
                if (gapX <= kEdge && gapY <= kEdge) {
                    bestX = cx;
                    bestY = cy;
                }
            }
        }
    }
    return bestY * width + bestX;
}

// Within rounding of a cell edge, where a point belongs to both cells.
bool NearEdge(float coordinate, int size) {
    const float scaled = coordinate * static_cast<float>(size);
    // The tolerance is a fraction of a cell, not of the square: with 12 cells, 1e-4 is about 8e-6
    // of the coordinate.
    return std::fabs(scaled - std::round(scaled)) < 1e-4f;
}

// The upper critical value of chi-square with k degrees of freedom at p = 0.001
// (Wilson–Hilferty).
double ChiSquareCritical(int k) {
    // This is the normal quantile that leaves 0.001 above it. For k = 50, a is 0.00444 and the
    // result is about 86.7.
    const double z = 3.0902;
    const double a = 2.0 / (9.0 * k);
    return k * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

TEST(AreaSampler, HistogramFollowsATableWithZeroCellsAndAMillionToOneRange) {
    constexpr int kWidth = 12;
    constexpr int kHeight = 9;
    std::mt19937 random(20261228);
    std::uniform_real_distribution<float> exponent(0.0f, 6.0f);
    std::vector<float> values(kWidth * kHeight);
    for (float& v : values)
        v = std::pow(10.0f, exponent(random));
    // The two ends of the range are set by hand, so the ratio of a million does not depend on the
    // random draw.
    values[0] = 1.0f;
    values[1] = 1e6f;
    for (int x = 0; x < kWidth; ++x)
        values[4 * kWidth + x] = 0.0f;  // a whole empty row
    for (int i : {13, 14, 50, 77, 96, 107})
        values[i] = 0.0f;  // empty cells inside full rows, at both row ends too
    const Ref<AreaSampler> sampler = Table(kWidth, kHeight, values);
    double total = 0;
    for (float v : values)
        total += v;

    constexpr int kSamples = 4'000'000;
    std::vector<double> observed(values.size(), 0.0);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    int probabilityMismatches = 0;
    for (int i = 0; i < kSamples; ++i) {
        float probability = -1;
        const float4 p =
            sampler->mapPointGetProbability(uniform(random), uniform(random), &probability);
        ASSERT_TRUE(p[0] >= 0.0f && p[0] <= 1.0f && p[1] >= 0.0f && p[1] <= 1.0f);
        const int cell = CellOfPoint(p, kWidth, kHeight, values);
        observed[static_cast<std::size_t>(cell)] += 1;
        const double expected = values[static_cast<std::size_t>(cell)] / total;
        const bool onEdge = NearEdge(p[0], kWidth) || NearEdge(p[1], kHeight);
        // On an edge the cell worked out here may be the neighbour of the one the sampler chose,
        // and the probabilities of the two can differ by a factor of a million, so only points
        // clear of the edges are compared.
        if (!onEdge && std::fabs(probability - expected) > 1e-4 * expected) ++probabilityMismatches;
    }
    EXPECT_EQ(probabilityMismatches, 0);

    double chiSquare = 0;
    // Starts at -1 because the expected counts are scaled to the number of samples, which takes
    // away one degree of freedom.
    int degrees = -1;
    double pooledExpected = 0;
    double pooledObserved = 0;
    for (std::size_t c = 0; c < values.size(); ++c) {
        const double expected = kSamples * values[c] / total;
        if (values[c] == 0.0f) {
            EXPECT_EQ(observed[c], 0.0) << "empty cell " << c;
            continue;
        }
        // The chi-square approximation is poor for cells with few expected hits. The total is at
        // least 1e6, so a cell of value 1 expects at most 4 of the 4 million samples; such cells
        // are added up and tested as one.
        if (expected < 10) {
            pooledExpected += expected;
            pooledObserved += observed[c];
            continue;
        }
        chiSquare += (observed[c] - expected) * (observed[c] - expected) / expected;
        ++degrees;
    }
    if (pooledExpected >= 10) {
        chiSquare +=
            (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
        ++degrees;
    }
    // Guards the test itself: if most cells fell into the pool, the comparison would say little
    // about the shape of the histogram.
    ASSERT_GT(degrees, 50);
    EXPECT_LT(chiSquare, ChiSquareCritical(degrees)) << degrees << " degrees of freedom";
}

TEST(AreaSampler, SmallTablesMapAsTheirCumulativeFunctions) {
    const Ref<AreaSampler> single = Table(1, 1, {5.0f});
    // The scale is the number of cells over the total, here 1 / 5.
    EXPECT_FLOAT_EQ(single->densityScale(), 0.2f);
    for (float u : {0.0f, 0.3f, 0.77f, 1.0f}) {
        float probability = 0;
        const float4 p = single->mapPointGetProbability(u, 1.0f - u, &probability);
        EXPECT_NEAR(p[0], u, 1e-6f);
        EXPECT_NEAR(p[1], 1.0f - u, 1e-6f);
        EXPECT_FLOAT_EQ(probability, 1.0f);
    }

    const Ref<AreaSampler> pair = Table(2, 1, {1.0f, 3.0f});
    float probability = 0;
    float4 p = pair->mapPointGetProbability(0.2f, 0.5f, &probability);
    // The first cell holds 1/4 of the mass and spans 0..0.5, so u = 0.2 lies at 0.8 of it and maps
    // to 0.4.
    EXPECT_NEAR(p[0], 0.2f / 0.25f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(probability, 0.25f);
    p = pair->mapPointGetProbability(0.7f, 0.5f, &probability);
    // The second cell takes u from 0.25 to 1, so 0.7 lies at 0.6 of it and maps to 0.8. At u =
    // 0.25, tested below, both formulas meet at 0.5.
    EXPECT_NEAR(p[0], 0.5f + (0.7f - 0.25f) / 0.75f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(probability, 0.75f);
    EXPECT_NEAR(pair->mapPoint(0.25f, 0.5f)[0], 0.5f, 1e-5f);
    // u = 1 and v = 1 stay in the last cell.
    p = pair->mapPointGetProbability(1.0f, 1.0f, &probability);
    EXPECT_LE(p[0], 1.0f);
    EXPECT_GT(p[0], 0.5f);
    EXPECT_LE(p[1], 1.0f);
    EXPECT_FLOAT_EQ(probability, 0.75f);
}

TEST(AreaSampler, AllZeroTableStillMapsInsideTheSquare) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 3;
    const Ref<AreaSampler> empty = Table(kWidth, kHeight, std::vector<float>(12, 0.0f));
    // Every row totals 1e-8, so the marginal total is H · 1e-8.
    EXPECT_FLOAT_EQ(empty->marginalSampler()->total(), kHeight * 1e-8f);
    // Twelve cells over a total of 3e-8 give 4e8, so the tolerance has to be relative to the
    // value.
    EXPECT_NEAR(empty->densityScale(), kWidth * 1e8f, kWidth * 1e8f * 1e-5f);
    for (float u : {0.0f, 0.4f, 1.0f}) {
        const float4 p = empty->mapPoint(u, u);
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
        EXPECT_GE(p[0], 0.0f);
        EXPECT_LE(p[0], 1.0f);
        EXPECT_GE(p[1], 0.0f);
        EXPECT_LE(p[1], 1.0f);
    }
}

TEST(AreaSampler, ZeroWidthAndThinCellsNeitherDivideByZeroNorLeaveTheSquare) {
    // Cells of no width where the search can stop (value 0 lands on a run of equal entries)
    // and cells too thin for float next to huge ones.
    const Ref<AreaSampler> sampler =
        Table(6, 2, {0, 0, 1e7f, 1e-7f, 0, 1e7f, 0, 0, 0, 1, 1e-30f, 0});
    float previousU = -1;
    for (int i = 0; i <= 20000; ++i) {
        const float u = static_cast<float>(i) / 20000.0f;
        for (float v : {0.0f, 0.3f, 1.0f}) {
            const float4 p = sampler->mapPoint(u, v);
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << u << ", " << v;
            ASSERT_TRUE(p[0] >= 0.0f && p[0] <= 1.0f && p[1] >= 0.0f && p[1] <= 1.0f)
                << u << ", " << v;
        }
        // Within one row the mapping is monotonic.
        const float mapped = sampler->mapPoint(u, 0.3f)[0];
        // The first row holds nearly all of the mass, so v = 0.3 stays in it for every u, and the
        // points compared here all come from the same row.
        EXPECT_GE(mapped, previousU) << u;
        previousU = mapped;
    }
}

TEST(AreaSampler, DensityLookupsReadTheScaledCells) {
    const Ref<AreaSampler> sampler = Table(2, 2, {1, 2, 3, 6});  // total 12, scale 1/3
    EXPECT_FLOAT_EQ(sampler->densityScale(), 4.0f / 12.0f);
    EXPECT_FLOAT_EQ(sampler->nearestDensity(0.75f, 0.25f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(sampler->nearestDensity(1.0f, 1.0f), 2.0f);
    // The centre of the square is equally far from all four cells, so the result is their mean, 3,
    // times the scale.
    EXPECT_FLOAT_EQ(sampler->weightedDensity(0.5f, 0.5f), 3.0f / 3.0f);
    EXPECT_FLOAT_EQ(sampler->minWeightedDensity(0.1f, 0.1f), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(sampler->maxWeightedDensity(0.0f, 0.0f, false), 2.0f);  // (1,1) is a neighbour
    // This lookup returns the cell's value as it was set; scaled like the others it would be 2.
    EXPECT_FLOAT_EQ(sampler->density(0.9f, 0.9f), 6.0f);

    const Ref<AreaSampler> column = Table(1, 3, {1, 1, 2});
    // A table one cell wide has no second column to blend with, and the result must still be
    // finite.
    EXPECT_TRUE(std::isfinite(column->weightedDensity(0.9f, 0.9f)));
}

}  // namespace
