// The ray tracer's scene tree beside a yardstick library (Embree 3), on the same rays and the
// same scenes in one run:
//  - incoherent nearest-hit and any-hit rays on one thread: bounce rays that leave random
//    points of the surfaces in random directions, on the bunny of glmark2-data and on fifteen
//    bunnies (about a million triangles);
//  - building a million triangles with every thread, for the bunnies and for a flat grid: the
//    meshes realised through the render tree as a frame realises them (vertex records,
//    triangle records, triangle trees) and the scene tree, or the scene tree alone; the
//    bunnies' scene tree also on one thread, the work of the build with the pool's spread
//    taken out; and the memory the ray tracer holds afterwards and at its peak, per triangle.
//    Each build round also gives back what the round before built, on both sides alike (our
//    tree and realised meshes, the yardstick's scene), as a rebuild does; the yardstick builds
//    at its default quality and, for the fastest build it offers, at its low quality;
//  - the share of rays on which the two disagree: one hits and the other not, or their hit
//    points lie further apart than 1e-4 of the distance plus 1e-6 of the scene's size (bounce
//    rays often hit within 1e-3 of their origin, where both libraries' rounding dominates).
// The summary after the benchmark table gives the ratios. The yardstick is linked into this
// program only.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/QuorWalkBuild.h"
#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using Quor::float4;
using quor_test::MeshData;

constexpr const char* kBunnyPath = "/usr/share/glmark2/models/bunny.obj";
constexpr int kRayCount = 200000;
constexpr int kBunnyCopies = 15;
constexpr float kBounceEpsilon = 1e-4f;

// Counts the bytes the ray tracer holds through its global allocator, from any thread.
class CountingAllocator final : public Quor::IAllocator {
  public:
    void* allocate(std::size_t size) override {
        auto* block = static_cast<std::size_t*>(std::malloc(size + 16));
        if (block == nullptr) return nullptr;
        *block = size;
        const int64_t now =
            mnLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t peak = mnPeak.load();
        while (now > peak && !mnPeak.compare_exchange_weak(peak, now)) {
        }
        return reinterpret_cast<char*>(block) + 16;
    }
    void free(void* block) override {
        if (block == nullptr) return;
        auto* start = reinterpret_cast<std::size_t*>(static_cast<char*>(block) - 16);
        mnLive.fetch_sub(static_cast<int64_t>(*start));
        std::free(start);
    }
    void resetPeak() { mnPeak = mnLive.load(); }
    int64_t live() const { return mnLive.load(); }
    int64_t peak() const { return mnPeak.load(); }

  private:
    std::atomic<int64_t> mnLive{0};
    std::atomic<int64_t> mnPeak{0};
};

CountingAllocator gAllocator;

// The process's resident set and its peak since the last reset, in bytes.
int64_t ReadStatus(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
    return 0;
}
void ResetPeakResidentSet() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Ray {
    float4 origin;
    float4 direction;
};

struct Scene {
    std::string name;
    std::vector<MeshData> meshes;  // in world space
    std::unique_ptr<quor_test::TestScene> quor;
    std::unique_ptr<Quor::RayQueryStruct> structure;
    RTCScene embree = nullptr;
    std::vector<Ray> rays;
    int64_t triangles = 0;
};

RTCDevice gDevice = nullptr;
std::map<std::string, double> gRate;  // rays or triangles per second, by benchmark
std::map<std::string, std::string> gNotes;

RTCScene BuildEmbree(const std::vector<MeshData>& meshes,
                     RTCBuildQuality quality = RTC_BUILD_QUALITY_MEDIUM) {
    RTCScene scene = rtcNewScene(gDevice);
    rtcSetSceneBuildQuality(scene, quality);
    for (const MeshData& mesh : meshes) {
        RTCGeometry geometry = rtcNewGeometry(gDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(geometry, quality);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
            static_cast<std::size_t>(mesh.vertexCount())));
        std::copy(mesh.positions.begin(), mesh.positions.end(), vertices);
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
            static_cast<std::size_t>(mesh.faceCount())));
        std::copy(mesh.indices.begin(), mesh.indices.end(), indices);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(scene);
    return scene;
}

std::unique_ptr<quor_test::TestScene> RealiseQuor(const std::vector<MeshData>& meshes) {
    auto scene = std::make_unique<quor_test::TestScene>();
    for (const MeshData& mesh : meshes)
        scene->addInstance(mesh);
    return scene;
}

// A shader that asks for positions only, which is all a build needs.
class PlainShader final : public Quor::Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext&) const override {
        return {};
    }
};

// The meshes as a frame hands them to the ray tracer: one triangle mesh over the caller's
// arrays and one instance each, under one group. Realised when a structure is prepared for it.
struct RenderTreeScene {
    Quor::Ref<Quor::GeometryGroupInst> world{new Quor::GeometryGroupInst};

    explicit RenderTreeScene(std::vector<MeshData>& meshes) {
        const Quor::Ref<Quor::Shader> shader(new PlainShader);
        for (MeshData& data : meshes) {
            Quor::Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
            mesh->setSize(data.vertexCount(), data.faceCount());
            mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, data.positions.data(), 0);
            mesh->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, data.indices.data(), 0);
            Quor::Ref<Quor::GeometryInst> instance(new Quor::GeometryInst);
            instance->setGeometry(mesh);
            instance->setShader(shader);
            world->addChild(instance);
        }
    }
};

// Bounce rays: from a random point of a random triangle, in a uniformly random direction.
std::vector<Ray> BounceRays(const std::vector<MeshData>& meshes, int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        const MeshData& mesh = meshes[random() % meshes.size()];
        const std::size_t face = random() % static_cast<std::size_t>(mesh.faceCount());
        float4 corner[3];
        for (int c = 0; c < 3; ++c) {
            const float* p =
                &mesh.positions[3 * mesh.indices[3 * face + static_cast<std::size_t>(c)]];
            corner[c] = float4(p[0], p[1], p[2], 1.0f);
        }
        float a = u(random), b = u(random);
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const float4 origin = corner[0] + (corner[1] - corner[0]) * a + (corner[2] - corner[0]) * b;
        rays.push_back(Ray{origin, quor_test::RandomDirection(random)});
    }
    return rays;
}

Quor::RayQueryContext QuorRay(const Ray& ray) {
    Quor::RayQueryContext query;
    query.mvOrigin = ray.origin;
    query.setDirection(ray.direction);
    query.mfTMin = kBounceEpsilon;
    query.mfTMax = Quor::kChildRayTMax;
    return query;
}

RTCRayHit EmbreeRay(const Ray& ray) {
    RTCRayHit hit{};
    hit.ray.org_x = ray.origin[0];
    hit.ray.org_y = ray.origin[1];
    hit.ray.org_z = ray.origin[2];
    hit.ray.dir_x = ray.direction[0];
    hit.ray.dir_y = ray.direction[1];
    hit.ray.dir_z = ray.direction[2];
    hit.ray.tnear = kBounceEpsilon;
    hit.ray.tfar = Quor::kChildRayTMax;
    hit.ray.mask = ~0u;
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return hit;
}

void QuorNearest(benchmark::State& state, Scene* scene) {
    Quor::RayQueryContext query;
    int64_t hits = 0;
    for (auto _ : state)
        for (const Ray& ray : scene->rays) {
            query.mvOrigin = ray.origin;
            query.setDirection(ray.direction);
            query.mfTMin = kBounceEpsilon;
            query.mfTMax = Quor::kChildRayTMax;
            query.mpHit = nullptr;
            hits += Quor::findNearestTriangleHit(*scene->structure, query, false);
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene->rays.size()));
}

void QuorAny(benchmark::State& state, Scene* scene) {
    Quor::RayQueryContext query;
    int64_t hits = 0;
    for (auto _ : state)
        for (const Ray& ray : scene->rays) {
            query.mvOrigin = ray.origin;
            query.setDirection(ray.direction);
            query.mfTMin = kBounceEpsilon;
            query.mfTMax = Quor::kChildRayTMax;
            query.mpHit = nullptr;
            hits += Quor::findAnyTriangleHit(*scene->structure, query, false);
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene->rays.size()));
}

void EmbreeNearest(benchmark::State& state, Scene* scene) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    int64_t hits = 0;
    for (auto _ : state)
        for (const Ray& ray : scene->rays) {
            RTCRayHit hit = EmbreeRay(ray);
            rtcIntersect1(scene->embree, &context, &hit);
            hits += hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene->rays.size()));
}

void EmbreeAny(benchmark::State& state, Scene* scene) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    int64_t hits = 0;
    for (auto _ : state)
        for (const Ray& ray : scene->rays) {
            RTCRayHit hit = EmbreeRay(ray);
            rtcOccluded1(scene->embree, &context, &hit.ray);
            hits += hit.ray.tfar < 0.0f;
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene->rays.size()));
}

// Realising the meshes (vertex records, triangle records, triangle trees) and building the
// scene tree, with every thread the pool has.
void QuorBuild(benchmark::State& state, const std::vector<MeshData>* meshes, bool treeOnly) {
    std::unique_ptr<quor_test::TestScene> realised;
    if (treeOnly) realised = RealiseQuor(*meshes);
    for (auto _ : state) {
        if (!treeOnly) realised = RealiseQuor(*meshes);
        Quor::RayQueryStruct structure;
        if (!structure.buildFromHierarchy(realised->hierarchy()))
            state.SkipWithError("build failed");
        if (!treeOnly) realised.reset();
    }
    int64_t triangles = 0;
    for (const MeshData& mesh : *meshes)
        triangles += mesh.faceCount();
    state.SetItemsProcessed(state.iterations() * triangles);
}

// The scene tree alone on the calling thread: the work of the build, which the load of the
// machine sways far less than the pool's build.
void QuorBuildOneThread(benchmark::State& state, const std::vector<MeshData>* meshes) {
    const std::unique_ptr<quor_test::TestScene> realised = RealiseQuor(*meshes);
    for (auto _ : state) {
        Quor::RayQueryStruct structure;
        structure.setParallelBuild(false);
        if (!structure.buildFromHierarchy(realised->hierarchy()))
            state.SkipWithError("build failed");
    }
    int64_t triangles = 0;
    for (const MeshData& mesh : *meshes)
        triangles += mesh.faceCount();
    state.SetItemsProcessed(state.iterations() * triangles);
}

// Realising the meshes through the render tree and building the scene tree over it, as a
// frame's first pass does, with every thread the pool has.
void QuorRenderTreeBuild(benchmark::State& state, std::vector<MeshData>* meshes) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<RenderTreeScene>(*meshes);
        state.ResumeTiming();
        {
            Quor::RayQueryStruct structure;
            if (!structure.prepare(scene->world, true)) state.SkipWithError("build failed");
        }
        // The realised meshes go with the scene, as the yardstick's copies go with its scene.
        scene.reset();
    }
    int64_t triangles = 0;
    for (const MeshData& mesh : *meshes)
        triangles += mesh.faceCount();
    state.SetItemsProcessed(state.iterations() * triangles);
}

void EmbreeBuild(benchmark::State& state, const std::vector<MeshData>* meshes,
                 RTCBuildQuality quality) {
    for (auto _ : state)
        rtcReleaseScene(BuildEmbree(*meshes, quality));
    int64_t triangles = 0;
    for (const MeshData& mesh : *meshes)
        triangles += mesh.faceCount();
    state.SetItemsProcessed(state.iterations() * triangles);
}

// Bytes the ray tracer holds per triangle after a full build, and at its peak during it
// (through its allocator, and as the growth of the resident set, which also sees the general
// heap).
void MeasureMemory(const std::string& name, const std::vector<MeshData>& meshes) {
    int64_t triangles = 0;
    for (const MeshData& mesh : meshes)
        triangles += mesh.faceCount();
    const int64_t before = gAllocator.live();
    gAllocator.resetPeak();
    const int64_t residentBefore = ReadStatus("VmRSS:");
    ResetPeakResidentSet();
    auto realised = RealiseQuor(meshes);
    auto structure = std::make_unique<Quor::RayQueryStruct>();
    structure->buildFromHierarchy(realised->hierarchy());
    const double perTriangle = 1.0 / static_cast<double>(triangles);
    char text[256];
    std::snprintf(text, sizeof text,
                  "held %.0f B/triangle (scene tree %.0f), peak %.0f B/triangle, resident-set peak "
                  "growth %.0f B/triangle",
                  static_cast<double>(gAllocator.live() - before) * perTriangle,
                  static_cast<double>(structure->getStatistics().mnPackedBytes) * perTriangle,
                  static_cast<double>(gAllocator.peak() - before) * perTriangle,
                  static_cast<double>(ReadStatus("VmHWM:") - residentBefore) * perTriangle);
    gNotes["memory " + name] = text;
}

// Rays on which the two disagree: one hits and the other not, or their hit points lie further
// apart than 1e-4 of the distance plus 1e-6 of the scene's size (the directions are unit).
void MeasureDisagreement(Scene& scene) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const Quor::BBox& box = scene.structure->getRootBounds();
    const float size = std::max({box.extent(0), box.extent(1), box.extent(2)});
    int nearest = 0, any = 0;
    for (const Ray& ray : scene.rays) {
        Quor::RayQueryContext query = QuorRay(ray);
        const bool quorHit = Quor::findNearestTriangleHit(*scene.structure, query, false);
        RTCRayHit hit = EmbreeRay(ray);
        rtcIntersect1(scene.embree, &context, &hit);
        const bool embreeHit = hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        if (quorHit != embreeHit || (quorHit && std::fabs(query.mfTMax - hit.ray.tfar) >
                                                    1e-4f * hit.ray.tfar + 1e-6f * size))
            ++nearest;
        Quor::RayQueryContext shadow = QuorRay(ray);
        RTCRayHit occluded = EmbreeRay(ray);
        rtcOccluded1(scene.embree, &context, &occluded.ray);
        if (Quor::findAnyTriangleHit(*scene.structure, shadow, false) != (occluded.ray.tfar < 0.0f))
            ++any;
    }
    char text[160];
    std::snprintf(text, sizeof text, "nearest hit %.4f %%, any hit %.4f %% of %zu rays",
                  100.0 * nearest / static_cast<double>(scene.rays.size()),
                  100.0 * any / static_cast<double>(scene.rays.size()), scene.rays.size());
    gNotes["disagreement " + scene.name] = text;
}

// The ratio of ray rates measured by alternating short rounds of the two on the same rays, so
// that changes in the machine's load hit both alike.
double PairedRatio(Scene& scene, bool any, int rounds) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    using Clock = std::chrono::steady_clock;
    double ours = 0.0, theirs = 0.0;
    int64_t sink = 0;
    const std::size_t slice = scene.rays.size() / 4;
    for (int round = 0; round < rounds; ++round) {
        const std::size_t begin = (static_cast<std::size_t>(round) % 4) * slice;
        const auto t0 = Clock::now();
        Quor::RayQueryContext query;
        for (std::size_t r = begin; r < begin + slice; ++r) {
            query.mvOrigin = scene.rays[r].origin;
            query.setDirection(scene.rays[r].direction);
            query.mfTMin = kBounceEpsilon;
            query.mfTMax = Quor::kChildRayTMax;
            query.mpHit = nullptr;
            sink += any ? Quor::findAnyTriangleHit(*scene.structure, query, false)
                        : Quor::findNearestTriangleHit(*scene.structure, query, false);
        }
        const auto t1 = Clock::now();
        for (std::size_t r = begin; r < begin + slice; ++r) {
            RTCRayHit hit = EmbreeRay(scene.rays[r]);
            if (any) {
                rtcOccluded1(scene.embree, &context, &hit.ray);
                sink += hit.ray.tfar < 0.0f;
            } else {
                rtcIntersect1(scene.embree, &context, &hit);
                sink += hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
        }
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    return theirs / ours;
}

class RateReporter : public benchmark::ConsoleReporter {
  public:
    // Keeps the rate of each benchmark: the median of its repetitions when there are several.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end()) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            gRate[run.run_name.str()] = items->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatio(const char* what, const std::string& ours, const std::string& theirs) {
    const auto a = gRate.find(ours), b = gRate.find(theirs);
    if (a == gRate.end() || b == gRate.end()) return;
    std::printf("  %-44s %.3f\n", what, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    Quor::GlobalAllocator::mpAllocator = &gAllocator;
    gDevice = rtcNewDevice(nullptr);
    const char* walkBuild = ChooseWalkBuild();

    MeshData bunny;
    if (!quor_test::LoadObj(kBunnyPath, bunny)) {
        std::fprintf(stderr, "cannot read %s (package glmark2-data)\n", kBunnyPath);
        return 1;
    }
    static std::vector<MeshData> oneBunny{bunny};
    static std::vector<MeshData> bunnies = quor_test::GridCopies(bunny, kBunnyCopies);
    static std::vector<MeshData> flat{quor_test::FlatGrid(708, 1000.0f)};

    static Scene scenes[2];
    scenes[0].name = "bunny";
    scenes[0].meshes = oneBunny;
    scenes[1].name = "bunnies";
    scenes[1].meshes = bunnies;
    for (Scene& scene : scenes) {
        scene.quor = RealiseQuor(scene.meshes);
        scene.structure = std::make_unique<Quor::RayQueryStruct>();
        scene.structure->buildFromHierarchy(scene.quor->hierarchy());
        scene.embree = BuildEmbree(scene.meshes);
        scene.rays = BounceRays(scene.meshes, kRayCount, 17);
        scene.triangles = scene.quor->triangleCount();
        MeasureDisagreement(scene);
        const std::string n = scene.name;
        benchmark::RegisterBenchmark(("Nearest/" + n + "/quor").c_str(), QuorNearest, &scene);
        benchmark::RegisterBenchmark(("Nearest/" + n + "/embree").c_str(), EmbreeNearest, &scene);
        benchmark::RegisterBenchmark(("Any/" + n + "/quor").c_str(), QuorAny, &scene);
        benchmark::RegisterBenchmark(("Any/" + n + "/embree").c_str(), EmbreeAny, &scene);
    }
    MeasureMemory("bunnies", bunnies);
    MeasureMemory("flat", flat);
    benchmark::RegisterBenchmark("Build/bunnies/quor", QuorRenderTreeBuild, &bunnies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/bunnies/quor-test-realiser", QuorBuild, &bunnies, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/bunnies/quor-scene-tree", QuorBuild, &bunnies, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/bunnies/quor-scene-tree-one-thread", QuorBuildOneThread,
                                 &bunnies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/bunnies/embree", EmbreeBuild, &bunnies,
                                 RTC_BUILD_QUALITY_MEDIUM)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/bunnies/embree-low", EmbreeBuild, &bunnies,
                                 RTC_BUILD_QUALITY_LOW)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/flat/quor", QuorRenderTreeBuild, &flat)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/flat/quor-scene-tree", QuorBuild, &flat, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/flat/embree", EmbreeBuild, &flat, RTC_BUILD_QUALITY_MEDIUM)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Build/flat/embree-low", EmbreeBuild, &flat, RTC_BUILD_QUALITY_LOW)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nRatios (ours / yardstick; rays: higher is better, builds: yardstick time / "
        "ours; walks built for %s):\n",
        walkBuild);
    for (const char* s : {"bunny", "bunnies"}) {
        const std::string n = s;
        PrintRatio(("nearest hit, " + n).c_str(), "Nearest/" + n + "/quor",
                   "Nearest/" + n + "/embree");
        PrintRatio(("any hit, " + n).c_str(), "Any/" + n + "/quor", "Any/" + n + "/embree");
    }
    for (const char* s : {"bunnies", "flat"}) {
        const std::string n = s;
        PrintRatio(("build, " + n).c_str(), "Build/" + n + "/quor/real_time",
                   "Build/" + n + "/embree/real_time");
        PrintRatio(("scene tree only, " + n).c_str(), "Build/" + n + "/quor-scene-tree/real_time",
                   "Build/" + n + "/embree/real_time");
        PrintRatio(("build, " + n + ", against low quality").c_str(),
                   "Build/" + n + "/quor/real_time", "Build/" + n + "/embree-low/real_time");
    }
    PrintRatio("build, bunnies, the test scenes' serial realiser",
               "Build/bunnies/quor-test-realiser/real_time", "Build/bunnies/embree/real_time");
    const int rounds =
        std::getenv("QUOR_PAIRED_ROUNDS") ? std::atoi(std::getenv("QUOR_PAIRED_ROUNDS")) : 16;
    for (Scene& scene : scenes) {
        std::printf("  %-44s %.3f\n", ("nearest hit, " + scene.name + ", paired rounds").c_str(),
                    PairedRatio(scene, false, rounds));
        std::printf("  %-44s %.3f\n", ("any hit, " + scene.name + ", paired rounds").c_str(),
                    PairedRatio(scene, true, rounds));
    }
    for (const auto& [what, note] : gNotes)
        std::printf("  %-44s %s\n", what.c_str(), note.c_str());
    bench_load::PrintMachineLoad();

    for (Scene& scene : scenes)
        rtcReleaseScene(scene.embree);
    rtcReleaseDevice(gDevice);
    benchmark::Shutdown();
    return 0;
}
