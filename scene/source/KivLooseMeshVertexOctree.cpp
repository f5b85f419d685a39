/*
 * Fills a loose octree with mesh vertex indices, placed in grid coordinates. Both InitFromMesh
 * overloads first run SizeGridFromMesh, which fixes the grid and the combined mesh-to-grid
 * transform, then insert through a cursor. InsertVertexToGrid reuses that stored transform, so the
 * grid must be sized before it is called. Distances are measured before the grid transform, in
 * mesh coordinates or those the mesh matrix yields.
 */
#include "scene/source/KivLooseMeshVertexOctree.h"

#include <algorithm>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivMeshBoundingBoxes.h"

namespace {

gml::Vector4f PointOf(const float (&v)[3]) {
    return gml::Point(v[0], v[1], v[2]);
}

}  // namespace

KivGrid3DSettings KivLooseMeshVertexOctree::GenerateSettingsFromMesh(KivMesh* mesh,
                                                                     bool useMeshMatrix,
                                                                     unsigned int maxDepth) {
    KivGrid3DSettings settings;
    // Refreshes both of the mesh's boxes; the transformed one applies the mesh's own
    // transform when it has one.
    KivGenerateMeshBoundingBox(mesh, nullptr, nullptr, nullptr);
    const KivBoundingBox& box = useMeshMatrix ? mesh->boundingBox : mesh->untransformedBox;
    // The longest side sets all three edges: extents 2, 1 and 4 give 1.1 * 4 = 4.4. The margin
    // keeps vertices on the box's faces off the grid's border.
    float size =
        kGridMargin * std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    // The negated comparison also catches a NaN size, which a plain "less than" would let through.
    if (!(size >= kMinimumGridSize)) size = 1.0f;
    settings.Set(size, size, size, box.xCenter, box.yCenter, box.zCenter,
                 static_cast<int>(maxDepth), 1, 1, 1);
    settings.SetBoundary(0, 0, 0);
    return settings;
}

void KivLooseMeshVertexOctree::SizeGridFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth) {
    mMesh = mesh;
    mUseMeshMatrix = useMeshMatrix;
    const KivGrid3DSettings settings =
        GenerateSettingsFromMesh(mesh, useMeshMatrix, static_cast<unsigned int>(maxDepth));
    SetGridSettings(settings);
    // Reset first, so that sizing again for a mesh without a transform keeps no earlier matrix.
    mMeshMatrix = gml::Matrix4f::Identity();
    mGridTransform = settings.worldToGrid;
    if (useMeshMatrix && mesh->hasTransform != 0) {
        KivConvertLegacyKivMatrixToSSEMatrix(mMeshMatrix, mesh->transform);
        // The mesh matrix acts first and the grid second, matching the transformed box that sized
        // the grid.
        mGridTransform = settings.worldToGrid * mMeshMatrix;
    }
}

bool KivLooseMeshVertexOctree::InitFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth) {
    SizeGridFromMesh(mesh, useMeshMatrix, maxDepth);
    if (mesh->vertices == nullptr) return true;
    // As InsertVertexToGrid for every vertex; neighbouring vertices share most of their paths.
    PointCursor cursor(*this);
    for (int i = 0; i < mesh->vertexCount; ++i) {
        const gml::Vector4f p = mGridTransform * PointOf(mesh->vertices[i]);
        cursor.Insert(static_cast<unsigned int>(i), Vec3(p[0], p[1], p[2]));
    }
    return true;
}

bool KivLooseMeshVertexOctree::InitFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth,
                                            std::span<const unsigned int> vertices) {
    SizeGridFromMesh(mesh, useMeshMatrix, maxDepth);
    if (mesh->vertices == nullptr) return true;
    PointCursor cursor(*this);
    for (const unsigned int i : vertices) {
        const gml::Vector4f p = mGridTransform * PointOf(mesh->vertices[i]);
        cursor.Insert(i, Vec3(p[0], p[1], p[2]));
    }
    return true;
}

bool KivLooseMeshVertexOctree::InsertVertexToGrid(KivMesh* mesh, int index) {
    if (mesh == nullptr || mesh->vertices == nullptr || index < 0 || index >= mesh->vertexCount) {
        return false;
    }
    // The transform belongs to the mesh last sized; the mesh passed here supplies just the vertex.
    const gml::Vector4f p = mGridTransform * PointOf(mesh->vertices[index]);
    const unsigned int value = static_cast<unsigned int>(index);
    return InsertDataToCellAtGridPos(value, Root(), RootCentre(), Vec3(p[0], p[1], p[2]),
                                     Vec3(0.0f, 0.0f, 0.0f));
}

gml::Vector4f KivLooseMeshVertexOctree::VertexPosition(const KivMesh* mesh, int index) const {
    const gml::Vector4f v = PointOf(mesh->vertices[index]);
    // For a mesh without a transform mMeshMatrix is the identity, so the product is v itself.
    return mUseMeshMatrix ? mMeshMatrix * v : v;
}

float KivLooseMeshVertexOctree::Distance::ComputeDistanceSq(unsigned int index, const Vec3& point) {
    const gml::Vector4f v = octree->VertexPosition(octree->mMesh, static_cast<int>(index));
    // Overwritten on every call: it names the vertex measured last, not necessarily the nearest.
    lastIndex = index;
    float sq = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = v[a] - point[a];
        sq += d * d;
    }
    return sq;
}
