/*
 * Answers whole-scene questions by walking the mesh placements: the average centre, camera depth
 * range, a box around selected meshes, and the segments where a plane cuts the triangles. Each
 * walk skips null placements and those without geometry, and treats a missing transformation as
 * identity. The camera calculation builds on the average centre and on the stored scene box and up
 * axis, so these must be current before it runs. The plane cut collects points from mesh after
 * mesh in one vector, then copies them into an array the caller owns.
 */
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/math/KivPlanes.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"

namespace {

constexpr float kPlainRadiusFactor = 1.6f;
constexpr float kGroundRadiusFactor = 3.2f;
constexpr float kGroundWidening = 6.0f;  // ground reaches six box widths beyond each side
constexpr double kDegreesToRadians = 0.017453292;
constexpr float kFallbackFar = 1024.0f;
constexpr float kNearFarRatio = 16000.0f;
constexpr float kSmallestNear = 0.001f;

// Vertex-index fault of the clip-plane walk.
constexpr int kBadVertexIndex = 1;

float Length3(const gml::Vector4f& v) {
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

gml::Matrix4f MeshMatrix(const TulITransformedMeshDataSource& mesh) {
    return mesh.mTransformation != nullptr ? mesh.mTransformation->GetMeshMatrix()
                                           : gml::Matrix4f::Identity();
}

// Half the diagonal of the box.
float HalfDiagonal(const KivBoundingBox& box) {
    // A box of 2 by 3 by 6 has a diagonal of 7 and gives 3.5.
    const float dx = box.xMax - box.xMin;
    const float dy = box.yMax - box.yMin;
    const float dz = box.zMax - box.zMin;
    return 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The farthest corner of the ground rectangle from centre: the box's extent widened by six
// widths in the two ground axes, at the bottom of the up axis.
float FarthestGroundCorner(const KivBoundingBox& box, bool zUp, const gml::Vector4f& centre) {
    const float xWidth = box.xMax - box.xMin;
    // With x from 0 to 2 the width is 2, so the ground spans -12 to 14.
    const float xs[2] = {box.xMin - kGroundWidening * xWidth, box.xMax + kGroundWidening * xWidth};
    float others[2];
    if (zUp) {
        const float yWidth = box.yMax - box.yMin;
        others[0] = box.yMin - kGroundWidening * yWidth;
        others[1] = box.yMax + kGroundWidening * yWidth;
    } else {
        const float zWidth = box.zMax - box.zMin;
        others[0] = box.zMin - kGroundWidening * zWidth;
        others[1] = box.zMax + kGroundWidening * zWidth;
    }
    float farthest = 0.0f;
    for (float x : xs) {
        for (float other : others) {
            const gml::Vector4f corner =
                zUp ? gml::Point(x, other, box.zMin) : gml::Point(x, box.yMin, other);
            farthest = std::max(farthest, Length3(corner - centre));
        }
    }
    return farthest;
}

// Appends where the edge a–b of the triangle crosses the plane; returns whether it did.
bool AppendCrossing(std::vector<float>& points, const gml::Vector4f& a, const gml::Vector4f& b,
                    const gml::Vector4f& plane) {
    // The point is appended only on a hit, so the caller's count of true results matches the
    // points added for the triangle.
    gml::Vector4f hit = gml::Point(0.0f, 0.0f, 0.0f);
    if (!KivCalculateSegmentPlaneIntersectionSSE(hit, a, b, plane)) return false;
    points.insert(points.end(), {hit.x(), hit.y(), hit.z()});
    return true;
}

void AppendMeshCrossings(std::vector<float>& points, const TulITransformedMeshDataSource& mesh,
                         const gml::Vector4f& plane, const TulSkinTransformer* skin) {
    const TulIGeometryDataSource& geometry = *mesh.mGeometry;
    const gml::Matrix4f m = MeshMatrix(mesh);
    const int vertexCount = geometry.GetVertexCount();
    const int triangleCount = geometry.GetTriangleCount();
    const int* indices = geometry.GetTriangleIndicesPtr();
    const float* vertices = geometry.GetVertexPtr();
    if (triangleCount <= 0 || indices == nullptr || vertices == nullptr) return;

    auto worldVertex = [&](int index) {
        // Throws a plain int, which nothing here catches: one bad index abandons the whole plane
        // cut, and a handler must catch int.
        if (index < 0 || index >= vertexCount) throw kBadVertexIndex;
        const float* v = vertices + 3 * static_cast<std::ptrdiff_t>(index);
        gml::Vector4f p = gml::Point(v[0], v[1], v[2]);
        // Skinning comes before the mesh matrix because it works on the mesh's own vertex and
        // needs the vertex index; reversing the two would deform points already in world space.
        if (skin != nullptr) p = skin->TransformPosition(p, index);
        p = m * p;
        p.w() = 1.0f;
        return p;
    };
    for (int t = 0; t < triangleCount; ++t) {
        if (!geometry.ValidateTriangleIndexAgainstFaceIDFilter(t) ||
            !geometry.CheckTriangleVisibility(t)) {
            continue;
        }
        const int* corners = indices + 3 * static_cast<std::ptrdiff_t>(t);
        int crossings = 0;
        for (int edge = 0; edge < 3; ++edge) {
            const gml::Vector4f a = worldVertex(corners[edge]);
            const gml::Vector4f b = worldVertex(corners[(edge + 1) % 3]);
            if (AppendCrossing(points, a, b, plane)) ++crossings;
        }
        // One or three crossings (a corner on the plane): repeat the last point so that
        // every triangle contributes whole segments.
        if (crossings % 2 == 1) {
            // The offset is taken before the insert, and the braces copy the three floats first,
            // so growth of the vector cannot disturb them. Three crossings become four points: one
            // segment between the first two, and one of zero length at the third.
            const std::size_t last = points.size() - 3;
            points.insert(points.end(), {points[last], points[last + 1], points[last + 2]});
        }
    }
}

}  // namespace

void TulITransformedMeshDataSourceList::UpdateHash() {
    mHash = kTulConstantHash;
}

void TulITransformedMeshDataSourceList::Clear() {
    // Drops the list's share of each placement; a placement that has another owner lives on.
    for (auto& entry : mMeshes)
        entry.second.reset();
    mMeshes.clear();
}

// Averages the box centres with equal weight whatever the mesh size, hidden meshes included:
// centres at x = 0 and x = 10 give 5. The generated ground is left out because its extent would
// pull the result away from the model. With nothing to count the result is (0, 0, 0, 1).
gml::Vector4f TulITransformedMeshDataSourceList::FastCalculateSceneCenter() const {
    gml::Vector4f sum{};
    int count = 0;
    for (const auto& [id, mesh] : mMeshes) {
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        if (mesh->mGeometry->IsGroundPlane()) continue;
        sum += mesh->GetTransformedBBOXCenter();
        ++count;
    }
    if (count >= 1) sum = sum / static_cast<float>(count);
    sum.w() = 1.0f;
    return sum;
}

void TulITransformedMeshDataSourceList::FastCalculateCameraNearFarPlanes(
    const KivBoundingBox& box, const gml::Vector4f& eye, bool ortho, float fovDegrees,
    bool includeGround, float& near, float& far, float& distance, float& radius) const {
    const gml::Vector4f centre = FastCalculateSceneCenter();
    const gml::Vector4f toCentre = centre - eye;
    // The centre has w = 1, so eye must have it too; the w difference is then 0 and the
    // four-component product gives the plain 3D distance.
    distance = std::sqrt(gml::Dot4(toCentre, toCentre));

    // The radius comes from the stored scene box; the box argument is read only when the ground is
    // included.
    const float sceneRadius = HalfDiagonal(mSceneBoundingBox);
    float factor = kPlainRadiusFactor;
    radius = sceneRadius;
    if (includeGround) {
        // Any up axis other than Y is handled as Z up. Taking the larger value keeps the ground
        // from shrinking the radius below that of the scene.
        radius = std::max(FarthestGroundCorner(box, mUpAxis != kKivYUp, centre), sceneRadius);
        factor = kGroundRadiusFactor;
    }

    // At distance 10 with radius 2 and no ground, far is 13.2 and near is 6.8. An eye close to the
    // centre makes near negative: distance 1 gives -2.2.
    far = distance + factor * radius;
    near = distance - factor * radius;
    if (!ortho) {
        // A point seen at half the field of view off the axis has a depth of only its distance
        // times the cosine, so near moves closer: 6.8 at 60 degrees becomes about 5.89.
        near = static_cast<float>(near * std::cos(fovDegrees * 0.5 * kDegreesToRadians));
    }
    if (far < 0.0f) far = kFallbackFar;
    // Limits the far to near ratio for perspective cameras: far 32 allows near down to 0.002,
    // while below far 16 the fixed 0.001 takes over.
    const float minNear = std::max(far / kNearFarRatio, kSmallestNear);
    // An orthographic camera keeps its near value, which may be negative.
    if (!ortho && near < minNear) near = minNear;
}

bool TulITransformedMeshDataSourceList::FastCalculateSelectiveBoundingBox(
    KivSSEBoundingBox& out, unsigned mask, bool includeGroundPlane) const {
    out.ResetBoundingBox();
    bool added = false;
    for (const auto& [id, mesh] : mMeshes) {
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        const TulIGeometryDataSource& geometry = *mesh->mGeometry;
        // One shared bit is enough to select a mesh; a mask of 0 selects nothing.
        if ((geometry.GetNodeVisibilityMask() & mask) == 0) continue;
        if (!includeGroundPlane && geometry.IsGroundPlane()) continue;
        KivBoundingBox box{};
        geometry.GetUntransformedBoundingBox(box);
        out.AddTransformedBoundingBoxToBoundingBox(MeshMatrix(*mesh), KivSSEBoundingBox(box));
        added = true;
    }
    // With no match, out stays in its reset state and its derived points are not rebuilt, so check
    // the result before using the box.
    if (added) out.RecalcPointsAndSegments();
    return added;
}

std::unique_ptr<TulClipPlaneSegments>
TulITransformedMeshDataSourceList::AllocateAndCalculateClipPlaneIntersection(
    const gml::Vector4f& plane) const {
    // Fetched once for the whole walk; when null, vertices keep their undeformed positions.
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    std::vector<float> points;
    for (const auto& [id, mesh] : mMeshes) {
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        const TulIGeometryDataSource& geometry = *mesh->mGeometry;
        // Tests the Hidden bit alone, so a HiddenShadowCatcher mesh, which leaves it clear, is
        // still cut.
        if ((geometry.GetNodeVisibilityMask() & TulNodeVisibility::Hidden) != 0) continue;
        if (geometry.IsGroundPlane()) continue;
        AppendMeshCrossings(points, *mesh, plane, skin);
    }
    auto segments = std::make_unique<TulClipPlaneSegments>();
    segments->count = static_cast<int32_t>(points.size() / 3);
    // When nothing is cut the caller still gets an object, with count 0 and a zero-length array.
    segments->points = std::make_unique<float[]>(points.size());
    std::copy(points.begin(), points.end(), segments->points.get());
    return segments;
}
