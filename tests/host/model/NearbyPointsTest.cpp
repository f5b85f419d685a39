// The points near each point against a test of every pair in float: crowds that lie wholly
// within the reach, crowds that its edge crosses, points spread over many cells, points on the
// reach's edge and points that are not finite. Every point within the reach is found once,
// alone or in a group taken whole, and no other.

#include "host/model/NearbyPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace marvane_host;

bool WithinInFloat(const Float3& q, const Float3& p, float distance) {
    const Float3 d = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= distance * distance;
}

struct Cloud {
    std::string what;
    std::vector<Float3> points;
    float distance;
    bool mostlyInGroups = false;  // whether most pairs should come in groups taken whole
};

// n points drawn in a box of the given size at the origin, and the far point given.
Cloud Drawn(std::string what, int n, const Float3& size, const Float3& far, float distance,
            unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Cloud cloud{std::move(what), {far}, distance};
    for (int i = 0; i < n; ++i)
        cloud.points.push_back(
            {size[0] * unit(random), size[1] * unit(random), size[2] * unit(random)});
    return cloud;
}

TEST(NearbyPoints, EveryPointWithinTheReachIsFoundOnceAndNoOther) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    std::vector<Cloud> clouds = {
        Drawn("a crowd within the reach", 3000, {0.006f, 0.006f, 0.001f}, {0, 0, 100}, 0.01f, 1),
        Drawn("a flat crowd that the reach's edge crosses", 4000, {0.03f, 0.03f, 0.0f}, {0, 0, 100},
              0.01f, 2),
        Drawn("a solid crowd that the reach's edge crosses", 4000, {0.02f, 0.02f, 0.02f},
              {0, 0, 100}, 0.01f, 3),
        Drawn("points spread over many cells", 3000, {10.0f, 10.0f, 10.0f}, {0, 0, 100}, 0.3f, 4),
        Drawn("a crowd of tiny distances", 2000, {1e-16f, 1e-16f, 1e-16f}, {0, 0, 1e-12f}, 1e-16f,
              5),
    };
    // A row whose neighbours lie exactly on the reach's edge, in float, and points that are
    // not finite among a crowd.
    clouds[0].mostlyInGroups = true;
    Cloud row{"a row a reach apart", {}, 0.25f};
    for (int i = 0; i < 400; ++i)
        row.points.push_back({0.25f * float(i % 20), 0.0f, 0.001f * float(i / 20)});
    clouds.push_back(row);
    Cloud odd = Drawn("a crowd with points that are not finite", 1000, {0.005f, 0.005f, 0.005f},
                      {1, 1, 1}, 0.01f, 6);
    odd.points.push_back({kNaN, 0, 0});
    odd.points.push_back({0, kInfinity, 0});
    odd.points.push_back({-kInfinity, kNaN, 0});
    clouds.push_back(odd);
    // A reach whose square and whose search box pass float's range.
    clouds.push_back({"points across float's range",
                      {{-3e38f, 0, 0}, {3e38f, 1, 0}, {0, 0, 0}, {1e38f, -1e38f, 0}, {0, 0, 3e38f}},
                      1e38f});

    for (const Cloud& cloud : clouds) {
        const NearbyPoints nearby(cloud.points, cloud.distance);
        PointsInReach found;
        std::size_t tests = 0, wrong = 0, inGroups = 0;
        std::vector<int> seen(cloud.points.size(), 0);
        for (std::size_t p = 0; p < cloud.points.size(); ++p) {
            nearby.Find(p, found, tests);
            std::fill(seen.begin(), seen.end(), 0);
            for (const int32_t q : found.points)
                ++seen[std::size_t(q)];
            for (const int32_t g : found.groups)
                for (const int32_t q : nearby.PointsOf(std::size_t(g))) {
                    ++seen[std::size_t(q)];
                    ++inGroups;
                }
            const Float3& at = cloud.points[p];
            const bool finite =
                std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]);
            for (std::size_t q = 0; q < cloud.points.size(); ++q) {
                const int expected =
                    q == p || (finite && WithinInFloat(cloud.points[q], at, cloud.distance));
                if (seen[q] != expected && ++wrong <= 3)
                    ADD_FAILURE() << cloud.what << ": point " << q << " is found " << seen[q]
                                  << " times near point " << p << ", not " << expected;
            }
        }
        EXPECT_EQ(wrong, 0u) << cloud.what;
        if (cloud.mostlyInGroups) {
            EXPECT_GT(inGroups, cloud.points.size() * cloud.points.size() / 2) << cloud.what;
        }
    }
}

}  // namespace
