/*
 * Finds where a picking line meets a mesh by testing triangles one at a time in world space and
 * keeping the meeting point nearest to the origin. The mesh search checks its inputs once, walks
 * faces and triangle list in step and hands each triangle to the single-triangle test, which first
 * decides whether the line passes inside the edges and only then computes the point on the plane.
 * The grab and compare functions take no part in that search; they deliver a triangle's moved
 * corners as nine floats and compare two such sets.
 */
#include "scene/source/KivMeshRayIntersection.h"

#include <cmath>
#include <cstdint>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivPlanes.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "scene/source/KivMesh.h"

namespace {

// The search keeps the nearest hit below this squared distance ...
constexpr float kNoHitYet = 1e16f;
// ... and reports it only when it is below this one.
constexpr float kFarthestReportedHit = 1e15f;

// The triangle's three vertex indices; null for an index outside the triangle list or a
// vertex outside the vertex array.
const int32_t* TriangleVertices(const KivMesh& mesh, int triangle) {
    if (mesh.triangles == nullptr || mesh.vertices == nullptr || triangle < 0 ||
        triangle >= mesh.triangleCount)
        return nullptr;
    const int32_t* v = mesh.triangles[triangle];
    for (int k = 0; k < 3; ++k) {
        if (v[k] < 0 || v[k] >= mesh.vertexCount) return nullptr;
    }
    return v;
}

bool AllFinite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

}  // namespace

bool CompareTriangleVertices(float* a, float* b, double tolerance) {
    for (int i = 0; i < 9; ++i) {
        // Written as a negated <= so that a NaN on either side counts as a difference; a gap
        // exactly equal to the tolerance still matches.
        if (!(std::fabs(static_cast<double>(a[i]) - b[i]) <= tolerance)) return false;
    }
    return true;
}

void GrabTriangleVertices(KivMesh* mesh, int triangle, float (&matrix)[4][4], float* out) {
    if (mesh == nullptr || out == nullptr) return;
    const int32_t* v = TriangleVertices(*mesh, triangle);
    if (v == nullptr) return;
    for (int k = 0; k < 3; ++k) {
        // The corner is moved in a local copy, so the mesh keeps its stored positions. Unlike the
        // ray test, this path applies the mesh's own transform and no skin transformer.
        float p[3] = {mesh->vertices[v[k]][0], mesh->vertices[v[k]][1], mesh->vertices[v[k]][2]};
        if (mesh->hasTransform) KivTransformPoint(p[0], p[1], p[2], mesh->transform);
        KivTransformPoint(p[0], p[1], p[2], matrix);
        for (int a = 0; a < 3; ++a)
            out[3 * k + a] = p[a];
    }
}

bool KivTestTriangleRayIntersection(KivMesh* mesh, int triangle, const gml::Matrix4f& world,
                                    const gml::Vector4f& origin, const gml::Vector4f& direction,
                                    gml::Vector4f& hit) {
    if (mesh == nullptr) return false;
    const int32_t* v = TriangleVertices(*mesh, triangle);
    if (v == nullptr) return false;
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    gml::Vector4f q[3];
    for (int k = 0; k < 3; ++k) {
        const float* p = mesh->vertices[v[k]];
        gml::Vector4f position = gml::Point(p[0], p[1], p[2]);
        // Skinning works on the stored position and needs the vertex index, so it comes before
        // world. The mesh's own transform is not read here; it counts only if world already
        // includes it.
        if (skin != nullptr) position = skin->TransformPosition(position, v[k]);
        q[k] = world * position;
    }
    // The line passes inside the triangle when it turns the same way around all three
    // edges, seen from the origin.
    const gml::Vector4f a = q[0] - origin, b = q[1] - origin, c = q[2] - origin;
    // Example: corners (0,0,0), (1,0,0), (0,1,0), origin (0.25,0.25,-1), direction (0,0,1) give
    // 0.25, 0.5 and 0.25, all of one sign, so the line passes inside. From (2,0.25,-1) they are
    // 0.25, -1.25 and 0.75, mixed signs, a miss.
    const float s1 = gml::Dot3(gml::Cross(a, b), direction);
    const float s2 = gml::Dot3(gml::Cross(b, c), direction);
    const float s3 = gml::Dot3(gml::Cross(c, a), direction);
    // Zero fits both signs, so a line through an edge or corner still goes on to the plane test,
    // and accepting either sign is what makes both windings hit.
    const bool allNonNegative = s1 >= 0.0f && s2 >= 0.0f && s3 >= 0.0f;
    const bool allNonPositive = s1 <= 0.0f && s2 <= 0.0f && s3 <= 0.0f;
    if (!allNonNegative && !allNonPositive) return false;
    const gml::Vector4f normal = gml::Cross(q[1] - q[0], q[2] - q[1]);
    return KivTestPlaneRayIntersection(q[0], normal, origin, direction, hit, true, nullptr);
}

bool KivIntersectRayWithMesh(KivMesh* mesh, const gml::Matrix4f& world, const gml::Vector4f& origin,
                             const gml::Vector4f& direction, gml::Vector4f& hit) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->triangles == nullptr) return false;
    if (!AllFinite(world.data(), 16) || !AllFinite(origin.data(), 4) ||
        !AllFinite(direction.data(), 4))
        return false;
    float best = kNoHitYet;
    gml::Vector4f nearest;
    // A tessellated face stands for its tessellation's triangles in the triangle list, any
    // other face for one.
    int triangle = 0;
    for (int32_t f = 0; f < mesh->faceCount && triangle < mesh->triangleCount; ++f) {
        const KivFace& face = mesh->faces[f];
        // With tessellation counts 0, 2 and 0, the faces own triangle 0, triangles 1 and 2, and
        // triangle 3.
        const int owned = face.tessellationTriangleCount > 0 ? face.tessellationTriangleCount : 1;
        for (int k = 0; k < owned && triangle < mesh->triangleCount; ++k, ++triangle) {
            gml::Vector4f candidate;
            if (!KivTestTriangleRayIntersection(mesh, triangle, world, origin, direction,
                                                candidate))
                continue;
            const float distanceSquared = gml::LengthSquared(candidate - origin);
            // Strictly less, so the earlier triangle wins a tie, and a NaN distance can never
            // become the nearest.
            if (distanceSquared < best) {
                best = distanceSquared;
                nearest = candidate;
            }
        }
    }
    // Also covers the case of no hit, where best is still 1e16. A point 2e7 away (4e14 squared) is
    // reported, one 4e7 away (1.6e15) is not.
    if (!(best < kFarthestReportedHit)) return false;
    hit = nearest;
    return true;
}
