/*
 * Turns the bones' weight lists into one list per vertex, trims those lists, and turns them back
 * into bone lists written over the existing arrays.
 */
#include "scene/source/KivBonePostProcessing.h"

#include <algorithm>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr std::size_t kMaxInfluences = 4;

// One influence of a vertex: a bone and its weight.
struct Weight {
    int32_t bone;
    float weight;
};

using Influences = std::vector<std::vector<Weight>>;

Influences InfluencesPerVertex(const KivMesh& mesh) {
    Influences perVertex(static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    for (int b = 0; b < mesh.boneCount; ++b) {
        const KivBone& bone = mesh.bones[b];
        if (bone.weights == nullptr) continue;
        for (int w = 0; w < bone.weightCount; ++w) {
            const KivBoneWeight& pair = bone.weights[w];
            if (pair.vertex < 0 || pair.vertex >= mesh.vertexCount) continue;
            // Bones are visited in ascending order, so each vertex's list is too. A bone naming
            // the same vertex twice adds two influences, and both count towards the limit.
            perVertex[static_cast<std::size_t>(pair.vertex)].push_back({b, pair.weight});
        }
    }
    return perVertex;
}

// True when some vertex had to drop influences.
bool KeepStrongestFour(Influences& perVertex) {
    bool limited = false;
    for (std::vector<Weight>& list : perVertex) {
        if (list.size() <= kMaxInfluences) continue;
        limited = true;
        // Stable, so among equal weights the lower bone index wins. Weights 0.4, 0.3, 0.1, 0.1,
        // 0.1 lose the last one; the rest sum to 0.9 and become about 0.444, 0.333, 0.111 and
        // 0.111.
        std::stable_sort(list.begin(), list.end(),
                         [](const Weight& a, const Weight& b) { return a.weight > b.weight; });
        list.resize(kMaxInfluences);
        float sum = 0.0f;
        for (const Weight& w : list)
            sum += w.weight;
        // Four zero weights stay zero rather than becoming NaN.
        if (sum != 0.0f) {
            for (Weight& w : list)
                w.weight /= sum;
        }
    }
    return limited;
}

void RewriteBoneLists(KivMesh& mesh, const Influences& perVertex) {
    std::vector<std::vector<KivBoneWeight>> perBone(static_cast<std::size_t>(mesh.boneCount));
    // Going through the vertices in order is what leaves each bone's list sorted by vertex.
    for (std::size_t v = 0; v < perVertex.size(); ++v)
        for (const Weight& w : perVertex[v])
            perBone[static_cast<std::size_t>(w.bone)].push_back(
                {static_cast<int32_t>(v), w.weight});
    for (int b = 0; b < mesh.boneCount; ++b) {
        KivBone& bone = mesh.bones[b];
        const std::vector<KivBoneWeight>& list = perBone[static_cast<std::size_t>(b)];
        bone.weightCount = static_cast<int32_t>(list.size());
        if (!list.empty()) {
            // Never longer than before: each pair is one of the bone's own.
            std::copy(list.begin(), list.end(), bone.weights);
            continue;
        }
        if (bone.weights != nullptr) KivMemoryFree(bone.weights);
        bone.weights = nullptr;
    }
}

}  // namespace

void KivPostProcessMeshBones(KivMesh* mesh) {
    if (mesh == nullptr || mesh->boneCount <= 0 || mesh->bones == nullptr) return;
    Influences perVertex = InfluencesPerVertex(*mesh);
    // Leaving here keeps even pairs with an out-of-range vertex in place, since only a rebuild
    // drops them.
    if (!KeepStrongestFour(perVertex)) return;
    RewriteBoneLists(*mesh, perVertex);
}
