// The discretisation of a speed profile: the published cases, and the invariant that every
// ramp between two speed points takes the time its linear ramp takes.

#include "engine/print/KivPrinterCodeMoveSequenceSpeedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using Profile = KivPrinterCodeMoveSequenceSpeedData;
using Entries = std::vector<std::pair<float, float>>;

Entries Discretised(float speed, const Entries& points) {
    Profile profile(speed);
    for (const auto& [position, pointSpeed] : points)
        profile.AddSpeedPoint(position, pointSpeed);
    profile.DiscretizeSpeedPoints();
    EXPECT_TRUE(profile.fDiscretized);
    Entries out;
    for (const Profile::SpeedPoint& point : profile.fSpeedPoints)
        out.emplace_back(point.position, point.speed);
    return out;
}

void ExpectEntries(const Entries& actual, const Entries& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-3f) << "entry " << i;
        EXPECT_FLOAT_EQ(actual[i].second, expected[i].second) << "entry " << i;
    }
}

}  // namespace

TEST(KivPrinterCodeMoveSequenceSpeedDataTest, KnownProfilesGiveTheirPiecewiseConstantEntries) {
    // T = 4/3 s, six steps of the ramp 600 -> 1200.
    ExpectEntries(Discretised(600.0f, {{20.0f, 1200.0f}}), {{0.0f, 650.0f},
                                                            {2.407f, 750.0f},
                                                            {5.185f, 850.0f},
                                                            {8.333f, 950.0f},
                                                            {11.852f, 1050.0f},
                                                            {15.741f, 1150.0f},
                                                            {20.0f, 1200.0f}});
    // T = 1/3 s: one step at the mean speed.
    ExpectEntries(Discretised(600.0f, {{5.0f, 1200.0f}}), {{0.0f, 900.0f}, {5.0f, 1200.0f}});
    // Five steps all at 600: one entry, and the end's equal speed is not repeated.
    ExpectEntries(Discretised(600.0f, {{11.0f, 600.0f}}), {{0.0f, 600.0f}});
    // A point at the start changes the speed at once.
    ExpectEntries(Discretised(600.0f, {{0.0f, 300.0f}}), {{0.0f, 300.0f}});
    EXPECT_TRUE(Discretised(600.0f, {}).empty());
}

TEST(KivPrinterCodeMoveSequenceSpeedDataTest, DiscretisingTwiceOrAfterMorePointsChangesNothing) {
    Profile profile(600.0f);
    profile.AddSpeedPoint(20.0f, 1200.0f);
    profile.DiscretizeSpeedPoints();
    const auto first = profile.fSpeedPoints.size();
    profile.DiscretizeSpeedPoints();
    EXPECT_EQ(profile.fSpeedPoints.size(), first);
    profile.AddSpeedPoint(40.0f, 300.0f);
    EXPECT_TRUE(profile.fDiscretized);
    profile.DiscretizeSpeedPoints();
    EXPECT_EQ(profile.fSpeedPoints.size(), first + 1);
    EXPECT_EQ(profile.fSpeedPoints.back().position, 40.0f);
}

TEST(KivPrinterCodeMoveSequenceSpeedDataTest, RandomPositiveProfilesKeepTheirTravelTime) {
    std::mt19937 random(20261229);
    std::uniform_real_distribution<float> speed(50.0f, 6000.0f);
    std::uniform_real_distribution<float> step(0.5f, 40.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const float start = speed(random);
        Profile profile(start);
        double expectedSeconds = 0.0;
        float position = 0.0f;
        float previous = start;
        const int count = 1 + trial % 6;
        for (int i = 0; i < count; ++i) {
            const float distance = step(random);
            const float next = speed(random);
            position += distance;
            profile.AddSpeedPoint(position, next);
            expectedSeconds += 60.0 * 2.0 * distance / (previous + next);
            previous = next;
        }
        profile.DiscretizeSpeedPoints();

        // Each entry holds from its position to the next one; the last marks the end.
        const auto& entries = profile.fSpeedPoints;
        ASSERT_GE(entries.size(), 1u);
        EXPECT_FLOAT_EQ(entries.back().position, position);
        double seconds = 0.0;
        for (std::size_t i = 0; i + 1 < entries.size(); ++i)
            seconds += 60.0 * (entries[i + 1].position - entries[i].position) / entries[i].speed;
        EXPECT_NEAR(seconds, expectedSeconds, 1e-3 * expectedSeconds) << "trial " << trial;
    }
}

TEST(KivPrinterCodeMoveSequenceSpeedDataTest, SpeedsSummingToZeroGiveOneFiniteEntry) {
    // The ramp 0 -> 0 would take forever; it becomes one step at their mean.
    ExpectEntries(Discretised(0.0f, {{10.0f, 0.0f}}), {{0.0f, 0.0f}});
    // A hugely long, slow ramp makes a bounded number of entries.
    const Entries slow = Discretised(0.001f, {{1.0e6f, 0.002f}});
    EXPECT_LE(slow.size(), 5000u);
    for (const auto& [position, entrySpeed] : slow) {
        EXPECT_TRUE(std::isfinite(position));
        EXPECT_TRUE(std::isfinite(entrySpeed));
    }
}
