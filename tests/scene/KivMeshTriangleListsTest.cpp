/*
 * Checks how a mesh's polygon faces become a triangle list and an edge list. The tests build small
 * host meshes, set normals, tessellations or texture coordinates on them, run a builder and
 * compare the lists it leaves in the mesh. The main triangle and edge builders use one error code
 * as both input and result: 0 is success and 3 means that memory ran out. After a failure the
 * count in the mesh must be zero.
 */
#include "scene/source/KivMeshTriangleLists.h"

#include <gtest/gtest.h>

#include "base/source/KivException.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

using Triple = std::vector<int>;

std::vector<Triple> TriangleList(const KivMesh& mesh) {
    std::vector<Triple> list;
    for (int t = 0; t < mesh.triangleCount; ++t)
        list.push_back({mesh.triangles[t][0], mesh.triangles[t][1], mesh.triangles[t][2]});
    return list;
}

// The stored numbers are corner positions within the face, not mesh vertices: {0, 2, 3} on face
// {10, 11, 12, 13} comes out as 10, 12, 13.
void SetTessellation(KivFace& face, const std::vector<Triple>& triangles) {
    face.tessellationTriangleCount = static_cast<int32_t>(triangles.size());
    face.tessellationTriangles = HostMeshes::Allocate<int32_t[3]>(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            face.tessellationTriangles[t][k] = triangles[t][static_cast<std::size_t>(k)];
}

// Walks the corners of a unit square, four points to a square, with z rising by one from square to
// square. Point 6 has 6 % 4 = 2 and 6 / 4 = 1, so it is (1, 1, 1).
std::vector<HostMeshes::Point> Points(int n) {
    std::vector<HostMeshes::Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i % 4 == 1 || i % 4 == 2),
                          static_cast<float>(i % 4 >= 2), static_cast<float>(i / 4)});
    return points;
}

// Two triangles over the unit square sharing the diagonal 0-2.
std::unique_ptr<KivMesh> SquareOfTwo() {
    return HostMeshes::FromPolygons(Points(4), {{0, 1, 2}, {0, 2, 3}});
}

// The error goes in by value and comes back as the result, so a test can feed in an earlier error
// and see what the builder makes of it.
int BuildEdges(KivMesh& mesh, int err = 0) {
    KivBuildEdgeLists(err, &mesh);
    return err;
}

std::pair<int, int> SeamsAndInteriorEdges(const KivMesh& mesh) {
    int seams = 0, interior = 0;
    for (int e = 0; e < mesh.edgeCount; ++e) {
        seams += mesh.edges[e].textureSeam;
        interior += KivGetNumOfAttachedFaces(&mesh.edges[e]) == 2 ? 1 : 0;
    }
    return {seams, interior};
}

}  // namespace

TEST(TriangleLists, FacesTurnAroundWhenMoreThanTwoCornerNormalsOpposeThem) {
    for (int opposed = 0; opposed <= 3; ++opposed) {
        std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(Points(7), {{4, 5, 6}});
        // The face uses vertices 4 to 6, so a vertex number in the flipped list cannot be mistaken
        // for a corner position from 0 to 2.
        std::vector<HostMeshes::Point> normals(7, {0, 0, 1});
        for (int k = 0; k < opposed; ++k)
            normals[static_cast<std::size_t>(4 + k)] = {0, 0, -1};
        HostMeshes::SetNormals(*mesh, normals);
        mesh->faces[0].normal[2] = 1;
        int flipped[3] = {-1, -1, -1};
        EXPECT_EQ(KivGetFaceFlippedNormalVertices(mesh.get(), 0, flipped), opposed);
        EXPECT_TRUE(opposed == 0 || flipped[0] == 4);
        int err = 0;
        KivBuildMeshTriangleLists(err, mesh.get());
        ASSERT_EQ(err, 0);
        EXPECT_EQ(TriangleList(*mesh),
                  (std::vector<Triple>{opposed == 3 ? Triple{6, 5, 4} : Triple{4, 5, 6}}));
    }
}

TEST(TriangleLists, TessellatedFacesGiveTheirStoredTrianglesAndShortOnesNothing) {
    // Face 1 has only two corners and face 2 has four but no tessellation, so neither adds a
    // triangle. Face 4 runs 3, 2, 1, 0, so its stored {0, 1, 3} picks vertices 3, 2 and 0.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        Points(14), {{10, 11, 12, 13}, {0, 1}, {0, 1, 2, 3}, {5, 6, 7}, {3, 2, 1, 0}});
    SetTessellation(mesh->faces[0], {{0, 1, 2}, {0, 2, 3}});
    SetTessellation(mesh->faces[4], {{0, 1, 3}});
    int err = 0;
    KivBuildMeshTriangleLists(err, mesh.get());
    ASSERT_EQ(err, 0);
    EXPECT_EQ(TriangleList(*mesh),
              (std::vector<Triple>{{10, 11, 12}, {10, 12, 13}, {5, 6, 7}, {3, 2, 0}}));
    int out[6];
    // The result is the number of indices written, so the buffer must hold 2 * 3 = 6 for this
    // face.
    EXPECT_EQ(KivGetFaceVertices(mesh.get(), 0, out), 6);
    EXPECT_EQ(Triple(out, out + 6), (Triple{10, 11, 12, 10, 12, 13}));
    EXPECT_EQ(KivGetFaceVertices(mesh.get(), 1, out), 2);
    // No normals: nothing is flipped, so nothing turns.
    EXPECT_EQ(KivGetFaceFlippedNormalVertices(mesh.get(), 3, nullptr), 0);
}

TEST(TriangleLists, OutOfMemoryLeavesNoList) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        // The cube is made inside Reliably, so that the checks below speak for the list builder
        // alone. Its 6 sides of two triangles give the 12.
        hooks.Reliably([&] { mesh = MeshShapes::TriangulatedCube(); });
        int err = 0;
        KivBuildMeshTriangleLists(err, mesh.get());
        EXPECT_EQ(err, hooks.FailureHappened() ? 3 : 0);
        EXPECT_EQ(mesh->triangleCount, hooks.FailureHappened() ? 0 : 12);
    });
}

TEST(ExtrusionTriangles, OneUnwoundTrianglePerFaceUnlessAListExists) {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons(Points(8), {{0, 1, 2, 3}, {4, 5, 6}, {7, 6}});
    SetTessellation(mesh->faces[0], {{3, 2, 1}});
    // With true the stored triangle is taken; with false, further down, the first three corners
    // are used even though a tessellation is there. A face of two corners repeats its last one, so
    // {7, 6} becomes {7, 6, 6}.
    KivBuildEmbovaTriangles(mesh.get(), true);
    EXPECT_EQ(TriangleList(*mesh), (std::vector<Triple>{{3, 2, 1}, {4, 5, 6}, {7, 6, 6}}));
    int32_t(*list)[3] = mesh->triangles;
    KivBuildEmbovaTriangles(mesh.get(), false);
    EXPECT_EQ(mesh->triangles, list) << "an existing list stays";

    std::unique_ptr<KivMesh> fresh = HostMeshes::FromPolygons(Points(4), {{0, 1, 2, 3}});
    SetTessellation(fresh->faces[0], {{3, 2, 1}});
    KivBuildEmbovaTriangles(fresh.get(), false);
    EXPECT_EQ(TriangleList(*fresh), (std::vector<Triple>{{0, 1, 2}}));
    EXPECT_EQ(fresh->faces[0].tessellationTriangleCount, 1);
}

TEST(EdgeLists, SharedEdgesAreSeamsOnlyWhereTheirTextureCoordinatesDiffer) {
    std::unique_ptr<KivMesh> mesh = SquareOfTwo();
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(BuildEdges(*mesh), 0);
    ASSERT_EQ(mesh->edgeCount, 5);
    EXPECT_EQ(SeamsAndInteriorEdges(*mesh), std::make_pair(4, 1)) << "the borders only";

    // The second triangle's corner on vertex 2 gets another v.
    std::unique_ptr<KivMesh> cut = SquareOfTwo();
    // Vertex 2 is an end of the diagonal, so its two sides now disagree and the interior edge
    // joins the borders: 4 + 1 = 5 seams.
    HostMeshes::SetUVs(*cut, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 0.5f}}, {{0, 1, 2}, {0, 4, 3}});
    ASSERT_EQ(BuildEdges(*cut), 0);
    EXPECT_EQ(SeamsAndInteriorEdges(*cut), std::make_pair(5, 1));

    // A NaN counts as different even from itself.
    std::unique_ptr<KivMesh> nan = SquareOfTwo();
    HostMeshes::SetUVs(*nan, {{NAN, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(BuildEdges(*nan), 0);
    EXPECT_EQ(SeamsAndInteriorEdges(*nan), std::make_pair(5, 1));

    std::unique_ptr<KivMesh> plain = SquareOfTwo();
    ASSERT_EQ(BuildEdges(*plain), 0);
    EXPECT_EQ(plain->edgeCount, 5);
    EXPECT_EQ(SeamsAndInteriorEdges(*plain).first, 0) << "no UVs, no seam marks";
}

TEST(EdgeLists, AnIncomingErrorOrTheSkipWordLeavesTheBuilderOut) {
    std::unique_ptr<KivMesh> mesh = SquareOfTwo();
    ASSERT_EQ(BuildEdges(*mesh), 0);
    ASSERT_EQ(mesh->edgeCount, 5);
    // The incoming 2 passes through unchanged, but the five edges of the first build are dropped,
    // so no older list outlives the error.
    EXPECT_EQ(BuildEdges(*mesh, 2), 2);
    EXPECT_EQ(mesh->edgeCount, 0);
    EXPECT_EQ(mesh->edges, nullptr);
    // The low 31 bits all set mean that no edge is attached; the top bit is left out of the
    // comparison.
    for (int f = 0; f < 2; ++f)
        for (KivHalfEdgeIndexT reference : mesh->faces[f].halfEdges)
            EXPECT_EQ(reference & 0x7fffffffu, 0x7fffffffu);

    std::unique_ptr<KivMesh> skipped = SquareOfTwo();
    skipped->skipEdgeList = 1;
    ASSERT_EQ(BuildEdges(*skipped), 0);
    EXPECT_EQ(skipped->edgeCount, 0);
}

TEST(EdgeLists, OutOfMemoryInTheBuilderLeavesNoEdges) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        hooks.Reliably([&] {
            mesh = SquareOfTwo();
            HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        });
        const int err = BuildEdges(*mesh);
        if (err != 0) {
            EXPECT_EQ(err, 3);
            EXPECT_EQ(mesh->edgeCount, 0);
        } else {
            EXPECT_EQ(mesh->edgeCount, 5);
        }
    });
}
