// Models of many parts through the program, as a user runs it (Solid at 160 x 120, one
// pass), against the same triangles in one part: glb files of 4,096, 16,384, 32,768 and
// 65,536 meshes, one triangle and one material each, each mesh under a node of its own that
// moves it to its place on a grid; and an OBJ of 50,000 materials, one triangle each, each
// naming a texture that is missing. The one-part files hold the same triangles already in
// place, in one mesh of one material. Each pair is run in turn so that both see the same
// machine, three rounds of it; the figures are the medians of the wall time and of the peak
// resident memory of the program and its reading process, and their ratios to the one-part
// file's. A many-part file is wanted within twice the one-part time.
//
// MARVANE_BENCH_RENDERER names another build of the program to measure instead.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/WallClockRounds.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("marvane-parts-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

const char* Renderer() {
    const char* other = std::getenv("MARVANE_BENCH_RENDERER");
    return other != nullptr && *other != '\0' ? other : MARVANE_RENDER_PATH;
}

// Triangle t of n, on a square grid of unit cells: its cell's corner.
struct Cell {
    float x, y;
};
Cell CellOf(int t, int n) {
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    return {float(t % side), float(t / side)};
}

constexpr float kLeg = 0.8f;

void Put(std::string& bytes, const void* data, std::size_t size) {
    bytes.append(static_cast<const char*>(data), size);
}

// n triangles, in n meshes of a material each placed by their nodes, or in one mesh.
std::string WriteGlb(int n, bool apart) {
    std::string positions;
    for (int t = 0; t < n; ++t) {
        const Cell at = apart ? Cell{0.0f, 0.0f} : CellOf(t, n);
        const float corners[9] = {at.x, at.y, 0.0f,        at.x + kLeg, at.y,
                                  0.0f, at.x, at.y + kLeg, 0.0f};
        Put(positions, corners, sizeof corners);
    }
    std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)";
    json += R"("buffers":[{"byteLength":)" + std::to_string(positions.size()) + "}],";
    json +=
        R"("bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(positions.size()) + "}],";
    const int parts = apart ? n : 1;
    std::string accessors, meshes, nodes = R"({"name":"root","children":[)", materials;
    for (int p = 0; p < parts; ++p) {
        const char* comma = p > 0 ? "," : "";
        const int count = apart ? 3 : 3 * n;
        const float reach = apart ? kLeg : float(n);
        accessors += std::string(comma) + R"({"bufferView":0,"byteOffset":)" +
                     std::to_string(36 * p) + R"(,"componentType":5126,"count":)" +
                     std::to_string(count) + R"(,"type":"VEC3","min":[0,0,0],"max":[)" +
                     std::to_string(reach) + "," + std::to_string(reach) + ",0]}";
        meshes += std::string(comma) + R"({"primitives":[{"attributes":{"POSITION":)" +
                  std::to_string(p) + R"(},"material":)" + std::to_string(p) + "}]}";
        nodes += std::string(comma) + std::to_string(p + 1);
        materials += std::string(comma) + R"({"pbrMetallicRoughness":{"baseColorFactor":[)" +
                     std::to_string(0.2 + 0.1 * (p % 7)) + ",0.5,0.7,1]}}";
    }
    nodes += "]}";
    for (int p = 0; p < parts; ++p) {
        const Cell at = apart ? CellOf(p, n) : Cell{0.0f, 0.0f};
        nodes += R"(,{"mesh":)" + std::to_string(p) + R"(,"translation":[)" + std::to_string(at.x) +
                 "," + std::to_string(at.y) + ",0]}";
    }
    json += R"("accessors":[)" + accessors + R"(],"meshes":[)" + meshes + R"(],"nodes":[)" + nodes +
            R"(],"materials":[)" + materials + "]}";
    json.append((4 - json.size() % 4) % 4, ' ');
    const auto word = [](std::string& to, uint32_t value) { Put(to, &value, 4); };
    std::string file;
    word(file, 0x46546C67u);  // "glTF"
    word(file, 2u);
    word(file, uint32_t(12 + 8 + json.size() + 8 + positions.size()));
    word(file, uint32_t(json.size()));
    word(file, 0x4E4F534Au);  // "JSON"
    file += json;
    word(file, uint32_t(positions.size()));
    word(file, 0x004E4942u);  // "BIN"
    file += positions;
    const fs::path path = Folder() / (std::to_string(n) + (apart ? "-apart.glb" : "-one.glb"));
    std::ofstream(path, std::ios::binary) << file;
    return path.string();
}

// n triangles, each of a material of its own that names a missing texture, or of one.
std::string WriteObj(int n, bool apart) {
    const std::string stem = std::to_string(n) + (apart ? "-apart" : "-one");
    std::ofstream library(Folder() / (stem + ".mtl"));
    for (int m = 0; m < (apart ? n : 1); ++m)
        library << "newmtl m" << m << "\nKd 0." << m % 9 + 1 << " 0.5 0.7\nmap_Kd t" << m
                << ".png\n";
    const fs::path path = Folder() / (stem + ".obj");
    std::ofstream model(path);
    model << "mtllib " << stem << ".mtl\n";
    for (int t = 0; t < n; ++t) {
        const Cell at = CellOf(t, n);
        model << "v " << at.x << ' ' << at.y << " 0\nv " << at.x + kLeg << ' ' << at.y << " 0\nv "
              << at.x << ' ' << at.y + kLeg << " 0\n";
    }
    if (!apart) model << "usemtl m0\n";
    for (int t = 0; t < n; ++t) {
        if (apart) model << "usemtl m" << t << '\n';
        model << "f " << 3 * t + 1 << ' ' << 3 * t + 2 << ' ' << 3 * t + 3 << '\n';
    }
    return path.string();
}

struct Run {
    double seconds = 0.0;
    double peakMiB = 0.0;
    bool drawn = false;
};

// The program on the model, its output and messages thrown away.
Run RunProgram(const std::string& model) {
    const std::string picture = (Folder() / "picture.png").string();
    std::vector<std::string> arguments = {Renderer(), model,      "--size", "160x120", "--mode",
                                          "Solid",    "--passes", "1",      "-o",      picture};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // The child's peak counts that of the reading process it waited for.
        if (wait4(child, &status, 0, &usage) == child) {
            run.drawn = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakMiB = double(usage.ru_maxrss) / 1024.0;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

constexpr int kRounds = 3;

void Compare(benchmark::State& state, const std::string& apart, const std::string& one) {
    for (auto _ : state) {
        std::vector<double> seconds, secondsOne, peakMiB, peakMiBOne;
        for (int round = 0; round < kRounds; ++round) {
            const Run together = RunProgram(one);
            const Run parts = RunProgram(apart);
            if (!together.drawn || !parts.drawn) {
                state.SkipWithError("the program did not draw the model");
                return;
            }
            seconds.push_back(parts.seconds);
            secondsOne.push_back(together.seconds);
            peakMiB.push_back(parts.peakMiB);
            peakMiBOne.push_back(together.peakMiB);
        }
        const double s = bench_timing::Median(seconds), sOne = bench_timing::Median(secondsOne);
        const double miB = bench_timing::Median(peakMiB), miBOne = bench_timing::Median(peakMiBOne);
        state.counters["s"] = s;
        state.counters["s_one"] = sOne;
        state.counters["time_ratio"] = s / sOne;
        state.counters["MiB"] = miB;
        state.counters["MiB_one"] = miBOne;
        state.counters["memory_ratio"] = miB / miBOne;
    }
}

void GlbOfMeshes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Compare(state, WriteGlb(n, true), WriteGlb(n, false));
}

void ObjOfMaterialsNamingMissingTextures(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Compare(state, WriteObj(n, true), WriteObj(n, false));
}

}  // namespace

BENCHMARK(GlbOfMeshes)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(ObjOfMaterialsNamingMissingTextures)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(Folder());
    return 0;
}
