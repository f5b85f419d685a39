/*
 * Converts texture coordinates to points on a mesh's surface and reads vertex attributes as
 * four-component vectors. A triangle is fetched twice by the same index, as UVs and as positions
 * run through the installed skin transformer; barycentric weights found in the UV triangle are
 * then applied to the positions. The reverse projection first picks the triangle whose UV centroid
 * is nearest, then computes the point from it. The screen-space query at the end works on a face's
 * corners and does not use the triangle list.
 */
#include "scene/source/KivMeshUVQueries.h"

#include <cmath>
#include <cstdint>

#include "base/math/KivScalarFunctions.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "scene/source/KivMesh.h"

namespace {

// A UV triangle whose squared edges from its first corner sum to no more than this has no
// area to search.
constexpr float kDegenerateUVEdges = 1e-24f;
// The distance reported for a triangle that cannot be searched, and the bound that a kept
// triangle must beat.
constexpr float kUnreadableDistance = 1e32f;
// Has to stay below kUnreadableDistance: a triangle that could not be read reports 1e32, fails the
// test against 1e30 and is never kept.
constexpr float kSearchStartDistance = 1e30f;
constexpr float kThird = 0.33333334f;
constexpr double kDegenerateNormal = 1e-12;

// The vertex indices of triangle t; null when t lies outside the triangle list or a vertex
// outside the vertex array.
const int32_t* TriangleVertices(const KivMesh* mesh, int t) {
    if (mesh == nullptr || mesh->triangles == nullptr || t < 0 || t >= mesh->triangleCount)
        return nullptr;
    const int32_t* v = mesh->triangles[t];
    for (int k = 0; k < 3; ++k) {
        // The unsigned comparison rejects negative indices as well: -1 becomes 4294967295.
        if (static_cast<uint32_t>(v[k]) >= static_cast<uint32_t>(mesh->vertexCount)) return nullptr;
    }
    return v;
}

// The texture coordinate of a vertex as (u, v, 0, 1); (0, 0, 0, 1) for a vertex without one.
gml::Vector4f UVOfVertex(const KivMesh& mesh, int32_t vertex) {
    if (mesh.uvs == nullptr || vertex >= mesh.uvCount) return gml::Point(0.0f, 0.0f, 0.0f);
    return gml::Point(mesh.uvs[vertex][0], mesh.uvs[vertex][1], 0.0f);
}

// Checks neither the vertex index nor the array; callers do that first. The w component is set
// back to 1 after skinning because later steps multiply by a projection or divide by w.
gml::Vector4f SkinnedPosition(const KivMesh& mesh, int32_t vertex, const TulSkinTransformer* skin) {
    const float* p = mesh.vertices[vertex];
    gml::Vector4f position = gml::Point(p[0], p[1], p[2]);
    if (skin != nullptr) {
        position = skin->TransformPosition(position, vertex);
        position[3] = 1.0f;
    }
    return position;
}

bool InsideUnitSquare(const gml::Vector4f tri[3]) {
    for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 2; ++a) {
            if (!(tri[k][a] >= 0.0f && tri[k][a] <= 1.0f)) return false;
        }
    }
    return true;
}

bool HasDegenerateUVEdges(const gml::Vector4f tri[3]) {
    return gml::LengthSquared(tri[1] - tri[0]) + gml::LengthSquared(tri[2] - tri[0]) <=
           kDegenerateUVEdges;
}

// The model-space point with the weights that uv has in the UV triangle uvTri.
bool ModelPointOfUV(gml::Vector4f& out, const gml::Vector4f uvTri[3], const gml::Vector4f xyz[3],
                    const gml::Vector4f& uv) {
    float w[3];
    if (!KivGetBarycentricCoordinatesFromUVs(uvTri, uv, w)) return false;
    gml::Vector4f p = (xyz[0] * w[0] + xyz[1] * w[1]) + xyz[2] * w[2];
    p = p / (w[0] + w[1] + w[2]);
    out = p / p[3];
    return true;
}

// The material whose triangles the reverse projection searches.
int32_t ReverseProjectionTarget(const KivMesh& mesh, const int* materialPair, int materialCount) {
    if (materialCount < 1 || materialPair == nullptr || mesh.faces == nullptr ||
        mesh.faceCount <= 0)
        return 0;
    const int a = materialPair[0], b = materialPair[1];
    int usesA = 0, usesB = 0;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        usesA += mesh.faces[f].materialIndex == a;
        usesB += mesh.faces[f].materialIndex == b;
    }
    // The numbers of faces using a and b decide: 5 and 1 give a, 5 and 3 give b, while exactly 2
    // on b passes neither test and gives material 0.
    if (usesA >= 1 && usesB < 2) return a;
    return usesB > 2 ? b : 0;
}

}  // namespace

// The index is not range-checked here or in the two functions that follow, so the caller must pass
// a valid vertex.
void GetMeshUVAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex) {
    if (mesh == nullptr || mesh->uvs == nullptr) {
        out = gml::Point(0.0f, 0.0f, 0.0f);
        return;
    }
    out = gml::Point(mesh->uvs[vertex][0], mesh->uvs[vertex][1], 0.0f);
}

void GetMeshNormalAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex) {
    if (mesh == nullptr || mesh->normals == nullptr) {
        out = gml::Point(0.0f, 0.0f, 0.0f);
        return;
    }
    const float* n = mesh->normals[vertex];
    out = gml::Direction(n[0], n[1], n[2]);
}

void GetMeshColorAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex) {
    if (mesh == nullptr || mesh->colors == nullptr) {
        out = gml::Point(0.0f, 0.0f, 0.0f);
        return;
    }
    const float* c = mesh->colors[vertex];
    out = gml::Point(c[0], c[1], c[2]);
}

bool KivGrabUVTriangleFromMesh(gml::Vector4f tri[3], KivMesh* mesh, int t,
                               const gml::Matrix4f& uvMatrix) {
    if (tri == nullptr) return false;
    const int32_t* v = TriangleVertices(mesh, t);
    if (v == nullptr) return false;
    for (int k = 0; k < 3; ++k)
        tri[k] = uvMatrix * UVOfVertex(*mesh, v[k]);
    // Wrapping starts once a corner lies outside the square, and then covers all three. A triangle
    // wholly inside is returned as it is, so a coordinate of exactly 1 keeps its value.
    if (InsideUnitSquare(tri)) return true;
    for (int k = 0; k < 3; ++k) {
        tri[k][0] = WrapAround01Range(tri[k][0]);
        tri[k][1] = WrapAround01Range(tri[k][1]);
    }
    return true;
}

bool KivGrabXYZTriangleFromMesh(gml::Vector4f tri[3], KivMesh* mesh, int t) {
    if (tri == nullptr) return false;
    const int32_t* v = TriangleVertices(mesh, t);
    if (v == nullptr || mesh->vertices == nullptr) return false;
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    for (int k = 0; k < 3; ++k)
        tri[k] = SkinnedPosition(*mesh, v[k], skin);
    return true;
}

bool KivGetBarycentricCoordinatesFromUVs(const gml::Vector4f tri[3], const gml::Vector4f& point,
                                         float weights[3]) {
    const gml::Vector4f n = gml::Cross(tri[1] - tri[0], tri[2] - tri[0]);
    // The length of n is twice the triangle's area. The negated test also refuses NaN, and
    // returning here keeps the division by sum from running on a triangle without area.
    if (!(std::sqrt(static_cast<double>(gml::Dot3(n, n))) > kDegenerateNormal)) return false;
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // A weight is the signed area of the triangle formed by the point and the other two
        // corners, negative when the point lies beyond their edge. For corners (0,0), (1,0), (0,1)
        // with w = 1 and the point (0.25,0.25), the areas 0.25, 0.125, 0.125 become 0.5, 0.25,
        // 0.25. The point (1,1) gives -1, 1, 1 and still returns true.
        gml::Vector4f toNext = tri[(k + 1) % 3] - point;
        gml::Vector4f toLast = tri[(k + 2) % 3] - point;
        toNext[2] = 0.0f;
        toLast[2] = 0.0f;
        const gml::Vector4f c = gml::Cross(toNext, toLast);
        float weight = std::sqrt(gml::Dot3(c, c)) * 0.5f / tri[k][3];
        if (gml::Dot3(c, n) < 0.0f) weight = -weight;
        weights[k] = weight;
        sum += weight;
    }
    for (int k = 0; k < 3; ++k)
        weights[k] /= sum;
    return true;
}

// The triangle is taken after uvMatrix and wrapping, so uv must be in that space. It need not lie
// inside; outside, the result is a point further along the triangle's plane.
bool KivGetMeshPointFromUVAndTriangleID(gml::Vector4f& out, KivMesh* mesh, int t,
                                        const gml::Vector4f& uv, const gml::Matrix4f& uvMatrix) {
    gml::Vector4f uvTri[3], xyz[3];
    if (!KivGrabUVTriangleFromMesh(uvTri, mesh, t, uvMatrix)) return false;
    if (!KivGrabXYZTriangleFromMesh(xyz, mesh, t)) return false;
    return ModelPointOfUV(out, uvTri, xyz, uv);
}

// Reports two things separately: the squared distance from uv to the UV centroid, and the model
// point. True means that the point was computed, not that uv lies inside, so with computePoint
// false the result is false even when the distance is valid. A null distanceSquared skips the
// distance.
bool KivTestUVInsideTriangle(KivMesh* mesh, int t, const gml::Vector4f& uv, gml::Vector4f& out,
                             float* distanceSquared, bool computePoint) {
    if (distanceSquared != nullptr) *distanceSquared = kUnreadableDistance;
    gml::Vector4f uvTri[3];
    if (!KivGrabUVTriangleFromMesh(uvTri, mesh, t, gml::Matrix4f::Identity())) return false;
    if (HasDegenerateUVEdges(uvTri)) return false;
    if (distanceSquared != nullptr) {
        const gml::Vector4f centroid = ((uvTri[0] + uvTri[1]) + uvTri[2]) * kThird;
        *distanceSquared = gml::LengthSquared(centroid - uv);
    }
    if (!computePoint) return false;
    gml::Vector4f xyz[3];
    if (!KivGrabXYZTriangleFromMesh(xyz, mesh, t)) return false;
    return ModelPointOfUV(out, uvTri, xyz, uv);
}

bool KivReverseProjectUVtoXYZForMesh(KivMesh* mesh, const gml::Vector4f& uv, gml::Vector4f& out,
                                     int* materialPair, KivMaterial**, int materialCount) {
    if (mesh == nullptr || mesh->faces == nullptr) return false;
    const int32_t target = ReverseProjectionTarget(*mesh, materialPair, materialCount);
    float nearest = kSearchStartDistance;
    int kept = -1;
    // A tessellated face owns its tessellation's triangles, any other face one.
    int firstTriangle = 0;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        const KivFace& face = mesh->faces[f];
        const int owned = face.tessellationTriangleCount > 0 ? face.tessellationTriangleCount : 1;
        if (face.materialIndex == target) {
            for (int t = firstTriangle; t < firstTriangle + owned; ++t) {
                float distance = kUnreadableDistance;
                gml::Vector4f unused;
                // The result is ignored because it is false in this mode; the distance carries the
                // answer. The comparison below is strict, so among equal distances the first
                // triangle stays.
                KivTestUVInsideTriangle(mesh, t, uv, unused, &distance, false);
                if (distance < nearest) {
                    nearest = distance;
                    kept = t;
                }
            }
        }
        // Advances for skipped faces too, since t counts triangles over the whole mesh. Faces with
        // 2, 0 and 3 stored triangles own 0-1, 2 and 3-5.
        firstTriangle += owned;
    }
    if (kept < 0) return false;
    return KivTestUVInsideTriangle(mesh, kept, uv, out, nullptr, true);
}

bool KivGetBarycentricCoordinatesSSE(gml::Vector4f& out, const gml::Matrix4f& projection,
                                     const gml::Matrix4f& modelView, const KivMesh* mesh, int face,
                                     const gml::Vector4f& screenPoint) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->vertices == nullptr || face < 0 ||
        face >= mesh->faceCount)
        return false;
    const KivFace& record = mesh->faces[face];
    if (record.cornerCount < 3 || record.vertexIndices == nullptr) return false;
    for (int k = 0; k < 3; ++k) {
        if (static_cast<uint32_t>(record.vertexIndices[k]) >=
            static_cast<uint32_t>(mesh->vertexCount))
            return false;
    }
    // Clip space to the unit square: x and y from −1..1 to 0..1, z likewise.
    const gml::Matrix4f toUnitSquare = gml::Matrix4f::FromColumns(
        gml::Direction(0.5f, 0.0f, 0.0f), gml::Direction(0.0f, 0.5f, 0.0f),
        gml::Direction(0.0f, 0.0f, 0.5f), gml::Point(0.5f, 0.5f, 0.5f));
    const gml::Matrix4f m = toUnitSquare * projection * modelView;
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    gml::Vector4f s[3];
    for (int k = 0; k < 3; ++k) {
        const gml::Vector4f p = m * SkinnedPosition(*mesh, record.vertexIndices[k], skin);
        // y is turned over, so 0.25 becomes 0.75, and screenPoint must use the same convention.
        // The clip w is kept in the fourth slot for the weights.
        s[k] = gml::Vector4f(p[0] / p[3], 1.0f - p[1] / p[3], p[2] / p[3], p[3]);
    }
    const float e0x = s[1][0] - s[0][0], e0y = s[1][1] - s[0][1];
    const float e1x = s[2][0] - s[0][0], e1y = s[2][1] - s[0][1];
    const float e2x = screenPoint[0] - s[0][0], e2y = screenPoint[1] - s[0][1];
    const float d00 = e0x * e0x + e0y * e0y, d01 = e0x * e1x + e0y * e1y;
    const float d11 = e1x * e1x + e1y * e1y;
    const float d20 = e2x * e0x + e2y * e0y, d21 = e2x * e1x + e2y * e1y;
    const float den = d00 * d11 - d01 * d01;
    const float v = (d11 * d20 - d01 * d21) / den;
    const float w = (d00 * d21 - d01 * d20) / den;
    const float u = 1.0f - v - w;
    // u, v and w are weights on the screen; dividing by the clip w corrects for perspective. The
    // result is not normalised: 0.5, 0.25, 0.25 with clip w of 1, 2, 2 gives 0.5, 0.125, 0.125,
    // which must be divided by its sum, 0.75, to add up to 1.
    const gml::Vector4f weights(u / s[0][3], v / s[1][3], w / s[2][3], 0.0f);
    // A face seen edge-on, or one with a corner on the eye plane, has no weights: the
    // caller must not take the NaN or infinity for a point.
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(weights[k])) return false;
    }
    out = weights;
    return true;
}
