// The cost of one ray through a primitive collection: the nearest-hit and shadow searches of its
// tree on a printer's tool path (chains of rounded cylinders, layer on layer, seen by a camera
// and lit from above) and on a cloud of spheres, cones and cylinders met by incoherent rays.
// TreeOverBruteForce reports, in one run, how many times faster the tree answers than testing
// every primitive of a small cloud.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace {

using Quor::float4;
using Quor::PrimitiveCollection;
using Quor::RayQueryContext;

struct Scene {
    Quor::Ref<PrimitiveCollection> collection;
    std::vector<RayQueryContext> rays;
};

// The searches never read the render context.
const Quor::RenderContext& NoRenderContext() {
    alignas(64) static unsigned char storage[64] = {};
    return *reinterpret_cast<const Quor::RenderContext*>(storage);
}

// The direction is normalised here so that distances along the ray are in scene units. Callers
// pass a w of 0, directly or as the difference of two points whose w is 1. The search interval
// keeps the defaults of RayQueryContext.
RayQueryContext Ray(const float4& origin, float4 direction) {
    direction = gml::Normalized(direction);
    RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.setDirection(direction);
    return ray;
}

// Fields not named here are zero. The cloud overwrites the radius but keeps the rounded end.
Quor::PrimitivePointSpec PathPoint(float x, float y, float z) {
    Quor::PrimitivePointSpec p{};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.radius = 0.2f;
    p.roundedEnd = 1;
    return p;
}

// 40 layers of 25 serpentine chains of 100 points: about 99,000 cylinders.
const Scene& ToolPath() {
    // Built on the first call and kept, since the benchmark library may enter a benchmark function
    // several times while it settles the iteration count.
    static const Scene scene = [] {
        Scene s{Quor::Ref<PrimitiveCollection>(new PrimitiveCollection), {}};
        PrimitiveCollection& c = *s.collection;
        c.beginCollectionConstruction();
        for (int layer = 0; layer < 40; ++layer) {
            for (int chain = 0; chain < 25; ++chain) {
                c.beginCylinderPolyline(false);
                for (int i = 0; i < 100; ++i) {
                    // Points lie 0.4 apart in x, from -20 to 19.6. The layer number shifts the
                    // phase of the sine, so a chain does not lie exactly over the one below.
                    // Layers are 0.4 apart in y, twice the radius of 0.2.
                    const float x = -20.0f + 0.4f * i;
                    const float z = -20.0f + 1.6f * chain + 0.5f * std::sin(0.3f * i + layer);
                    c.addCylinderPoint(PathPoint(x, 0.4f * layer, z));
                }
                c.endCylinderPolyline();
            }
        }
        c.endCollectionConstruction();
        // A 256 × 256 camera looking down at the print, then shadow rays up to a light.
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                // Dividing by 255 puts the first and last targets exactly on -22 and 22, a little
                // outside the print's own range in x.
                const float4 target(-22.0f + 44.0f * u / 255.0f, 0.0f, -22.0f + 44.0f * v / 255.0f,
                                    1.0f);
                const float4 eye(0.0f, 60.0f, -60.0f, 1.0f);
                s.rays.push_back(Ray(eye, target - eye));
            }
        }
        return s;
    }();
    return scene;
}

// 2,000 or 50,000 primitives at random and rays from random points in random directions.
Scene Cloud(int count) {
    // The fixed seed repeats the same random sequence for each scene built, so runs of one build
    // can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10.0f, 10.0f), size(0.05f, 0.5f);
    std::normal_distribution<float> gauss;
    Scene s{Quor::Ref<PrimitiveCollection>(new PrimitiveCollection), {}};
    PrimitiveCollection& c = *s.collection;
    c.beginCollectionConstruction();
    for (int i = 0; i < count; ++i) {
        const float x = place(random), y = place(random), z = place(random);
        if (i % 2 == 0) {
            Quor::SphereSpec sphere{};
            sphere.position[0] = x;
            sphere.position[1] = y;
            sphere.position[2] = z;
            sphere.radius = size(random);
            c.addSphere(sphere);
        } else {
            c.beginConePolyline(false);
            // The axis is about 1.12 long and the radii differ by at most 0.45, so neither end
            // sphere can swallow the other. Each odd index adds one two-point chain.
            Quor::PrimitivePointSpec a = PathPoint(x, y, z), b = PathPoint(x + 1, y, z + 0.5f);
            a.radius = size(random);
            b.radius = size(random);
            c.addConePolyPoint(a);
            c.addConePolyPoint(b);
            c.endConePolyline();
        }
    }
    c.endCollectionConstruction();
    for (int i = 0; i < 20000; ++i) {
        const float4 origin(place(random), place(random), place(random), 1.0f);
        // Three independent normal components, once normalised, give directions spread evenly over
        // the sphere. Uniform components would crowd towards the corners of a cube.
        s.rays.push_back(Ray(origin, float4(gauss(random), gauss(random), gauss(random), 0.0f)));
    }
    return s;
}

// Kept small because the brute-force side tests each primitive: 200 rays against 2,000 primitives
// make 400,000 tests an iteration.
const Scene& SmallCloud() {
    static const Scene scene = Cloud(2000);
    return scene;
}

const Scene& LargeCloud() {
    static const Scene scene = Cloud(50000);
    return scene;
}

enum class Search { Nearest, NearestWithStack, Shadow };

// The ray is taken by value, so whatever a search writes into it is dropped and the scene's rays
// stay unchanged for the next lap. The copy is part of the time measured.
Quor::Primitive* Ask(const PrimitiveCollection& c, RayQueryContext ray, Search search) {
    switch (search) {
        case Search::Nearest:
            return c.intersects(ray, NoRenderContext(), false);
        case Search::NearestWithStack:
            return c.intersectsWithStack(ray, NoRenderContext(), false);
        case Search::Shadow:
            return c.inShadowWithStack(ray, NoRenderContext());
    }
    return nullptr;
}

// The scene comes as a function, so it is built only when a benchmark that uses it runs, and
// before the timed loop starts.
void Rays(benchmark::State& state, const Scene& (*scene)(), Search search) {
    const Scene& s = scene();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ask(*s.collection, s.rays[i], search));
        // Wraps to the first ray by comparison, which spares the timed loop a division.
        i = i + 1 == s.rays.size() ? 0 : i + 1;
    }
    // One iteration is one ray, so the item rate reads as rays per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(Rays, ToolPathNearest, &ToolPath, Search::Nearest);
BENCHMARK_CAPTURE(Rays, ToolPathNearestWithStack, &ToolPath, Search::NearestWithStack);
// The shadow search gets the same camera rays as the two nearest-hit rows, so the three rows
// differ only in the search.
BENCHMARK_CAPTURE(Rays, ToolPathShadow, &ToolPath, Search::Shadow);
BENCHMARK_CAPTURE(Rays, CloudNearest, &LargeCloud, Search::Nearest);
BENCHMARK_CAPTURE(Rays, CloudNearestWithStack, &LargeCloud, Search::NearestWithStack);
BENCHMARK_CAPTURE(Rays, CloudShadow, &LargeCloud, Search::Shadow);

// Every primitive tested on the ray as the collection's own frame sees it.
Quor::Primitive* BruteForce(const PrimitiveCollection& c, const RayQueryContext& ray) {
    // Primitives are tested in the collection's frame, so the origin, direction and both ends of
    // the interval must all come from the local ray.
    const Quor::LocalRay local = Quor::MakeLocalRay(Quor::LocalRayForm::Segment,
                                                    *c.getInverseMatrix(), c.getSlabAxes(), ray);
    RayQueryContext probe;
    probe.mvOrigin = local.ray.origin;
    probe.mvDirection = local.ray.direction;
    probe.mfTMin = local.tMin;
    probe.mfTMax = local.tMax;
    Quor::Primitive* best = nullptr;
    // The last primitive accepted wins, which is the nearest only as long as an accepted hit
    // shortens the probe's interval. With hits at 5, 3 and 4 in that order, the second replaces
    // the first and the third is then out of range.
    for (int k = 0; k < c.getNumberOfPrimitives(); ++k)
        if (c.getPrimitive(k)->intersectAnalytic(probe, false)) best = c.getPrimitive(k);
    return best;
}

// Both sides answer the same first 200 rays in each iteration. The benchmark's own time column
// covers the two together, so the counter is the figure to read.
void TreeOverBruteForce(benchmark::State& state) {
    const Scene& s = SmallCloud();
    double treeSeconds = 0.0, bruteSeconds = 0.0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (int i = 0; i < 200; ++i)
            benchmark::DoNotOptimize(Ask(*s.collection, s.rays[i], Search::Nearest));
        const auto middle = Clock::now();
        for (int i = 0; i < 200; ++i)
            benchmark::DoNotOptimize(BruteForce(*s.collection, s.rays[i]));
        const auto end = Clock::now();
        treeSeconds += std::chrono::duration<double>(middle - start).count();
        bruteSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // A ratio of summed times, not a mean of ratios, so one disturbed iteration weighs only by its
    // length. For example, 40 ms of brute force over 2 ms of tree gives 20.
    state.counters["tree_speedup"] = bruteSeconds / treeSeconds;
}
BENCHMARK(TreeOverBruteForce);

}  // namespace

BENCHMARK_MAIN();
