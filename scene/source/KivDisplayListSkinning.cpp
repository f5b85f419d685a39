/*
 * Computes deformed positions and normals in plain loops over the mesh arrays. For bones, the
 * per-bone weight pairs are first regrouped into one influence list per vertex, and Blend then
 * turns a point and its list into the deformed point; the box, the saved copy and the
 * single-vertex queries share that path. Morphs take a separate path that sums weighted deltas and
 * adds them to the rest shape. The influence lists must be built with the same bone limit as the
 * matrices they index, which ReadableBoneCount provides.
 */
#include "scene/source/KivDisplayListSkinning.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/math/KivBoneTransforms.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMorphInfo.h"

namespace {

// The box starts inside out, so the first point sets both ends: after a single point with x = 3,
// minimum, maximum and centre are all 3.
constexpr float kBoxStartMinimum = 1e8f;
constexpr float kBoxStartMaximum = -1e8f;
constexpr double kLeastMorphWeight = 1e-13;
constexpr std::size_t kMorphNameCompareLength = 255;

// A lasting empty list lets InfluencesOf return a reference in its fallback case; a local one
// would dangle.
const std::vector<KivVertexWeight> kNoInfluences;

// The range check also covers a list that KivGetSkinnedWeights has emptied, so callers can index
// by vertex without asking whether the weights were usable.
const std::vector<KivVertexWeight>& InfluencesOf(const KivPerVertexWeights& weights, int vertex) {
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= weights.size()) return kNoInfluences;
    return weights[static_cast<std::size_t>(vertex)];
}

// The sum of the four weighted bone terms.
gml::Vector4f Blend(const gml::Vector4f& p, const float (*bones)[4][4],
                    const std::vector<KivVertexWeight>& influences) {
    // With influences 0.25 and 0.75 on bones that take the point to x = 4 and x = 8, the sum is 1
    // + 6 = 7.
    gml::Vector4f weights;
    int indices[kKivMaxBoneInfluences];
    KivGetBoneWeightsIndices(weights, indices, influences);
    gml::Vector4f sum{};
    for (int k = 0; k < kKivMaxBoneInfluences; ++k)
        sum += KivTransformPointWithBone(p, bones, weights, indices, k);
    return sum;
}

// Everything that indexes bones by count goes through this clamp; a larger count would read past
// the node block's matrices, and a negative one becomes 0.
int ReadableBoneCount(const KivMesh& mesh) {
    if (mesh.bones == nullptr) return 0;
    return std::clamp(mesh.boneCount, 0, kKivMaxNodeBones);
}

// The lists must be sized before the call, because the size is what each pair's vertex is checked
// against; with an empty vector the first pair would discard all weights.
KivPerVertexWeights WeightsOf(const KivMesh& mesh) {
    KivPerVertexWeights weights(static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    KivGetSkinnedWeights(&mesh, weights);
    return weights;
}

struct Extremes {
    float minimum[3] = {kBoxStartMinimum, kBoxStartMinimum, kBoxStartMinimum};
    float maximum[3] = {kBoxStartMaximum, kBoxStartMaximum, kBoxStartMaximum};

    // A NaN coordinate fails both comparisons and leaves the bounds as they were.
    void Grow(const float* p) {
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], p[axis]);
            maximum[axis] = std::max(maximum[axis], p[axis]);
        }
    }
    // Without any point the centre comes out as 0, since the two start values cancel.
    KivBoundingBox Box() const {
        KivBoundingBox box{};
        box.xMin = minimum[0];
        box.xMax = maximum[0];
        box.xCenter = (minimum[0] + maximum[0]) * 0.5f;
        box.yMin = minimum[1];
        box.yMax = maximum[1];
        box.yCenter = (minimum[1] + maximum[1]) * 0.5f;
        box.zMin = minimum[2];
        box.zMax = maximum[2];
        box.zCenter = (minimum[2] + maximum[2]) * 0.5f;
        return box;
    }
};

// in + the weighted deltas of the contributing targets, into out (count entries each).
void DisplaceByMorphs(const KivMesh& mesh, const KivMorphInfo* weights, const float (*in)[3],
                      float (*out)[3], int count, bool normals) {
    if (in == nullptr || out == nullptr || count <= 0) return;
    const std::size_t n = static_cast<std::size_t>(count);
    // Deltas are summed apart from the input, and each output entry is written from the input
    // entry of the same number, so in and out may be the same array.
    std::vector<std::array<float, 3>> sums(n, std::array<float, 3>{0.0f, 0.0f, 0.0f});
    const int targets = mesh.morphs != nullptr && weights != nullptr
                            ? std::min(mesh.morphCount, kKivMaxNodeMorphs)
                            : 0;
    for (int t = 0; t < targets; ++t) {
        const KivMorph& target = mesh.morphs[t];
        const KivMorphWeight& record = weights->weights[t];
        const float w = record.weight;
        // Negative weights are below the threshold too, so they add nothing.
        if (static_cast<double>(w) < kLeastMorphWeight) continue;  // NaN passes on purpose
        // Targets and records are paired by position; the name check drops a pair whose lists no
        // longer line up instead of applying a weight to the wrong shape.
        if (std::strncmp(target.name, record.name, kMorphNameCompareLength) != 0) continue;
        const KivMorphDelta* deltas = normals ? target.normalDeltas : target.positionDeltas;
        const int deltaCount = normals ? target.normalDeltaCount : target.positionDeltaCount;
        if (deltas == nullptr) continue;
        for (int d = 0; d < deltaCount; ++d) {
            // The sums hold n entries, so an index of n or more would write past them.
            if (deltas[d].index >= n) continue;
            std::array<float, 3>& sum = sums[deltas[d].index];
            for (int axis = 0; axis < 3; ++axis)
                sum[static_cast<std::size_t>(axis)] += w * deltas[d].delta[axis];
        }
    }
    // Runs also when no target contributed: the sums are then zero and out gets a copy of the rest
    // shape. Weights 0.5 and 0.25 with deltas 2 and 4 on one axis move it by 1 + 1 = 2.
    for (std::size_t v = 0; v < n; ++v) {
        for (int axis = 0; axis < 3; ++axis)
            out[v][axis] = in[v][axis] + sums[v][static_cast<std::size_t>(axis)];
    }
}

}  // namespace

void KivGetSkinnedWeights(const KivMesh* mesh, KivPerVertexWeights& weights) {
    if (mesh == nullptr) return;
    const int bones = ReadableBoneCount(*mesh);
    // Regroups by vertex: if bone 2 holds the pair (5, 0.3) and bone 7 the pair (5, 0.7), list 5
    // becomes (2, 0.3), (7, 0.7).
    for (int b = 0; b < bones; ++b) {
        const KivBone& bone = mesh->bones[b];
        if (bone.weights == nullptr) continue;
        for (int i = 0; i < bone.weightCount; ++i) {
            const KivBoneWeight& pair = bone.weights[i];
            if (pair.vertex < 0 || static_cast<std::size_t>(pair.vertex) >= weights.size()) {
                // One bad pair discards the pairs already gathered as well, so the mesh follows
                // bone 0 as a whole and is not left half deformed.
                weights.clear();
                return;
            }
            weights[static_cast<std::size_t>(pair.vertex)].push_back({b, pair.weight});
        }
    }
}

gml::Vector4f KivGetSkinnedVertex(const KivMesh* mesh, const float (*boneMatrices)[4][4],
                                  const KivPerVertexWeights& weights, int vertex) {
    if (mesh == nullptr || boneMatrices == nullptr || mesh->vertices == nullptr || vertex < 0 ||
        vertex >= mesh->vertexCount)
        return gml::Vector4f{};
    const float* p = mesh->vertices[vertex];
    gml::Vector4f result =
        Blend(gml::Point(p[0], p[1], p[2]), boneMatrices, InfluencesOf(weights, vertex));
    // The point went in with w 1 so that bone translations apply; w has no further use in the
    // result.
    result.w() = 0.0f;
    return result;
}

gml::Vector4f KivGetSkinnedNormal(const KivMesh* mesh, const float (*boneMatrices)[4][4],
                                  const KivPerVertexWeights& weights, int vertex) {
    if (mesh == nullptr || boneMatrices == nullptr || mesh->normals == nullptr || vertex < 0 ||
        vertex >= mesh->normalCount)
        return gml::Vector4f{};
    const float* n = mesh->normals[vertex];
    // A direction: the bones' translations must not move it.
    gml::Vector4f result =
        Blend(gml::Direction(n[0], n[1], n[2]), boneMatrices, InfluencesOf(weights, vertex));
    result.w() = 0.0f;
    return result;
}

void KivGetSkinnedMeshBoundingBox(KivMesh* mesh, const float (*matrix)[4][4],
                                  const KivBoneInfo* bones) {
    if (mesh == nullptr || bones == nullptr) return;
    const int count = mesh->vertices != nullptr ? std::max(mesh->vertexCount, 0) : 0;
    // The working mesh is made before the record is touched, and the pointer frees it on every way
    // out, including an exception from building the weights.
    std::unique_ptr<KivMesh> working(
        KivMesh::CreateAndInitializeMesh(mesh->name, count, 0, 0, 0, 0, 0));
    if (working == nullptr) throw kiv_exception(kKivErrOutOfMemory);

    const KivPerVertexWeights weights = WeightsOf(*mesh);
    for (int v = 0; v < count; ++v) {
        const float* p = mesh->vertices[v];
        const gml::Vector4f q =
            Blend(gml::Point(p[0], p[1], p[2]), bones->boneMatrices, InfluencesOf(weights, v));
        working->vertices[v][0] = q.x();
        working->vertices[v][1] = q.y();
        working->vertices[v][2] = q.z();
    }

    Extremes untransformed;
    Extremes transformed;
    for (int v = 0; v < count; ++v) {
        const float* p = working->vertices[v];
        untransformed.Grow(p);
        // Each deformed point is transformed, not the corners of the finished box, which would
        // give a looser box under a rotation.
        if (matrix != nullptr) {
            float q[3];
            TransformPoint(*matrix, p, q);
            transformed.Grow(q);
        }
    }
    // The untransformed box has to be set first, because without a matrix the other box is copied
    // from it.
    mesh->untransformedBox = untransformed.Box();
    mesh->boundingBox = matrix != nullptr ? transformed.Box() : mesh->untransformedBox;
}

void KivSaveSkinnedMeshCopy(const KivMesh* mesh, const KivBoneInfo* bones, KivMesh* out) {
    if (mesh == nullptr || bones == nullptr || out == nullptr) return;
    const KivPerVertexWeights weights = WeightsOf(*mesh);

    if (mesh->vertices != nullptr && out->vertices != nullptr) {
        for (int v = 0; v < mesh->vertexCount; ++v) {
            const float* p = mesh->vertices[v];
            const gml::Vector4f q =
                Blend(gml::Point(p[0], p[1], p[2]), bones->boneMatrices, InfluencesOf(weights, v));
            out->vertices[v][0] = q.x();
            out->vertices[v][1] = q.y();
            out->vertices[v][2] = q.z();
        }
    }
    if (mesh->normals == nullptr || out->normals == nullptr) return;

    // Bone 0 is needed even without bones: it is the default influence.
    auto normalMatrices = std::make_unique<KivLegacyMatrix[]>(kKivMaxNodeBones);
    const int matrixCount = std::max(ReadableBoneCount(*mesh), 1);
    for (int b = 0; b < matrixCount; ++b) {
        KivLegacyMatrix inverse;
        // Inverts a copy, so the node's pose stays unchanged. The transposed inverse keeps normals
        // perpendicular under uneven scale: with x doubled, the normal (1, 1, 0) becomes (0.5, 1,
        // 0), still at right angles to the edge (1, -1, 0), which becomes (2, -1, 0).
        KivCopyMatrix(bones->boneMatrices[b], inverse);
        KivInvertMatrix(inverse);
        TransposeMatrix(inverse, normalMatrices[static_cast<std::size_t>(b)]);
    }
    for (int n = 0; n < mesh->normalCount; ++n) {
        const float* normal = mesh->normals[n];
        // A w of 1 does no harm here: for an affine row-vector matrix, transposing the inverse
        // moves its translation into the fourth column, which feeds only w.
        const gml::Vector4f q = Blend(gml::Point(normal[0], normal[1], normal[2]),
                                      normalMatrices.get(), InfluencesOf(weights, n));
        out->normals[n][0] = q.x();
        out->normals[n][1] = q.y();
        out->normals[n][2] = q.z();
    }
}

void KivGetMorphDisplacedMesh(const KivMesh* mesh, const KivMorphInfo* weights, KivMesh* out) {
    if (mesh == nullptr || out == nullptr) return;
    DisplaceByMorphs(*mesh, weights, mesh->vertices, out->vertices, mesh->vertexCount, false);
    DisplaceByMorphs(*mesh, weights, mesh->normals, out->normals, mesh->normalCount, true);
}
