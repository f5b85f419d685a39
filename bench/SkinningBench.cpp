// CPU skinning of a million vertices: the skinned positions, normals, tangents and binormals
// that the vertex buffer uploads in place of the rest pose. The loops spread over the task
// scheduler's workers; "speedup" compares the run on all workers with one on a single
// thread, measured in the same process.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"

namespace {

constexpr int kVertices = 1000000;
constexpr int kBones = 32;

// A vertex-only mesh: it reports no triangles and gives null for indices, colours and UVs, leaving
// the four streams below as its data. Their lengths must stay equal, since the vertex count is
// taken from the positions alone.
class Geometry : public TulIGeometryDataSource {
  public:
    explicit Geometry(int n) {
        // The fixed seed gives the same data on each run of a build. One generator feeds the four
        // streams in turn, so their contents differ.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (auto* a : {&positions, &normals, &tangents, &binormals})
            for (int i = 0; i < 3 * n; ++i)
                a->push_back(u(rng));
    }
    void UpdateHash() override {}
    int GetTriangleCount() const override { return 0; }
    const int* GetTriangleIndicesPtr() const override { return nullptr; }
    int GetVertexCount() const override { return static_cast<int>(positions.size() / 3); }
    const float* GetVertexPtr() const override { return positions.data(); }
    const float* GetNormalPtr() const override { return normals.data(); }
    const float* GetColorPtr() const override { return nullptr; }
    const float* GetUVPtr() const override { return nullptr; }
    const float* GetTangentPtr() const override { return tangents.data(); }
    const float* GetBinormalPtr() const override { return binormals.data(); }
    bool HasTriangles() const override { return false; }
    bool IsVisible() const override { return true; }
    unsigned GetNodeVisibilityMask() const override { return 0; }
    int GetFirstTriangleFaceID() const override { return 0; }
    bool ValidateTriangleIndexAgainstFaceIDFilter(int) const override { return true; }
    bool CheckTriangleVisibility(int) const override { return true; }
    bool IncludeTriangleInTransparencyProcessing(int) const override { return false; }
    int GetTriangleMaterialID(int) const override { return 0; }
    gml::Vector4f GetTriangleNormal(int, const TulSkinTransformer*) const override { return {}; }
    void GetTriangleFaceNormalTangentBinormal(gml::Vector4f&, gml::Vector4f&, gml::Vector4f&, int,
                                              const TulSkinTransformer*) const override {}
    int GetVertexIndex(int, int) const override { return 0; }
    void GetUntransformedBoundingBox(KivBoundingBox& box) const override { box = {}; }
    bool IsGroundPlane() const override { return false; }
    float GetShadowOpacity() const override { return 1.0f; }
    std::string GetName() const override { return "bench"; }

    std::vector<float> positions, normals, tangents, binormals;
};

// Every vertex under four bones of a 32-bone skeleton.
class Bones : public TulIBoneDataSource {
  public:
    explicit Bones(int vertices) : weights(kBones), records(kBones) {
        for (int v = 0; v < vertices; ++v)
            for (int k = 0; k < 4; ++k)
                weights[static_cast<std::size_t>((v + 7 * k) % kBones)].push_back({v, 0.25f});
        // Runs only after the weight lists are complete, because a push_back may reallocate a list
        // and leave the stored pointer dangling.
        for (int b = 0; b < kBones; ++b) {
            records[static_cast<std::size_t>(b)].weightCount =
                static_cast<int32_t>(weights[static_cast<std::size_t>(b)].size());
            records[static_cast<std::size_t>(b)].weights =
                weights[static_cast<std::size_t>(b)].data();
        }
    }
    void UpdateHash() override {}
    int GetBoneCount() const override { return kBones; }
    // Bone i turns by 0.05·i radians about z and shifts by 0.1·i along x. Bone 0 is the identity
    // and bone 31 turns by 1.55 radians and shifts by 3.1, so the bones pull a vertex to different
    // places.
    gml::Matrix4f GetBoneMatrix(int i) const override {
        gml::Matrix4f m = gml::Matrix4f::Identity();
        const float a = 0.05f * static_cast<float>(i);
        m.col[0] = gml::Direction(std::cos(a), std::sin(a), 0);
        m.col[1] = gml::Direction(-std::sin(a), std::cos(a), 0);
        m.col[3] = gml::Point(0.1f * static_cast<float>(i), 0, 0);
        return m;
    }
    const KivBone* GetBone(int i) const override { return &records[static_cast<std::size_t>(i)]; }

    std::vector<std::vector<KivBoneWeight>> weights;
    // Each record points into the matching list in weights and owns nothing, so those lists must
    // not grow or go away while the records are in use.
    std::vector<KivBone> records;
};

boost::shared_ptr<TulITransformedMeshDataSource> Mesh() {
    // Built once, on the first call, and shared by the benchmarks; both call Mesh() before their
    // own measured loop begins.
    static const auto mesh = [] {
        auto m = boost::make_shared<TulITransformedMeshDataSource>();
        m->mGeometry = boost::make_shared<Geometry>(kVertices);
        // Uses the same count as the geometry, so the vertex numbers in the weights, 0 to 999,999,
        // all exist there.
        m->mBones = boost::make_shared<Bones>(kVertices);
        return m;
    }();
    return mesh;
}

// One transformer, then the bone-skinned streams rebuilt per iteration.
double SkinningSeconds(int threads, int repeats) {
    // The limit holds for as long as this object lives, so it covers the warm-up and the timed
    // loop and ends on return. The calling thread counts towards it: a value of 1 leaves no
    // workers.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    TulSkinTransformer transformer(Mesh(), 0);
    // Left out of the timing, so that first-use costs such as starting worker threads do not weigh
    // on the average.
    transformer.PrecomputeGeometryStreams(TulSkinTransformer::kFilterBones);  // warm
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
        benchmark::DoNotOptimize(
            transformer.PrecomputeGeometryStreams(TulSkinTransformer::kFilterBones));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           repeats;
}

void SkinMillionVertices(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    // Declared before the transformer, so the limit is in force for its construction and for each
    // iteration.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    TulSkinTransformer transformer(Mesh(), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            transformer.PrecomputeGeometryStreams(TulSkinTransformer::kFilterBones));
    // The counter is scaled by the iteration count and divided by the elapsed time, which is wall
    // time because of UseRealTime. At 10 ms per iteration it would show 100 million vertices per
    // second.
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(kVertices), benchmark::Counter::kIsIterationInvariantRate);
}
// On a machine with one hardware thread both arguments are 1 and the two rows measure the same
// thing.
BENCHMARK(SkinMillionVertices)
    ->Arg(1)
    ->Arg(tbb::info::default_concurrency())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SkinningSpeedup(benchmark::State& state) {
    const int all = tbb::info::default_concurrency();
    double ratio = 0;
    // Single-thread time over all-thread time, so 80 ms against 10 ms reads as 8. C++ does not fix
    // which call runs first; each sets and drops its own thread limit, so either order works.
    for (auto _ : state)
        ratio = SkinningSeconds(1, 3) / SkinningSeconds(all, 3);
    state.counters["speedup"] = ratio;
    state.counters["threads"] = all;
}
BENCHMARK(SkinningSpeedup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
