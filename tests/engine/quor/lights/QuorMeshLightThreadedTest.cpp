// The mesh light sampled from several render threads at once on a fresh grid: one slot is
// computed, every thread finds it, and the estimates agree with the one-thread answer.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"
#include "tests/engine/quor/lights/QuorEmitterScene.h"

namespace {

using namespace Quor;

TEST(QuorMeshLightThreaded, ThreadsShareOneSlotAndAgreeOnTheFormFactor) {
    constexpr int kThreads = 6;
    constexpr int kEvaluations = 4000;
    quor_test::EmitterScene s;
    s.addSquare(2.0f, Ref<Shader>(new quor_test::EmitterShader(float4(1, 1, 1, 0))), true);
    // The grid is prepared for six threads but holds no slot yet, so the first computation happens
    // inside the workers and not ahead of them.
    ASSERT_TRUE(s.prepare(kThreads));
    MeshLight& light = s.light();
    ASSERT_EQ(light.getNumCellSlots(), 0);

    // Both vectors get their full size before a thread starts. A worker then writes just its own
    // element, so no lock is needed, and a slot still at -1 would fail the check for 0.
    std::vector<float> means(kThreads, 0.0f);
    std::vector<int> slots(kThreads, -1);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the other captures are
        // references to locals that live past the joins.
        workers.emplace_back([&, t] {
            RenderContext& context = s.context(t);
            const float4 P(0, 0, 0, 1), N(0, 0, 1, 0);
            PhongBRDF brdf;
            brdf.mDiffuse = float4(1, 1, 1, 1);
            brdf.mSpecular = float4(0, 0, 0, 0);
            const RayQueryContext ray = quor_test::ShadingRay(P);
            const SurfaceContext surface{};
            float sum = 0.0f;
            for (int k = 0; k < kEvaluations; ++k) {
                float4 shadowOrigin, result(0, 0, 0, 0);
                bool ready = false;
                light.evaluate(P, shadowOrigin, ready, N, N, N, ray, surface, context, brdf, true,
                               false, true, false, &result);
                sum += result[0];
            }
            means[static_cast<std::size_t>(t)] = sum / kEvaluations;
            slots[static_cast<std::size_t>(t)] = light.getCellIndexBuildTree(P, context);
        });
    }
    // Joining comes before the checks: it ends the writes to means and slots and makes them
    // visible here.
    for (std::thread& w : workers)
        w.join();

    EXPECT_EQ(light.getNumCellSlots(), 1);
    EXPECT_EQ(light.getGridEntryCount(), 2);
    const double F = quor_test::SquareFormFactor(2.0);
    float total = 0.0f;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(slots[static_cast<std::size_t>(t)], 0);
        // 0.204 / √4000 ≈ 0.0032 per thread: five of those.
        EXPECT_NEAR(means[static_cast<std::size_t>(t)], F, 0.016) << "thread " << t;
        total += means[static_cast<std::size_t>(t)];
    }
    // The mean over 6 × 4000 = 24000 evaluations allows a tighter bound than one thread does: with
    // independent samples, 0.204 / √24000 ≈ 0.0013.
    EXPECT_NEAR(total / kThreads, F, 0.01 * F);
}

}  // namespace
