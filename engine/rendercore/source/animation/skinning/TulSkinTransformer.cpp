/*
 * Takes a snapshot of a mesh's bones, morph weights and vertex influences, and deforms single
 * positions and directions from it. Construction runs in a fixed order: matrices and influences,
 * then the displacement tables, then the requested streams, and last the source hashes that
 * WhatChanged compares. A query locks the weakly held mesh, resolves the contributing morph
 * targets and applies blend shapes before bones. Whether a step runs depends on the filter flags
 * and on which snapshot tables exist, so an empty or null table switches its step off.
 */
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/math/KivBoneTransforms.h"  // kKivMaxBoneInfluences
#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInternals.h"

namespace {

// A bone matrix whose reciprocal determinant is not above this (or not finite) has no
// usable normal matrix.
constexpr float kSmallestReciprocalDeterminant = 1e-12f;

// The transpose of the inverse of m: the cofactor matrix times the reciprocal of the
// determinant, estimated and refined by one Newton step. False for a singular or
// near-singular m; the finiteness test matters, since 1/det is infinite for a tiny det.
bool NormalMatrixOf(const gml::Matrix4f& m, gml::Matrix4f& normalMatrix) {
    float determinant = 0.0f;
    // For a scale of (2, 1, 1) the determinant is 2 and the cofactors are diag(1, 2, 2, 2), which
    // gives about diag(0.5, 1, 1, 1): normals shrink along the stretched axis, as they must to
    // stay perpendicular to the surface.
    const gml::Matrix4f cofactors = gml::Transpose(gml::Adjugate(m, determinant));
    const float r = gml::ApproxReciprocal(determinant);
    // Very large determinants fail here as well: a uniform scale of 20,000 has determinant 8e12,
    // whose reciprocal 1.25e-13 is below the limit. The output is left untouched on failure.
    if (!std::isfinite(r) || !(std::fabs(r) > kSmallestReciprocalDeterminant)) return false;
    normalMatrix = cofactors;
    for (auto& column : normalMatrix.col)
        column *= r;
    return true;
}

gml::Vector4f WithW(const gml::Vector4f& v, float w) {
    return gml::Vector4f(v.x(), v.y(), v.z(), w);
}

// Linear blend skinning of one vector, the rule and the arithmetic of
// KivTransform4VectorWithBoneData written out here so that the stream loops inline it:
// Σ over four slots of (bones[index] · q) · weight, w = 0. No influence or more than four
// fill the slots with bone 0 at weight 1; with exactly four the last weight is
// 1 − (w0 + w1 + w2).
gml::Vector4f BlendWithBones(const gml::Matrix4f* bones,
                             const std::vector<KivVertexWeight>& influences,
                             const gml::Vector4f& q) {
    // Unused slots keep weight 0 but still multiply by bone 0, so bones must hold at least one
    // matrix. Weights of one to three influences are used as stored, without normalising: 0.6 and
    // 0.3 give a result scaled to 0.9.
    float weights[kKivMaxBoneInfluences] = {1.0f, 0.0f, 0.0f, 0.0f};
    int indices[kKivMaxBoneInfluences] = {0, 0, 0, 0};
    const std::size_t count = influences.size();
    if (count >= 1 && count <= kKivMaxBoneInfluences) {
        for (std::size_t k = 0; k < count; ++k) {
            indices[k] = influences[k].bone;
            weights[k] = influences[k].weight;
        }
        // With stored weights 0.4, 0.3, 0.2 and 0.5 the last becomes 0.1, so four influences sum
        // to 1 whatever the fourth record says.
        if (count == kKivMaxBoneInfluences)
            weights[3] = 1.0f - (weights[0] + weights[1] + weights[2]);
    }
    gml::Vector4f sum{};
    for (int k = 0; k < kKivMaxBoneInfluences; ++k)
        sum += (bones[indices[k]] * q) * weights[k];
    sum.w() = 0.0f;
    return sum;
}

}  // namespace

// Collects the targets that contribute into a dense list: if only targets 0 and 2 pass the tests,
// they fill entries 0 and 1. The entries point into the displacement cache and the mesh's morph
// source, so the list must not outlive the locked mesh.
TulSkinTransformer::ActiveMorphTargets::ActiveMorphTargets(const TulSkinTransformer& skin,
                                                           const LockedMesh& mesh) {
    const KivMeshDisplacementCache* caches = skin.mDisplacementCache.get();
    if (mesh.morphs == nullptr || caches == nullptr) return;
    // The smallest of the three counts keeps t valid for the source, the weight records and the
    // displacement cache alike.
    const int count = std::min({mesh.morphTargetCount, kMorphWeightCount, caches->TargetCount()});
    for (int t = 0; t < count; ++t) {
        const KivMorphWeight& record = skin.mMorphWeights[t];
        // The negated comparison also drops a NaN weight, which a plain "less than" test would let
        // through.
        if (!(record.weight >= kMinimumWeight)) continue;
        const KivMorph* morph = mesh.morphs->GetMorphTarget(t);
        if (morph == nullptr) continue;
        // Weights pair with targets by slot, and the name must agree too. A weight whose name
        // belongs to a target in another slot is skipped, not searched for.
        if (std::strncmp(morph->name, record.name, kNameCharactersCompared) != 0) continue;
        mTargets[static_cast<std::size_t>(mCount++)] =
            Target{&caches->Target(t), morph, record.weight};
    }
}

namespace {

// Adds up weight times delta over the active targets for vertex i; the two callables select the
// position or the normal tables, so both offsets share one loop. A delta of (2, 0, 0) at weight
// 0.25 adds (0.5, 0, 0). Callers must rule out a negative i, since just the upper bound is tested.
template <class Indices, class Records>
gml::Vector4f SumOffsets(const auto& targets, int count, int i, Indices indicesOf,
                         Records recordsOf) {
    gml::Vector4f sum{};
    for (int k = 0; k < count; ++k) {
        const auto& target = targets[static_cast<std::size_t>(k)];
        const auto [indices, length] = indicesOf(*target.cache);
        if (i >= length) continue;
        const int32_t record = indices[i];
        const auto [deltas, deltaCount] = recordsOf(*target.morph);
        // A negative record is the kNoDisplacement marker. The upper bound is needed because the
        // table dates from construction while the deltas are read from the source now, which may
        // hold fewer records.
        if (record < 0 || record >= deltaCount || deltas == nullptr) continue;
        const float* d = deltas[record].delta;
        sum += gml::Direction(d[0], d[1], d[2]) * target.weight;
    }
    return sum;
}

}  // namespace

gml::Vector4f TulSkinTransformer::ActiveMorphTargets::PositionOffset(int i) const {
    return SumOffsets(
        mTargets, mCount, i,
        [](const KivMeshMorphTargetDisplacementCache& c) {
            return std::pair{c.PositionIndices(), c.PositionIndexCount()};
        },
        [](const KivMorph& m) {
            return std::pair{m.positionDeltas, m.positionDeltaCount};
        });
}

gml::Vector4f TulSkinTransformer::ActiveMorphTargets::NormalOffset(int i) const {
    return SumOffsets(
        mTargets, mCount, i,
        [](const KivMeshMorphTargetDisplacementCache& c) {
            return std::pair{c.NormalIndices(), c.NormalIndexCount()};
        },
        [](const KivMorph& m) {
            return std::pair{m.normalDeltas, m.normalDeltaCount};
        });
}

// The raw source pointers are borrowed from out.mesh, so they are valid only while that LockedMesh
// keeps its lock. A true result promises a live mesh, not its parts: geometry, bones and morphs
// can each be null.
bool TulSkinTransformer::LockMesh(LockedMesh& out) const {
    out.mesh = mMeshDataSource.lock();
    if (out.mesh == nullptr) return false;
    out.geometry = out.mesh->mGeometry.get();
    out.bones = out.mesh->mBones.get();
    out.morphs = out.mesh->mMorphTargets.get();
    out.morphTargetCount = out.morphs != nullptr ? out.morphs->GetMorphTargetCount() : 0;
    return true;
}

TulSkinTransformer::TulSkinTransformer(
    const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh, int streamFlags)
    : mPartitioners(std::make_unique<LoopPartitioners>()) {
    CreateTulMeshSkinTransformer(mesh);
    // Without bone matrices the transformer is inactive and its owner discards it.
    if (mBoneMatrices == nullptr) return;
    PrecomputeMeshDisplacementCacheThrow();

    // mStreamFlags records what was built, not what was asked for. If 3 is requested and the
    // blend-shape pass fails, the bones are applied to the rest streams instead and the flags end
    // as 2; WhatChanged asked with 3 then reports kChangeStreamFlags.
    bool blendShaped = false;
    if ((streamFlags & kBlendShapedStreams) != 0 &&
        PrecomputeGeometryStreams(kFilterMorphTargets)) {
        mStreamFlags |= kBlendShapedStreams;
        blendShaped = true;
    }
    if ((streamFlags & kBoneSkinnedStreams) != 0) {
        // Bones on top of the blend-shaped streams, in place, when those exist.
        const bool skinned = blendShaped ? SkinExistingGeometryStreams(kFilterBones)
                                         : PrecomputeGeometryStreams(kFilterBones);
        if (skinned) mStreamFlags |= kBoneSkinnedStreams;
    }
    if ((streamFlags & kGPUSkinningStreams) != 0 && PrecomputeGPUSkinningStreams()) {
        mStreamFlags |= kGPUSkinningStreams;
    }

    // A source the mesh lacks keeps the hash of 0.0 as its placeholder.
    mGeometryHash = mBonesHash = mMorphTargetsHash = HashFromDouble(0.0);
    LockedMesh locked;
    if (!LockMesh(locked)) return;
    if (locked.geometry != nullptr) mGeometryHash = locked.geometry->GetHash();
    if (locked.bones != nullptr) mBonesHash = locked.bones->GetHash();
    if (locked.morphs != nullptr) mMorphTargetsHash = locked.morphs->GetHash();
}

TulSkinTransformer::~TulSkinTransformer() = default;

// The stream blocks belong to the engine allocator, so they must go back through it and not
// through delete[].
void TulSkinTransformer::EngineBlockDeleter::operator()(void* block) const {
    KivMemoryFree(block);
}

void TulSkinTransformer::CreateTulMeshSkinTransformer(
    const boost::weak_ptr<const TulITransformedMeshDataSource>& mesh) {
    // The member must be set before locking, because LockMesh reads it. Everything derived from an
    // earlier mesh is then dropped, so that an early return below leaves an inactive transformer
    // and no stale data.
    mMeshDataSource = mesh;
    LockedMesh locked;
    if (!LockMesh(locked) || locked.geometry == nullptr) throw kErrorBadMesh;

    ReleaseGeometryStreams();
    ReleaseGPUSkinningStreams();
    ReleaseGPUUniformArrays();
    mSkinnedFaceNormals.reset();
    mFaceNormalCount = 0;
    mBoneMatrices.reset();
    mBoneNormalMatrices.reset();
    mBoneCount = 0;
    mWeightsPerVertex.clear();
    for (auto& record : mMorphWeights)
        record = KivMorphWeight{};

    if (locked.morphs != nullptr && locked.morphTargetCount >= 1) {
        if (const KivMorphInfo* weights = locked.morphs->GetMorphTargetWeightPtr()) {
            // Copies all kMorphWeightCount records whatever the number of targets, so the source's
            // array must be at least that long.
            std::memcpy(mMorphWeights, weights->weights, sizeof mMorphWeights);
        }
    }

    if (locked.bones == nullptr) return;
    const int count = locked.bones->GetBoneCount();
    if (count < 1 || count > kMaxBones) return;
    const auto n = static_cast<std::size_t>(count);
    // The non-throwing form lets a failed allocation surface as the int kErrorNoMemory that
    // callers expect, not as std::bad_alloc.
    mBoneMatrices.reset(new (std::nothrow) gml::Matrix4f[n]);
    mBoneNormalMatrices.reset(new (std::nothrow) gml::Matrix4f[n]);
    if (mBoneMatrices == nullptr || mBoneNormalMatrices == nullptr) throw kErrorNoMemory;
    // The count has to be set before the influences are gathered, because
    // PrecomputeWeightsPerVertex limits bone indices to it.
    mBoneCount = count;
    ReadBoneMatrices(*locked.bones, count);
    UpdateGPUUniformDataStreamsFromBoneMatrices();
    PrecomputeWeightsPerVertex();
}

void TulSkinTransformer::ReadBoneMatrices(const TulIBoneDataSource& bones, int count) {
    for (int i = 0; i < count; ++i) {
        const gml::Matrix4f m = bones.GetBoneMatrix(i);
        gml::Matrix4f normalMatrix;
        // The test comes before both writes, so a bone's matrix and normal matrix always belong
        // together. If bone 3 is singular, bones 0 to 2 already hold the new pose when the
        // exception leaves.
        if (!NormalMatrixOf(m, normalMatrix)) throw kErrorBadMesh;
        mBoneMatrices[static_cast<std::size_t>(i)] = m;
        mBoneNormalMatrices[static_cast<std::size_t>(i)] = normalMatrix;
    }
}

// Inverts the bones' vertex lists into one influence list per vertex. If bone 0 names vertex 7 at
// 0.4 and bone 2 names it at 0.6, entry 7 becomes (0, 0.4), (2, 0.6). Bones are visited in
// ascending order, which decides which influence comes fourth and has its weight recomputed in
// BlendWithBones.
void TulSkinTransformer::PrecomputeWeightsPerVertex() {
    mWeightsPerVertex.clear();
    LockedMesh locked;
    if (!LockMesh(locked) || locked.bones == nullptr || locked.geometry == nullptr) return;
    const int vertexCount = locked.geometry->GetVertexCount();
    if (vertexCount <= 0) return;
    mWeightsPerVertex.resize(static_cast<std::size_t>(vertexCount));
    // Only bones that have matrices may be named by a vertex.
    const int boneCount = std::min(locked.bones->GetBoneCount(), mBoneCount);
    for (int b = 0; b < boneCount; ++b) {
        const KivBone* bone = locked.bones->GetBone(b);
        if (bone == nullptr || bone->weights == nullptr) continue;
        for (int32_t k = 0; k < bone->weightCount; ++k) {
            const KivBoneWeight& influence = bone->weights[k];
            if (influence.vertex < 0 || influence.vertex >= vertexCount) {
                // One bad record discards every weight: no vertex is skinned.
                mWeightsPerVertex.clear();
                return;
            }
            mWeightsPerVertex[static_cast<std::size_t>(influence.vertex)].push_back(
                KivVertexWeight{b, influence.weight});
        }
    }
}

// Without morph targets the cache stays null, which BlendsNormals and ActiveMorphTargets read as
// "no blend shapes".
void TulSkinTransformer::PrecomputeMeshDisplacementCacheThrow() {
    mDisplacementCache.reset();
    LockedMesh locked;
    if (!LockMesh(locked) || locked.morphs == nullptr || locked.morphTargetCount < 1) return;
    mDisplacementCache = std::make_unique<KivMeshDisplacementCache>(locked.mesh->mGeometry,
                                                                    locked.mesh->mMorphTargets);
}

// Suppression affects positions alone; normals keep their blend shapes while it is set.
bool TulSkinTransformer::BlendsPositions(const LockedMesh& mesh) const {
    return !mSuppressPositionMorphing && BlendsNormals(mesh);
}

bool TulSkinTransformer::BlendsNormals(const LockedMesh& mesh) const {
    return mApplyMorphTargets && mesh.morphs != nullptr && mesh.morphTargetCount >= 1 &&
           mDisplacementCache != nullptr;
}

bool TulSkinTransformer::SkinsWithBones(const LockedMesh& mesh) const {
    return mApplyBones && mesh.bones != nullptr && !mWeightsPerVertex.empty() &&
           mBoneMatrices != nullptr;
}

// The reference points into the table or to a static empty list, so it must not be kept across a
// rebuild of the weights.
const std::vector<KivVertexWeight>& TulSkinTransformer::InfluencesOf(int vertexIndex) const {
    // A vertex outside the table follows bone 0, like one that no bone names.
    static const std::vector<KivVertexWeight> kNoInfluence;
    if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= mWeightsPerVertex.size()) {
        return kNoInfluence;
    }
    return mWeightsPerVertex[static_cast<std::size_t>(vertexIndex)];
}

gml::Vector4f TulSkinTransformer::PositionOf(const LockedMesh& mesh,
                                             const ActiveMorphTargets& morphs,
                                             const gml::Vector4f& position, int vertexIndex) const {
    // Only the blend-shape branch sets w to 1 before the bones are applied. With blend shapes off,
    // the caller's w scales the bone translation, so positions should arrive with w = 1.
    gml::Vector4f q = position;
    if (BlendsPositions(mesh)) {
        q = WithW(q, 1.0f);
        // A negative index means no known vertex: it gets no displacement, yet still follows bone
        // 0 when bones apply.
        if (vertexIndex >= 0) q += morphs.PositionOffset(vertexIndex);
    }
    if (SkinsWithBones(mesh)) {
        q = BlendWithBones(mBoneMatrices.get(), InfluencesOf(vertexIndex), q);
    }
    return WithW(q, 1.0f);
}

gml::Vector4f TulSkinTransformer::DirectionOf(const LockedMesh& mesh,
                                              const ActiveMorphTargets& morphs,
                                              const gml::Vector4f& direction,
                                              int vertexIndex) const {
    gml::Vector4f q = direction;
    bool applied = false;
    if (BlendsNormals(mesh)) {
        q = WithW(q, 0.0f);
        if (vertexIndex >= 0) q += morphs.NormalOffset(vertexIndex);
        applied = true;
    }
    if (SkinsWithBones(mesh)) {
        // Directions use the inverse-transpose matrices, not the bone matrices, so that normals
        // stay right under non-uniform scale. The influences are the same as for positions.
        q = BlendWithBones(mBoneNormalMatrices.get(), InfluencesOf(vertexIndex), q);
        applied = true;
    }
    return WithW(q, applied ? 0.0f : direction.w());
}

gml::Vector4f TulSkinTransformer::TransformPosition(const gml::Vector4f& position,
                                                    int vertexIndex) const {
    LockedMesh locked;
    if (!LockMesh(locked)) return gml::Point(0.0f, 0.0f, 0.0f);
    // Resolving targets compares names, so it is skipped when blend shapes are off. PositionOf
    // takes the lock and the list as arguments so that a run of vertices can share them.
    const ActiveMorphTargets morphs =
        BlendsPositions(locked) ? ActiveMorphTargets(*this, locked) : ActiveMorphTargets();
    return PositionOf(locked, morphs, position, vertexIndex);
}

gml::Vector4f TulSkinTransformer::TransformVector(const gml::Vector4f& direction,
                                                  int vertexIndex) const {
    LockedMesh locked;
    if (!LockMesh(locked)) return gml::Point(0.0f, 0.0f, 0.0f);
    const ActiveMorphTargets morphs =
        BlendsNormals(locked) ? ActiveMorphTargets(*this, locked) : ActiveMorphTargets();
    return DirectionOf(locked, morphs, direction, vertexIndex);
}

// Ignores the filter flags and the position suppression, unlike TransformPosition. A negative
// index or an expired mesh returns the input with w set to 1.
gml::Vector4f TulSkinTransformer::GetBlendShapedTransformedVertex(const gml::Vector4f& position,
                                                                  int vertexIndex) const {
    gml::Vector4f q = WithW(position, 1.0f);
    LockedMesh locked;
    if (vertexIndex < 0 || !LockMesh(locked)) return q;
    return q + ActiveMorphTargets(*this, locked).PositionOffset(vertexIndex);
}

gml::Vector4f TulSkinTransformer::GetBlendShapedTransformedNormal(const gml::Vector4f& normal,
                                                                  int vertexIndex) const {
    gml::Vector4f q = WithW(normal, 0.0f);
    LockedMesh locked;
    if (vertexIndex < 0 || !LockMesh(locked)) return q;
    return q + ActiveMorphTargets(*this, locked).NormalOffset(vertexIndex);
}

void TulSkinTransformer::SetTransformationFilterFlags(int mask) {
    // This test must come first: -1 has both bits set and would otherwise switch both steps on.
    if (mask == kFilterUnchanged) return;
    mApplyMorphTargets = (mask & kFilterMorphTargets) != 0;
    mApplyBones = (mask & kFilterBones) != 0;
}

void TulSkinTransformer::ResetTransformationFilterFlags() {
    mApplyMorphTargets = true;
    mApplyBones = true;
}

int TulSkinTransformer::WhatChanged(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh, int streamFlags) const {
    // The three bits add up to 1 + 2 + 8 = 11. The early returns below give 0 even for an inactive
    // transformer, because they discard this mask.
    int mask = mBoneMatrices == nullptr
                   ? kChangeNoBoneMatrices | kChangeBonesOrGeometry | kChangeStreamFlags
                   : 0;
    if (mesh == nullptr || mesh->mGeometry == nullptr) return 0;
    if (streamFlags != mStreamFlags) mask |= kChangeStreamFlags;
    const auto own = mMeshDataSource.lock();
    if (own == nullptr) return 0;

    // Gaining or losing a source counts as a change without consulting hashes. When both meshes
    // have it, the given source is compared with the hash recorded at construction, so a change
    // made in place to the same mesh is noticed too.
    auto sourceChanged = [](const TulIDataSource* mine, const TulIDataSource* given,
                            const std::string& builtHash) {
        if ((mine == nullptr) != (given == nullptr)) return true;
        return given != nullptr && given->HashChanged(builtHash);
    };
    if (sourceChanged(own->mBones.get(), mesh->mBones.get(), mBonesHash)) {
        mask |= kChangeBonesOrGeometry;
    }
    if (sourceChanged(own->mMorphTargets.get(), mesh->mMorphTargets.get(), mMorphTargetsHash)) {
        mask |= kChangeMorphTargets;
    }
    // Geometry shares its bit with the bones, so the mask alone cannot tell a new pose from new
    // geometry.
    if (mesh->mGeometry->HashChanged(mGeometryHash)) mask |= kChangeBonesOrGeometry;
    return mask;
}

void TulSkinTransformer::UpdateBoneMatrices() {
    LockedMesh locked;
    if (!LockMesh(locked) || locked.bones == nullptr) return;
    if (mBoneMatrices == nullptr || mBoneNormalMatrices == nullptr) return;
    // The arrays were sized at construction: a grown skeleton refreshes only those bones.
    const int count = std::min(locked.bones->GetBoneCount(), mBoneCount);
    if (count < 1) return;
    ReadBoneMatrices(*locked.bones, count);
    // Must follow the matrix read, since the GPU uniforms are derived from the stored matrices. A
    // singular matrix throws before this point and leaves the uniforms at the former pose.
    UpdateGPUUniformDataStreamsFromBoneMatrices();
}
