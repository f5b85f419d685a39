// The renderer's camera packets and whole progressive passes beside a yardstick library
// (Embree 3), on the same camera rays of a 1024 × 1024 view of fifteen bunnies (about a million
// triangles, glmark2-data), in one run:
//  - camera packets on one thread: the tile loop's packet preparation and cast
//    (RenderContext::traceRayPacket) against rtcIntersect1 on each of the four rays and against
//    one rtcIntersect4 on the four together, and against the yardstick's best for coherent
//    rays: rtcIntersect8 on two neighbouring packets (a 4 × 2 block of pixels) with the
//    coherent flag, over a scene of its high-quality build; also in alternating rounds on the
//    same packets,
//    which changes in the machine's load hit alike and where each side starts on caches that
//    the other has filled;
//  - a whole pass (render with the one-sample box film and a flat shader) on one thread and on
//    every processor, against the yardstick's rays on one thread and on every processor, each
//    handing out 16 × 16 tiles from one atomic counter to threads made once, as the renderer's
//    pool is: the ratio of the two speed-ups;
//  - the blocks allocated during one pass, at 256 × 256 and at 1024 × 1024 pixels, through the
//    ray tracer's allocator and through operator new: equal counts mean nothing is allocated
//    per pixel.
// The summary after the benchmark table gives the ratios. The yardstick is linked into this
// program only.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/QuorBenchKit.h"
#include "bench/QuorWalkBuild.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using namespace Quor;
using quor_test::MeshData;

constexpr const char* kBunnyPath = "/usr/share/glmark2/models/bunny.obj";
constexpr int kBunnyCopies = 15;
constexpr int kSide = 1024;
constexpr int kTile = 16;

using quor_bench::CountingAllocator;
using quor_bench::FlatShader;
using quor_bench::gAllocator;

// Four camera rays as the tile loop prepares them.
struct PacketRays {
    float start[3][4];
    float direction[3][4];
};

struct World {
    std::vector<MeshData> meshes;
    Ref<Scene> scene{new Scene};
    Ref<PerspectiveCamera> camera{new PerspectiveCamera};
    Ref<DefaultRayTracer> renderer{new DefaultRayTracer};
    Ref<Framebuffer> framebuffer{new Framebuffer};
    RenderContext context;
    std::vector<PacketRays> packets;  // quads row by row, kSide / 2 across
    RTCDevice device = nullptr;
    RTCScene embree = nullptr;      // the yardstick's default build
    RTCScene embreeHigh = nullptr;  // its high-quality build
};

World* gWorld = nullptr;
std::map<std::string, double> gRate;

void BuildQuorScene(World& world) {
    Ref<GeometryGroupInst> root(new GeometryGroupInst);
    Ref<Shader> shader(new FlatShader);
    for (MeshData& mesh : world.meshes) {
        Ref<TriangleMesh> triangles(new TriangleMesh);
        triangles->setSize(mesh.vertexCount(), mesh.faceCount());
        triangles->setVertexStream(eVertexPosition, 3, FLOAT, mesh.positions.data(), 0);
        triangles->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, mesh.indices.data(), 0);
        Ref<GeometryInst> instance(new GeometryInst);
        instance->setGeometry(triangles);
        instance->setShader(shader);
        root->addChild(instance);
    }
    world.scene->setGeometry(root);

    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const MeshData& mesh : world.meshes)
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            lo[v % 3] = std::min(lo[v % 3], mesh.positions[v]);
            hi[v % 3] = std::max(hi[v % 3], mesh.positions[v]);
        }
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    Ref<ConstTransformer> placement(new ConstTransformer);
    placement->translate(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), hi[2] + 1.1f * extent);
    world.camera->set(45.0f, 1.0f, 0.01f, 1000.0f, 0.0f, 0.0f);
    world.camera->setTransformer(placement);
    world.scene->setCamera(world.camera);

    world.framebuffer->setSizeAndFormat(kSide, kSide, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE,
                                        FLOAT, nullptr, 0);
    world.renderer->setFramebuffer(world.framebuffer);
}

void MakeCameraRays(World& world) {
    world.scene->prepareToRender(kSide, kSide);
    world.context.prepareRender(0, 0, kSide, kSide, 0, 0, kSide, kSide, world.scene.get(),
                                world.framebuffer.get(), false, false, 1.0f / 25.6f, 8192);
    RayPacketQueryContext packet;
    for (int y = 0; y < kSide; y += 2)
        for (int x = 0; x < kSide; x += 2) {
            for (int k = 0; k < 4; ++k) {
                packet.mvSampleX[k] = (static_cast<float>(x + (k & 1)) + 0.5f) / kSide;
                packet.mvSampleY[k] = (static_cast<float>(y + (k >> 1)) + 0.5f) / kSide;
            }
            world.camera->generateRays(packet, world.context, x, y, 0, 0);
            RenderContext::preparePacketRays(packet);
            PacketRays rays;
            for (int a = 0; a < 3; ++a)
                for (int k = 0; k < 4; ++k) {
                    rays.start[a][k] = packet.mvStart[a][k];
                    rays.direction[a][k] = packet.mvDirection[a][k];
                }
            world.packets.push_back(rays);
        }
}

RTCScene BuildEmbreeScene(World& world, RTCBuildQuality quality) {
    RTCScene scene = rtcNewScene(world.device);
    rtcSetSceneBuildQuality(scene, quality);
    for (const MeshData& mesh : world.meshes) {
        RTCGeometry geometry = rtcNewGeometry(world.device, RTC_GEOMETRY_TYPE_TRIANGLE);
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

void BuildEmbree(World& world) {
    world.device = rtcNewDevice(nullptr);
    world.embree = BuildEmbreeScene(world, RTC_BUILD_QUALITY_MEDIUM);
    world.embreeHigh = BuildEmbreeScene(world, RTC_BUILD_QUALITY_HIGH);
}

int CastPacket(const PacketRays& rays, RenderContext& context) {
    alignas(16) RayPacketQueryContext packet;
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k) {
            packet.mvStart[a][k] = rays.start[a][k];
            packet.mvDirection[a][k] = rays.direction[a][k];
        }
    RenderContext::preparePacketRays(packet);
    context.traceRayPacket(packet, false);
    int hits = 0;
    for (int k = 0; k < 4; ++k)
        hits += packet.laneHit(k);
    return hits;
}

int CastEmbree(const PacketRays& rays, RTCScene scene, RTCIntersectContext& context) {
    int hits = 0;
    for (int k = 0; k < 4; ++k) {
        RTCRayHit hit{};
        hit.ray.org_x = rays.start[0][k];
        hit.ray.org_y = rays.start[1][k];
        hit.ray.org_z = rays.start[2][k];
        hit.ray.dir_x = rays.direction[0][k];
        hit.ray.dir_y = rays.direction[1][k];
        hit.ray.dir_z = rays.direction[2][k];
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = 1e16f;
        hit.ray.mask = ~0u;
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        hits += hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    return hits;
}

// Lane k of a yardstick packet of any width becomes ray `lane` of `rays`, unhit.
template <typename RayHitN>
void SetLane(RayHitN& hit, int k, const PacketRays& rays, int lane) {
    hit.ray.org_x[k] = rays.start[0][lane];
    hit.ray.org_y[k] = rays.start[1][lane];
    hit.ray.org_z[k] = rays.start[2][lane];
    hit.ray.dir_x[k] = rays.direction[0][lane];
    hit.ray.dir_y[k] = rays.direction[1][lane];
    hit.ray.dir_z[k] = rays.direction[2][lane];
    hit.ray.tnear[k] = 0.0f;
    hit.ray.tfar[k] = 1e16f;
    hit.ray.time[k] = 0.0f;
    hit.ray.mask[k] = ~0u;
    hit.ray.id[k] = 0;
    hit.ray.flags[k] = 0;
    hit.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
}

// The four rays as one packet of the yardstick's.
int CastEmbree4(const PacketRays& rays, RTCScene scene, RTCIntersectContext& context) {
    alignas(16) RTCRayHit4 hit;
    alignas(16) const int valid[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k)
        SetLane(hit, k, rays, k);
    rtcIntersect4(valid, scene, &context, &hit);
    int hits = 0;
    for (int k = 0; k < 4; ++k)
        hits += hit.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
    return hits;
}

// Two neighbouring packets as one coherent packet of eight.
int CastEmbree8(const PacketRays& left, const PacketRays& right, RTCScene scene,
                RTCIntersectContext& context) {
    alignas(32) RTCRayHit8 hit;
    alignas(32) const int valid[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int k = 0; k < 8; ++k)
        SetLane(hit, k, k < 4 ? left : right, k & 3);
    rtcIntersect8(valid, scene, &context, &hit);
    int hits = 0;
    for (int k = 0; k < 8; ++k)
        hits += hit.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
    return hits;
}

void QuorPackets(benchmark::State& state) {
    int64_t hits = 0;
    for (auto _ : state)
        for (const PacketRays& rays : gWorld->packets)
            hits += CastPacket(rays, gWorld->context);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<int64_t>(gWorld->packets.size()));
}

// The same rays one at a time through the ray caster's nearest-hit walk.
void QuorSingleRays(benchmark::State& state) {
    const RayQueryStruct& structure = *gWorld->context.getRayQueryStruct();
    int64_t hits = 0;
    RayQueryContext query;
    for (auto _ : state)
        for (const PacketRays& rays : gWorld->packets)
            for (int k = 0; k < 4; ++k) {
                query.mvOrigin = float4(rays.start[0][k], rays.start[1][k], rays.start[2][k], 1.0f);
                query.setDirection(
                    float4(rays.direction[0][k], rays.direction[1][k], rays.direction[2][k], 0.0f));
                query.mfTMin = 0.0f;
                query.mfTMax = 1e16f;
                query.mpHit = nullptr;
                hits += findNearestTriangleHit(structure, query, false);
            }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<int64_t>(gWorld->packets.size()));
}

void EmbreeRays(benchmark::State& state) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    int64_t hits = 0;
    for (auto _ : state)
        for (const PacketRays& rays : gWorld->packets)
            hits += CastEmbree(rays, gWorld->embree, context);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<int64_t>(gWorld->packets.size()));
}

void EmbreePackets4(benchmark::State& state) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    int64_t hits = 0;
    for (auto _ : state)
        for (const PacketRays& rays : gWorld->packets)
            hits += CastEmbree4(rays, gWorld->embree, context);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<int64_t>(gWorld->packets.size()));
}

// Quads lie row by row, kSide / 2 across (an even count): quads 2j and 2j + 1 are neighbours.
void EmbreeCoherent8High(benchmark::State& state) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    int64_t hits = 0;
    const std::vector<PacketRays>& packets = gWorld->packets;
    for (auto _ : state)
        for (std::size_t p = 0; p + 1 < packets.size(); p += 2)
            hits += CastEmbree8(packets[p], packets[p + 1], gWorld->embreeHigh, context);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<int64_t>(packets.size()));
}

void QuorPass(benchmark::State& state) {
    gWorld->renderer->setParam("max number of threads", static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!gWorld->renderer->render(gWorld->scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr))
            state.SkipWithError("render failed");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The yardstick's pass: the same rays, 16 × 16 tiles from one atomic counter. Its threads are
// made once, before the timing, and meet at a barrier before and after every pass, so that a
// pass costs what the renderer's pass costs: waking workers that already exist.
void EmbreePass(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kTilesAcross = kSide / kTile;
    constexpr int kQuadsAcross = kSide / 2;
    std::atomic<int> next{0};
    std::atomic<int64_t> hits{0};
    std::atomic<bool> quit{false};
    std::barrier start(threads), done(threads);
    auto work = [&] {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        int64_t mine = 0;
        for (int tile = next++; tile < kTilesAcross * kTilesAcross; tile = next++) {
            const int tx = tile % kTilesAcross, ty = tile / kTilesAcross;
            for (int qy = ty * kTile / 2; qy < (ty + 1) * kTile / 2; ++qy)
                for (int qx = tx * kTile / 2; qx < (tx + 1) * kTile / 2; ++qx)
                    mine += CastEmbree(
                        gWorld->packets[static_cast<std::size_t>(qy * kQuadsAcross + qx)],
                        gWorld->embree, context);
        }
        hits += mine;
    };
    std::vector<std::thread> team;
    for (int t = 1; t < threads; ++t)
        team.emplace_back([&] {
            for (;;) {
                start.arrive_and_wait();
                if (quit) return;
                work();
                done.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        next = 0;
        start.arrive_and_wait();
        work();
        done.arrive_and_wait();
        benchmark::DoNotOptimize(hits.load());
    }
    quit = true;
    start.arrive_and_wait();
    for (std::thread& t : team)
        t.join();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The camera-packet ratio (ours / yardstick) measured by alternating short rounds of the two on
// the same packets, so that changes in the machine's load hit both alike. Each round starts on
// caches that the other side has filled, so the ratio runs below the one of the table.
double PairedPacketRatio(int rounds) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    using Clock = std::chrono::steady_clock;
    double ours = 0.0, theirs = 0.0;
    int64_t hits = 0;
    const std::size_t slice = gWorld->packets.size() / 4;
    for (int round = 0; round < rounds; ++round) {
        const std::size_t begin = (static_cast<std::size_t>(round) % 4) * slice;
        const auto t0 = Clock::now();
        for (std::size_t p = begin; p < begin + slice; ++p)
            hits += CastPacket(gWorld->packets[p], gWorld->context);
        const auto t1 = Clock::now();
        for (std::size_t p = begin; p < begin + slice; ++p)
            hits += CastEmbree(gWorld->packets[p], gWorld->embree, context);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(hits);
    return theirs / ours;
}

// Blocks allocated while one pass of side × side pixels renders.
std::pair<int64_t, int64_t> AllocationsPerPass(int side) {
    Ref<Framebuffer> framebuffer(new Framebuffer);
    framebuffer->setSizeAndFormat(side, side, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE, FLOAT,
                                  nullptr, 0);
    gWorld->renderer->setFramebuffer(framebuffer);
    gWorld->renderer->setParam("max number of threads", ThreadLoopGroup::AvailableProcessorCount());
    gWorld->renderer->render(gWorld->scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    const int64_t allocator = gAllocator.calls(), general = gNewCalls.load();
    gWorld->renderer->render(gWorld->scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    const std::pair<int64_t, int64_t> counts{gAllocator.calls() - allocator,
                                             gNewCalls.load() - general};
    gWorld->renderer->setFramebuffer(gWorld->framebuffer);
    return counts;
}

class RateReporter : public benchmark::ConsoleReporter {
  public:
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

double Rate(const std::string& name) {
    const auto found = gRate.find(name);
    return found == gRate.end() ? 0.0 : found->second;
}

}  // namespace

int main(int argc, char** argv) {
    GlobalAllocator::mpAllocator = &gAllocator;
    const char* walkBuild = ChooseWalkBuild();
    MeshData bunny;
    if (!quor_test::LoadObj(kBunnyPath, bunny)) {
        std::fprintf(stderr, "cannot read %s (package glmark2-data)\n", kBunnyPath);
        return 1;
    }
    static World world;
    gWorld = &world;
    world.meshes = quor_test::GridCopies(bunny, kBunnyCopies);
    BuildQuorScene(world);
    MakeCameraRays(world);
    BuildEmbree(world);

    const int all = ThreadLoopGroup::AvailableProcessorCount();
    benchmark::RegisterBenchmark("CameraPackets/quor", QuorPackets)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CameraPackets/embree", EmbreeRays)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CameraPackets/embree-packet4", EmbreePackets4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CameraPackets/embree-coherent8-high", EmbreeCoherent8High)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CameraRays/quor-single", QuorSingleRays)
        ->Unit(benchmark::kMillisecond);
    for (int threads : {1, all}) {
        benchmark::RegisterBenchmark("Pass/quor", QuorPass)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Pass/embree", EmbreePass)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string one = "/" + std::to_string(1) + "/real_time";
    const std::string many = "/" + std::to_string(all) + "/real_time";
    const double ours = Rate("Pass/quor" + many) / Rate("Pass/quor" + one);
    const double theirs = Rate("Pass/embree" + many) / Rate("Pass/embree" + one);
    std::printf("\nRatios (%d processors, walks built for %s):\n", all, walkBuild);
    std::printf("  %-52s %.3f\n", "camera packets, one thread, ours / yardstick",
                Rate("CameraPackets/quor") / Rate("CameraPackets/embree"));
    std::printf("  %-52s %.3f\n", "camera packets, one thread, ours / 4-ray packets",
                Rate("CameraPackets/quor") / Rate("CameraPackets/embree-packet4"));
    std::printf("  %-52s %.3f\n", "camera packets, one thread, ours / coherent 8, high",
                Rate("CameraPackets/quor") / Rate("CameraPackets/embree-coherent8-high"));
    const int rounds =
        std::getenv("QUOR_PAIRED_ROUNDS") ? std::atoi(std::getenv("QUOR_PAIRED_ROUNDS")) : 16;
    std::printf("  %-52s %.3f\n", "camera packets, one thread, paired rounds",
                PairedPacketRatio(rounds));
    std::printf("  %-52s %.2f\n", "pass speed-up, one thread to all, ours", ours);
    std::printf("  %-52s %.2f\n", "pass speed-up, one thread to all, yardstick", theirs);
    std::printf("  %-52s %.3f\n", "speed-up ratio, ours / yardstick", ours / theirs);
    const auto small = AllocationsPerPass(256), large = AllocationsPerPass(kSide);
    std::printf("  %-52s %lld + %lld at 256 x 256, %lld + %lld at %d x %d\n",
                "blocks allocated per pass (allocator + operator new)",
                static_cast<long long>(small.first), static_cast<long long>(small.second),
                static_cast<long long>(large.first), static_cast<long long>(large.second), kSide,
                kSide);
    bench_load::PrintMachineLoad();

    rtcReleaseScene(world.embree);
    rtcReleaseScene(world.embreeHigh);
    rtcReleaseDevice(world.device);
    benchmark::Shutdown();
    return 0;
}
