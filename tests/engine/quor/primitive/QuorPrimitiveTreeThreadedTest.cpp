/*
 * Checks that one finished primitive collection gives several threads at once the same answers as
 * a single thread. The collection is built and closed first, then the same rays are asked one
 * after another, and then again by each worker over the full list. Workers only gather answers,
 * each in a list of its own; the comparison runs on the main thread once they are joined.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"

namespace {

using Quor::float4;
using Quor::RayQueryContext;

struct Answer {
    const Quor::Primitive* nearest;
    float distance;
    const Quor::Primitive* nearestByStack;
    bool occluded;
};

// A nearest query moves the ray's mfTMax to its hit, so each query gets its own copy, made before
// the first one runs. The copies take only origin and direction from the argument and so start
// with MakeRay's default range.
Answer Ask(const Quor::PrimitiveCollection& collection, const RayQueryContext& ray) {
    RayQueryContext a = quor_test::MakeRay(ray.mvOrigin, ray.mvDirection);
    RayQueryContext b = a, c = a;
    Answer answer;
    answer.nearest = collection.intersects(a, quor_test::NoRenderContext(), false);
    answer.distance = a.mfTMax;
    answer.nearestByStack = collection.intersectsWithStack(b, quor_test::NoRenderContext(), false);
    answer.occluded = collection.inShadowWithStack(c, quor_test::NoRenderContext()) != nullptr;
    return answer;
}

TEST(QuorPrimitiveTreeThreaded, ConcurrentQueriesGiveTheSerialAnswers) {
    std::mt19937 random(21);
    auto collection = quor_test::NewCollection();
    collection->setMatrix(quor_test::SkewedPlacement());
    collection->beginCollectionConstruction();
    quor_test::AddRandomPrimitives(*collection, 500, 8.0f, random);
    collection->endCollectionConstruction();

    std::uniform_real_distribution<float> place(-15.0f, 15.0f);
    std::vector<RayQueryContext> rays;
    for (int i = 0; i < 400; ++i) {
        rays.push_back(quor_test::MakeRay(float4(place(random), place(random), place(random), 1),
                                          quor_test::RandomDirection(random)));
    }
    std::vector<Answer> serial;
    for (const RayQueryContext& ray : rays)
        serial.push_back(Ask(*collection, ray));

    constexpr int kThreads = 4;
    std::vector<std::vector<Answer>> parallel(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // Only t is captured by value, since the loop changes it while earlier workers run. The
        // outer list already has its full size, so each append touches one worker's own list.
        workers.emplace_back([&, t] {
            for (const RayQueryContext& ray : rays)
                parallel[t].push_back(Ask(*collection, ray));
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    for (int t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < rays.size(); ++i) {
            EXPECT_EQ(parallel[t][i].nearest, serial[i].nearest);
            EXPECT_EQ(parallel[t][i].distance, serial[i].distance);
            EXPECT_EQ(parallel[t][i].nearestByStack, serial[i].nearestByStack);
            EXPECT_EQ(parallel[t][i].occluded, serial[i].occluded);
        }
    }
}

}  // namespace
