// How well shading scales with threads: one 256 × 256 view of a floor, an emissive square
// above it and a card between them, rendered in progressive passes (the incremental box film
// with blending, four passes from the first) on one thread and on every processor, twice:
//  - unshaded: every surface has a flat shader that touches no texture and no light;
//  - shaded: the uber shader everywhere, a float RGBA texture on the floor ("DiffuseTexture",
//    texels delivered by a tile callback through the texture cache) and the scene's mesh light
//    (the emissive square) in the light collection of every instance.
// The summary after the benchmark table gives the speed-up from one thread to all of each, and
// the ratio shaded / unshaded, which should stay at 0.85 or above: a warm texture lookup takes
// no lock and light sampling calls no rand(). It also counts the blocks allocated during one
// shaded pass, through the ray tracer's allocator and through operator new, and shows that
// the light and the texture took part: the mean red of each view and the tiles loaded.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/QuorBenchKit.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/textures/QuorTexture2DFormats.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace {

using namespace Quor;

constexpr int kSide = 256;
constexpr int kPasses = 4;
constexpr int kTextureSide = 512;
constexpr int kCheckerCell = 32;

using quor_bench::CountingAllocator;
using quor_bench::FlatShader;
using quor_bench::gAllocator;

// A checkerboard of float RGBA texels, rows bottom-up in memory as the host keeps them, handed
// out rectangle by rectangle with a negative row stride.
class CheckerTiles final : public ITexture2D::ICallback {
  public:
    CheckerTiles() : mTexels(static_cast<std::size_t>(kTextureSide) * kTextureSide * 4) {
        for (int y = 0; y < kTextureSide; ++y)
            for (int x = 0; x < kTextureSide; ++x) {
                const bool dark = ((x / kCheckerCell) + (y / kCheckerCell)) % 2 != 0;
                float* texel = at(x, y);
                texel[0] = dark ? 0.2f : 0.9f;
                texel[1] = dark ? 0.3f : 0.8f;
                texel[2] = dark ? 0.4f : 0.7f;
                texel[3] = 1.0f;
            }
    }

    int loadTile(ITexture2D::Rect* rect, ITexture2D::ICallbackHandler* handler,
                 int flags) override {
        if ((flags & 1) != 0) return 0;
        mnLoads.fetch_add(1, std::memory_order_relaxed);
        constexpr int kPixelBytes = 4 * static_cast<int>(sizeof(float));
        handler->submitData(kPixelBytes, -kTextureSide * kPixelBytes, at(rect->x, rect->y));
        return 0;
    }

    int64_t loads() const { return mnLoads.load(); }

  private:
    float* at(int x, int y) {
        return mTexels.data() + (static_cast<std::size_t>(kTextureSide - 1 - y) * kTextureSide +
                                 static_cast<std::size_t>(x)) *
                                    4;
    }
    std::vector<float> mTexels;
    std::atomic<int64_t> mnLoads{0};
};

// The corners of one square's two triangles, and its texture coordinates over [0, repeat]².
struct Quad {
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<uint32_t> indices;
};

Quad Square(float x0, float x1, float y0, float y1, float z, bool down, float repeat) {
    Quad quad;
    quad.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    quad.uvs = {0.0f, 0.0f, repeat, 0.0f, repeat, repeat, 0.0f, repeat};
    quad.indices =
        down ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
    return quad;
}

struct View {
    std::vector<Quad> quads;  // kept alive: the meshes read them in place
    Ref<Scene> scene{new Scene};
    Ref<LightCollection> lights{new LightCollection};
    Ref<DefaultRayTracer> renderer{new DefaultRayTracer};
    Ref<FilmBoxFilter1x1Inc> film{new FilmBoxFilter1x1Inc};
    Ref<Framebuffer> framebuffer{new Framebuffer};
    int pass = 0;
};

// The floor at z = −3, a card at z = −2 and the emitter facing down at z = −1, seen from
// the origin down −z through a 90-degree window.
void BuildView(View& view, bool shaded, const Ref<Texture2D>& floorTexture) {
    view.quads.push_back(Square(-6.0f, 6.0f, -6.0f, 6.0f, -3.0f, false, 4.0f));
    view.quads.push_back(Square(-1.5f, -0.5f, -1.5f, -0.5f, -2.0f, false, 1.0f));
    view.quads.push_back(Square(0.5f, 1.5f, -0.5f, 0.5f, -1.0f, true, 1.0f));

    Ref<Shader> flat(new FlatShader);
    Ref<MarvaneUberShader> floor(new MarvaneUberShader);
    floor->setParam("Diffuse", 0.5f, 0.5f, 0.5f, 1.0f);
    floor->setParam("DiffuseTexture", Ref<ITexture2D>(floorTexture.get()));
    Ref<MarvaneUberShader> block(new MarvaneUberShader);
    block->setParam("Diffuse", 0.5f, 0.5f, 0.5f, 1.0f);
    Ref<MarvaneUberShader> emitter(new MarvaneUberShader);
    emitter->setParam("Diffuse", 0.0f, 0.0f, 0.0f, 1.0f);
    emitter->setParam("Emissive", 4.0f, 4.0f, 4.0f, 1.0f);
    const Ref<Shader> shaders[3] = {Ref<Shader>(floor), Ref<Shader>(block), Ref<Shader>(emitter)};

    Ref<GeometryGroupInst> root(new GeometryGroupInst);
    for (std::size_t q = 0; q < view.quads.size(); ++q) {
        Quad& quad = view.quads[q];
        Ref<TriangleMesh> mesh(new TriangleMesh);
        mesh->setSize(4, 2);
        mesh->setVertexStream(eVertexPosition, 3, FLOAT, quad.positions.data(), 0);
        mesh->setVertexStream(eVertexUV0, 2, FLOAT, quad.uvs.data(), 0);
        mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, quad.indices.data(), 0);
        Ref<GeometryInst> instance(new GeometryInst);
        instance->setGeometry(mesh);
        instance->setShader(shaded ? shaders[q] : flat);
        instance->setLightCollection(view.lights);
        root->addChild(instance);
    }
    view.scene->setGeometry(root);
    if (shaded) view.lights->add(Ref<Light>(view.scene->getMeshLightPtr()));

    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->set(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1000.0f, 0.0f, 0.0f);
    camera->setTransformer(Ref<ConstTransformer>(new ConstTransformer));
    view.scene->setCamera(camera);
    Ref<ConstantColorBackground> black(new ConstantColorBackground);
    black->setParam("Background Color", 0.0f, 0.0f, 0.0f, 0.0f);
    view.scene->setEyeBackgroundShader(black);
    Ref<ConstantColorBackground> environment(new ConstantColorBackground);
    environment->setParam("Background Color", 0.2f, 0.2f, 0.2f, 1.0f);
    view.scene->setGlobalEnvironmentShader(environment);

    view.framebuffer->setSizeAndFormat(kSide, kSide, PIXEL_FORMAT_RGBA, FLOAT, DEPTH_FORMAT_NONE,
                                       FLOAT, nullptr, 0);
    view.film->setBlendRender(true);
    view.renderer->setFilm(view.film);
    view.renderer->setFramebuffer(view.framebuffer);
}

bool RenderPass(View& view) {
    view.film->setBlendIteration(view.pass);
    if (view.pass == 0) view.framebuffer->resetTileStats();
    ++view.pass;
    return view.renderer->render(view.scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

// Passes 0 … kPasses − 1 of a fresh progressive render. Tiles stay active for far more passes
// than that, so the flat shader's still image is not skipped as converged.
bool RenderPasses(View& view) {
    view.pass = 0;
    for (int n = 0; n < kPasses; ++n)
        if (!RenderPass(view)) return false;
    return true;
}

View* gUnshaded = nullptr;
View* gShaded = nullptr;
std::map<std::string, double> gRate;

void Passes(benchmark::State& state, View* view) {
    view->renderer->setParam("max number of threads", static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!RenderPasses(*view)) state.SkipWithError("render failed");
    state.SetItemsProcessed(state.iterations() * kPasses * kSide * kSide);
}

// The red channel averaged over the view: a check that the light and the texture reach it.
double MeanRed(const View& view) {
    double sum = 0.0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            sum += view.framebuffer->floatPixel(x, y)[0];
    return sum / (static_cast<double>(kSide) * kSide);
}

// Blocks allocated while one warm pass renders on every processor.
std::pair<int64_t, int64_t> AllocationsPerPass(View& view) {
    view.renderer->setParam("max number of threads", ThreadLoopGroup::AvailableProcessorCount());
    view.pass = 0;
    RenderPass(view);
    const int64_t allocator = gAllocator.calls(), general = gNewCalls.load();
    RenderPass(view);
    return {gAllocator.calls() - allocator, gNewCalls.load() - general};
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
    Ref<TextureCache> cache(static_cast<TextureCache*>(CreateTextureCache()));
    cache->setTextureCacheSize(64ul << 20);
    Ref<Texture2D> checker(new Texture2D4f);
    checker->setTextureCache(cache);
    checker->setSize(kTextureSide, kTextureSide);
    Ref<CheckerTiles> tiles(new CheckerTiles);
    checker->setCallback(Ref<ITexture2D::ICallback>(tiles.get()));

    static View unshaded, shaded;
    gUnshaded = &unshaded;
    gShaded = &shaded;
    BuildView(unshaded, false, checker);
    BuildView(shaded, true, checker);

    const int all = ThreadLoopGroup::AvailableProcessorCount();
    for (int threads : {1, all}) {
        benchmark::RegisterBenchmark("Pass/unshaded", Passes, gUnshaded)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Pass/shaded", Passes, gShaded)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string one = "/1/real_time";
    const std::string many = "/" + std::to_string(all) + "/real_time";
    const double flat = Rate("Pass/unshaded" + many) / Rate("Pass/unshaded" + one);
    const double full = Rate("Pass/shaded" + many) / Rate("Pass/shaded" + one);
    std::printf("\nRatios (%d processors):\n", all);
    std::printf("  %-52s %.2f\n", "pass speed-up, one thread to all, unshaded", flat);
    std::printf("  %-52s %.2f\n", "pass speed-up, one thread to all, shaded", full);
    std::printf("  %-52s %.3f (target >= 0.85)\n", "speed-up ratio, shaded / unshaded",
                full / flat);
    const auto blocks = AllocationsPerPass(shaded);
    std::printf("  %-52s %lld + %lld\n", "blocks allocated per shaded pass (allocator + new)",
                static_cast<long long>(blocks.first), static_cast<long long>(blocks.second));
    std::printf("  %-52s %.4f unshaded, %.4f shaded\n", "mean red of the last pass",
                MeanRed(unshaded), MeanRed(shaded));
    std::printf("  %-52s %lld\n", "texture tiles loaded through the callback",
                static_cast<long long>(tiles->loads()));
    benchmark::Shutdown();
    return 0;
}
