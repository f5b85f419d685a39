#include "scene/source/KivFaceTessellation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "base/math/KivTriangulator.h"
#include "base/math/KivVectorFunctions.h"
#include "scene/source/KivDegenerateFace.h"
#include "scene/source/KivFaceNormals.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

namespace {

constexpr float kDegenerateFaceTolerance = 1e-12f;
// The first axis of the plane frame must be at least this long, squared.
constexpr double kAxisSquaredLength = 1e-12;
constexpr int kMinimumTriangleBound = 1000;
// Polygons up to this many corners are projected into a buffer on the stack.
constexpr int kSmallPolygonCorners = 16;
// A quad corner turns by more than this share of the quad's squared size, or the quad goes to
// the triangulator; four points closer than this to one circle count as cocircular.
constexpr double kConvexTurnShare = 1e-10;
constexpr double kCocircularShare = 1e-12;

using Triangle = std::array<int, 3>;

void Difference(const float* a, const float* b, float (&out)[3]) {
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = a[axis] - b[axis];
}

float Dot(const float (&a)[3], const float (&b)[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

gml::Vector4f PointAt(const float* p) {
    return gml::Point(p[0], p[1], p[2]);
}

// The normal the polygon is projected along: the stored face normal, unless the first three
// corners are collinear (the stored normal is then only a default) or it is zero; then the
// polygon's own area normal, when it has one.
void ProjectionNormal(const KivFace& face, float (*positions)[3], float (&normal)[3]) {
    const int32_t* v = face.vertexIndices;
    std::memcpy(normal, face.normal, sizeof(normal));
    gml::Vector4f ignored;
    const bool firstCornersSpan = KivCalculateTriangleNormalOfPoints(
        ignored, PointAt(positions[v[0]]), PointAt(positions[v[1]]), PointAt(positions[v[2]]));
    const float stored2 = Dot(normal, normal);
    const bool storedUsable = std::isfinite(stored2) && stored2 >= kAxisSquaredLength;
    if (firstCornersSpan && storedUsable) return;

    KivCalculatePolygonAreaNormal(normal, face, positions);
}

// Corner k at ((Pk − P0)·u, (Pk − P0)·v) in xy (2 · corners doubles), products in single
// precision. The frame (u, v) is right-handed about the projection normal.
void ProjectCorners(const KivFace& face, float (*positions)[3], std::span<double> xy) {
    const int n = face.cornerCount;
    const int32_t* v = face.vertexIndices;
    const float* origin = positions[v[0]];
    float u[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 1; k < n; ++k) {
        Difference(positions[v[k]], origin, u);
        if (static_cast<double>(Dot(u, u)) >= kAxisSquaredLength) break;
    }
    KivNormalize(u);
    float normal[3];
    ProjectionNormal(face, positions, normal);
    float w[3];
    KivVectorCrossProduct(normal, u, w);
    KivNormalize(w);

    xy[0] = xy[1] = 0.0;
    for (int k = 1; k < n; ++k) {
        float d[3];
        Difference(positions[v[k]], origin, d);
        xy[2 * k] = Dot(d, u);
        xy[2 * k + 1] = Dot(d, w);
    }
}

double Turn(const double* xy, int a, int b, int c) {
    return (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
           (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a]);
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
double InCircle(const double* xy, int a, int b, int c, int d) {
    double m[3][3];
    const int rows[3] = {a, b, c};
    for (int r = 0; r < 3; ++r) {
        const double x = xy[2 * rows[r]] - xy[2 * d];
        const double y = xy[2 * rows[r] + 1] - xy[2 * d + 1];
        m[r][0] = x;
        m[r][1] = y;
        m[r][2] = x * x + y * y;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Triangle Canonical(Triangle t) {
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// The Delaunay split of a strictly convex quad, in the triangulator's canonical form (each
// triangle from its smallest index, the two sorted); false for any other quad.
bool SplitConvexQuad(std::span<const double> xy, std::array<Triangle, 2>& split) {
    const double* p = xy.data();
    double size2 = 0.0;
    for (int k = 0; k < 8; ++k)
        size2 = std::max(size2, p[k] * p[k]);
    const double minimumTurn = kConvexTurnShare * size2;
    double turns[4];
    for (int k = 0; k < 4; ++k)
        turns[k] = Turn(p, k, (k + 1) % 4, (k + 2) % 4);
    const bool counterClockwise =
        std::all_of(turns, turns + 4, [&](double t) { return t > minimumTurn; });
    const bool clockwise =
        std::all_of(turns, turns + 4, [&](double t) { return t < -minimumTurn; });
    if (!counterClockwise && !clockwise) return false;

    const int q[4] = {0, counterClockwise ? 1 : 3, 2, counterClockwise ? 3 : 1};
    const bool flip = InCircle(p, q[0], q[1], q[2], q[3]) > kCocircularShare * size2 * size2;
    Triangle first = flip ? Triangle{q[0], q[1], q[3]} : Triangle{q[0], q[1], q[2]};
    Triangle second = flip ? Triangle{q[1], q[2], q[3]} : Triangle{q[0], q[2], q[3]};
    split = {Canonical(first), Canonical(second)};
    std::sort(split.begin(), split.end());
    return true;
}

bool Accepted(const KivTriangulation& result, int cornerCount) {
    return result.pointCount <= cornerCount && result.TriangleCount() > 0;
}

KivTriangulation Triangulate(std::span<const double> xy, int cornerCount, bool& skipConstrained) {
    KivTriangulation result;
    const int bound = KivTessellationTriangleBound(cornerCount);
    if (!skipConstrained) {
        try {
            result = KivTriangulatePolygon(xy, bound);
        } catch (const TriangleFailure&) {
            skipConstrained = true;
            result = KivTriangulation{};
        }
    }
    if (Accepted(result, cornerCount)) return result;
    try {
        result = KivTriangulatePoints(xy, bound);
    } catch (const TriangleFailure&) {
        result = KivTriangulation{};
    }
    return result;
}

// Replaces the tessellation by these triangles, or by (0, 1, 2) when there are none; a point
// index outside the corners becomes 0.
void StoreTessellation(int& err, KivFace& face, std::span<const Triangle> result) {
    KivReleaseMeshArray(face.tessellationTriangles);
    face.tessellationTriangleCount = 0;
    const int resultCount = static_cast<int>(result.size());
    const int count = std::max(1, resultCount);
    int32_t(*triangles)[3] = KivNewMeshArray<int32_t[3]>(count, false);
    if (triangles == nullptr) {
        err = kKivErrOutOfMemory;
        return;
    }
    for (int t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const int corner = resultCount > 0 ? result[t][k] : k;
            triangles[t][k] = corner >= 0 && corner < face.cornerCount ? corner : 0;
        }
    }
    face.tessellationTriangles = triangles;
    face.tessellationTriangleCount = count;
}

bool Polygon(const KivFace& face) {
    return face.cornerCount >= 4 && face.vertexIndices != nullptr;
}

bool IsTriangle(const KivFace& face) {
    return face.cornerCount == 3 && face.vertexIndices != nullptr;
}

bool CornersInside(const KivFace& face, int32_t vertexCount) {
    for (int k = 0; k < face.cornerCount; ++k)
        if (face.vertexIndices[k] < 0 || face.vertexIndices[k] >= vertexCount) return false;
    return true;
}

// Tessellates the polygon unless it holds a usable tessellation; a polygon whose corners
// leave the positions gets the triangle (0, 1, 2) without reading them.
void EnsureTessellation(int& err, KivFace& face, const KivMesh& mesh) {
    if (face.tessellationTriangles == nullptr || face.tessellationTriangleCount < 0) {
        face.tessellationTriangleCount = 0;
    }
    if (face.tessellationTriangleCount > 0) return;
    err = kKivNoError;
    if (mesh.vertices == nullptr || !CornersInside(face, mesh.vertexCount)) {
        StoreTessellation(err, face, {});
        return;
    }
    bool skipConstrained = false;
    KivTesselateFace(err, face, mesh.vertices, skipConstrained);
}

// The new face array, filled in the order of the old faces: triangles moved over whole,
// polygons split into one face per stored triangle with index arrays of their own. Until it
// is released to the mesh it owns only the arrays it allocated, and gives them back when a
// later allocation fails.
class NewFaces {
  public:
    NewFaces(const KivMesh& mesh, int64_t count)
        : mOld(mesh.faces),
          mOldCount(mesh.faceCount),
          mFaces(KivNewMeshArrayOrThrow<KivFace>(count, false)) {}
    ~NewFaces() {
        if (mFaces == nullptr) return;
        ReleaseSplitArrays();
        KivMemoryFree(mFaces);
    }
    NewFaces(const NewFaces&) = delete;
    NewFaces& operator=(const NewFaces&) = delete;

    void Fill() {
        for (int32_t f = 0; f < mOldCount; ++f) {
            if (IsTriangle(mOld[f]))
                mFaces[mFilled++] = mOld[f];
            else if (Polygon(mOld[f]))
                Split(mOld[f]);
        }
    }

    // The filled array; the caller owns it from now on.
    KivFace* Release() {
        KivFace* faces = mFaces;
        mFaces = nullptr;
        return faces;
    }

  private:
    void Split(const KivFace& polygon) {
        for (int t = 0; t < polygon.tessellationTriangleCount; ++t) {
            KivFace& face = mFaces[mFilled++];
            face = KivFace{};
            face.cornerCount = 3;
            std::memcpy(face.normal, polygon.normal, sizeof(face.normal));
            face.flags = polygon.flags;
            face.hostWord = polygon.hostWord;
            face.materialIndex = polygon.materialIndex;
            int corners[3];
            for (int k = 0; k < 3; ++k) {
                const int corner = polygon.tessellationTriangles[t][k];
                corners[k] = corner >= 0 && corner < polygon.cornerCount ? corner : 0;
            }
            // An array that aliases an earlier one of the polygon aliases its counterpart in
            // the new face.
            const int32_t* sources[4] = {polygon.vertexIndices, polygon.normalIndices,
                                         polygon.colorIndices, polygon.uvIndices};
            int32_t** targets[4] = {&face.vertexIndices, &face.normalIndices, &face.colorIndices,
                                    &face.uvIndices};
            for (int a = 0; a < 4; ++a) {
                if (sources[a] == nullptr) continue;
                for (int b = 0; b < a && *targets[a] == nullptr; ++b)
                    if (sources[a] == sources[b]) *targets[a] = *targets[b];
                if (*targets[a] == nullptr) *targets[a] = Pick(sources[a], corners);
            }
        }
    }

    static int32_t* Pick(const int32_t* source, const int (&corners)[3]) {
        int32_t* indices = KivNewMeshArrayOrThrow<int32_t>(3, false);
        for (int k = 0; k < 3; ++k)
            indices[k] = source[corners[k]];
        return indices;
    }

    // Walks the old faces again to tell the split faces, whose arrays are ours, from the
    // moved triangles, whose arrays the old faces still own.
    void ReleaseSplitArrays() {
        int64_t next = 0;
        for (int32_t f = 0; f < mOldCount && next < mFilled; ++f) {
            if (IsTriangle(mOld[f])) {
                ++next;
            } else if (Polygon(mOld[f])) {
                for (int t = 0; t < mOld[f].tessellationTriangleCount && next < mFilled; ++t)
                    KivReleaseFaceArrays(mFaces[next++]);
            }
        }
    }

    const KivFace* mOld;
    int32_t mOldCount;
    KivFace* mFaces;
    int64_t mFilled = 0;
};

}  // namespace

int KivTessellationTriangleBound(int cornerCount) {
    return std::max(kMinimumTriangleBound, 3 * cornerCount);
}

void KivTesselateFace(int& err, KivFace& face, float (*positions)[3], bool& skipConstrained) {
    err = kKivNoError;
    if (!Polygon(face) || positions == nullptr) return;
    try {
        if (KivIsDegenerateFace(face, positions, kDegenerateFaceTolerance)) {
            StoreTessellation(err, face, {});
            return;
        }
        const int n = face.cornerCount;
        std::array<double, 2 * kSmallPolygonCorners> small;
        std::vector<double> large(n > kSmallPolygonCorners ? 2 * static_cast<std::size_t>(n) : 0);
        const std::span<double> xy =
            n > kSmallPolygonCorners
                ? std::span<double>(large)
                : std::span<double>(small.data(), 2 * static_cast<std::size_t>(n));
        ProjectCorners(face, positions, xy);
        std::array<Triangle, 2> split;
        if (n == 4 && SplitConvexQuad(xy, split)) {
            StoreTessellation(err, face, split);
            return;
        }
        StoreTessellation(err, face, Triangulate(xy, n, skipConstrained).triangles);
    } catch (...) {
        KivReleaseMeshArray(face.tessellationTriangles);
        face.tessellationTriangleCount = 0;
        err = kKivErrOutOfMemory;
    }
}

void KivTriangulateFaces(int& err, KivMesh* mesh) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->faceCount <= 0) return;
    int64_t count = 0;
    bool allTriangles = true;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        KivFace& face = mesh->faces[f];
        if (IsTriangle(face)) {
            ++count;
            continue;
        }
        allTriangles = false;
        if (!Polygon(face)) continue;
        EnsureTessellation(err, face, *mesh);
        if (err != kKivNoError) return;
        count += face.tessellationTriangleCount;
    }
    if (allTriangles) return;

    NewFaces faces(*mesh, count);
    faces.Fill();
    KivFace* const old = mesh->faces;
    for (int32_t f = 0; f < mesh->faceCount; ++f)
        if (!IsTriangle(old[f])) KivReleaseFaceArrays(old[f]);
    mesh->faces = faces.Release();
    mesh->faceCount = static_cast<int32_t>(count);
    KivMemoryFree(old);
}
