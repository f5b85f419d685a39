// The software rasterizer's fill rate: a textured (8-bit, face-ID masked) square and a
// shaded square of growing side. Time per pixel should stay flat as the pixels covered
// grow, and drawing allocates nothing: the "allocations" counter counts every global
// operator new made while drawing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "softraster/KivSimpleRasterizer.h"

namespace {
// Replaces the global operator new with a counting one, then times one square drawn over and over
// by a KivSimpleRasterizer. Run prepares the buffers, the rasterizer and either the texture path
// or the shader path, and only then reads gAllocations, so the setup is left out of the count.
// DrawSquare is the whole timed body. The count uses relaxed order because only the total matters.
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // takes one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kSize = 2048;

// Four channels of bits / 8 bytes make bits / 2 bytes a pixel: at 8 bits a row is 8192 bytes and
// the buffer 16 MiB. b.pixels points into bytes, which must therefore not be resized.
struct Buffer {
    RenderDrawBuffer b;
    std::vector<uint8_t> bytes;
    explicit Buffer(int bits) : bytes(std::size_t(kSize) * kSize * bits / 2, 0) {
        b.imageWidth = b.imageHeight = kSize;
        b.tileRect = KivVRect{0, 0, kSize, kSize};
        b.bitsPerChannel = bits;
        b.pixels = bytes.data();
        b.rowBytes = kSize * bits / 2;
    }
};

void DrawSquare(KivSimpleRasterizer& r, float side) {
    r.BeginPolygon();
    const float corners[4][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (const auto& c : corners) {
        // Texture coordinates equal the corner positions, so the sampling scale stays the same at
        // every side.
        const float uv[2] = {c[0], c[1]};
        r.AddTexCoord(uv);
        r.AddVertex(c, 1.0f);
    }
    r.EndPolygon();
}

void Run(benchmark::State& state, bool shaded) {
    // Static, so that all sizes and both benchmarks share one set of buffers.
    static Buffer target(8), texture(8), ids(8);
    for (std::size_t i = 0; i < texture.bytes.size(); i += 4)
        texture.bytes[i + 3] = 255;
    unsigned int listed[] = {0u};
    KivSimpleRasterizer r;
    KivSoftwareRasterizerShaderPack pack;
    pack.SetShaders(ShadeTextureWithBaseColor, ShadeTextureWithBaseColorFloat4);
    r.SetTargetDrawBuffer(&target.b);
    if (shaded) {
        pack.ModifyShaderParameters()->fTextureSamplers[0].SetTexture(&texture.b);
        r.AttachShaderPack(&pack);
        r.SetNumberOfInterpolants(KivSimpleRasterizer::kAllInterpolants);
    } else {
        r.SetTexture(&texture.b);
        r.SetFaceIDMap(&ids.b, 1.0f);
        r.SetFaceNeighbors(1, listed);
    }
    const float side = float(state.range(0)) / float(kSize - 1);
    const long before = gAllocations.load();
    for (auto _ : state)
        DrawSquare(r, side);
    const double pixels = double(state.range(0)) * double(state.range(0));
    state.counters["allocations"] = double(gAllocations.load() - before);
    // Inverting the rate gives seconds per pixel.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(pixels) * state.iterations());
}

void BM_TexturedFill(benchmark::State& state) {
    Run(state, false);
}
void BM_ShadedFill(benchmark::State& state) {
    Run(state, true);
}

}  // namespace

// The sides run are 32, 64, 256, 1024 and 2048.
BENCHMARK(BM_TexturedFill)->RangeMultiplier(4)->Range(32, 2048);
BENCHMARK(BM_ShadedFill)->RangeMultiplier(4)->Range(32, 2048);
BENCHMARK_MAIN();
