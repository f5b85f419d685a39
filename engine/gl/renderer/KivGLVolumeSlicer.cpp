/*
 * Cuts a brick's box into polygons facing the viewer and streams them to GL as textured geometry.
 * GenerateClippedSlices builds a large square at each step along the view direction, clips it to
 * the box and perhaps to the cut plane, and keeps what is left. Emit then draws the kept polygons
 * in the order they were made, so it needs a generate call first.
 */
#include "engine/gl/renderer/KivGLVolumeSlicer.h"

#include <algorithm>
#include <cmath>

#include "engine/gl/renderer/KivGLVolumeBrick.h"
#include "engine/shared/KivClipPlane.h"
#include "opengl_core/KivGLVertexStreamer.h"

namespace {

constexpr float kSliceReach = 0.65f;  // slices start this many diagonals behind the centre
// Compared with the length of a cross product: against the helper's length of 0.87 it means an
// angle below about 7 degrees.
constexpr float kNearlyParallel = 0.1f;

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
// A zero vector stays zero instead of becoming NaN, which lets the caller test for a missing view
// direction.
Vec3 Normalized(Vec3 a) {
    const float length = Length(a);
    return length > 0.0f ? a * (1.0f / length) : Vec3{0.0f, 0.0f, 0.0f};
}

}  // namespace

void KivGLVolumeSlicer::GenerateClippedSlices(const float (&eye)[3], int sliceCount,
                                              const KivGLVolumeBrick& brick, bool useClipPlane,
                                              const KivClipPlane* plane) {
    fSliceCount = 0;
    if (sliceCount < 1) return;
    // The array only grows here, so entries from fSliceCount on may be left from an earlier call;
    // readers of Slices must stop at Count.
    if (fSlices.size() < static_cast<size_t>(sliceCount))
        fSlices.resize(static_cast<size_t>(sliceCount));
    const KivBoundingBox& box = brick.geometryBox;
    const Vec3 low{box.xMin, box.yMin, box.zMin}, high{box.xMax, box.yMax, box.zMax};
    const float diagonal = Length(high - low);
    const Vec3 centre = (low + high) * 0.5f;
    const Vec3 view = Normalized(Vec3{eye[0], eye[1], eye[2]});
    // A box without extent or a zero eye vector yields no slices and leaves the densities as they
    // were.
    if (diagonal <= 0.0f || Length(view) == 0.0f) return;
    Vec3 helper{0.5f, 0.5f, 0.5f};
    // Seen along the helper itself, the cross product would vanish and give no sideways axis, so a
    // second direction is used.
    if (Length(Cross(helper, view)) < kNearlyParallel) helper = {0.5f, -0.5f, 0.5f};
    const Vec3 u = Normalized(Cross(view, helper));
    const Vec3 w = Normalized(Cross(view, u));
    Vec3 point = centre - view * (kSliceReach * diagonal);
    // Box corners lie at most half a diagonal from the centre, so a reach of 0.65 covers the box
    // from any direction. With a diagonal of 10 and 100 slices, the step is 13 / 100 = 0.13.
    const float step = 2.0f * kSliceReach * diagonal / static_cast<float>(sliceCount);
    const float d = diagonal;
    // The point moves from behind the centre towards the viewer, so the slices are stored back to
    // front.
    for (int i = 0; i < sliceCount; ++i, point = point + view * step) {
        // Indexed by the kept count rather than by i, so the slot of a dropped polygon is used
        // again.
        KivVolumeSlice& slice = fSlices[static_cast<size_t>(fSliceCount)];
        const Vec3 corners[4] = {point - u * d - w * d, point - u * d + w * d,
                                 point + u * d + w * d, point + u * d - w * d};
        for (int c = 0; c < 4; ++c) {
            slice.polygon[c][0] = corners[c].x;
            slice.polygon[c][1] = corners[c].y;
            slice.polygon[c][2] = corners[c].z;
        }
        slice.pointCount = 4;
        slice.ClipAgainsBoundingBox(&box);
        if (slice.pointCount > 0 && useClipPlane && plane != nullptr)
            slice.ClipAgainstSeventhClippingPlane(plane->fEquation);
        // A polygon of fewer than three points covers nothing.
        if (slice.pointCount < 3) continue;
        slice.PrepareVertexArray(&box, &brick.textureBox);
        ++fSliceCount;
    }
    const float thinnest =
        std::min({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    fDepthDensity = (box.zMax - box.zMin) / step;
    // With a step of 0.13, a side 2.6 long gives a density of 20 slices.
    fThinnestDensity = thinnest / step;
}

void KivGLVolumeSlicer::Emit(int mode) const {
    KivGLVertexStreamer streamer(mode, kKivStreamUVWs);
    for (int i = 0; i < fSliceCount; ++i)
        fSlices[static_cast<size_t>(i)].AddVerticesToVertexEmitter(streamer, true);
    streamer.PushOntoGPU();
    streamer.Draw();
    streamer.ReleaseGPUResources();
}

void KivGLVolumeSlicer::Free() {
    fSlices = {};
    // Emit indexes the array up to this count, so the two must be emptied together.
    fSliceCount = 0;
}
