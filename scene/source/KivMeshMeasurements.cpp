#include "scene/source/KivMeshMeasurements.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/math/GmlMatrix.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivMesh.h"

namespace {

// The estimate that the GPU memory accounting has always used.
constexpr unsigned long kBytesPerTriangle = 12;
constexpr unsigned long kBytesPerVertex = 56;

struct DoublePoint {
    double x, y, z;
};

DoublePoint Widen(const float (&p)[3]) {
    return {p[0], p[1], p[2]};
}
DoublePoint operator-(const DoublePoint& a, const DoublePoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
DoublePoint Cross(const DoublePoint& a, const DoublePoint& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const DoublePoint& a, const DoublePoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The positions of the face's first three corners as stored; false for a face that has
// fewer than three corners or names a vertex outside the array.
bool FirstThreeCorners(const KivMesh& mesh, const KivFace& face, float (&corners)[3][3]) {
    if (face.cornerCount < 3 || face.vertexIndices == nullptr || mesh.vertices == nullptr)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face.vertexIndices[k];
        if (v < 0 || v >= mesh.vertexCount) return false;
        for (int a = 0; a < 3; ++a)
            corners[k][a] = mesh.vertices[v][a];
    }
    return true;
}

// Calls visit(p0, p1, p2) with each usable face's first three corners under the mesh's
// own transform, widened to double.
template <class Visit>
void ForEachTransformedFaceTriangle(const KivMesh& mesh, Visit&& visit) {
    if (mesh.faces == nullptr) return;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        float corners[3][3];
        if (!FirstThreeCorners(mesh, mesh.faces[f], corners)) continue;
        if (mesh.hasTransform) {
            for (auto& corner : corners)
                KivTransformPoint(corner[0], corner[1], corner[2], mesh.transform);
        }
        visit(Widen(corners[0]), Widen(corners[1]), Widen(corners[2]));
    }
}

}  // namespace

unsigned long KivCalculateVertexBufferSize(KivMesh* mesh) {
    if (mesh == nullptr) return 0;
    return static_cast<unsigned long>(mesh->triangleCount) * kBytesPerTriangle +
           static_cast<unsigned long>(mesh->vertexCount) * kBytesPerVertex;
}

gml::Vector4f KivComputeSceneCenter(const std::vector<KivMesh*>& meshes) {
    double sum[3] = {0.0, 0.0, 0.0};
    int counted = 0;
    for (const KivMesh* mesh : meshes) {
        if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) continue;
        sum[0] += mesh->boundingBox.xCenter;
        sum[1] += mesh->boundingBox.yCenter;
        sum[2] += mesh->boundingBox.zCenter;
        ++counted;
    }
    if (counted == 0) return gml::Point(0.0f, 0.0f, 0.0f);
    return gml::Point(static_cast<float>(sum[0] / counted), static_cast<float>(sum[1] / counted),
                      static_cast<float>(sum[2] / counted));
}

float KivComputeMeshSurfaceArea(KivMesh* mesh) {
    if (mesh == nullptr) return 0.0f;
    double area = 0.0;
    ForEachTransformedFaceTriangle(
        *mesh, [&](const DoublePoint& p0, const DoublePoint& p1, const DoublePoint& p2) {
            const DoublePoint n = Cross(p1 - p0, p2 - p0);
            area += 0.5 * std::sqrt(Dot(n, n));
        });
    return static_cast<float>(area);
}

float KivComputeMeshVolume(KivMesh* mesh) {
    if (mesh == nullptr) return 0.0f;
    double volume = 0.0;
    ForEachTransformedFaceTriangle(
        *mesh, [&](const DoublePoint& p0, const DoublePoint& p1, const DoublePoint& p2) {
            volume += Dot(p0, Cross(p1, p2)) / 6.0;
        });
    return static_cast<float>(volume);
}

bool KivIsPointInMesh(KivMesh* mesh, const float (&point)[3]) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->faceCount <= 0) return false;
    gml::Vector4f p = gml::Point(point[0], point[1], point[2]);
    if (mesh->hasTransform) {
        // Instead of moving every face, the point is taken into the mesh's own space.
        gml::Matrix4f transform;
        KivConvertLegacyKivMatrixToSSEMatrix(transform, mesh->transform);
        p = gml::Inverse(transform) * p;
    }
    // The solid angle Ω of triangle (a, b, c) seen from the origin (Van Oosterom and
    // Strackee): tan(Ω/2) = a·(b × c) / D with D below. Ω/2 spans (−π, π], so the quadrant
    // comes from the signs of numerator and denominator: atan of their quotient would fold
    // the angle of a face seen from close by (D < 0) onto the wrong side. Nor is a small D
    // cut to a zero angle: atan2 needs no guard, and on a mesh of millimetres every D lies
    // below any fixed cut-off.
    double solidAngle = 0.0;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        float corners[3][3];
        if (!FirstThreeCorners(*mesh, mesh->faces[f], corners)) continue;
        gml::Vector4f v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = gml::Direction(corners[k][0] - p[0], corners[k][1] - p[1], corners[k][2] - p[2]);
        const double numerator = gml::Dot3(v[0], gml::Cross(v[1], v[2]));
        const DoublePoint a = {v[0][0], v[0][1], v[0][2]};
        const DoublePoint b = {v[1][0], v[1][1], v[1][2]};
        const DoublePoint c = {v[2][0], v[2][1], v[2][2]};
        const double la = std::sqrt(Dot(a, a)), lb = std::sqrt(Dot(b, b)),
                     lc = std::sqrt(Dot(c, c));
        const double denominator = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
        solidAngle += 2.0 * std::atan2(numerator, denominator);
    }
    return solidAngle > std::numbers::pi;
}
