/*
 * Tests the cumulative-table search of ImportanceSampler1D, the sampling of a weighted set of such
 * tables, and the grid that Integrator2D derives from a sample count. The sampler tests go through
 * Fill, which sizes the table, writes the cell weights and then builds the running sums that the
 * searches read. Those steps have to stay in that order, because the sums are taken over the
 * weights already stored. The layout test needs no table and compares the integrator's getters
 * with rows of expected numbers.
 */
#include "engine/quor/src/samplers/QuorImportanceSampler1D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/quor/src/samplers/QuorIntegrator2D.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using namespace Quor;

void Fill(ImportanceSampler1D& sampler, const std::vector<float>& weights) {
    sampler.createIntegralTable(static_cast<int>(weights.size()));
    for (std::size_t i = 0; i < weights.size(); ++i)
        sampler.values()[i] = weights[i];
    sampler.computeIntegralTable();
}

// Starts from -1, which is no valid index, so a search that writes nothing shows up in the
// comparison.
int Search(const ImportanceSampler1D& sampler, float value) {
    int index = -1;
    sampler.mapValueToUnclippedIndex(value, &index);
    return index;
}

TEST(ImportanceSampler1D, SearchAnswersTheUpperEndOfTheCell) {
    ImportanceSampler1D sampler;
    Fill(sampler, {1, 1, 1, 1});
    const float expected[] = {0, 1, 2, 3, 4};
    // Four weights give five sums: entry i is the total of the cells before it, and entry 4 is the
    // whole total.
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(sampler.integralValues()[i], expected[i]);
    EXPECT_EQ(Search(sampler, 0.5f), 1);  // inside cell 0
    EXPECT_EQ(Search(sampler, 2.0f), 2);  // exactly on an entry
    EXPECT_EQ(Search(sampler, 4.0f), 4);
    // The unclipped search answers 4 for the total, one past the last cell; the clipped form has
    // to stay within cells 0 to 3.
    int clipped = -1;
    sampler.mapValueToIndex(4.0f, &clipped);
    EXPECT_EQ(clipped, 3);
    EXPECT_FLOAT_EQ(sampler.invTotal(), 0.25f);
}

TEST(ImportanceSampler1D, AllZeroRowKeepsAFiniteTotal) {
    ImportanceSampler1D sampler;
    Fill(sampler, {0, 0, 0, 0});
    // The sums stay zero up to entry 3 and the total becomes 1e-8, so its inverse is finite. Any
    // positive value up to that total, such as 0.5e-8, therefore falls in the last cell.
    EXPECT_EQ(sampler.integralValues()[3], 0.0f);
    EXPECT_EQ(sampler.total(), 1e-8f);
    EXPECT_FLOAT_EQ(sampler.invTotal(), 1e8f);
    EXPECT_EQ(Search(sampler, 0.0f), 2);  // the first probe meets an equal entry
    EXPECT_EQ(Search(sampler, 0.5e-8f), 4);
}

TEST(ImportanceSampler1D, SameSizeKeepsContentsAndZeroSizeOnlyReports) {
    quor_test::LogCapture log;
    ImportanceSampler1D sampler;
    Fill(sampler, {2, 3});
    sampler.createIntegralTable(2);
    EXPECT_EQ(sampler.values()[1], 3.0f);
    sampler.createIntegralTable(0);
    EXPECT_NE(log.text().find("Zero size passed to createIntegralTable!"), std::string::npos);
    EXPECT_EQ(sampler.size(), 2);
    EXPECT_EQ(sampler.values()[0], 2.0f);
}

TEST(ImportanceSampler1D, MixedSetIsTheWeightedSumOfItsTables) {
    ImportanceSampler1D a;
    ImportanceSampler1D b;
    Fill(a, {1, 0, 0, 1});
    Fill(b, {0, 2, 2, 0});
    const ImportanceSampler1D* set[] = {&a, &b};
    const float weights[] = {2.0f, 0.5f};
    // Mixed cells (2, 1, 1, 2), cumulative (0, 2, 3, 4, 6).
    const float cumulative[] = {0, 2, 3, 4, 6};
    for (int i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(getIntegralValueSet(set, weights, 2, i), cumulative[i]);

    // The coordinate is the inverse of the mixed distribution's cumulative function.
    for (float value : {0.1f, 0.3f, 0.4f, 0.6f, 0.9f}) {
        int cell = -1;
        float fraction = 0;
        float density = 0;
        const float t = mapValueToCoordinateSet(set, weights, 2, &cell, &fraction, &density, value);
        // Scales the uniform number to the mixed total. For 0.4 the target is 2.4, which lies in
        // cell 1 between 2 and 3, so the fraction is 0.4, the coordinate (1 + 0.4) / 4 = 0.35 and
        // the density 1.
        const float target = value * 6.0f;
        int expectedCell = 0;
        // The strict comparison leaves a target that equals a boundary in the lower cell, and the
        // limit of 3 keeps the index on a real cell.
        while (expectedCell < 3 && cumulative[expectedCell + 1] < target)
            ++expectedCell;
        EXPECT_EQ(cell, expectedCell) << value;
        const float lo = cumulative[expectedCell];
        const float hi = cumulative[expectedCell + 1];
        EXPECT_NEAR(t, (expectedCell + (target - lo) / (hi - lo)) / 4.0f, 1e-5f) << value;
        EXPECT_FLOAT_EQ(density, hi - lo);
        EXPECT_NEAR(fraction, t * 4.0f - expectedCell, 1e-5f);
    }
    // A uniform number of 1 stays inside the last cell.
    int cell = -1;
    float fraction = 0;
    float density = 0;
    const float t = mapValueToCoordinateSet(set, weights, 2, &cell, &fraction, &density, 1.0f);
    EXPECT_EQ(cell, 3);
    EXPECT_LE(t, 1.0f);
}

// One requested count and the layout expected from it. The total is rows times columns and can be
// smaller than the request: 7 becomes 3 × 2 = 6 and 10 becomes 3 × 3 = 9. Power-of-two grids have
// masks of size minus one, so 8 gives 3, 1 and 7 with a shift of 3; the other grids expect 1 in
// all four fields. Zero and negative counts give the single-sample layout.
struct LayoutCase {
    int n;
    int vSamples;  // columns
    int uSamples;  // rows
    int total;
    bool powerOfTwo;
    int uMask, vMask, totalMask;
    int totalShift;
};

TEST(Integrator2D, SampleCountBecomesTheStratumGrid) {
    const LayoutCase cases[] = {
        {1, 1, 1, 1, true, 0, 0, 0, 0},    {2, 1, 2, 2, true, 1, 0, 1, 1},
        {7, 2, 3, 6, false, 1, 1, 1, 1},   {8, 2, 4, 8, true, 3, 1, 7, 3},
        {9, 3, 3, 9, false, 1, 1, 1, 1},   {10, 3, 3, 9, false, 1, 1, 1, 1},
        {12, 3, 4, 12, false, 1, 1, 1, 1}, {16, 4, 4, 16, true, 3, 3, 15, 4},
        {36, 6, 6, 36, false, 1, 1, 1, 1}, {64, 8, 8, 64, true, 7, 7, 63, 6},
        {0, 1, 1, 1, true, 0, 0, 0, 0},    {-5, 1, 1, 1, true, 0, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        Integrator2D integrator;
        integrator.setNumberOfSamples(c.n);
        SCOPED_TRACE(c.n);
        EXPECT_EQ(integrator.vSamples(), c.vSamples);
        EXPECT_EQ(integrator.uSamples(), c.uSamples);
        EXPECT_EQ(integrator.totalSamples(), c.total);
        EXPECT_EQ(integrator.isPowerOfTwo(), c.powerOfTwo);
        EXPECT_EQ(integrator.uMask(), c.uMask);
        EXPECT_EQ(integrator.vMask(), c.vMask);
        EXPECT_EQ(integrator.totalMask(), c.totalMask);
        EXPECT_EQ(integrator.totalShift(), c.totalShift);
        EXPECT_FLOAT_EQ(integrator.invTotalSamples(), 1.0f / c.total);
        EXPECT_FLOAT_EQ(integrator.invUSamples(), 1.0f / c.uSamples);
    }
    Integrator2D twelve;
    twelve.setNumberOfSamples(12);
    // The shifts are rounded down: 4 rows give 2 exactly, while 3 columns give 1.
    EXPECT_EQ(twelve.uShift(), 2);  // stored although the grid is not a power-of-two grid
    EXPECT_EQ(twelve.vShift(), 1);
}

}  // namespace
