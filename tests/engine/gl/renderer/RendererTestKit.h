#pragma once
// The GL scene renderer's test fixtures: the cacher tests' context fixture (the offscreen
// context with the repository's GLSL sources), the renderer's scene kit, and a PNG writer for
// looking at what a test drew.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/platform/LookPNG.h"

namespace rendertest {

// Writes RGBA pixels whose rows run from the bottom (as GL reads them) as an 8-bit PNG named
// name into the folder MARVANE_LOOK_DIR, when it is set.
inline void KeepPNG(const std::string& name, const std::vector<uint8_t>& pixels, int32_t size) {
    kivtest::KeepLookPNG(name, pixels.data(), size, size, kivtest::LookRows::BottomFirst);
}

// How a GL frame (rows from the bottom, RGBA8) differs from a ray-traced one over the pixels
// that both cover with their whole 3 x 3 neighbourhood: covered means opaque in GL and of
// alpha above 0.999 in the traced frame. Each compared pixel is also handed to visit.
struct RayTracedComparison {
    int compared = 0;
    int outliers = 0;  // channels more than the tolerance apart
    double sumDifference = 0.0;
    double largest = 0.0;
};

template <typename TracedFrame>
RayTracedComparison CompareInteriorWithRayTraced(
    const std::vector<uint8_t>& gl, const TracedFrame& frame, int32_t size, double tolerance,
    const std::function<void(int x, int y)>& visit = {}) {
    const auto glPixel = [&](int x, int y) {
        return &gl[(static_cast<size_t>(size - 1 - y) * size + x) * 4];
    };
    const auto covered = [&](int x, int y) {
        return glPixel(x, y)[3] == 255 && frame.Pixel(x, y)[3] > 0.999f;
    };
    RayTracedComparison result;
    for (int y = 1; y + 1 < size; ++y)
        for (int x = 1; x + 1 < size; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && covered(x + dx, y + dy);
            if (!inside) continue;
            const uint8_t* p = glPixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const double traced = std::clamp(frame.Pixel(x, y)[c], 0.0f, 1.0f) * 255.0;
                const double difference = std::abs(p[c] - traced);
                result.sumDifference += difference;
                result.largest = std::max(result.largest, difference);
                if (difference > tolerance) ++result.outliers;
            }
            if (visit) visit(x, y);
            ++result.compared;
        }
    return result;
}

}  // namespace rendertest
