#include "engine/quor/src/DataStructs/QuorTreeSAH.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Quor::BBox;
using Quor::ITreeSAH;

struct Span {
    float lo;
    float hi;
    int weight;
};

struct Best {
    float cost = ITreeSAH::kNoCost;
    float position = 0.0f;
    bool planarLeft = false;
};

// Every candidate plane of objects that are not flat on the axis, evaluated from the spans
// themselves in the sweep's order (by position, the ends of a position before its starts),
// the first of equal costs winning. At an end, the area above starts at the next event when
// nothing straddles the plane.
Best BruteForce(const std::vector<Span>& spans, const BBox& box, int axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float ex = box.extent(0), ey = box.extent(1), ez = box.extent(2);
    const float A = box.extent(u) * box.extent(v);
    const float P = box.extent(u) + box.extent(v);
    const float inverse = 2.0f / (2.0f * (ex * ey + ex * ez + ey * ez));
    const float minimum = box.mvMin[axis], maximum = box.mvMax[axis];
    auto cost = [&](int below, int above, float lowerLength, float upperLength) {
        return (static_cast<float>(below) * (lowerLength * P + A) +
                static_cast<float>(above) * (std::max(0.0f, upperLength) * P + A)) *
               inverse;
    };

    std::set<float> positions;
    for (const Span& s : spans) {
        positions.insert(s.lo);
        positions.insert(s.hi);
    }
    Best best;
    auto consider = [&](float c, float p, bool planarLeft) {
        if (c < best.cost) best = Best{c, p, planarLeft};
    };
    for (auto at = positions.begin(); at != positions.end(); ++at) {
        const float p = *at;
        int below = 0, above = 0, straddling = 0;
        bool ends = false, starts = false;
        for (const Span& s : spans) {
            if (s.lo < p) below += s.weight;
            if (s.hi > p) above += s.weight;
            if (s.lo < p && p < s.hi) straddling += s.weight;
            ends |= s.hi == p;
            starts |= s.lo == p;
        }
        if (ends && p != maximum) {
            const auto next = std::next(at);
            const float following = starts ? p : (next != positions.end() ? *next : p);
            const float q = straddling == 0 ? following : p;
            consider(cost(below, above, p - minimum, maximum - q), p, false);
        }
        if (starts && p != minimum) consider(cost(below, above, p - minimum, maximum - p), p, true);
    }
    return best;
}

// Spans on a grid of positions, so that many share an end or a start, with weights of whole
// hierarchies as well as of single triangles.
std::vector<Span> RandomSpans(std::mt19937& random, int count, float lo, float hi, int steps) {
    std::uniform_int_distribution<int> step(0, steps);
    std::uniform_int_distribution<int> weight(1, 40);
    std::vector<Span> spans;
    while (static_cast<int>(spans.size()) < count) {
        float a = lo + (hi - lo) * static_cast<float>(step(random)) / static_cast<float>(steps);
        float b = lo + (hi - lo) * static_cast<float>(step(random)) / static_cast<float>(steps);
        if (a == b) continue;
        if (b < a) std::swap(a, b);
        spans.push_back(Span{a, b, weight(random) == 1 ? 500 : 1});
    }
    return spans;
}

// Few and many events (the small sort and the radix sort), ranges that cross zero, that span
// a factor of many thousands and that differ only in the last bits of the mantissa.
TEST(QuorTreeSAH, SweepFindsTheCheapestPlaneOfABruteForceSearch) {
    struct Case {
        int count;
        float lo;
        float hi;
        int steps;
    };
    const Case cases[] = {
        {10, -2.0f, 3.0f, 64},     {40, -2.0f, 3.0f, 64},
        {1000, -8.0f, 8.0f, 512},  {3000, 0.001f, 4000.0f, 1 << 20},
        {700, 1.0f, 1.0001f, 800}, {5000, -1e6f, -0.5f, 4096},
        {300, 5.0f, 6.0f, 4},
    };
    std::mt19937 random(41);
    for (const Case& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message()
                         << c.count << " spans in [" << c.lo << ", " << c.hi << "], axis " << axis);
            const std::vector<Span> spans = RandomSpans(random, c.count, c.lo, c.hi, c.steps);
            BBox box;
            box.mvMin = Quor::float4(-1.0f, -2.0f, -0.5f, 0.0f);
            box.mvMax = Quor::float4(2.0f, 1.0f, 3.0f, 0.0f);
            box.mvMin[axis] = c.lo;
            box.mvMax[axis] = c.hi;

            ITreeSAH sah;
            ASSERT_TRUE(sah.reserve(2 * c.count));
            sah.begin(axis, c.lo, c.hi);
            for (const Span& s : spans)
                sah.addObject(s.lo, s.hi, s.weight);
            Quor::SplitRecord split;
            sah.sweep(box, split);

            const Best expected = BruteForce(spans, box, axis);
            EXPECT_EQ(sah.getBestCost(), expected.cost);
            EXPECT_EQ(sah.getBestPosition(), expected.position);
            EXPECT_EQ(sah.getBestPlanarLeft(), expected.planarLeft);
        }
    }
}

}  // namespace
