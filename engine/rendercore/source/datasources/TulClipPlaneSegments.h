#pragma once
// Where a plane cuts the scene's triangles: line segments, two consecutive points each
// (points 0–1, 2–3, ...), world space, three floats per point.

#include <cstdint>
#include <memory>

struct TulClipPlaneSegments {
    int32_t count = 0;                // number of points, always even
    std::unique_ptr<float[]> points;  // 3·count floats
};
