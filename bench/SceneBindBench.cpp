// The unchanged bind of a render record: the scene adapter's rebuild check and update over
// a display list that has not changed since the last bind. Its cost should grow with the
// number of mesh placements and little more: the summary gives the cost of 10,000
// placements over that of 1,000, measured in the same run, once from the benchmark table
// and once from alternating rounds of the two.
//
// Placements hang in groups of ten under the root, each with its own two-triangle mesh;
// every tenth carries a bone pose and morph weights.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

struct BoundScene {
    DisplayListBuilder host;
    KivScene scene;
    KivSceneDataSourceAdapterImplementation adapter;

    explicit BoundScene(int placements) {
        KivDisplayListNode* group = nullptr;
        for (int i = 0; i < placements; ++i) {
            if (i % 10 == 0) group = host.AddGroup(host.Root());
            KivDisplayListNode* node = host.AddMesh(group, host.NewMesh(2));
            if (i % 10 == 0) {
                host.BonesOf(node);
                host.MorphsOf(node);
            }
        }
        adapter.UpdateWithKivDataStructures(&host.List(), &scene, 0);
    }
    // One bind as the engine makes it; the list never changes, so nothing is rebuilt.
    void Bind() {
        if (adapter.NeedsRebuild(&host.List(), &scene, 0)) std::abort();
        adapter.UpdateWithKivDataStructures(&host.List(), &scene, 0);
    }
};

std::map<int, std::unique_ptr<BoundScene>> gScenes;
std::map<std::string, double> gSeconds;  // real time per iteration, by benchmark name

BoundScene& SceneOf(int placements) {
    auto& scene = gScenes[placements];
    if (scene == nullptr) scene = std::make_unique<BoundScene>(placements);
    return *scene;
}

void UnchangedBind(benchmark::State& state) {
    BoundScene& scene = SceneOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.Bind();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(UnchangedBind)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            gSeconds[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The cost ratio from alternating rounds: ten binds of the large scene against a hundred of
// the small one, so that both rounds see the same machine state.
double PairedRatio(int rounds) {
    BoundScene& small = SceneOf(1000);
    BoundScene& large = SceneOf(10000);
    using Clock = std::chrono::steady_clock;
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i)
            small.Bind();
        const auto t1 = Clock::now();
        for (int i = 0; i < 10; ++i)
            large.Bind();
        const auto t2 = Clock::now();
        smallSeconds += std::chrono::duration<double>(t1 - t0).count() / 100;
        largeSeconds += std::chrono::duration<double>(t2 - t1).count() / 10;
    }
    return largeSeconds / smallSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto small = gSeconds.find("UnchangedBind/1000/real_time");
    const auto large = gSeconds.find("UnchangedBind/10000/real_time");
    std::printf("\nUnchanged bind, 10,000 placements over 1,000 (at most 12 wanted):\n");
    if (small != gSeconds.end() && large != gSeconds.end())
        std::printf("  from the table        %.2f\n", large->second / small->second);
    std::printf("  from paired rounds    %.2f\n", PairedRatio(20));
    return 0;
}
