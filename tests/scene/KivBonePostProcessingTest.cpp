/*
 * Checks KivPostProcessMeshBones, which cuts each vertex down to its four strongest bone
 * influences, on hand-written rigs and on a random one. A rig is described as one weight list per
 * bone; SkinnedMesh builds a mesh from it, the pass changes that mesh in place, and the result is
 * read back from the bone records. The limit applies per vertex while the mesh stores weights per
 * bone, so PerVertex regroups the lists before the random test compares them.
 */
#include "scene/source/KivBonePostProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "scene/source/KivBone.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/MeshShapes.h"

namespace {

using BoneLists = std::vector<std::vector<KivBoneWeight>>;

// The points are value-initialised and there are no polygons, so the rig is what differs between
// the meshes of these tests.
std::unique_ptr<KivMesh> SkinnedMesh(int vertices, const BoneLists& bones) {
    std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(
        std::vector<MeshShapes::Point>(static_cast<std::size_t>(vertices)), {});
    MeshShapes::AddBones(*mesh, bones);
    return mesh;
}

BoneLists ListsOf(const KivMesh& mesh) {
    BoneLists lists;
    for (int b = 0; b < mesh.boneCount; ++b) {
        const KivBone& bone = mesh.bones[b];
        // Copies the pairs out of the mesh. A bone with null weights and a count of 0 gives an
        // empty list, because null plus zero is a valid empty range.
        lists.emplace_back(bone.weights, bone.weights + bone.weightCount);
    }
    return lists;
}

// (bone, weight) per vertex.
std::map<int, std::vector<std::pair<int, float>>> PerVertex(const BoneLists& lists) {
    // Bones are visited by ascending index, so equal weights of a vertex stay in bone order
    // through the stable sort of the random test.
    std::map<int, std::vector<std::pair<int, float>>> perVertex;
    for (std::size_t b = 0; b < lists.size(); ++b)
        for (const KivBoneWeight& w : lists[b])
            perVertex[w.vertex].push_back({static_cast<int>(b), w.weight});
    return perVertex;
}

TEST(KivPostProcessMeshBones, KeepsTheFourStrongestInfluencesRenormalised) {
    // The kept weights sum to 0.4 + 0.3 + 0.1 + 0.1 = 0.9, so 0.4 becomes about 0.444. The ties
    // lie within the kept pair and within the dropped pair, so the expected result does not hang
    // on how a tie is broken.
    const float weights[6] = {0.4f, 0.3f, 0.1f, 0.1f, 0.05f, 0.05f};
    BoneLists bones(6);
    for (int b = 0; b < 6; ++b)
        bones[static_cast<std::size_t>(b)].push_back({0, weights[b]});
    bones[0].push_back({1, 1.0f});  // a second vertex, within the limit
    const std::unique_ptr<KivMesh> mesh = SkinnedMesh(2, bones);

    KivPostProcessMeshBones(mesh.get());
    for (int b = 0; b < 4; ++b) {
        // Stops the test before weights[0] is read from an empty list.
        ASSERT_GE(mesh->bones[b].weightCount, 1);
        EXPECT_EQ(mesh->bones[b].weights[0].vertex, 0);
        EXPECT_FLOAT_EQ(mesh->bones[b].weights[0].weight, weights[b] / 0.9f);
    }
    ASSERT_EQ(mesh->bones[0].weightCount, 2);
    EXPECT_EQ(mesh->bones[0].weights[1].vertex, 1);
    // An exact comparison, since a vertex within the limit must keep its weight without any
    // division.
    EXPECT_EQ(mesh->bones[0].weights[1].weight, 1.0f);
    for (int b = 4; b < 6; ++b) {
        // A bone that loses its last pair has to end with a null array as well as a zero count.
        EXPECT_EQ(mesh->bones[b].weightCount, 0);
        EXPECT_EQ(mesh->bones[b].weights, nullptr);
    }
}

TEST(KivPostProcessMeshBones, LeavesAMeshWithinTheLimitUntouched) {
    // Four influences at most, listed out of vertex order, with a pair outside the mesh.
    const BoneLists bones = {{{3, 0.5f}, {1, 0.2f}, {-2, 1.0f}},
                             {{2, 0.7f}, {1, 0.3f}},
                             {{1, 0.3f}, {9, 1.0f}},
                             {{1, 0.2f}}};
    // Vertex 1 has exactly four influences. Vertex 3 has the single weight 0.5, which would turn
    // into 1 if vertices within the limit were rescaled too.
    const std::unique_ptr<KivMesh> mesh = SkinnedMesh(4, bones);
    // The copied records include the weight pointers, so the byte comparison also fails if an
    // array is replaced by another with equal contents.
    std::vector<KivBone> records(mesh->bones, mesh->bones + mesh->boneCount);
    KivPostProcessMeshBones(mesh.get());
    EXPECT_EQ(0, std::memcmp(records.data(), mesh->bones, records.size() * sizeof(KivBone)));
    EXPECT_EQ(ListsOf(*mesh).size(), bones.size());
    for (std::size_t b = 0; b < bones.size(); ++b) {
        ASSERT_EQ(ListsOf(*mesh)[b].size(), bones[b].size());
        EXPECT_EQ(0, std::memcmp(ListsOf(*mesh)[b].data(), bones[b].data(),
                                 bones[b].size() * sizeof(KivBoneWeight)));
    }
}

// Random rigs against the rule: each vertex keeps its four largest weights, scaled to sum
// to one when it had more, and every bone lists its pairs by ascending vertex.
TEST(KivPostProcessMeshBones, AgreesWithTheRuleOnRandomRigs) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> weight(0.01f, 1.0f);
    const int vertices = 60, boneCount = 9;
    BoneLists bones(boneCount);
    for (int v = vertices - 1; v >= 0; --v) {  // descending, so the rebuild reorders
        // Taking bones from the front of a shuffled list gives a vertex distinct bones, so no bone
        // lists the same vertex twice.
        std::vector<int> order(boneCount);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        // Gives 0 to 7 influences, so both sides of the limit occur: vertex 4 has four and stays
        // as it is, vertex 5 has five and loses one.
        const int influences = v % 8;
        for (int i = 0; i < influences; ++i)
            bones[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])].push_back(
                {v, weight(rng)});
    }
    const std::unique_ptr<KivMesh> mesh = SkinnedMesh(vertices, bones);
    KivPostProcessMeshBones(mesh.get());

    const auto before = PerVertex(bones);
    const BoneLists afterLists = ListsOf(*mesh);
    const auto after = PerVertex(afterLists);
    for (const auto& [v, list] : before) {
        auto expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (expected.size() > 4) {
            expected.resize(4);
            float sum = 0;
            for (const auto& e : expected)
                sum += e.second;
            for (auto& e : expected)
                e.second /= sum;
        }
        auto got = after.at(v);
        // Pairs compare by bone first, so sorting both sides lines them up by bone, whatever order
        // their weights had.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got.size(), expected.size()) << "vertex " << v;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, expected[i].first) << "vertex " << v;
            EXPECT_FLOAT_EQ(got[i].second, expected[i].second) << "vertex " << v;
        }
    }
    for (const auto& list : afterLists)
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.vertex < b.vertex;
        }));
}

}  // namespace
