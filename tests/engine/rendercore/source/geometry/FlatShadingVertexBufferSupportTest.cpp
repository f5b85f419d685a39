// The flat layout's arrays against a brute-force walk of the mesh: per-face frames computed
// on worker threads equal the serial cross products, only accepted triangles contribute,
// optional arrays follow the mesh's attributes, and face ids become colours byte by byte.
// (Not a "Threaded" suite: the thread sanitizer cannot see the task scheduler's own
// synchronisation in the uninstrumented TBB library and reports its hand-offs.)

#include "engine/rendercore/source/geometry/FlatShadingVertexBufferSupport.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

// Scattered triangles with some hidden, some filtered out and one with a corner past the
// vertices.
boost::shared_ptr<kit::Geometry> Scattered(int triangles, uint32_t seed) {
    auto g = kit::MakeGeometry("scattered");
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 3 * triangles; ++i) {
        g->positions.insert(g->positions.end(), {u(random), u(random), u(random)});
        g->binormals.insert(g->binormals.end(), {0, 1, 0});
        g->normals.insert(g->normals.end(), {0, 0, 1});
        g->indices.push_back(i);
    }
    for (int t = 7; t < triangles; t += 11)
        g->hiddenTriangles.insert(t);
    for (int t = 5; t < triangles; t += 13)
        g->filteredOut.insert(t);
    g->indices[3 * 3 + 1] = 3 * triangles + 5;
    return g;
}

bool Accepted(const kit::Geometry& g, int t) {
    return t != 3 && g.hiddenTriangles.count(t) == 0 && g.filteredOut.count(t) == 0;
}

TEST(FlatShadingParallel, FlatVerticesCarryTheirFaceFrameForAcceptedTrianglesOnly) {
    const int triangles = 20000;
    const auto g = Scattered(triangles, 4242u);
    FlatShadingVertexBufferSupport flat;
    flat.Prepare(g);

    EXPECT_EQ(flat.fColors, nullptr) << "binormals but no colours: no colour array";
    EXPECT_EQ(flat.fTexCoords, nullptr);
    ASSERT_NE(flat.fBinormals, nullptr);
    ASSERT_NE(flat.fNormals, nullptr);
    EXPECT_EQ(flat.fPerFaceTBN, nullptr) << "frames are released after use";
    int k = 0;
    for (int t = 0; t < triangles; ++t) {
        if (!Accepted(*g, t)) continue;
        const gml::Vector4f expected = g->GetTriangleNormal(t, nullptr);
        for (int c = 0; c < 3; ++c, ++k) {
            const int v = g->indices[3 * static_cast<std::size_t>(t) + c];
            for (int a = 0; a < 3; ++a) {
                ASSERT_EQ(flat.fPositions[3 * k + a],
                          g->positions[3 * static_cast<std::size_t>(v) + a]);
                ASSERT_EQ(flat.fNormals[3 * k + a], expected[static_cast<std::size_t>(a)]);
                ASSERT_EQ(flat.fBinormals[3 * k + a], a == 1 ? 1.0f : 0.0f);
            }
        }
    }
    EXPECT_EQ(flat.fVertexCount, k);
    EXPECT_EQ(flat.fCapacity, 3 * triangles);
}

TEST(FlatShadingParallel, FaceIDColoursAreTheIdBytesHighToLow) {
    auto g = Scattered(40, 77u);
    g->firstFaceID = 0x123456 - 1;
    FlatShadingVertexBufferSupport flat;
    flat.PrepareFaceIDBuffers(g);
    ASSERT_NE(flat.fColors, nullptr);
    EXPECT_EQ(flat.fNormals, nullptr);
    // Triangle 1 is the first accepted after triangle 0.
    const float* second = flat.fColors + 9;
    EXPECT_FLOAT_EQ(second[0], static_cast<float>(0x12 / 255.0));
    EXPECT_FLOAT_EQ(second[1], static_cast<float>(0x34 / 255.0));
    EXPECT_FLOAT_EQ(second[2], static_cast<float>(0x56 / 255.0));
    int accepted = 0;
    for (int t = 0; t < 40; ++t)
        accepted += Accepted(*g, t) ? 1 : 0;
    EXPECT_EQ(flat.fVertexCount, 3 * accepted);
}

TEST(FlatShadingParallel, CustomListSkipsTrianglesItCannotRead) {
    auto g = Scattered(10, 5u);
    FlatShadingVertexBufferSupport frames;
    frames.PreparePerFaceTBN(g);
    ASSERT_TRUE(frames.HasPerFaceTBNFor(*g));
    const int list[] = {0, 1, 2, 30, 31, 32, 3, 4, 5, 6, 7, 99};
    const int faces[] = {0, 10, 1, 2};  // face 10 is past the frames
    FlatShadingVertexBufferSupport flat;
    flat.PrepareCustomTriangleStream(g, list, 4, faces, frames.fPerFaceTBN.get(),
                                     frames.fPerFaceTBNCount);
    EXPECT_EQ(flat.fVertexCount, 6) << "only the first and third listed triangles";
    EXPECT_EQ(flat.fPositions[9], g->positions[9]);
}

}  // namespace
