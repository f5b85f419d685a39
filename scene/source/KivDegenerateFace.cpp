/*
 * Decides whether a face is too small or broken to work on, in one pass over its corners followed
 * by two tests. The pass gathers the extremes on each axis and ends early at a non-finite corner.
 */
#include "scene/source/KivDegenerateFace.h"

#include <algorithm>
#include <cmath>

#include "scene/source/KivFace.h"

namespace {

// The scan's starting extremes: a face without corners ends with negative extents.
constexpr float kStartMinimum = 1e12f;
constexpr float kStartMaximum = -1e12f;

}  // namespace

bool KivIsDegenerateFace(KivFace& face, float (*positions)[3], float tolerance) {
    const int corners = face.vertexIndices != nullptr ? face.cornerCount : 0;
    float minimum[3] = {kStartMinimum, kStartMinimum, kStartMinimum};
    float maximum[3] = {kStartMaximum, kStartMaximum, kStartMaximum};
    for (int k = 0; k < corners; ++k) {
        // A reference into the mesh's array, so zeroing it moves the vertex for other faces with
        // this index too, and a second call finds it finite.
        float(&p)[3] = positions[face.vertexIndices[k]];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            p[0] = p[1] = p[2] = 0.0f;
            return true;
        }
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], p[axis]);
            maximum[axis] = std::max(maximum[axis], p[axis]);
        }
    }
    bool flat = true;
    for (int axis = 0; axis < 3; ++axis)
        flat = flat && maximum[axis] - minimum[axis] < tolerance;
    if (flat || corners == 0) return true;
    const float* first = positions[face.vertexIndices[0]];
    const float* last = positions[face.vertexIndices[corners - 1]];
    float distance2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        distance2 += (first[axis] - last[axis]) * (first[axis] - last[axis]);
    // Squared units: 1e-12 here means corners closer than 1e-6, while the extent test takes the
    // same 1e-12 as a length.
    return distance2 < tolerance;
}
