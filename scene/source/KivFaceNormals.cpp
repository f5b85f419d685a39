/*
 * Computes unit normals for triangles, polygons and mesh faces, and rebuilds vertex normals from
 * the normals stored in the faces. The face functions form a chain: the storing one calls the face
 * one, which passes its first three corners to the index-based one, which fetches the positions
 * and hands three points to the arithmetic. The polygon function stands apart and uses all
 * corners. Smoothing reads the stored face normals, so these must be current before it runs.
 */
#include "scene/source/KivFaceNormals.h"

#include <cmath>
#include <limits>

#include "base/math/KivVectorFunctions.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

namespace {

// Below this squared length an edge or a cross product is degenerate.
constexpr float kDegenerateSquaredLength = 1e-12f;

// Written so that NaN, which no comparison holds for, counts as degenerate too.
bool LongEnough(float squaredLength) {
    // The upper bound rejects infinity: an edge of length 1e20 has a squared length of 1e40, which
    // overflows a float.
    return squaredLength >= kDegenerateSquaredLength &&
           squaredLength <= std::numeric_limits<float>::max();
}

bool IsVertex(const KivMesh& mesh, int index) {
    return index >= 0 && index < mesh.vertexCount;
}

// Reads without a bounds check; KivCalculateTriangleNormal tests all three indices with IsVertex
// before calling it.
gml::Vector4f Position(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    const float* p = mesh.vertices[vertex];
    const gml::Vector4f rest = gml::Point(p[0], p[1], p[2]);
    return skin != nullptr ? skin->TransformPosition(rest, vertex) : rest;
}

}  // namespace

bool KivCalculateTriangleNormalOfPoints(gml::Vector4f& normal, const gml::Vector4f& p0,
                                        const gml::Vector4f& p1, const gml::Vector4f& p2) {
    gml::Vector4f edge = p0 - p1;
    edge.w() = 0.0f;
    const float edgeLength2 = gml::LengthSquared(edge);
    if (!LongEnough(edgeLength2)) return false;
    const gml::Vector4f unitEdge = edge * gml::ApproxReciprocalSqrt(edgeLength2);
    gml::Vector4f side = p2 - p1;
    side.w() = 0.0f;
    // Both vectors start at p1, and their order sets the sign: (0,0,0), (1,0,0), (0,1,0) gives
    // (0,0,1). Since the edge is already unit length, the cross product's length is p2's distance
    // from the line p0 p1, so the test below rejects heights under about 1e-6 however long the
    // edge is.
    const gml::Vector4f cross = gml::Cross(side, unitEdge);
    const float crossLength2 = gml::LengthSquared(cross);
    if (!LongEnough(crossLength2)) return false;
    normal = cross * gml::ApproxReciprocalSqrt(crossLength2);
    normal.w() = 0.0f;
    return true;
}

bool KivCalculatePolygonAreaNormal(float (&normal)[3], const KivFace& face, float (*positions)[3]) {
    if (face.cornerCount < 3 || face.vertexIndices == nullptr || positions == nullptr) return false;
    const int32_t* v = face.vertexIndices;
    const float* origin = positions[v[0]];
    double area[3] = {0.0, 0.0, 0.0};
    // A fan around corner 0 whose cross products sum to twice the area. For the rectangle (0,0),
    // (2,0), (2,1), (0,1) the two terms are 2 and 2, giving 4 along z. Triangles that wind the
    // other way subtract, so concave polygons come out right.
    for (int k = 1; k + 1 < face.cornerCount; ++k) {
        double a[3], b[3];
        for (int axis = 0; axis < 3; ++axis) {
            a[axis] = double{positions[v[k]][axis]} - origin[axis];
            b[axis] = double{positions[v[k + 1]][axis]} - origin[axis];
        }
        area[0] += a[1] * b[2] - a[2] * b[1];
        area[1] += a[2] * b[0] - a[0] * b[2];
        area[2] += a[0] * b[1] - a[1] * b[0];
    }
    const double length = std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]);
    // The negated comparison also catches NaN. The output is written only after this test.
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (int axis = 0; axis < 3; ++axis)
        normal[axis] = static_cast<float>(area[axis] / length);
    return true;
}

bool KivCalculateTriangleNormal(gml::Vector4f& normal, const KivMesh* mesh, int a, int b, int c,
                                const TulSkinTransformer* skin) {
    if (mesh == nullptr || mesh->vertices == nullptr) return false;
    if (!IsVertex(*mesh, a) || !IsVertex(*mesh, b) || !IsVertex(*mesh, c)) return false;
    return KivCalculateTriangleNormalOfPoints(normal, Position(*mesh, a, skin),
                                              Position(*mesh, b, skin), Position(*mesh, c, skin));
}

bool KivCalculateFaceNormal(gml::Vector4f& normal, const KivMesh* mesh, int face,
                            const TulSkinTransformer* skin) {
    // Set before any check, so the caller has a usable direction even when the result is false.
    normal = gml::Direction(0.0f, 0.0f, 1.0f);
    if (mesh == nullptr || face < 0 || face >= mesh->faceCount || mesh->faces == nullptr) {
        return false;
    }
    const KivFace& f = mesh->faces[face];
    if (f.cornerCount < 3 || f.vertexIndices == nullptr) return false;
    const int32_t* v = f.vertexIndices;
    return KivCalculateTriangleNormal(normal, mesh, v[0], v[1], v[2], skin);
}

bool KivCalculateAndStoreFaceNormal(KivMesh* mesh, int face) {
    gml::Vector4f normal;
    const bool valid = KivCalculateFaceNormal(normal, mesh, face, nullptr);
    // Repeated here because a false result covers both a bad index, with nowhere to store, and a
    // degenerate face, which still receives the default.
    if (mesh != nullptr && face >= 0 && face < mesh->faceCount && mesh->faces != nullptr) {
        float* stored = mesh->faces[face].normal;
        for (int k = 0; k < 3; ++k)
            stored[k] = normal[k];
    }
    return valid;
}

void KivReSmoothVertexNormalsWithFaceNormals(KivMesh* mesh) {
    if (mesh == nullptr) return;
    const int32_t vertexCount =
        mesh->vertexCount > 0 && mesh->vertices != nullptr ? mesh->vertexCount : 0;
    // The loop adds into this array without setting it first, so it relies on receiving zeroed
    // memory.
    float(*sums)[3] = KivNewMeshArray<float[3]>(vertexCount);
    // A null array is a failure only when there are vertices; with none, the mesh ends up with
    // zero normals.
    if (sums == nullptr && vertexCount > 0) return;
    for (int32_t f = 0; f < mesh->faceCount && mesh->faces != nullptr; ++f) {
        const KivFace& face = mesh->faces[f];
        if (face.vertexIndices == nullptr) continue;
        for (int32_t k = 0; k < face.cornerCount; ++k) {
            const int32_t v = face.vertexIndices[k];
            if (v < 0 || v >= vertexCount) continue;
            // Stored normals are unit length, so each face corner weighs the same whatever the
            // face's area.
            for (int axis = 0; axis < 3; ++axis)
                sums[v][axis] += face.normal[axis];
        }
    }
    for (int32_t v = 0; v < vertexCount; ++v)
        KivNormalize(sums[v]);
    KivReleaseMeshArray(mesh->normals);
    mesh->normals = sums;
    mesh->normalCount = vertexCount;
}
