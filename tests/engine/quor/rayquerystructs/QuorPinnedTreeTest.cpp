// The benchmarks' scenes must keep their trees bit for bit while the builder and the packer get
// faster: the builder's nodes and leaves and the packed nodes, packs and records are reduced to
// digests that do not depend on where anything lies in memory, and compared with the digests
// of the trees as they stood before the work was spread over threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/DataStructs/QuorBinaryTreeBuilder.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "tests/engine/quor/rayquerystructs/QuorPinDigest.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorWalkBuilds.h"

namespace {

using Builder = Quor::BinaryTreeBuilder<Quor::ITreeNode<Quor::ITreeLeaf>, Quor::ITreeLeaf>;
using quor_test::MeshData;
using quor_test::TestScene;
using Tree = Quor::PackedTriangleTree;

constexpr const char* kBunnyPath = quor_test::kPinnedBunnyPath;
using quor_test::Digest;

// Triangles by their place in the scene: mesh by mesh, record by record.
std::unordered_map<const Quor::Triangle*, uint32_t> TriangleNumbers(const TestScene& scene) {
    std::unordered_map<const Quor::Triangle*, uint32_t> numbers;
    scene.forEachTriangle([&](const Quor::Triangle& triangle) {
        numbers.emplace(&triangle, static_cast<uint32_t>(numbers.size()));
    });
    return numbers;
}

uint32_t Number(const std::unordered_map<const Quor::Triangle*, uint32_t>& numbers,
                const Quor::Triangle* triangle) {
    if (triangle == nullptr) return 0xFFFFFFFFu;
    const auto found = numbers.find(triangle);
    return found == numbers.end() ? 0xFFFFFFFEu : found->second;
}

// The builder's tree in pre-order: kind, axis, split values, bounds and leaf entries.
void AddBinaryTree(Digest& digest, const Builder::Node& node,
                   const std::unordered_map<const Quor::Triangle*, uint32_t>& numbers) {
    for (const float bound : node.mfBounds)
        digest.add(bound);
    if (node.isLeaf()) {
        digest.add(uint32_t{0xAAAA0000u});
        digest.add(node.mnCount);
        for (int e = 0; e < node.mnCount; ++e)
            digest.add(Number(numbers, node.mpEntries[e].mpTriangle));
        return;
    }
    digest.add(uint32_t{0xBBBB0000u} | static_cast<uint32_t>(node.axis()));
    digest.add(node.mfSplit0);
    digest.add(node.mfSplit1);
    AddBinaryTree(digest, node.children()[0], numbers);
    AddBinaryTree(digest, node.children()[1], numbers);
}

uint64_t BinaryTreeDigest(TestScene& scene, const Builder::Options& options) {
    const Quor::SceneBuildNode& root = scene.hierarchy();
    Quor::TreePools pools;
    Quor::PartitionArray objects;
    objects.mfMinExtent = Quor::RayQueryStruct::kMinimumExtent;
    EXPECT_TRUE(objects.mObjects.append(
        Quor::BoundedObject{root.mBounds, &root, Quor::kBoundedRenderTree, root.mnWeight}));
    Builder::BuildNode record;
    record.mBBox = root.mBounds;
    record.mObjectBox = root.mBounds;
    record.mnEnd = 1;
    record.mnWeight = root.mnWeight;
    const Builder::Node* tree = Builder::buildTree(pools, objects, record, options);
    EXPECT_NE(tree, nullptr);
    Digest digest;
    if (tree != nullptr) AddBinaryTree(digest, *tree, TriangleNumbers(scene));
    return digest.value();
}

// Every packed node, every pack (spare lanes included) and every record, in their order.
uint64_t PackedTreeDigest(TestScene& scene, bool parallel) {
    Quor::RayQueryStruct structure;
    structure.setParallelBuild(parallel);
    EXPECT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const Tree& tree = structure.getTree();
    const auto numbers = TriangleNumbers(scene);
    Digest digest;
    digest.add(tree.getRoot().child);
    digest.add(tree.getRoot().packs);
    for (int n = 0; n < tree.getNodeCount(); ++n) {
        const Tree::Node& node = tree.getNodes()[n];
        for (const auto& row : node.mvBounds)
            for (const float bound : row)
                digest.add(bound);
        for (int c = 0; c < Tree::kNodeWidth; ++c) {
            digest.add(node.mnChild[c]);
            digest.add(node.mnPackCount[c]);
        }
    }
    for (int p = 0; p < tree.getPackCount(); ++p) {
        uint32_t words[sizeof(Tree::TrianglePack) / 4];
        std::memcpy(words, &tree.getPacks()[p], sizeof words);
        for (const uint32_t word : words)
            digest.add(word);
        for (int lane = 0; lane < Tree::kPackWidth; ++lane)
            digest.add(Number(numbers, tree.getTriangles()[Tree::kPackWidth * p + lane]));
    }
    return digest.value();
}

MeshData Bunny() {
    MeshData bunny;
    EXPECT_TRUE(quor_test::LoadObj(kBunnyPath, bunny)) << "cannot read " << kBunnyPath;
    return bunny;
}

void AddAll(TestScene& scene, const std::vector<MeshData>& meshes) {
    for (const MeshData& mesh : meshes)
        scene.addInstance(mesh);
}

struct PinnedScene {
    const char* name;
    uint64_t binaryTree;
    uint64_t packedTree;
};

// The digests of the benchmarks' scenes as the one-thread build made them.
constexpr PinnedScene kBunnies{"fifteen bunnies", 15687817708791660840ull, 12752256974012032715ull};
constexpr PinnedScene kFlat{"flat grid", 14190416239460753497ull, 8112826527136208133ull};
constexpr PinnedScene kTwoBunnies{"two bunnies", 13942700280337979943ull, 3481370650484553852ull};

void ExpectPinned(TestScene& scene, const PinnedScene& pinned) {
    SCOPED_TRACE(pinned.name);
    EXPECT_EQ(BinaryTreeDigest(scene, Builder::Options{}), pinned.binaryTree);
    EXPECT_EQ(PackedTreeDigest(scene, false), pinned.packedTree);
    EXPECT_EQ(PackedTreeDigest(scene, true), pinned.packedTree);
}

TEST(QuorPinnedTree, BenchmarkScenesKeepTheirTreesOnEveryThreadCount) {
    TestScene bunnies;
    AddAll(bunnies, quor_test::GridCopies(Bunny(), 15));
    ExpectPinned(bunnies, kBunnies);
    TestScene flat;
    flat.addInstance(quor_test::FlatGrid(708, 1000.0f));
    ExpectPinned(flat, kFlat);
}

// Smaller, so that it also runs under the thread checker: the pool's build, with subtrees of
// every size the structure may choose, gives the pinned tree.
TEST(QuorPinnedTreeThreaded, PoolBuildsGiveThePinnedTree) {
    TestScene scene;
    AddAll(scene, quor_test::GridCopies(Bunny(), 2));
    ExpectPinned(scene, kTwoBunnies);
    for (const int weight : {4096, 16384, 65536}) {
        Builder::Options options;
        options.mpPool = Quor::ThreadLoopGroup::create();
        options.mnMinSubtreeWeight = 1024;
        options.mnSubtreeWeight = weight;
        EXPECT_EQ(BinaryTreeDigest(scene, options), kTwoBunnies.binaryTree) << weight;
    }
}

// What the walks answer on the two bunnies, for rays from random points of the scene's box in
// random directions: hit or not, distance, triangle and weights of every nearest hit, and the
// any-hit answers, as the walks gave them before their memory traffic was cut down, on every
// build of the walks this processor runs.
constexpr uint64_t kTwoBunniesWalks = 3343829987172153544ull;

TEST(QuorPinnedTree, WalksKeepTheirAnswers) {
    TestScene scene;
    AddAll(scene, quor_test::GridCopies(Bunny(), 2));
    Quor::RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const auto numbers = TriangleNumbers(scene);
    const Quor::BBox& box = structure.getRootBounds();
    for (const Quor::WalkKernels build : quor_test::RunnableWalkBuilds()) {
        const quor_test::ScopedWalkBuild walkingWith(build);
        std::mt19937 random(23);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        Digest digest;
        for (int r = 0; r < 20000; ++r) {
            Quor::float4 origin(0.0f, 0.0f, 0.0f, 1.0f);
            for (int a = 0; a < 3; ++a)
                origin[a] = box.mvMin[a] + unit(random) * box.extent(a);
            const Quor::float4 direction = quor_test::RandomDirection(random);
            Quor::RayQueryContext nearest = quor_test::MakeRay(origin, direction);
            const bool hit = Quor::findNearestTriangleHit(structure, nearest, r % 2 == 0);
            digest.add(uint32_t{hit});
            digest.add(nearest.mfTMax);
            digest.add(Number(numbers, static_cast<const Quor::Triangle*>(nearest.mpHit)));
            digest.add(nearest.mvBarycentric[1]);
            digest.add(nearest.mvBarycentric[2]);
            Quor::RayQueryContext any = quor_test::MakeRay(origin, direction);
            digest.add(uint32_t{Quor::findAnyTriangleHit(structure, any, r % 2 == 0)});
        }
        EXPECT_EQ(digest.value(), kTwoBunniesWalks) << quor_test::WalkBuildName(build);
    }
}

// What the packet walk answers on the two bunnies, for the 2 × 2 quads of a 128 × 128 view from
// in front of the scene (every sixteenth quad scattered in random directions instead, some quads
// culling back faces): each lane's entry, far end, triangle and weights, as the walk gave them
// before its node tests and hit records were rearranged, on every build of the walks this
// processor runs.
constexpr uint64_t kTwoBunniesPackets = 5965360459567581495ull;

TEST(QuorPinnedTree, CameraPacketsKeepTheirAnswers) {
    TestScene scene;
    AddAll(scene, quor_test::GridCopies(Bunny(), 2));
    Quor::RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(scene.hierarchy()));
    const auto numbers = TriangleNumbers(scene);
    const Quor::BBox& box = structure.getRootBounds();
    constexpr int kSide = 128;
    const float extent = std::max({box.extent(0), box.extent(1), box.extent(2)});
    const Quor::float4 eye(0.5f * (box.mvMin[0] + box.mvMax[0]),
                           0.5f * (box.mvMin[1] + box.mvMax[1]), box.mvMax[2] + 1.5f * extent,
                           1.0f);
    for (const Quor::WalkKernels build : quor_test::RunnableWalkBuilds()) {
        const quor_test::ScopedWalkBuild walkingWith(build);
        std::mt19937 random(31);
        Digest digest;
        int hits = 0;
        for (int y = 0; y < kSide; y += 2)
            for (int x = 0; x < kSide; x += 2) {
                const int quad = (y / 2) * (kSide / 2) + x / 2;
                Quor::TrianglePacket packet;
                for (int lane = 0; lane < 4; ++lane) {
                    const float sx = (static_cast<float>(x + (lane & 1)) + 0.5f) / kSide - 0.5f;
                    const float sy = (static_cast<float>(y + (lane >> 1)) + 0.5f) / kSide - 0.5f;
                    const Quor::float4 direction =
                        quad % 16 == 15 ? quor_test::RandomDirection(random)
                                        : Quor::float4(sx * box.extent(0), sy * box.extent(1),
                                                       -1.5f * extent, 0.0f);
                    const Quor::RayQueryContext ray = quor_test::MakeRay(eye, direction);
                    for (int a = 0; a < 3; ++a) {
                        packet.mvOrigin[a][lane] = ray.mvOrigin[a];
                        packet.mvDirection[a][lane] = ray.mvDirection[a];
                        packet.mvInvDirection[a][lane] = ray.mvInvDirection[a];
                    }
                    packet.mvTMin[lane] = 0.0f;
                    packet.mvTMax[lane] = 1e16f;
                }
                const int mask = Quor::findNearestTriangleHits(structure, packet, quad % 5 == 0);
                digest.add(static_cast<uint32_t>(mask));
                for (int lane = 0; lane < 4; ++lane) {
                    digest.add(packet.mvTNear[lane]);
                    digest.add(packet.mvTHit[lane]);
                    if ((mask >> lane & 1) == 0) continue;
                    ++hits;
                    digest.add(Number(numbers, packet.mpHits[lane]));
                    digest.add(packet.mvU[lane]);
                    digest.add(packet.mvV[lane]);
                }
            }
        EXPECT_GT(hits, kSide * kSide / 8) << quor_test::WalkBuildName(build);
        EXPECT_EQ(digest.value(), kTwoBunniesPackets) << quor_test::WalkBuildName(build);
    }
}

}  // namespace
