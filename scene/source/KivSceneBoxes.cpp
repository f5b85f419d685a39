/*
 * Recomputes the boxes of a scene's meshes and rebuilds the scene box from them in a single pass.
 * A key frame found by mesh name decides whether a mesh is first moved by its negated pivot.
 * Results go into the mesh and scene records themselves, and a key frame may lose its pivot flag
 * on the way.
 */
#include "scene/source/KivSceneBoxes.h"

#include <algorithm>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBoundingBoxes.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneQueries.h"

namespace {

// Starting inverted lets the first box widened in replace all six extremes, provided its
// coordinates lie within 1e7 of zero.
constexpr float kEmptyMinimum = 1e7f;
constexpr float kEmptyMaximum = -1e7f;
// KivValidateBoundingBox: this rating or worse is a box that cannot be used.
constexpr int kUnusableBoxRating = 2;

bool IsZero(const float (&v)[3]) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

void RefreshMeshBoxes(KivMesh& mesh, KivKeyFrame* keyFrame) {
    if (keyFrame == nullptr || keyFrame->pivotSet == 0) {
        KivGenerateMeshBoundingBox(&mesh, nullptr, nullptr, nullptr);
        return;
    }
    if (IsZero(keyFrame->pivot)) {
        keyFrame->pivotSet = 0;
        KivGenerateMeshBoundingBox(&mesh, nullptr, nullptr, nullptr);
        return;
    }
    KivLegacyMatrix aboutPivot;
    KivIdentityMatrix(aboutPivot);
    const float negated[3] = {-keyFrame->pivot[0], -keyFrame->pivot[1], -keyFrame->pivot[2]};
    KivOffset(negated, aboutPivot);
    if (mesh.hasTransform != 0) {
        KivLegacyMatrix offset;
        // The multiplication writes into aboutPivot, so the offset is copied out first. The offset
        // acts before the mesh transform: with pivot (2, 0, 0), a vertex at (2, 1, 0) reaches the
        // transform as (0, 1, 0).
        KivCopyMatrix(aboutPivot, offset);
        KivMatrixMultiply(offset, mesh.transform, aboutPivot);
    }
    KivGenerateMeshBoundingBox(&mesh, &aboutPivot, nullptr, nullptr);
}

// Leaves the centres alone; the caller sets them once after the last mesh.
void Widen(KivBoundingBox& box, const KivBoundingBox& by) {
    box.xMin = std::min(box.xMin, by.xMin);
    box.yMin = std::min(box.yMin, by.yMin);
    box.zMin = std::min(box.zMin, by.zMin);
    box.xMax = std::max(box.xMax, by.xMax);
    box.yMax = std::max(box.yMax, by.yMax);
    box.zMax = std::max(box.zMax, by.zMax);
}

}  // namespace

void KivGenerateMeshBoundingBoxes(int& err, KivScene* scene) {
    err = kKivNoError;
    if (scene == nullptr) return;
    KivBoundingBox& box = scene->boundingBox;
    box.xMin = box.yMin = box.zMin = kEmptyMinimum;
    box.xMax = box.yMax = box.zMax = kEmptyMaximum;
    for (KivMesh* mesh : scene->meshes) {
        if (mesh == nullptr) continue;
        // Ground planes get fresh boxes too; they are just kept out of the scene box.
        RefreshMeshBoxes(*mesh, KivFindKeyFrame(scene->keyFrames, mesh->name));
        if (mesh->kind != KivMeshKind::GroundPlane) Widen(box, mesh->boundingBox);
    }
    box.xCenter = 0.5f * (box.xMin + box.xMax);
    box.yCenter = 0.5f * (box.yMin + box.yMax);
    box.zCenter = 0.5f * (box.zMin + box.zMax);
    if (KivValidateBoundingBox(box) >= kUnusableBoxRating) err = kKivErrBadInput;
}
