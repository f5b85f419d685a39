/*
 * Computes axis-aligned boxes for meshes and bones by growing running extremes over points or over
 * transformed boxes. The vertex-based paths find their positions through PositionsOf, gather them
 * in BoxExtremes and store a box only at the end, so an early return leaves the record as it was.
 * The approximate path starts from the boxes already stored in the bones, which must therefore be
 * generated first. For a mesh with bones and a bone block, KivGenerateMeshBoundingBox hands over
 * to RefreshSkinnedBoxes, which acts on the block's flags.
 */
#include "scene/source/KivMeshBoundingBoxes.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivDisplayListSkinning.h"
#include "scene/source/KivMesh.h"

namespace {

// The minimum starts above the maximum so that the first point replaces both. This needs
// coordinates within ±1e8: a lone point at 2e8 would raise the maximum but leave the minimum at
// 1e8.
constexpr float kEmptyBoxMinimum = 1.0e8f;
constexpr float kEmptyBoxMaximum = -1.0e8f;

struct Positions {
    const float (*points)[3] = nullptr;
    int count = 0;
};

// A mesh that shares its geometry reads the source's vertices, never past the end of either.
Positions PositionsOf(const KivMesh& mesh) {
    if (mesh.vertices != nullptr) return {mesh.vertices, std::max(mesh.vertexCount, 0)};
    const KivMesh* source = mesh.geometrySource;
    if (mesh.sharesGeometry != 0 && source != nullptr && source->vertices != nullptr) {
        // With 120 vertices claimed here and 100 in the source, 100 are read.
        return {source->vertices, std::clamp(mesh.vertexCount, 0, source->vertexCount)};
    }
    return {};
}

// The running extremes of a box. The comparisons are false for NaN, so such a coordinate
// leaves the extremes where they are.
struct BoxExtremes {
    float lo[3] = {kEmptyBoxMinimum, kEmptyBoxMinimum, kEmptyBoxMinimum};
    float hi[3] = {kEmptyBoxMaximum, kEmptyBoxMaximum, kEmptyBoxMaximum};

    // The two tests are independent, not an else-if, because the first point must set both ends: x
    // = 5 is below 1e8 and above -1e8, so lo and hi both become 5.
    void Add(const float (&p)[3]) {
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a]) lo[a] = p[a];
            if (p[a] > hi[a]) hi[a] = p[a];
        }
    }
    void Add(const gml::Vector4f& p) {
        const float q[3] = {p[0], p[1], p[2]};
        Add(q);
    }
    KivBoundingBox Box() const { return BoxOf(lo, hi); }

    // Static so that boxes gathered in SSE form get their centres by the same formula. Extremes
    // that no point has moved give an inverted box with centre 0, since 1e8 and -1e8 cancel.
    static KivBoundingBox BoxOf(const float (&lo)[3], const float (&hi)[3]) {
        KivBoundingBox box;
        box.xMin = lo[0], box.xMax = hi[0], box.xCenter = (lo[0] + hi[0]) * 0.5f;
        box.yMin = lo[1], box.yMax = hi[1], box.yCenter = (lo[1] + hi[1]) * 0.5f;
        box.zMin = lo[2], box.zMax = hi[2], box.zCenter = (lo[2] + hi[2]) * 0.5f;
        return box;
    }
};

KivBoundingBox BoxOf(const KivSSEBoundingBox& box) {
    const float lo[3] = {box.minimum[0], box.minimum[1], box.minimum[2]};
    const float hi[3] = {box.maximum[0], box.maximum[1], box.maximum[2]};
    return BoxExtremes::BoxOf(lo, hi);
}

KivSSEBoundingBox EmptySSEBox() {
    KivSSEBoundingBox box;
    box.minimum = gml::Vector4f(kEmptyBoxMinimum, kEmptyBoxMinimum, kEmptyBoxMinimum, 1.0f);
    box.maximum = gml::Vector4f(kEmptyBoxMaximum, kEmptyBoxMaximum, kEmptyBoxMaximum, 1.0f);
    return box;
}

bool AllFinite(const gml::Matrix4f& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m(r, c))) return false;
    return true;
}

void RefreshSkinnedBoxes(KivMesh* mesh, const float (*m)[4][4], KivBoneInfo* info) {
    if (info->recalculatePerBoneBoxes != 0) {
        // Bone boxes live in the mesh's own space.
        const gml::Matrix4f identity = gml::Matrix4f::Identity();
        // The identity matters: the approximate path applies each bone matrix to these boxes
        // itself, so a transform baked in here would be applied on top of it.
        for (int b = 0; b < mesh->boneCount; ++b)
            KivGenerateBoneBoundingBox(mesh, identity, &mesh->bones[b]);
        info->recalculatePerBoneBoxes = 0;
    }
    if (info->recalculatePrecisely != 0) {
        KivGetSkinnedMeshBoundingBox(mesh, m, info);
        // Cleared only after the call returns, so an exception leaves the flag set and the next
        // request computes the box again.
        info->recalculatePrecisely = 0;
    } else if (info->recalculateApproximately != 0) {
        info->recalculateApproximately = 0;
    }
}

}  // namespace

void KivGenerateBoneBoundingBox(const KivMesh* mesh, const gml::Matrix4f& m, KivBone* bone) {
    if (mesh == nullptr || bone == nullptr) return;
    if (bone->weightCount <= 0 || bone->weights == nullptr) return;
    const Positions positions = PositionsOf(*mesh);
    if (positions.count <= 0) return;
    BoxExtremes box;
    for (int w = 0; w < bone->weightCount; ++w) {
        const int v = bone->weights[w].vertex;
        // If every listed vertex is skipped here, the bone still receives a box, the inverted
        // empty one, rather than keeping its old one.
        if (v < 0 || v >= positions.count) continue;
        const float(&p)[3] = positions.points[v];
        box.Add(m * gml::Point(p[0], p[1], p[2]));
    }
    bone->boundingBox = box.Box();
}

void KivGenerateApproximateMeshBoundingBox(KivMesh* mesh, const float (*m)[4][4],
                                           KivBoneInfo* info) {
    if (mesh == nullptr || mesh->bones == nullptr || info == nullptr || mesh->boneCount < 1) {
        return;
    }
    gml::Matrix4f meshMatrix = gml::Matrix4f::Identity();
    if (m != nullptr) KivConvertLegacyKivMatrixToSSEMatrix(meshMatrix, *m);
    // The loop below indexes info->boneMatrices by bone, so the count has to be bounded before it
    // starts.
    if (mesh->boneCount > kKivMaxNodeBones) return;

    KivSSEBoundingBox untransformed = EmptySSEBox();
    KivSSEBoundingBox transformed = EmptySSEBox();
    for (int b = 0; b < mesh->boneCount; ++b) {
        const KivBoundingBox& boneBox = mesh->bones[b].boundingBox;
        // Both boxes are still locals at this point, so giving up at a later bone cannot leave the
        // mesh with a box that covers only some of its bones.
        if (KIV_BAD_FLOAT_BBOX(boneBox)) return;
        gml::Matrix4f boneMatrix;
        KivConvertLegacyKivMatrixToSSEMatrix(boneMatrix, info->boneMatrices[b]);
        if (!AllFinite(boneMatrix)) return;
        const KivSSEBoundingBox corners(boneBox);
        untransformed.AddTransformedBoundingBoxToBoundingBox(boneMatrix, corners);
        transformed.AddTransformedBoundingBoxToBoundingBox(meshMatrix * boneMatrix, corners);
    }
    mesh->untransformedBox = BoxOf(untransformed);
    mesh->boundingBox = BoxOf(transformed);
}

void KivGenerateMeshBoundingBox(KivMesh* mesh, const float (*m)[4][4], KivBoneInfo* info,
                                KivBoundingBox* out) {
    // This return and the one for empty positions leave out unwritten, so the caller should give
    // it a value beforehand.
    if (mesh == nullptr || mesh->vertexCount <= 0) return;
    if (info != nullptr && mesh->boneCount >= 1 && mesh->bones != nullptr) {
        RefreshSkinnedBoxes(mesh, m, info);
        if (out != nullptr) *out = mesh->boundingBox;
        return;
    }

    const Positions positions = PositionsOf(*mesh);
    if (positions.count <= 0) return;
    const KivLegacyMatrix* matrix = m != nullptr              ? m
                                    : mesh->hasTransform != 0 ? &mesh->transform
                                                              : nullptr;
    BoxExtremes untransformed, transformed;
    // Each vertex is transformed before it enters the box, which is tighter than transforming a
    // finished box. Turn (0,0,0) and (1,1,0) by 45 degrees about z onto the y axis: x stays 0,
    // while the box corner (1,0,0) would reach 0.71.
    for (int v = 0; v < positions.count; ++v) {
        const float(&p)[3] = positions.points[v];
        untransformed.Add(p);
        if (matrix == nullptr) {
            transformed.Add(p);
        } else {
            float q[3];
            TransformPoint(*matrix, p, q);
            transformed.Add(q);
        }
    }
    if (out != nullptr) {
        *out = transformed.Box();
        return;
    }
    mesh->boundingBox = transformed.Box();
    mesh->untransformedBox = untransformed.Box();
}
