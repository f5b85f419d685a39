/*
 * Moves a whole scene by one matrix, in two passes that share one decision: whether the scene was
 * animated before anything changed. The mesh pass bakes the move into the vertices of a still
 * scene or into the transforms of an animated one, and adjusts the key frame that bears the mesh's
 * name. The key-frame pass then moves base matrices and track samples. The mesh pass must run
 * first, because it rewrites the secondary matrices and base-matrix flags by which the second pass
 * chooses what to move.
 */
#include "scene/source/KivSceneTransform.h"

#include <algorithm>
#include <cstring>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivAnimationData.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameMatrix.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"

namespace {

// Looks at the array alone, not at the count: a track with an allocated array and a sampleCount of
// 0 still counts as a track here, whereas HasSamples also asks for at least one sample.
bool HasSampleArray(const KivAnimationData* track) {
    return track != nullptr && track->samples != nullptr;
}

bool HasSamples(const KivAnimationData* track) {
    return HasSampleArray(track) && track->sampleCount > 0;
}

int32_t SampleCount(const KivAnimationData* track) {
    return HasSampleArray(track) ? track->sampleCount : 0;
}

bool IsPlainOrGroup(const KivKeyFrame& keyFrame) {
    return keyFrame.kind == KivKeyFrameKind::Plain ||
           keyFrame.kind == KivKeyFrameKind::SkeletonGroup;
}

bool HasParent(const KivKeyFrame& keyFrame) {
    return keyFrame.parentNodeID != kKivNoParentNode;
}

// The mesh transform when it applies, else the identity.
void MeshTransform(const KivMesh& mesh, KivLegacyMatrix& L) {
    if (mesh.hasTransform != 0) {
        KivCopyMatrix(mesh.transform, L);
    } else {
        KivIdentityMatrix(L);
    }
}

// Maps every vertex so that, seen through the mesh transform L, it moves by M.
void MapVertices(KivMesh& mesh, const KivLegacyMatrix& legacyL, const gml::Matrix4f& M) {
    // The product is inverse(L)·M·L with column vectors, so L acts first. With L a shift of 5
    // along x and M a scale by 2, a vertex at x = 1 goes to 6, then 12, then back to 7; drawn
    // through L it appears at 12, which is where M takes 6.
    if (mesh.vertices == nullptr) return;
    gml::Matrix4f L;
    KivConvertLegacyKivMatrixToSSEMatrix(L, legacyL);
    gml::Matrix4f inverseL = gml::Inverse(L);
    gml::Matrix4f mapping;
    KivSSEMatrixMultiply(&mapping, &inverseL, &M, &L, nullptr);
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        float(&v)[3] = mesh.vertices[i];
        // The fourth component of 1 lets the translation act on the vertex. The result's own
        // fourth component is dropped without a division, so the mapping is taken to be affine.
        const gml::Vector4f p = mapping * gml::Vector4f(v[0], v[1], v[2], 1.0f);
        v[0] = p.x();
        v[1] = p.y();
        v[2] = p.z();
    }
}

// The key frame of a still mesh (or of a ground plane) that belongs to it loses its base
// matrix: the mesh's vertices now carry the move.
void DropBaseMatrix(KivKeyFrame* keyFrame) {
    if (keyFrame == nullptr) return;
    // An empty object name counts as the key frame's own object; one naming some other object
    // leaves the base matrix alone.
    const bool ownObject =
        keyFrame->objectName[0] == 0 || std::strcmp(keyFrame->objectName, keyFrame->list.name) == 0;
    if (!ownObject) return;
    // Identity, not zero, matters here: MoveKeyFrame hands M to an unset base matrix that is all
    // zeros, which would add the move a second time to vertices that already carry it.
    KivIdentityMatrix(keyFrame->baseMatrix);
    keyFrame->baseMatrixSet = 0;
}

void MoveAnimatedMesh(KivMesh& mesh, KivKeyFrame* keyFrame, const KivLegacyMatrix& L,
                      const KivLegacyMatrix& legacyM) {
    if (keyFrame == nullptr) {
        // Without a key frame the mesh transform alone carries the move, so the flag is set even
        // when the mesh had none; L is then the identity and the transform becomes M.
        mesh.hasTransform = 1;
        KivMatrixMultiply(L, legacyM, mesh.transform);
        return;
    }
    // Under a parent, or without a transform of its own, the mesh and its key frame are left
    // untouched by this pass.
    if (HasParent(*keyFrame) || mesh.hasTransform == 0) return;
    if (keyFrame->baseMatrixSet == 0) {
        keyFrame->baseMatrixSet = 1;
        if (!KivKeyFrameHasTracks(keyFrame)) {
            // The zeroed secondary matrix makes the later pass in KivTransformScene skip this key
            // frame, whose base matrix receives L·M below and would otherwise be multiplied by M
            // again.
            std::memset(keyFrame->secondaryMatrix, 0, sizeof(keyFrame->secondaryMatrix));
        }
    } else if (KivIsZeroMatrix(keyFrame->secondaryMatrix)) {
        KivIdentityMatrix(keyFrame->secondaryMatrix);
    }
    KivMatrixMultiply(L, legacyM, mesh.transform);
    KivCopyMatrix(mesh.transform, keyFrame->baseMatrix);
}

void MoveMesh(KivScene& scene, KivMesh& mesh, const gml::Matrix4f& M,
              const KivLegacyMatrix& legacyM, bool animated) {
    KivLegacyMatrix L;
    MeshTransform(mesh, L);
    const bool groundPlane = mesh.kind == KivMeshKind::GroundPlane;
    // The search returns a list entry, so the cast relies on the list header standing at the start
    // of KivKeyFrame.
    auto* keyFrame =
        reinterpret_cast<KivKeyFrame*>(KivListSearch(KivListHead(scene.keyFrames), mesh.name));
    if (!animated && !groundPlane) MapVertices(mesh, L, M);
    // A ground plane takes this branch even in an animated scene, and its vertices are mapped in
    // neither case.
    if (!animated || groundPlane) {
        DropBaseMatrix(keyFrame);
    } else {
        MoveAnimatedMesh(mesh, keyFrame, L, legacyM);
    }
}

// Every key of the key frame's tracks moved by M.
void MoveKeys(KivKeyFrame& keyFrame, const KivLegacyMatrix& legacyM) {
    // Without translation samples no key is touched, even when the rotation or scale track has
    // some.
    if (!HasSamples(keyFrame.translationTrack)) return;
    // The longest track sets the number of keys: with 3 translation, 5 rotation and 1 scale
    // samples, keys 0 to 4 are each composed, moved and decomposed.
    const int32_t keys =
        std::max({SampleCount(keyFrame.translationTrack), SampleCount(keyFrame.rotationTrack),
                  SampleCount(keyFrame.scaleTrack)});
    // Keys are composed and decomposed about the origin, so that a pivot does not leak into
    // the translations.
    KivPosition origin;
    for (int32_t key = 0; key < keys; ++key) {
        KivLegacyMatrix matrix;
        KivCalculateKeyFrameMatrix(&keyFrame, key, origin, matrix);
        KivMatrixMultiply(matrix, legacyM, matrix);
        KivDecomposeKeyFrameMatrix(matrix, key, &keyFrame);
    }
}

void MoveKeyFrame(KivKeyFrame& keyFrame, const KivLegacyMatrix& legacyM, bool animated) {
    const bool baseSet = keyFrame.baseMatrixSet != 0;
    const bool standalone =
        !KivKeyFrameHasTracks(&keyFrame) && !HasParent(keyFrame) && IsPlainOrGroup(keyFrame);
    if ((!animated && baseSet) || (baseSet && standalone)) {
        KivMatrixMultiply(keyFrame.baseMatrix, legacyM, keyFrame.baseMatrix);
    } else if (!baseSet && KivIsZeroMatrix(keyFrame.baseMatrix) && IsPlainOrGroup(keyFrame)) {
        KivCopyMatrix(legacyM, keyFrame.baseMatrix);
        keyFrame.baseMatrixSet = 1;
    }
    MoveKeys(keyFrame, legacyM);
}

}  // namespace

bool KivIsSceneAnimated(const KivScene* scene) {
    if (scene == nullptr) return false;
    for (const KivKeyFrame* k = scene->keyFrames; k != nullptr; k = KivListNext(k)) {
        if (k->baseMatrixSet != 0 || HasSampleArray(k->translationTrack)) return true;
    }
    return false;
}

bool KivKeyFrameHasTracks(const KivKeyFrame* keyFrame) {
    return keyFrame != nullptr &&
           (HasSampleArray(keyFrame->translationTrack) || HasSampleArray(keyFrame->rotationTrack) ||
            HasSampleArray(keyFrame->scaleTrack));
}

void KivTransformScene(KivScene* scene, const gml::Matrix4f& M) {
    if (scene == nullptr) return;
    // Must be read before the loops, since both of them change baseMatrixSet, one of the fields it
    // depends on.
    const bool animated = KivIsSceneAnimated(scene);
    KivLegacyMatrix legacyM;
    KivConvertSSEMatrixToLegacyKivMatrix(legacyM, M);
    for (KivMesh* mesh : scene->meshes) {
        if (mesh != nullptr && mesh->sharesGeometry == 0)
            MoveMesh(*scene, *mesh, M, legacyM, animated);
    }
    for (KivKeyFrame* k = scene->keyFrames; k != nullptr; k = KivListNext(k)) {
        if (!KivIsZeroMatrix(k->secondaryMatrix)) MoveKeyFrame(*k, legacyM, animated);
    }
}
