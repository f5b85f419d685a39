/*
 * Builds one matrix M that carries the model's base point to the origin, scales uniformly about it
 * and carries it on to the reference base point, then applies M to the scene's records. Nothing
 * but the boxes changes until M has proved finite. Meshes are handled before key frames, because
 * moving an animated mesh can alter the matrices that decide whether its key frame is handled
 * later. Positions go through the whole of M, while plain distances are multiplied by the scale
 * alone.
 */
#include "scene/source/KivSceneDocumentScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/math/KivValueTypes.h"
#include "scene/source/KivAnimationData.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameMatrix.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneBoxes.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneQueries.h"
#include "scene/source/KivSceneTransform.h"

namespace {

constexpr double kNegligibleLength = 1e-12;
constexpr double kSmallestPivot = 1e-100;

// Where a box stands: its centre on the horizontal axes and its bottom on the up axis.
gml::Vector4d BasePoint(const KivBoundingBox& box, KivUpDirection up) {
    if (up == kKivZUp) return gml::Vector4d(box.xCenter, box.yCenter, box.zMin, 1.0);
    return gml::Vector4d(box.xCenter, box.yMin, box.zCenter, 1.0);
}

gml::Matrix4d Translation(double x, double y, double z) {
    gml::Matrix4d m = gml::Matrix4d::Identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// The height is taken in double. A zero or inverted box falls back to half the document size,
// which Scale turns into 1: for size 100, 100 / 50 / 2. A NaN height fails the comparison and is
// returned, to be caught by the check on M.
double ModelHeight(const KivBoundingBox& box, int up, float documentSize) {
    const double half = 0.5 * documentSize;
    double h = half;
    if (up == kKivZUp) h = static_cast<double>(box.zMax) - box.zMin;
    if (up == kKivYUp) h = static_cast<double>(box.yMax) - box.yMin;
    return h < kNegligibleLength ? half : h;
}

// For size 100 and height 10 the scale is 5, so the model ends 50 high. The first test keeps 0 / 0
// from giving NaN.
double Scale(float documentSize, double h) {
    if (documentSize < kNegligibleLength && h < kNegligibleLength) return 1.0;
    return documentSize / h / 2.0;
}

bool IsFinite(const gml::Matrix4d& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m(r, c))) return false;
    return true;
}

gml::Matrix4d FromLegacy(const KivLegacyMatrix& legacy) {
    gml::Matrix4d m;
    KivConvertLegacyKivMatrixToDoubleSSEMatrix(m, legacy);
    return m;
}

gml::Matrix4d MeshTransform(const KivMesh& mesh) {
    return mesh.hasTransform != 0 ? FromLegacy(mesh.transform) : gml::Matrix4d::Identity();
}

void MapPoint(float (&point)[3], const gml::Matrix4d& M) {
    // The input is copied first, so writing the result cannot change coordinates still being read.
    const float in[3] = {point[0], point[1], point[2]};
    KivTransformPointWithDoubleMatrixSSE(in, M, point);
}

// Every vertex moves so that, seen through the mesh transform L, it moves by M.
void MapVertices(KivMesh& mesh, const gml::Matrix4d& L, const gml::Matrix4d& M) {
    if (mesh.vertices == nullptr) return;
    double reciprocal = 0.0;
    gml::Matrix4d inverseL = gml::Inverse(L, &reciprocal);
    // A transform without a usable inverse leaves the vertices as they are.
    if (!std::isfinite(reciprocal) || std::fabs(1.0 / reciprocal) < kSmallestPivot) return;
    gml::Matrix4d mapping;
    // The product is inverse(L) * M * L: out through the mesh transform, moved, and back. With L a
    // shift of 10 and M a doubling, vertex 1 goes to 11, 22 and then 12, which L shows at 22.
    KivSSEMatrixDoubleStack(&mapping, &inverseL, &M, &L, nullptr);
    for (int32_t i = 0; i < mesh.vertexCount; ++i)
        MapPoint(mesh.vertices[i], mapping);
}

// Changes matrices and leaves the vertices alone. A mesh without a key frame gets M * L even if it
// had no transform, L then being the identity.
void MoveAnimatedMesh(KivMesh& mesh, KivKeyFrame* keyFrame, const gml::Matrix4d& L,
                      const gml::Matrix4d& M) {
    const gml::Matrix4d moved = M * L;
    if (keyFrame == nullptr) {
        mesh.hasTransform = 1;
        KivConvertDoubleSSEMatrixToLegacyKivMatrix(mesh.transform, moved);
        return;
    }
    // A key frame with a parent, or a mesh without a transform, leaves both records unchanged.
    if (keyFrame->parentNodeID != kKivNoParentNode || mesh.hasTransform == 0) return;
    if (keyFrame->baseMatrixSet == 0) {
        keyFrame->baseMatrixSet = 1;
    } else if (KivIsZeroMatrix(keyFrame->secondaryMatrix)) {
        // MoveKeyFrames skips a key frame whose secondary matrix is zero; the identity lets its
        // pivot and keys follow the mesh.
        KivIdentityMatrix(keyFrame->secondaryMatrix);
    }
    KivConvertDoubleSSEMatrixToLegacyKivMatrix(mesh.transform, moved);
    KivConvertDoubleSSEMatrixToLegacyKivMatrix(keyFrame->baseMatrix, moved);
}

void MoveMeshes(KivScene& scene, const gml::Matrix4d& M, bool animated) {
    for (KivMesh* mesh : scene.meshes) {
        if (mesh == nullptr || mesh->sharesGeometry != 0) continue;
        const gml::Matrix4d L = MeshTransform(*mesh);
        // A ground plane has its vertices moved even in an animated scene, so it needs no key
        // frame.
        if (animated && mesh->kind != KivMeshKind::GroundPlane) {
            MoveAnimatedMesh(*mesh, KivFindKeyFrame(scene.keyFrames, mesh->name), L, M);
        } else {
            MapVertices(*mesh, L, M);
        }
    }
}

float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

void MoveLightsAndCameras(KivScene& scene, const gml::Matrix4d& M, double s) {
    for (KivLight* light = scene.lights; light != nullptr; light = KivListNext(light)) {
        // Infinity or NaN would survive the multiplication below, so such distances become 0
        // first.
        light->attenuationOuter = Finite(light->attenuationOuter);
        light->attenuationInner = Finite(light->attenuationInner);
        MapPoint(light->position, M);
        MapPoint(light->target, M);
        light->attenuationOuter = static_cast<float>(light->attenuationOuter * s);
        light->attenuationInner = static_cast<float>(light->attenuationInner * s);
    }
    for (KivCamera* camera = scene.cameras; camera != nullptr; camera = KivListNext(camera)) {
        MapPoint(camera->eye, M);
        MapPoint(camera->target, M);
        camera->viewLength = static_cast<float>(camera->viewLength * s);
    }
}

// A track without a sample array counts as empty, whatever its stored count says.
int32_t SampleCount(const KivAnimationData* track) {
    return track != nullptr && track->samples != nullptr ? track->sampleCount : 0;
}

// Every key whose matrix is not the identity, moved by M. Keys are composed and decomposed
// about the origin; the pivot moves on its own.
void MoveKeys(KivKeyFrame& keyFrame, const gml::Matrix4d& M) {
    // Without translation samples the keys stay as they are, even when rotation or scale tracks
    // exist.
    if (SampleCount(keyFrame.translationTrack) <= 0) return;
    // The longest track sets the number of keys: 3 translations, 5 rotations and 1 scale give 5.
    const int32_t keys =
        std::max({SampleCount(keyFrame.translationTrack), SampleCount(keyFrame.rotationTrack),
                  SampleCount(keyFrame.scaleTrack)});
    KivPosition origin;
    for (int32_t key = 0; key < keys; ++key) {
        KivLegacyMatrix matrix;
        KivCalculateKeyFrameMatrix(&keyFrame, key, origin, matrix);
        if (KivIsIdentityMatrix(matrix)) continue;
        KivConvertDoubleSSEMatrixToLegacyKivMatrix(matrix, M * FromLegacy(matrix));
        KivDecomposeKeyFrameMatrix(matrix, key, &keyFrame);
    }
}

void MoveKeyFrames(KivScene& scene, const gml::Matrix4d& M, bool animated) {
    for (KivKeyFrame* k = scene.keyFrames; k != nullptr; k = KivListNext(k)) {
        if (KivIsZeroMatrix(k->secondaryMatrix)) continue;
        // In an animated scene MoveAnimatedMesh has already written the base matrices of the key
        // frames it handles, so here only skeleton groups are moved; in a still scene every base
        // matrix that is set is moved.
        if (k->baseMatrixSet != 0 && (!animated || k->kind == KivKeyFrameKind::SkeletonGroup))
            KivConvertDoubleSSEMatrixToLegacyKivMatrix(k->baseMatrix,
                                                       M * FromLegacy(k->baseMatrix));
        if (k->pivotSet != 0) MapPoint(k->pivot, M);
        MoveKeys(*k, M);
    }
}

}  // namespace

float KivScaleSceneForDocument(float documentSize, KivScene* scene, float factor,
                               const KivBoundingBox* bounds) {
    if (scene == nullptr) return 1.0f;
    // Copied by value, because the scene box is recomputed below; without bounds the reference is
    // the box as it stood before that.
    const KivBoundingBox reference = bounds != nullptr ? *bounds : scene->boundingBox;
    double s = Scale(documentSize, ModelHeight(reference, scene->up, documentSize));
    if (bounds != nullptr) s *= factor;

    int err = 0;
    KivGenerateMeshBoundingBoxes(err, scene);
    const gml::Vector4d from = BasePoint(scene->boundingBox, scene->up);
    const gml::Vector4d to = BasePoint(reference, scene->up);
    const gml::Matrix4d T = Translation(-from.x(), -from.y(), -from.z());
    gml::Matrix4d S = gml::Matrix4d::Identity();
    S(0, 0) = S(1, 1) = S(2, 2) = s;
    const gml::Matrix4d T2 = Translation(to.x(), to.y(), to.z());
    gml::Matrix4d M;
    // T acts first, then S, then T2. With both base points at z = 2 and a scale of 5, a point at z
    // = 12 goes to 10, 50 and then 52, while the base stays at 2.
    KivSSEMatrixDoubleStack(&M, &T2, &S, &T, nullptr);
    // A size or box that is not finite would turn every position into NaN.
    if (!IsFinite(M)) return 1.0f;

    const bool animated = KivIsSceneAnimated(scene);
    MoveMeshes(*scene, M, animated);
    MoveLightsAndCameras(*scene, M, s);
    MoveKeyFrames(*scene, M, animated);
    return static_cast<float>(s);
}
