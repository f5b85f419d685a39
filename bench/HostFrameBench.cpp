// Where a user of the reference host waits for OpenGL frames, as ratios measured in one run
// through PluginMain alone, with the driver's shader cache off for the whole run:
//   1. the first Solid frame of the demo (the engine made, its context and programs built)
//      against a warm frame of the same layer (wanted: at most 6);
//   2. every mode of the engine's table through marvane-render --all-modes, cold, in seconds
//      (wanted: at most 10), against the same run with the driver's cache on and warm;
//   3. a warm Solid frame of a sphere of a million triangles at 960 x 640 cut into the host's
//      512-pixel tiles (four tiles) against the same frame as one tile (wanted: at most 1.15),
//      with the channels in which the two pictures differ (wanted: none);
//   4. a warm Solid frame of the demo, its ground mirroring the scene by the default share or
//      not at all, at 2048 x 2048, 2049 x 2048 and 4096 x 4096 in the host's 512-pixel tiles:
//      at 4096 the mirror costs at most 1.5 x the frame without it, and 2049 x 2048 costs at
//      most 1.3 x 2048 x 2048, both with the mirror.
// Each figure is the median of its repetitions; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMachineLoad.h"
#include "bench/WallClockRounds.h"
#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "state/source/KivRenderStyle.h"

namespace {

using namespace marvane_host;
using bench_timing::Milliseconds;

constexpr int kRepetitions = 7;
constexpr int kDemoWidth = 320;
constexpr int kDemoHeight = 240;
constexpr int kBigWidth = 960;
constexpr int kBigHeight = 640;
constexpr int kHostTile = 512;
// The large demo frames take seconds each before the whole view is drawn once.
constexpr int kLargeRepetitions = 5;
// 2 x 500 x 1000 triangles.
constexpr int kBigRings = 500;
constexpr int kBigSegments = 1000;
constexpr const char* kNoShaderCache = "MESA_SHADER_CACHE_DISABLE";

RenderOptions SolidFrame(int width, int height, const HostCamera& camera) {
    RenderOptions options;
    options.width = width;
    options.height = height;
    options.faceStyle = KivFaceStyle::Smooth;
    options.camera = camera;
    return options;
}

void FirstFrame(const MarvanePlugin& plugin) {
    HostScene scene;
    HostTextureStore textures;
    std::string error;
    if (!AddDemoScene(scene, textures, error) || !scene.Finish(error)) {
        std::fprintf(stderr, "the demo scene: %s\n", error.c_str());
        return;
    }
    const RenderOptions options = SolidFrame(kDemoWidth, kDemoHeight, DemoCamera());
    HostLayer layer(plugin, true);
    const double first = Milliseconds([&] { RenderFrame(layer, scene, textures, options); });
    std::vector<double> warm;
    for (int i = 0; i < kRepetitions; ++i)
        warm.push_back(Milliseconds([&] { RenderFrame(layer, scene, textures, options); }));
    const double median = bench_timing::Median(warm);
    std::printf(
        "first Solid frame of the demo %dx%d, shader cache off: %.1f ms, warm %.1f ms, "
        "ratio %.2f (wanted at most 6)\n",
        kDemoWidth, kDemoHeight, first, median, first / median);
    layer.Finish();
}

// Seconds of one run of every mode into a fresh folder.
double AllModesSeconds(bool driverCache) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "marvane-all-modes-bench";
    std::error_code code;
    std::filesystem::remove_all(folder, code);
    // This run's own environment has the cache off; the program inherits it unless unset.
    const std::string command = std::string(driverCache ? "env -u MESA_SHADER_CACHE_DISABLE "
                                                        : "env MESA_SHADER_CACHE_DISABLE=true ") +
                                "'" + MARVANE_RENDER_PATH + "' --all-modes '" + folder.string() +
                                "' >/dev/null 2>&1";
    int status = 0;
    const double ms = Milliseconds([&] { status = std::system(command.c_str()); });
    std::filesystem::remove_all(folder, code);
    if (status != 0) std::fprintf(stderr, "marvane-render --all-modes ended with %d\n", status);
    return ms / 1000.0;
}

void AllModes() {
    const double cold = AllModesSeconds(false);
    AllModesSeconds(true);  // fills the driver's cache
    const double warm = AllModesSeconds(true);
    std::printf(
        "--all-modes: shader cache off %.1f s (wanted at most 10), cache on and warm "
        "%.1f s, ratio %.2f\n",
        cold, warm, cold / warm);
}

int DifferentChannels(const RgbaImage& a, const RgbaImage& b) {
    if (a.pixels.size() != b.pixels.size()) return int(std::max(a.pixels.size(), b.pixels.size()));
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return n;
}

void HostTiles(const MarvanePlugin& plugin) {
    HostScene scene;
    HostTextureStore textures;
    HostMaterialData red;
    red.name = "Red";
    red.diffuse = {0.8f, 0.2f, 0.1f};
    const int32_t material = scene.AddMaterial(red);
    std::string error;
    if (!scene.AddMesh(
            SphereMesh("Ball", {0.0f, 0.0f, 0.0f}, 1.0f, kBigRings, kBigSegments, material)) ||
        !scene.Finish(error)) {
        std::fprintf(stderr, "the big sphere: %s\n", error.c_str());
        return;
    }
    HostLightData light;
    light.kind = KivLightKind::Infinite;
    light.position = {-3.0f, 4.0f, 5.0f};
    scene.AddLight(light);
    const HostCamera camera{{0.0f, 0.5f, 3.2f}, {0.0f, 0.0f, 0.0f}, 40.0f};
    RenderOptions tiled = SolidFrame(kBigWidth, kBigHeight, camera);
    tiled.hostTile = kHostTile;
    RenderOptions whole = tiled;
    whole.hostTile = std::max(kBigWidth, kBigHeight);
    HostLayer layer(plugin, true);
    RenderOutcome tiledPicture, wholePicture;
    const auto [tiles, one] = bench_timing::TimeBoth(
        [&] { tiledPicture = RenderFrame(layer, scene, textures, tiled); },
        [&] { wholePicture = RenderFrame(layer, scene, textures, whole); }, kRepetitions, true);
    std::printf(
        "warm Solid frame of %d triangles at %dx%d: four %d-pixel host tiles %.1f ms, "
        "one tile %.1f ms, ratio %.2f (wanted at most 1.15); channels that differ: %d\n",
        2 * kBigRings * kBigSegments, kBigWidth, kBigHeight, kHostTile, tiles, one, tiles / one,
        DifferentChannels(tiledPicture.picture, wholePicture.picture));
    layer.Finish();
}

// Milliseconds of a warm Solid frame of the demo at width x height, its ground mirroring the
// scene by reflection (0: no mirror).
double DemoFrameMilliseconds(const MarvanePlugin& plugin, int width, int height, float reflection) {
    HostScene scene;
    HostTextureStore textures;
    std::string error;
    if (!AddDemoScene(scene, textures, error) || !AddDemoEnvironment(scene, textures, reflection) ||
        !scene.Finish(error)) {
        std::fprintf(stderr, "the demo scene: %s\n", error.c_str());
        return 0.0;
    }
    RenderOptions options = SolidFrame(width, height, DemoCamera());
    options.hostTile = kHostTile;
    HostLayer layer(plugin, true);
    RenderFrame(layer, scene, textures, options);
    std::vector<double> warm;
    for (int i = 0; i < kLargeRepetitions; ++i)
        warm.push_back(Milliseconds([&] { RenderFrame(layer, scene, textures, options); }));
    layer.Finish();
    return bench_timing::Median(warm);
}

void LargePictures(const MarvanePlugin& plugin) {
    struct Size {
        int width, height;
    };
    constexpr Size kSizes[] = {{2048, 2048}, {2049, 2048}, {4096, 4096}};
    double mirrored[3] = {}, plain[3] = {};
    for (int i = 0; i < 3; ++i) {
        mirrored[i] =
            DemoFrameMilliseconds(plugin, kSizes[i].width, kSizes[i].height, kDemoGroundReflection);
        plain[i] = DemoFrameMilliseconds(plugin, kSizes[i].width, kSizes[i].height, 0.0f);
        std::printf(
            "warm Solid frame of the demo at %dx%d in %d-pixel host tiles: "
            "ground mirror %.0f ms, no mirror %.0f ms, ratio %.2f\n",
            kSizes[i].width, kSizes[i].height, kHostTile, mirrored[i], plain[i],
            mirrored[i] / plain[i]);
    }
    std::printf(
        "the mirror at 4096x4096: %.2f x the frame without it (wanted at most 1.5); "
        "2049x2048 against 2048x2048, mirrored: %.2f (wanted at most 1.3)\n",
        mirrored[2] / plain[2], mirrored[1] / mirrored[0]);
}

// Rows by name ("first", "modes", "tiles", "large"); all of them without arguments.
bool Asked(int argc, char** argv, const char* row) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == row) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Read when the driver makes a context: off for every frame of this run.
    setenv(kNoShaderCache, "true", 1);
    const ScopedHostMemoryHooks hooks;
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (Asked(argc, argv, "first")) FirstFrame(*plugin);
    if (Asked(argc, argv, "modes")) AllModes();
    if (Asked(argc, argv, "tiles")) HostTiles(*plugin);
    if (Asked(argc, argv, "large")) LargePictures(*plugin);
    bench_load::PrintMachineLoad();
    return 0;
}
