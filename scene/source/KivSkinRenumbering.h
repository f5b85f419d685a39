#pragma once
// Carries a mesh's bone weights and morph deltas over to a new vertex numbering in which an
// old vertex may have become several new vertices (index unification splits a vertex used
// with different normals, UVs or colours) or none (a vertex no face uses). Every weight and
// every position delta of an old vertex is repeated for each new vertex made from it, in
// new-vertex order; those of vanished vertices, and indices outside the old arrays, are
// dropped. Normal deltas name normal indices: they are repeated for each new vertex whose
// normal came from that index (by vertex when the mesh had no normals).
//
// Two phases, so that the caller can allocate everything before it changes the mesh:
//
//   KivSkinRenumbering skin;
//   if (!skin.Prepare(*mesh, sourceVertex, sourceNormal)) return OutOfMemory();
//   ...  // install the new vertex arrays
//   skin.Commit(*mesh);  // cannot fail
//
// Single-threaded; arrays not committed are released with the object.

#include <cstdint>
#include <span>
#include <vector>

#include "scene/source/KivBone.h"
#include "scene/source/KivMorph.h"

struct KivMesh;

class KivSkinRenumbering {
  public:
    KivSkinRenumbering() = default;
    ~KivSkinRenumbering();
    KivSkinRenumbering(const KivSkinRenumbering&) = delete;
    KivSkinRenumbering& operator=(const KivSkinRenumbering&) = delete;

    // sourceVertex[n] is the old vertex of new vertex n; sourceNormal[n] its old normal index,
    // or -1 when the mesh has no normals. Builds the renumbered weights and deltas of every
    // bone and morph target. False when memory runs out (nothing allocated stays).
    bool Prepare(const KivMesh& mesh, std::span<const int32_t> sourceVertex,
                 std::span<const int32_t> sourceNormal);
    // Replaces the mesh's weight and delta arrays by the prepared ones.
    void Commit(KivMesh& mesh);

  private:
    // For each old index i, the new vertices made from it: news[first[i]] … news[first[i + 1] - 1].
    struct Splits {
        std::vector<int32_t> first;
        std::vector<int32_t> news;
        int64_t CopiesOf(int64_t index) const;
    };
    static Splits BuildSplits(int32_t oldCount, std::span<const int32_t> source);
    void ReleasePrepared();

    struct BoneWeights {
        int32_t count = 0;
        KivBoneWeight* weights = nullptr;
    };
    struct MorphDeltas {
        int32_t positionCount = 0;
        KivMorphDelta* positions = nullptr;
        int32_t normalCount = 0;
        KivMorphDelta* normals = nullptr;
    };
    std::vector<BoneWeights> mBones;
    std::vector<MorphDeltas> mMorphs;
};
