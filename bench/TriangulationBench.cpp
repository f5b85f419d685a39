// The cost of one polygon through the triangulator: mesh preparation runs it once per
// quad or polygon face, the cross-section code once per clip plane and frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/math/GmlVector.h"
#include "base/math/KivPointSetTriangulation.h"
#include "base/math/KivTriangulator.h"

namespace {

// Times the triangulators on small inputs that are built before the timed loop, so that only the
// call is measured. Polygons travel as flat x, y pairs, while the cross-section takes 4-vectors
// and writes into a caller's array. DoNotOptimize keeps the compiler from dropping results that
// nothing reads. The quad is convex, so its outline and its hull enclose the same area and the two
// quad benchmarks can be compared.
const std::vector<double> kQuad = {0.0, 0.0, 1.0, 0.1, 1.2, 0.9, -0.1, 1.0};

std::vector<double> RegularPolygon(int n) {
    std::vector<double> xy;
    for (int i = 0; i < n; ++i) {
        // Counterclockwise from (1, 0): n = 4 gives (1, 0), (0, 1), (-1, 0), (0, -1), up to
        // rounding.
        xy.push_back(std::cos(2.0 * std::numbers::pi * i / n));
        xy.push_back(std::sin(2.0 * std::numbers::pi * i / n));
    }
    return xy;
}

void PolygonQuad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(KivTriangulatePolygon(kQuad, 1000));
}
BENCHMARK(PolygonQuad);

void HullQuad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(KivTriangulatePoints(kQuad, 1000));
}
BENCHMARK(HullQuad);

void PolygonNGon(benchmark::State& state) {
    const std::vector<double> xy = RegularPolygon(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(KivTriangulatePolygon(xy, 100000));
}
BENCHMARK(PolygonNGon)->Arg(8)->Arg(64)->Arg(512);

void CrossSectionHexagon(benchmark::State& state) {
    std::vector<gml::Vector4f> points;
    for (int i = 0; i < 6; ++i)
        points.push_back(gml::Point(std::cos(1.0472f * i), 0.5f, std::sin(1.0472f * i)));
    gml::Vector4f out[24];
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            KivTriangulateABunchOfPoints(points.data(), 6, kKivProjectAlongY, out, &count, 24));
    }
}
BENCHMARK(CrossSectionHexagon);

}  // namespace

BENCHMARK_MAIN();
