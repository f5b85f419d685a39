// What the optical-flow kit is told: the declared parameters and clips, the requested
// time, the sums and differences over frames, and the stops on a broken contract.
#include "kronos/stereokronoslibrary/KronosStereoInterpolateHost.h"

#include <gtest/gtest.h>

#include <vector>

#include "kronos/stereokronoslibrary/KronosStereoInterpolateProblem.h"

namespace {

// Every byte of the left view is 10 and of the right 20, alpha included, so a blend of the two
// depends on the time alone.
struct Pair {
    static constexpr int kWidth = 4, kHeight = 3;
    std::vector<uint8_t> left = std::vector<uint8_t>(kWidth * kHeight * 4, 10);
    std::vector<uint8_t> right = std::vector<uint8_t>(kWidth * kHeight * 4, 20);
    std::vector<uint8_t> mask = std::vector<uint8_t>(kWidth * kHeight, 128);
    std::vector<uint8_t> out = std::vector<uint8_t>(kWidth * kHeight * 4, 0);

    KronosStereoInterpolateProblemInterleavedRGBA8 Problem(bool leftMask, bool rightMask) {
        // Rows are packed: 16 bytes for each row of a view, 4 for each row of a mask. Both masks
        // share one buffer, and a null pointer stands for a mask that is not given.
        return KronosStereoInterpolateProblemInterleavedRGBA8(
            kHeight, kWidth, left.data(), 4 * kWidth, right.data(), 4 * kWidth,
            leftMask ? mask.data() : nullptr, kWidth, rightMask ? mask.data() : nullptr, kWidth);
    }
};

TEST(KronosStereoInterpolateHost, MasksCountOnlyWhenBothAreGiven) {
    Pair pair;
    const struct {
        bool left, right, used;
    } cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // All four pairings of the two flags are tried, since one mask alone must count as none.
    for (const auto& c : cases) {
        auto problem = pair.Problem(c.left, c.right);
        auto& host = problem.GetSolver().Host();
        EXPECT_EQ(host.getBoolParam("useMask", 0.0), c.used);
        auto& masks = host.getClip("ForegroundMask");
        EXPECT_EQ(masks.isValid(), c.used);
        // Bounds are asked of an unused mask clip too: they must come back with a right edge of 0,
        // not stop the program.
        const Foundry::Wrapper::FnBox bounds = masks.getBounds(0.0);
        EXPECT_EQ(bounds.x2, c.used ? Pair::kWidth : 0.0f);
        EXPECT_TRUE(host.clipExists("Warp"));
        // Warp is declared but never connected, so it can be fetched and is merely invalid. An
        // undeclared name such as Matte stops instead.
        EXPECT_FALSE(host.getClip("Warp").isValid());
        // The time 7.0 lies outside 0..1, and the source must still have its full size.
        const Foundry::Wrapper::FnBox source = host.getClip("Source").getBounds(7.0);
        EXPECT_EQ(source.x2, Pair::kWidth);
        EXPECT_EQ(source.y2, Pair::kHeight);
    }
}

TEST(KronosStereoInterpolateHost, TimingFrameIsTheRequestedTime) {
    Pair pair;
    auto problem = pair.Problem(false, false);
    auto& host = problem.GetSolver().Host();
    EXPECT_EQ(host.getDoubleParam("timingFrame", 0.0), 0.0);
    ASSERT_TRUE(problem.GetInterpolatedImage(0.3, pair.out.data(), 4 * Pair::kWidth));
    // Read at time 5.0, the parameter still gives the 0.3 of the last request: its value does not
    // vary with the time it is read at.
    EXPECT_DOUBLE_EQ(host.getDoubleParam("timingFrame", 5.0), 0.3);
    // Two flat views: the frame between them is their blend by time.
    EXPECT_NEAR(pair.out[0], 0.7 * 10 + 0.3 * 20, 1.0);
}

TEST(KronosStereoInterpolateHost, DeclaredValuesSumAndDifferOverWholeFrames) {
    Pair pair;
    auto problem = pair.Problem(false, false);
    auto& host = problem.GetSolver().Host();
    // The end is exclusive: frames 0, 1 and 2 add 0.2 each. Counting frame 3 would give 0.8.
    EXPECT_NEAR(host.integrateDoubleParam("vectorDetail", 0.0, 3.0), 0.6, 1e-12);
    EXPECT_NEAR(host.integrateDoubleParam("vectorDetail", 0.5, 3.0), 0.6, 1e-12);  // 0.5, 1.5, 2.5
    // An empty range and a reversed one both sum to nothing.
    EXPECT_EQ(host.integrateDoubleParam("vectorDetail", 3.0, 3.0), 0.0);
    EXPECT_EQ(host.integrateDoubleParam("vectorDetail", 4.0, 1.0), 0.0);
    EXPECT_EQ(host.differentiateDoubleParam("globalSmoothness", 2.0), 0.0);
    EXPECT_EQ(host.getIntParam("blockSize", 0.0), 6);
    EXPECT_EQ(host.getIntParam("mode", 0.0), 2);
    EXPECT_DOUBLE_EQ(host.getDoubleParam("greenWeight", 0.0), 0.5866);
    EXPECT_FALSE(host.paramExists("timingframe")) << "names are exact";
}

using KronosStereoInterpolateHostDeathTest = ::testing::Test;

TEST(KronosStereoInterpolateHostDeathTest, ABrokenContractStopsWithItsCondition) {
    Pair pair;
    auto problem = pair.Problem(false, false);
    auto& host = problem.GetSolver().Host();
    // EXPECT_DEATH runs its statement in a child process, so each stop leaves this host as it was
    // and one problem serves every case. The second argument is a regular expression, hence the
    // escaped parentheses below.
    EXPECT_DEATH(host.getIntParam("timingSpeed", 0.0), "ParamDescription::eIntParam == _t");
    EXPECT_DEATH(host.getDoubleParam("noSuchThing", 0.0), "this->paramExists\\(name\\)");
    EXPECT_DEATH(host.getClip("Matte"), "clipExists\\(name\\)");
    EXPECT_DEATH(host.addParam("mode", Foundry::Wrapper::ParamValue::Int(3)),
                 "!paramExists\\(name\\)");
    EXPECT_DEATH(host.setDoubleParam("mode", 1.0), "false");
}

}  // namespace
