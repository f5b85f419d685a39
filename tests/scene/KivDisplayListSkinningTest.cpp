/*
 * Compares the skinning and morphing code with slow, direct reference calculations on randomly
 * filled meshes. SkinnedMesh and RandomInfluences build the input, RandomRigid supplies bone
 * matrices, and BruteForceSkin with BoxOf yields the expected points and boxes. The random engines
 * have fixed seeds, so a failure repeats with the same numbers as long as the order of draws is
 * kept. MorphFixture does the same job for morph targets with values simple enough to add by hand.
 * Further tests cover invalid weights, out-of-range indices and failing allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivDisplayListSkinning.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMorphInfo.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// Returns count elements of zeroed raw memory from KIV_ALLOC. No constructor runs, so T must be a
// plain type for which all-zero bytes are a valid value. The count may be 0, as happens for a bone
// that no vertex uses.
template <class T>
T* ZeroedArray(int count) {
    void* block = KIV_ALLOC(sizeof(T) * static_cast<uint64_t>(count), true);
    std::memset(block, 0, sizeof(T) * static_cast<uint64_t>(count));
    return static_cast<T*>(block);
}

struct Influence {
    int bone;
    float weight;
};

// A mesh of random vertices and normals whose bones carry the given influences per vertex.
std::unique_ptr<KivMesh> SkinnedMesh(int vertices, int normals, int bones, std::mt19937& random,
                                     const std::vector<std::vector<Influence>>& influences) {
    std::unique_ptr<KivMesh> mesh(
        KivMesh::CreateAndInitializeMesh("skinned", vertices, 0, 0, normals, 0, 0));
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    for (int v = 0; v < vertices; ++v)
        for (float& c : mesh->vertices[v])
            c = coordinate(random);
    for (int n = 0; n < normals; ++n)
        for (float& c : mesh->normals[n])
            c = coordinate(random);
    mesh->boneCount = bones;
    mesh->bones = ZeroedArray<KivBone>(bones);
    // The input lists bones per vertex while the mesh stores vertices per bone, so the lists are
    // turned round here. Vertex 2 with influence {1, 0.5} becomes the pair {2, 0.5} in bone 1. A
    // bone named twice for one vertex stays as two pairs, whose contributions add up just as they
    // do in the reference.
    std::vector<std::vector<KivBoneWeight>> pairs(static_cast<std::size_t>(bones));
    for (std::size_t v = 0; v < influences.size(); ++v)
        for (const Influence& i : influences[v])
            pairs[static_cast<std::size_t>(i.bone)].push_back({static_cast<int32_t>(v), i.weight});
    for (int b = 0; b < bones; ++b) {
        KivBone& bone = mesh->bones[b];
        bone.weightCount = static_cast<int32_t>(pairs[static_cast<std::size_t>(b)].size());
        bone.weights = ZeroedArray<KivBoneWeight>(bone.weightCount);
        std::copy(pairs[static_cast<std::size_t>(b)].begin(),
                  pairs[static_cast<std::size_t>(b)].end(), bone.weights);
    }
    return mesh;
}

// A rotation about a random axis by a random angle, then a random translation, as a legacy
// row-vector matrix.
void RandomRigid(KivLegacyMatrix& m, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The shift puts the z component between 1 and 3, so the length is at least 1 and the division
    // below cannot hit zero.
    float axis[3] = {unit(random), unit(random), unit(random) + 2.0f};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (float& a : axis)
        a /= length;
    const float angle = 3.0f * unit(random);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis[0], y = axis[1], z = axis[2];
    // Row i is the image of axis i.
    const float rows[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                              {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                              {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
    std::memset(m, 0, sizeof(KivLegacyMatrix));
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m[r][col] = rows[r][col];
    // Row-vector matrices keep the translation in the last row; the last column stays 0, 0, 0, 1.
    for (int col = 0; col < 3; ++col)
        m[3][col] = 4.0f * unit(random);
    m[3][3] = 1.0f;
}

// (p, w)·m with the row-vector convention.
void RowTimes(const float (&p)[3], float w, const KivLegacyMatrix& m, float (&out)[3]) {
    for (int col = 0; col < 3; ++col)
        out[col] = p[0] * m[0][col] + p[1] * m[1][col] + p[2] * m[2][col] + w * m[3][col];
}

// The reference deformation: Σ weight·(p·bone), bone 0 alone without influences.
void BruteForceSkin(const float (&p)[3], float w, const std::vector<Influence>& influences,
                    const KivLegacyMatrix* bones, float (&out)[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (influences.empty()) {
        RowTimes(p, w, bones[0], out);
        return;
    }
    for (const Influence& i : influences) {
        float term[3];
        RowTimes(p, w, bones[i.bone], term);
        for (int a = 0; a < 3; ++a)
            out[a] += i.weight * term[a];
    }
}

KivBoundingBox BoxOf(const std::vector<std::array<float, 3>>& points) {
    // Minimum, maximum and centre per axis. The limits start inverted, so the first point replaces
    // both as long as its coordinates stay within 1e8. With no points the box stays inverted, with
    // its centres at 0.
    KivBoundingBox box{1e8f, -1e8f, 0, 1e8f, -1e8f, 0, 1e8f, -1e8f, 0};
    for (const auto& p : points) {
        box.xMin = std::min(box.xMin, p[0]);
        box.xMax = std::max(box.xMax, p[0]);
        box.yMin = std::min(box.yMin, p[1]);
        box.yMax = std::max(box.yMax, p[1]);
        box.zMin = std::min(box.zMin, p[2]);
        box.zMax = std::max(box.zMax, p[2]);
    }
    box.xCenter = (box.xMin + box.xMax) * 0.5f;
    box.yCenter = (box.yMin + box.yMax) * 0.5f;
    box.zCenter = (box.zMin + box.zMax) * 0.5f;
    return box;
}

void ExpectBoxNear(const KivBoundingBox& actual, const KivBoundingBox& expected, float tolerance) {
    // Reads the box as nine consecutive floats from xMin on, so it depends on KivBoundingBox
    // holding just these, in this order and without gaps.
    const float* a = &actual.xMin;
    const float* e = &expected.xMin;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], e[i], tolerance) << "float " << i;
}

// One to three influences per vertex (their weights need no renormalisation), some
// vertices with none.
std::vector<std::vector<Influence>> RandomInfluences(int vertices, int bones,
                                                     std::mt19937& random) {
    // A count of 0 is drawn on purpose: such a vertex must follow bone 0.
    std::uniform_int_distribution<int> count(0, 3);
    std::uniform_int_distribution<int> bone(0, bones - 1);
    std::uniform_real_distribution<float> weight(0.1f, 1.0f);
    std::vector<std::vector<Influence>> influences(static_cast<std::size_t>(vertices));
    for (auto& list : influences) {
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            list.push_back({bone(random), weight(random)});
    }
    return influences;
}

}  // namespace

TEST(KivDisplayListSkinning, SkinnedBoxesEqualBruteForceSkinning) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 5; ++trial) {
        constexpr int kVertices = 300, kBones = 7;
        // Influences, mesh and matrices all draw from one engine, so moving one of these calls
        // changes the data of everything after it.
        const auto influences = RandomInfluences(kVertices, kBones, random);
        auto mesh = SkinnedMesh(kVertices, 0, kBones, random, influences);
        auto bones = std::make_unique<KivBoneInfo>();
        for (int b = 0; b < kBones; ++b)
            RandomRigid(bones->boneMatrices[b], random);
        KivLegacyMatrix placement;
        RandomRigid(placement, random);

        std::vector<std::array<float, 3>> skinned, placed;
        for (int v = 0; v < kVertices; ++v) {
            float p[3];
            const float(&rest)[3] = mesh->vertices[v];
            BruteForceSkin(rest, 1.0f, influences[static_cast<std::size_t>(v)], bones->boneMatrices,
                           p);
            skinned.push_back({p[0], p[1], p[2]});
            float q[3];
            // Each skinned point is placed before the box is taken. Transforming the corners of
            // the finished box instead would give a looser box under rotation, and the second
            // comparison would fail.
            RowTimes(p, 1.0f, placement, q);
            placed.push_back({q[0], q[1], q[2]});
        }
        KivGetSkinnedMeshBoundingBox(mesh.get(), &placement, bones.get());
        ExpectBoxNear(mesh->untransformedBox, BoxOf(skinned), 1e-4f);
        ExpectBoxNear(mesh->boundingBox, BoxOf(placed), 1e-4f);

        // Single vertices agree with the same reference.
        KivPerVertexWeights weights(kVertices);
        KivGetSkinnedWeights(mesh.get(), weights);
        // A step of 37 samples nine vertices, from 0 to 296.
        for (int v = 0; v < kVertices; v += 37) {
            const gml::Vector4f p =
                KivGetSkinnedVertex(mesh.get(), bones->boneMatrices, weights, v);
            EXPECT_NEAR(p.x(), skinned[static_cast<std::size_t>(v)][0], 1e-4f);
            EXPECT_NEAR(p.y(), skinned[static_cast<std::size_t>(v)][1], 1e-4f);
            EXPECT_NEAR(p.z(), skinned[static_cast<std::size_t>(v)][2], 1e-4f);
            // The returned w is 0 even though this is a position, so a caller that multiplies the
            // result by another matrix would lose the translation unless it sets w itself.
            EXPECT_EQ(p.w(), 0.0f);
        }
    }
}

TEST(KivDisplayListSkinning, OneTranslatingBoneShiftsTheBoxAndBothBoxesAgreeWithoutMatrix) {
    std::mt19937 random(7);
    std::vector<std::vector<Influence>> influences(20, std::vector<Influence>{{0, 1.0f}});
    auto mesh = SkinnedMesh(20, 0, 1, random, influences);
    std::vector<std::array<float, 3>> rest;
    for (int v = 0; v < 20; ++v)
        rest.push_back({mesh->vertices[v][0], mesh->vertices[v][1], mesh->vertices[v][2]});
    auto bones = std::make_unique<KivBoneInfo>();
    KivLegacyMatrix& bone = bones->boneMatrices[0];
    // Only the diagonal is written, so the other elements must already be zero in a newly made
    // KivBoneInfo.
    for (int i = 0; i < 4; ++i)
        bone[i][i] = 1.0f;
    // Row 3, column 1 is the y translation.
    bone[3][1] = 2.0f;

    KivGetSkinnedMeshBoundingBox(mesh.get(), nullptr, bones.get());
    KivBoundingBox expected = BoxOf(rest);
    expected.yMin += 2.0f;
    expected.yMax += 2.0f;
    // The centre moves by the full 2 as well, since both limits do: for limits -1 and 3 it goes
    // from 1 to 3.
    expected.yCenter += 2.0f;
    ExpectBoxNear(mesh->untransformedBox, expected, 1e-5f);
    // Without a placement matrix the two boxes must match byte for byte, not merely within a
    // tolerance.
    EXPECT_EQ(std::memcmp(&mesh->untransformedBox, &mesh->boundingBox, sizeof(KivBoundingBox)), 0);
}

TEST(KivDisplayListSkinning, SkinnedNormalIgnoresTheBonesTranslation) {
    std::mt19937 random(11);
    std::vector<std::vector<Influence>> influences(4, std::vector<Influence>{{0, 1.0f}});
    auto mesh = SkinnedMesh(4, 4, 1, random, influences);
    auto bones = std::make_unique<KivBoneInfo>();
    RandomRigid(bones->boneMatrices[0], random);
    KivPerVertexWeights weights(4);
    KivGetSkinnedWeights(mesh.get(), weights);
    for (int n = 0; n < 4; ++n) {
        float expected[3];
        const float(&normal)[3] = mesh->normals[n];
        // The expected normal uses w = 0, so the random translation in the matrix must not show up
        // in the result.
        RowTimes(normal, 0.0f, bones->boneMatrices[0], expected);
        const gml::Vector4f q = KivGetSkinnedNormal(mesh.get(), bones->boneMatrices, weights, n);
        EXPECT_NEAR(q.x(), expected[0], 1e-5f);
        EXPECT_NEAR(q.y(), expected[1], 1e-5f);
        EXPECT_NEAR(q.z(), expected[2], 1e-5f);
        EXPECT_EQ(q.w(), 0.0f);
    }
    // Outside the normals: the zero vector, nothing read.
    EXPECT_EQ(KivGetSkinnedNormal(mesh.get(), bones->boneMatrices, weights, 4), gml::Vector4f{});
    EXPECT_EQ(KivGetSkinnedVertex(mesh.get(), bones->boneMatrices, weights, -1), gml::Vector4f{});
}

TEST(KivDisplayListSkinning, InvalidWeightPairMakesEveryVertexFollowBoneZero) {
    std::mt19937 random(3);
    std::vector<std::vector<Influence>> influences(6, std::vector<Influence>{{1, 1.0f}});
    auto mesh = SkinnedMesh(6, 0, 2, random, influences);
    // One bad pair among six is enough to empty the whole table; the five valid pairs are not
    // kept.
    mesh->bones[1].weights[2].vertex = 6;  // one past the vertices
    KivPerVertexWeights weights(6);
    KivGetSkinnedWeights(mesh.get(), weights);
    EXPECT_TRUE(weights.empty());

    auto bones = std::make_unique<KivBoneInfo>();
    RandomRigid(bones->boneMatrices[0], random);
    // Bone 1 gets a different matrix from bone 0, so a vertex that still followed its own bone
    // would land elsewhere and be noticed.
    RandomRigid(bones->boneMatrices[1], random);
    std::vector<std::array<float, 3>> followZero;
    for (int v = 0; v < 6; ++v) {
        float p[3];
        const float(&rest)[3] = mesh->vertices[v];
        RowTimes(rest, 1.0f, bones->boneMatrices[0], p);
        followZero.push_back({p[0], p[1], p[2]});
    }
    // The box calculation must fall back in the same way as the single weight table does.
    KivGetSkinnedMeshBoundingBox(mesh.get(), nullptr, bones.get());
    ExpectBoxNear(mesh->untransformedBox, BoxOf(followZero), 1e-4f);
}

TEST(KivDisplayListSkinning, SkinnedCopyBlendsNormalsBeyondTheVerticesWithBoneZero) {
    std::mt19937 random(5);
    // There are more normals than vertices on purpose. Normals 0 to 7 share the influences of the
    // vertex with the same index; 8 to 11 have no such vertex and follow bone 0.
    constexpr int kVertices = 8, kNormals = 12;
    const auto influences = RandomInfluences(kVertices, 3, random);
    auto mesh = SkinnedMesh(kVertices, kNormals, 3, random, influences);
    auto bones = std::make_unique<KivBoneInfo>();
    for (int b = 0; b < 3; ++b)
        RandomRigid(bones->boneMatrices[b], random);
    std::unique_ptr<KivMesh> out(
        KivMesh::CreateAndInitializeMesh("out", kVertices, 0, 0, kNormals, 0, 0));
    KivSaveSkinnedMeshCopy(mesh.get(), bones.get(), out.get());

    for (int v = 0; v < kVertices; ++v) {
        float expected[3];
        const float(&rest)[3] = mesh->vertices[v];
        BruteForceSkin(rest, 1.0f, influences[static_cast<std::size_t>(v)], bones->boneMatrices,
                       expected);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(out->vertices[v][a], expected[a], 1e-4f);
    }
    // Rigid bones: the normal matrix is the rotation itself.
    for (int n = 0; n < kNormals; ++n) {
        float expected[3];
        const float(&normal)[3] = mesh->normals[n];
        const std::vector<Influence> none;
        // The blended normal is compared as a plain weighted sum, so the copy must not scale
        // normals to unit length: weights adding up to 0.7 give a shorter normal.
        BruteForceSkin(normal, 0.0f, n < kVertices ? influences[static_cast<std::size_t>(n)] : none,
                       bones->boneMatrices, expected);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(out->normals[n][a], expected[a], 1e-4f) << "normal " << n;
    }
}

TEST(KivDisplayListSkinning, WorkingMeshFailureThrowsAndLeavesTheBoxes) {
    std::mt19937 random(13);
    std::vector<std::vector<Influence>> influences(10, std::vector<Influence>{{0, 1.0f}});
    auto mesh = SkinnedMesh(10, 0, 1, random, influences);
    const KivBoundingBox before{1, 2, 3, 4, 5, 6, 7, 8, 9};
    mesh->untransformedBox = before;
    mesh->boundingBox = before;
    auto bones = std::make_unique<KivBoneInfo>();
    // Mesh and bones are allocated before this call, so the failures it provokes fall on the box
    // calculation and not on the setup.
    ExpectCleanUnderEachAllocationFailure([&](CountingAllocatorHooks& hooks) {
        try {
            KivGetSkinnedMeshBoundingBox(mesh.get(), nullptr, bones.get());
            // Returning normally is allowed only when no allocation failed; a swallowed failure
            // would show up here.
            EXPECT_FALSE(hooks.FailureHappened());
        } catch (const kiv_exception& e) {
            EXPECT_TRUE(hooks.FailureHappened());
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(kKivErrOutOfMemory));
            // Both boxes must keep their old bytes, which means results may be stored only after
            // the working memory has been obtained.
            EXPECT_EQ(std::memcmp(&mesh->untransformedBox, &before, sizeof before), 0);
            EXPECT_EQ(std::memcmp(&mesh->boundingBox, &before, sizeof before), 0);
        }
        // A successful run overwrites the boxes, so they are put back for the next run of the
        // lambda.
        mesh->untransformedBox = before;
        mesh->boundingBox = before;
    });
}

namespace {

// A mesh of n vertices at the origin (normals (0, 0, 1)) and targets that each move vertex
// 0 and normal 0 by (1, 0, 0), weighted by a block of the given weights.
struct MorphFixture {
    std::unique_ptr<KivMesh> mesh;
    std::unique_ptr<KivMorphInfo> weights = std::make_unique<KivMorphInfo>();

    MorphFixture(int vertices, int targets) {
        mesh.reset(KivMesh::CreateAndInitializeMesh("morphed", vertices, 0, 0, vertices, 0, 0));
        for (int v = 0; v < vertices; ++v)
            mesh->normals[v][2] = 1.0f;
        mesh->morphCount = targets;
        mesh->morphs = ZeroedArray<KivMorph>(targets);
        for (int t = 0; t < targets; ++t) {
            KivMorph& target = mesh->morphs[t];
            std::snprintf(target.name, sizeof target.name, "target %d", t);
            target.positionDeltaCount = 2;
            target.positionDeltas = ZeroedArray<KivMorphDelta>(2);
            target.positionDeltas[0] = {0, {1.0f, 0.0f, 0.0f}};
            // The index equals the vertex count, one past the last vertex. If this delta were
            // applied it would write outside the array; it must be left out, and its 5s must not
            // appear in any result.
            target.positionDeltas[1] = {static_cast<uint32_t>(vertices), {5.0f, 5.0f, 5.0f}};
            target.normalDeltaCount = 1;
            target.normalDeltas = ZeroedArray<KivMorphDelta>(1);
            target.normalDeltas[0] = {0, {1.0f, 0.0f, 0.0f}};
            // The weight block has room for kKivMaxNodeMorphs entries only. Each used entry gets
            // its target's name, because a weight counts only when the names match.
            if (t < kKivMaxNodeMorphs)
                std::memcpy(weights->weights[t].name, target.name, sizeof target.name);
        }
    }
    // Applies the morphs to a new mesh and returns the x of vertex 0. Since every target moves it
    // by 1, that x is the sum of the weights that took effect.
    float MovedX() {
        std::unique_ptr<KivMesh> out(KivMesh::CreateAndInitializeMesh("out", mesh->vertexCount, 0,
                                                                      0, mesh->normalCount, 0, 0));
        KivGetMorphDisplacedMesh(mesh.get(), weights.get(), out.get());
        // A NaN weight spreads to every component it scales, zero deltas included.
        if (!std::isnan(out->vertices[0][0])) {
            EXPECT_EQ(out->vertices[0][0], out->normals[0][0]);
            // Morphed normals are not rescaled: with a sum of 0.75 the normal becomes (0.75, 0,
            // 1), of length 1.25, and its z stays exactly 1.
            EXPECT_EQ(out->normals[0][2], 1.0f);
        }
        for (int v = 1; v < mesh->vertexCount; ++v)
            EXPECT_EQ(out->vertices[v][0], 0.0f);
        return out->vertices[0][0];
    }
};

}  // namespace

TEST(KivDisplayListSkinning, MorphWeightsBelowThresholdOrMisnamedAddNothing) {
    MorphFixture fixture(3, 3);
    fixture.weights->weights[0].weight = 0.5f;
    fixture.weights->weights[1].weight = 1e-14f;
    fixture.weights->weights[2].weight = 0.25f;
    // 0.5 + 0.25 from targets 0 and 2; once the name in entry 2 no longer matches, only the 0.5 is
    // left.
    EXPECT_FLOAT_EQ(fixture.MovedX(), 0.75f);
    std::strcpy(fixture.weights->weights[2].name, "another name");
    EXPECT_FLOAT_EQ(fixture.MovedX(), 0.5f);
    // NaN must not be treated as a weight below the threshold. It is applied and shows in the
    // result.
    fixture.weights->weights[1].weight = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(fixture.MovedX()));
}

TEST(KivDisplayListSkinning, MorphTargetsBeyondTheBlockAddNothing) {
    // 60 targets, the block weights 50; deltas outside the vertices are left out.
    MorphFixture fixture(2, 60);
    for (int t = 0; t < kKivMaxNodeMorphs; ++t)
        fixture.weights->weights[t].weight = 1.0f;
    // Targets 50 to 59 have no entry in the block, so the sum stops at 50 times 1.
    EXPECT_FLOAT_EQ(fixture.MovedX(), 50.0f);

    std::unique_ptr<KivMesh> out(KivMesh::CreateAndInitializeMesh("out", 2, 0, 0, 2, 0, 0));
    // Without a weight block the output is a plain copy of the mesh, normals included.
    KivGetMorphDisplacedMesh(fixture.mesh.get(), nullptr, out.get());
    EXPECT_EQ(out->vertices[0][0], 0.0f);
    EXPECT_EQ(out->normals[0][2], 1.0f);
}
