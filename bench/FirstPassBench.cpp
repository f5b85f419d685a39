// What the first pass of a frame costs against a later one: the bunny at 512 x 512 under the
// default lights, final quality, through PluginMain as a host calls it. At most 4 times a
// later pass is wanted. In one run it times, on the same scene:
//   - the first pass of the process's first frame (everything done once per process, plus
//     everything done once per frame),
//   - the first pass of a second frame (everything done once per frame: the bridge's
//     translation, mesh realisation, the trees),
//   - later passes 1, 2, 3 … of that second frame, the yardstick.
// The difference of the first two is the share that a process pays once (sampler tables,
// worker threads, caches); what the second adds over a later pass is the per-frame share.

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchMachineLoad.h"
#include "bench/PluginFrameKit.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

using PluginFrameKit::PluginFrame;

constexpr const char* kBunnyPath = "/usr/share/glmark2/models/bunny.obj";
constexpr int kSide = 512;
constexpr int kLaterPasses = 8;

BridgeSceneKit::MeshShape ShapeOf(const quor_test::MeshData& mesh) {
    BridgeSceneKit::MeshShape shape;
    for (int v = 0; v < mesh.vertexCount(); ++v)
        shape.positions.push_back(
            {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
    for (int f = 0; f < mesh.faceCount(); ++f)
        shape.triangles.push_back({static_cast<int32_t>(mesh.indices[3 * f]),
                                   static_cast<int32_t>(mesh.indices[3 * f + 1]),
                                   static_cast<int32_t>(mesh.indices[3 * f + 2])});
    return shape;
}

template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    quor_test::MeshData bunny;
    if (!quor_test::LoadObj(kBunnyPath, bunny)) {
        std::fprintf(stderr, "cannot read %s (package glmark2-data)\n", kBunnyPath);
        return 1;
    }
    BridgeSceneKit::HostScene scene;
    scene.AddMesh(ShapeOf(bunny), scene.AddMaterial("grey"));
    scene.Finish();

    int failures = 0;
    double processFirst = 0.0;
    {
        PluginFrame frame(scene, kSide, kSide);
        processFirst = Seconds([&] { failures += frame.Pass(0) != 0 ? 1 : 0; });
    }
    PluginFrame frame(scene, kSide, kSide);
    const double frameFirst = Seconds([&] { failures += frame.Pass(0) != 0 ? 1 : 0; });
    const double later = Seconds([&] {
                             for (int pass = 1; pass <= kLaterPasses; ++pass)
                                 failures += frame.Pass(pass) != 0 ? 1 : 0;
                         }) /
                         kLaterPasses;

    std::printf(
        "The bunny (%d triangles) at %d x %d through PluginMain: first pass of the process "
        "%.1f ms, first pass of a later frame %.1f ms, later pass %.1f ms (mean of %d)\n",
        bunny.faceCount(), kSide, kSide, 1e3 * processFirst, 1e3 * frameFirst, 1e3 * later,
        kLaterPasses);
    std::printf(
        "First pass against a later pass: ratio %.2f (at most 4 wanted); a later frame's "
        "first pass %.2f; once per process %.1f ms, once per frame %.1f ms%s\n",
        processFirst / later, frameFirst / later, 1e3 * (processFirst - frameFirst),
        1e3 * (frameFirst - later), failures != 0 ? "; some passes failed" : "");
    bench_load::PrintMachineLoad();
    return failures != 0 ? 1 : 0;
}
