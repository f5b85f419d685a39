/*
 * Cuts a planar polygon down plane by plane, maps its points into texture space and triangulates
 * it for streaming. Every clip runs through one shared pass that rewrites the polygon and its
 * point count in place, so box clips and the extra plane can follow one another, each working on
 * what the last one left. The clips touch neither the vertex array nor the triangle list. Those
 * are filled from the polygon by PrepareVertexArray, which therefore has to run after the last
 * clip and before AddVerticesToVertexEmitter reads them.
 */
#include "engine/shared/KivVolumeSlice.h"

#include <algorithm>

#include "base/math/GmlVector.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivPointSetTriangulation.h"
#include "opengl_core/KivGLVertexStreamer.h"

namespace {

constexpr int kBoxPlanes = 6;
// The nearest-point search starts above any squared distance of a real slice.
constexpr float kFarSquaredDistance = 1e15f;

void Copy3(float* to, const float* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void Lerp3(float* out, const float* a, const float* b, float t) {
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] + (b[k] - a[k]) * t;
}

// One Sutherland–Hodgman pass. signedDistance(p) is above 0 inside and below 0 outside;
// a point at 0 lies on the plane and is kept, once: the crossing of an edge that starts
// or ends there is that point itself, so it is emitted as the edge's end only.
// crossing(a, b, out) writes where the edge a -> b meets the plane.
template <typename Distance, typename Crossing>
void ClipPass(KivVolumeSlice& slice, Distance signedDistance, Crossing crossing) {
    // The clamp keeps a count set by the caller within the array; a negative count is treated as
    // an empty polygon.
    const int n = std::clamp<int>(slice.pointCount, 0, KivVolumeSlice::kMaxPoints);
    if (n == 0) {
        slice.pointCount = 0;
        return;
    }
    // The new polygon is built aside because the loop still reads the old points, including the
    // last one for the closing edge.
    float kept[KivVolumeSlice::kMaxPoints][3];
    int count = 0;
    auto emit = [&](const float* p) {
        // Points beyond the capacity are dropped rather than written past the end of the buffer.
        if (count < KivVolumeSlice::kMaxPoints) Copy3(kept[count++], p);
    };
    for (int i = 0; i < n; ++i) {
        // The first edge runs from the last point to point 0, which closes the polygon. Since each
        // edge emits its end and not its start, no corner is emitted twice.
        const float* a = slice.polygon[i == 0 ? n - 1 : i - 1];
        const float* b = slice.polygon[i];
        const float da = signedDistance(a);
        const float db = signedDistance(b);
        float hit[3];
        if (da >= 0.0f && db >= 0.0f) {
            emit(b);
        } else if (da >= 0.0f) {  // leaving
            if (da > 0.0f) {
                crossing(a, b, hit);
                emit(hit);
            }
        } else if (db >= 0.0f) {  // entering
            if (db > 0.0f) {
                crossing(a, b, hit);
                emit(hit);
            }
            emit(b);
        }
    }
    for (int i = 0; i < count; ++i)
        Copy3(slice.polygon[i], kept[i]);
    slice.pointCount = count;
}

// The value is not divided by the length of the normal, so it is a scaled distance. That is enough
// here, since only its sign and the ratio of two such values are used.
float PlaneValue(const float* abcd, const float* p) {
    return abcd[0] * p[0] + abcd[1] * p[1] + abcd[2] * p[2] + abcd[3];
}

float SquaredDistance(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

int KivVolumeSlice::fastIntersectPlane(const float* a, const float* b, float value, int side,
                                       int axis, float* out) {
    // Zeroing comes before the ends are read, so out must not overlap a or b.
    out[0] = out[1] = out[2] = 0.0f;
    const bool minimum = side == kKivSliceMinimumPlane;
    const bool aInside = minimum ? a[axis] > value : a[axis] <= value;
    const bool bInside = minimum ? b[axis] > value : b[axis] <= value;
    if (aInside && bInside) return kKivSliceEdgeInside;
    if (!aInside && !bInside) return kKivSliceEdgeOutside;
    // One end is above the value and the other is not, so the coordinates differ and the divisor
    // is not zero. From 3 to 7 against a maximum plane at 5, t is (5 - 3) / (7 - 3) = 0.5.
    const float t = (value - a[axis]) / (b[axis] - a[axis]);
    Lerp3(out, a, b, t);
    // Writing the plane's value directly removes the rounding of the interpolation, so the
    // crossing lies exactly on the plane.
    out[axis] = value;
    return aInside ? kKivSliceEdgeLeaving : kKivSliceEdgeEntering;
}

void KivVolumeSlice::ClipAgainsBoundingBox(const KivBoundingBox* box) {
    if (box == nullptr) return;
    const float planes[kBoxPlanes] = {box->xMin, box->xMax, box->yMin,
                                      box->yMax, box->zMin, box->zMax};
    MultiClip(planes);
}

void KivVolumeSlice::MultiClip(const float* planes) {
    for (int pass = 0; pass < kBoxPlanes; ++pass) {
        // Pass 3, for example, gives axis 1 and an odd remainder, so it clips against the maximum
        // y in planes[3].
        const int axis = pass / 2;
        const float value = planes[pass];
        const int side = (pass % 2 == 0) ? kKivSliceMinimumPlane : kKivSliceMaximumPlane;
        // The sign turns the distance positive on the kept side for both kinds of plane: with a
        // maximum of 5, a point at 3 gets -1 * (3 - 5) = 2.
        const float sign = side == kKivSliceMinimumPlane ? 1.0f : -1.0f;
        ClipPass(
            *this, [&](const float* p) { return sign * (p[axis] - value); },
            [&](const float* a, const float* b, float* hit) {
                fastIntersectPlane(a, b, value, side, axis, hit);
            });
    }
}

void KivVolumeSlice::ClipAgainstSeventhClippingPlane(const float* abcd) {
    if (abcd == nullptr) return;
    ClipPass(
        *this, [&](const float* p) { return PlaneValue(abcd, p); },
        [&](const float* a, const float* b, float* hit) {
            const float da = PlaneValue(abcd, a);
            const float db = PlaneValue(abcd, b);
            // The crossing is computed only for ends with values of opposite sign, so da - db is
            // not zero. With da = 3 and db = -1, t is 3 / 4, and any common scale of the plane's
            // coefficients cancels out.
            Lerp3(hit, a, b, da / (da - db));
        });
}

void KivVolumeSlice::PrepareVertexArray(const KivBoundingBox* geometryBox,
                                        const KivBoundingBox* textureBox) {
    if (pointCount > kMaxPoints) return;
    triangleVertexCount = 0;
    const int n = std::max<int>(pointCount, 0);
    for (int i = 0; i < n; ++i) {
        Copy3(vertexPositions[i], polygon[i]);
        if (geometryBox == nullptr || textureBox == nullptr) continue;
        const float geoMin[3] = {geometryBox->xMin, geometryBox->yMin, geometryBox->zMin};
        const float geoMax[3] = {geometryBox->xMax, geometryBox->yMax, geometryBox->zMax};
        const float texMin[3] = {textureBox->xMin, textureBox->yMin, textureBox->zMin};
        const float texMax[3] = {textureBox->xMax, textureBox->yMax, textureBox->zMax};
        for (int k = 0; k < 3; ++k) {
            // The position's fraction along the geometry box is applied to the texture box and is
            // not clamped. For a geometry range of 0 to 10 and a texture range of 0.2 to 0.6, a
            // coordinate of 2.5 gives t = 0.25 and 0.25 * 0.6 + 0.75 * 0.2 = 0.3.
            const float t = (polygon[i][k] - geoMin[k]) / (geoMax[k] - geoMin[k]);
            vertexTextureCoordinates[i][k] = t * texMax[k] + (1.0f - t) * texMin[k];
        }
    }
    // The vertex array is already filled at this point, so a polygon too small to triangulate can
    // still be streamed as points.
    if (n < kKivMinPointSetSize) return;

    gml::Vector4f points[kMaxPoints];
    for (int i = 0; i < n; ++i)
        points[i] = gml::Point(polygon[i][0], polygon[i][1], polygon[i][2]);
    const gml::Vector4f normal = gml::Cross(points[1] - points[0], points[2] - points[0]);
    const int projection = CalculateProjectionDirectionFor2DTriangulationFromPlaneNormal(normal);
    gml::Vector4f corners[kMaxTriangleVertices];
    int triangles = 0;
    // The last argument matches the size of corners: at the full 11 points, 3 * 11 + 3 = 36 is
    // exactly kMaxTriangleVertices.
    if (!KivTriangulateABunchOfPoints(points, n, projection, corners, &triangles, 3 * n + 3)) {
        triangleVertexCount = 0;
        return;
    }
    triangleVertexCount = 3 * triangles;
    for (int v = 0; v < triangleVertexCount; ++v) {
        const float corner[3] = {corners[v][0], corners[v][1], corners[v][2]};
        Copy3(trianglePositions[v], corner);
        // The triangulator hands back positions without saying which polygon point each came from,
        // so the nearest point is searched to recover its texture coordinate. On equal distances
        // the lowest index wins.
        int nearest = 0;
        float best = kFarSquaredDistance;
        for (int i = 0; i < n; ++i) {
            const float d = SquaredDistance(corner, vertexPositions[i]);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        Copy3(triangleTextureCoordinates[v], vertexTextureCoordinates[nearest]);
    }
}

void KivVolumeSlice::AddVerticesToVertexEmitter(KivGLVertexStreamer& streamer,
                                                bool triangles) const {
    const int count = triangles ? triangleVertexCount : std::clamp<int>(pointCount, 0, kMaxPoints);
    const float(*positions)[3] = triangles ? trianglePositions : vertexPositions;
    const float(*coordinates)[3] =
        triangles ? triangleTextureCoordinates : vertexTextureCoordinates;
    for (int v = 0; v < count; ++v) {
        streamer.SetUVW(coordinates[v]);
        streamer.AddVertex(positions[v]);
    }
}
