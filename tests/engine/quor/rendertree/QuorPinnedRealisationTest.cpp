// What a scene's meshes realise to must not change while the realisation is spread over
// threads: every mesh's vertex records, triangle records and triangle tree are reduced to a
// digest that does not depend on where anything lies in memory, and compared with the digest
// of the one-thread realisation as it stood before. The scene mixes a large scanned mesh under
// several placements (a mirror among them), a grid, a mesh with faces that are filtered, and
// meshes with nothing to hit, in nested groups; it is realised through the render tree as the
// scene tree build asks for it, with and without the worker pool (hence the threaded suite,
// which runs under ThreadSanitizer).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/rendertree/QuorRenderTree.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"
#include "tests/engine/quor/rayquerystructs/QuorPinDigest.h"
#include "tests/engine/quor/rayquerystructs/QuorTestScenes.h"

namespace {

using namespace Quor;

constexpr const char* kBunnyPath = quor_test::kPinnedBunnyPath;
using quor_test::Digest;

void AddBox(Digest& digest, const BBox& box) {
    for (int a = 0; a < 4; ++a) {
        digest.add(box.mvMin[a]);
        digest.add(box.mvMax[a]);
    }
}

// The tree in pre-order; leaf entries by their place in the mesh's triangle array.
void AddTree(Digest& digest, const TriTreeNode& node, const Triangle* first) {
    AddBox(digest, node.getBoundingBox());
    digest.add(node.getElementCount());
    if (!node.isLeaf()) {
        digest.add(uint32_t{0xBBBB0000u});
        AddTree(digest, *node.getLower(), first);
        AddTree(digest, *node.getUpper(), first);
        return;
    }
    digest.add(uint32_t{0xAAAA0000u});
    for (int e = 0; e < node.getElementCount(); ++e)
        digest.add(static_cast<int32_t>(node.getTriangles()[e] - first));
}

// Records, triangles (every constant of the ray test, the face, flags and light slot, and
// whether the pre-shader serves the instance's shader) and tree of one realised mesh.
uint64_t MeshDigest(const TransformedTriMesh& mesh, const Shader* shader) {
    Digest digest;
    digest.add(mesh.getStructSize());
    if (const uint8_t* records = mesh.getVertexData()) {
        const std::size_t bytes =
            static_cast<std::size_t>(mesh.getTriangleMesh()->getVertexCount()) *
            mesh.getStructSize();
        for (std::size_t at = 0; at < bytes; at += 4) {
            uint32_t word = 0;
            std::memcpy(&word, records + at, sizeof word);
            digest.add(word);
        }
    }
    digest.add(mesh.getElementCount());
    for (int t = 0; t < mesh.getElementCount(); ++t) {
        const Triangle& r = *mesh.getTriangle(t);
        for (const float value : {r.nu, r.nv, r.ak, r.sign, r.beta0, r.beta1, r.gamma0, r.gamma1,
                                  r.au, r.av, r.det, r.invDet})
            digest.add(value);
        digest.add(r.k);
        digest.add(r.index);
        digest.add(r.flags);
        digest.add(r.lightIndex);
        digest.add(
            uint32_t{r.getPreShader() != nullptr && r.getPreShader()->getShader() == shader});
        digest.add(uint32_t{r.mesh == &mesh});
    }
    AddBox(digest, mesh.getBoundingBox());
    AddTree(digest, *mesh.getRoot(), mesh.getTriangle(0));
    return digest.value();
}

void CollectMeshes(RenderTree* node, std::vector<TransformedTriMesh*>& out) {
    if (auto* mesh = dynamic_cast<TransformedTriMesh*>(node->getTransformedGeometry()))
        out.push_back(mesh);
    for (int i = 0; i < node->getNumberOfChildren(); ++i)
        CollectMeshes(node->getChild(i), out);
}

Ref<ConstTransformer> Placed(float tx, float ty, float tz, float angle, float sx, float sy,
                             float sz) {
    Ref<ConstTransformer> t(new ConstTransformer);
    t->translate(tx, ty, tz);
    t->rotate(angle, 0.3f, 1.0f, 0.2f);
    t->scale(sx, sy, sz);
    return t;
}

// The scene, and what realising it left.
struct RealisedScene {
    quor_test::SceneKit kit;
    Ref<GeometryGroupInst> world{new GeometryGroupInst};
    std::vector<uint64_t> digests;
    std::string log;

    explicit RealisedScene(bool parallel) {
        build();
        quor_test::GlobalLogCapture capture;
        RayQueryStruct structure;
        structure.setParallelBuild(parallel);
        EXPECT_TRUE(structure.prepare(world, true));
        std::vector<TransformedTriMesh*> meshes;
        CollectMeshes(world->getRenderTree(), meshes);
        for (const TransformedTriMesh* mesh : meshes)
            digests.push_back(MeshDigest(*mesh, kit.shader.get()));
        log = capture.text();
    }

    void build() {
        quor_test::MeshData bunny;
        EXPECT_TRUE(quor_test::LoadObj(kBunnyPath, bunny)) << "cannot read " << kBunnyPath;
        const Ref<TriangleMesh> scanned = kit.mesh(bunny.positions, bunny.indices);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Faces 1 (two equal corners), 2 (a NaN corner) and 4 (an index past the end) are
        // filtered.
        const Ref<TriangleMesh> filtered =
            kit.mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 0, 2, 2, 2},
                     {0, 1, 2, 0, 1, 1, 0, 3, 2, 1, 4, 2, 0, 1, 9, 4, 2, 0});
        const Ref<TriangleMesh> faceless = kit.mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {});
        const Ref<TriangleMesh> flat = kit.mesh({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});

        Ref<GeometryGroupInst> cluster(new GeometryGroupInst);
        cluster->addChild(kit.instance(scanned));
        cluster->addChild(kit.instance(scanned, Placed(2.5f, 0, 0, 30, 1.5f, 1, 1)));
        cluster->addChild(kit.instance(filtered, Placed(0, 3, 0, 10, 2, 2, 2)));
        cluster->addChild(kit.instance(faceless));
        Ref<GeometryGroupInst> mirrored(new GeometryGroupInst);
        mirrored->setTransformer(Placed(0, 0, 4, 0, -1, 1, 1));
        mirrored->addChild(cluster);
        world->addChild(cluster);
        world->addChild(mirrored);
        world->addChild(kit.instance(kit.bumpyGrid(120), Placed(-3, -3, 0, 45, 4, 4, 1)));
        world->addChild(kit.instance(flat));
        world->addChild(kit.instance(scanned, Placed(0, -3, 1, 200, 0.5f, 0.5f, 0.5f)));
    }
};

// Occurrence by occurrence, in the render tree's order, as the one-thread realisation made them.
const std::vector<uint64_t> kPinnedMeshes = {
    16643194635615474262ull, 9486702431789994119ull,  2954579836782323060ull,
    14802038656661748221ull, 17124596074223189731ull, 7383595783344801358ull,
    12874561127906580719ull, 14802038656661748221ull, 15166612570387610352ull,
    14802038656661748221ull, 11899652543054459239ull};

TEST(QuorPinnedRealisationThreaded, EveryOccurrenceRealisesAsPinnedWithAndWithoutThePool) {
    quor_test::PlainPreShaders preShaders;
    quor_test::LogCapture quorlog;
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "on the pool" : "on one thread");
        const RealisedScene scene(parallel);
        EXPECT_EQ(scene.digests, kPinnedMeshes);
        // Each realisation of the filtered mesh's two occurrences reports its three faces.
        std::size_t reports = 0;
        for (std::size_t at = scene.log.find("Filtered Tris: 3"); at != std::string::npos;
             at = scene.log.find("Filtered Tris: 3", at + 1))
            ++reports;
        EXPECT_EQ(reports, 2u) << scene.log;
    }
}

// A scene of one large mesh spreads that mesh's own face loop over the pool, block by block;
// filtered faces scattered over the blocks must leave the kept records in face order, as one
// thread keeps them.
TEST(QuorPinnedRealisationThreaded, ALoneMeshKeepsItsFacesInOrderOnThePool) {
    quor_test::PlainPreShaders preShaders;
    quor_test::LogCapture quorlog;
    constexpr int kSide = 110;
    constexpr int kFilteredEvery = 997;
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
            positions.insert(positions.end(), {float(i), float(j), std::sin(0.1f * i * j)});
    const auto at = [](int i, int j) { return static_cast<uint32_t>(j * (kSide + 1) + i); };
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const int faces = static_cast<int>(indices.size() / 3);
    int filtered = 0;
    for (int f = 0; f < faces; f += kFilteredEvery, ++filtered)
        indices[3 * f + 2] = indices[3 * f + 1];

    std::vector<uint64_t> digests;
    for (const bool parallel : {false, true}) {
        quor_test::SceneKit kit;
        Ref<GeometryGroupInst> world(new GeometryGroupInst);
        world->addChild(kit.instance(kit.mesh(positions, indices)));
        quor_test::GlobalLogCapture log;
        RayQueryStruct structure;
        structure.setParallelBuild(parallel);
        ASSERT_TRUE(structure.prepare(world, true));
        std::vector<TransformedTriMesh*> meshes;
        CollectMeshes(world->getRenderTree(), meshes);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0]->getElementCount(), faces - filtered);
        for (int t = 0; t < meshes[0]->getElementCount(); ++t) {
            const int face = meshes[0]->getTriangle(t)->index;
            ASSERT_EQ(face, t + t / (kFilteredEvery - 1) + 1) << t;
        }
        EXPECT_NE(log.text().find("Filtered Tris: " + std::to_string(filtered)), std::string::npos)
            << log.text();
        digests.push_back(MeshDigest(*meshes[0], kit.shader.get()));
    }
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(digests[0], 11388147322215060252ull);
}

// A lone mesh builds its triangle tree on the pool, block by block of the grid; the tree must
// stay the one-thread build's as it stood before: a flat grid (whose cell count is capped), a
// grid standing on its edge (a single cell across) and the scanned mesh.
TEST(QuorPinnedRealisationThreaded, ALoneMeshBuildsItsPinnedTreeWithAndWithoutThePool) {
    quor_test::PlainPreShaders preShaders;
    quor_test::LogCapture quorlog;
    quor_test::MeshData bunny;
    ASSERT_TRUE(quor_test::LoadObj(kBunnyPath, bunny)) << "cannot read " << kBunnyPath;
    quor_test::MeshData standing = quor_test::FlatGrid(100, 7.0f);
    for (std::size_t v = 0; v < standing.positions.size(); v += 3)
        std::swap(standing.positions[v + 1], standing.positions[v + 2]);
    const std::vector<quor_test::MeshData> meshes = {quor_test::FlatGrid(150, 100.0f), standing,
                                                     bunny};
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "on the pool" : "on one thread");
        std::vector<uint64_t> digests;
        for (const quor_test::MeshData& data : meshes) {
            quor_test::SceneKit kit;
            Ref<GeometryGroupInst> world(new GeometryGroupInst);
            world->addChild(kit.instance(kit.mesh(data.positions, data.indices)));
            RayQueryStruct structure;
            structure.setParallelBuild(parallel);
            ASSERT_TRUE(structure.prepare(world, true));
            std::vector<TransformedTriMesh*> realised;
            CollectMeshes(world->getRenderTree(), realised);
            ASSERT_EQ(realised.size(), 1u);
            digests.push_back(MeshDigest(*realised[0], kit.shader.get()));
        }
        EXPECT_EQ(digests, (std::vector<uint64_t>{9585384870911252788ull, 6328846828905047154ull,
                                                  16643194635615474262ull}));
    }
}

}  // namespace
