/*
 * Runs KivPrepareMesh on small hand-built meshes and checks what it leaves behind: error code,
 * triangle count, name, indices, normals, material runs, weld map and edges. The calls go through
 * Prepare, which turns an Options value into arguments and gathers the outputs in a Prepared; the
 * mesh itself is changed in place and read afterwards. Cases that read back vertex numbers or
 * separate index lists turn unification off, because it would rewrite them. Nothing is carried
 * between calls except the naming counter, when a case passes its own.
 */
#include "scene/source/KivMeshPreparation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivException.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

// The defaults switch on all three optional stages, so a case names only what it departs from. A
// materialCount of 0 leaves material indices as they are, so index 7 stays 7.
struct Options {
    int materialCount = 0;
    bool tessellate = true;
    bool unify = true;
    bool weld = true;
};

struct Prepared {
    int err = 0;
    // Starts at a number that no case expects, so the check for 0 triangles on the point-only mesh
    // passes only if the call writes its result.
    unsigned int triangles = 12345;
};

// Without a counter argument the call counts from a fresh 0, which keeps cases that don't test
// naming independent of each other.
Prepared Prepare(KivMesh& mesh, Options options = {}, int* counter = nullptr) {
    int ownCounter = 0;
    Prepared result;
    KivPrepareMesh(result.err, &mesh, counter != nullptr ? *counter : ownCounter, result.triangles,
                   options.materialCount, options.tessellate, options.unify, options.weld);
    return result;
}

float Length(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::unique_ptr<KivMesh> Triangle(const std::string& name = "") {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // strncpy fills the rest of the 255 bytes with zeros, so a shorter name is terminated whatever
    // the buffer held. A name of 255 or more characters gets no terminator from this call.
    std::strncpy(mesh->name, name.c_str(), 255);
    return mesh;
}

}  // namespace

// A cube corner belongs to three sides with different normals, so unification splits the 8
// positions into 8 x 3 = 24 vertices. Edges are still counted across the splits: 12 cube edges
// plus 6 quad diagonals make 18. If split vertices counted as separate places, each side would
// keep 4 borders and a diagonal, 30 in all.
TEST(MeshPreparation, AQuadCubeWithSixNormalsBecomesTwentyFourVerticesAndEighteenEdges) {
    std::unique_ptr<KivMesh> cube = HostMeshes::QuadCube();
    // The sides reuse the same four UVs, so UVs force no splits beyond those the normals already
    // need.
    HostMeshes::SetUVs(*cube, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                       std::vector<HostMeshes::Index>(6, {0, 1, 2, 3}));
    const Prepared p = Prepare(*cube, {.materialCount = 1});
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.triangles, 12u);
    EXPECT_EQ(cube->vertexCount, 24);
    EXPECT_EQ(cube->faceCount, 12);
    EXPECT_EQ(cube->triangleCount, 12);
    EXPECT_EQ(cube->edgeCount, 18);
    int twoSided = 0;
    for (int e = 0; e < cube->edgeCount; ++e)
        twoSided += KivGetNumOfAttachedFaces(&cube->edges[e]) == 2;
    EXPECT_EQ(twoSided, 18);
    EXPECT_NEAR(HostMeshes::TriangleListArea(*cube), 6.0, 1e-6);
    EXPECT_NEAR(HostMeshes::TriangleListVolume(*cube), 1.0, 1e-6);
    EXPECT_EQ(cube->unified, 1);
    EXPECT_EQ(cube->tangentCount, 24);
    EXPECT_EQ(cube->binormalCount, 24);
    EXPECT_EQ(cube->materialRunCount, 1);
    for (int f = 0; f < cube->faceCount; ++f) {
        const KivFace& face = cube->faces[f];
        EXPECT_EQ(face.cornerCount, 3);
        // Every corner's normal is its side's, the face normal.
        for (int k = 0; k < 3; ++k) {
            // In a unified mesh one index addresses position and normal alike. Without unification
            // this lookup would have to go through normalIndices.
            const float* n = cube->normals[face.vertexIndices[k]];
            EXPECT_NEAR(n[0] * face.normal[0] + n[1] * face.normal[1] + n[2] * face.normal[2], 1.0f,
                        1e-5f);
        }
    }
}

// The counter moves only when a number is handed out: 0 to 1 for the first mesh, unchanged for the
// named one, 1 to 2 for the last.
TEST(MeshPreparation, UnnamedMeshesAreNumberedFromTheCallersCounter) {
    int counter = 0;
    std::unique_ptr<KivMesh> first = Triangle(), named = Triangle("Teapot"), second = Triangle();
    Prepare(*first, {}, &counter);
    Prepare(*named, {}, &counter);
    Prepare(*second, {}, &counter);
    EXPECT_STREQ(first->name, "Marvane Mesh 0");
    EXPECT_STREQ(named->name, "Teapot");
    EXPECT_STREQ(second->name, "Marvane Mesh 1");
    EXPECT_EQ(counter, 2);
}

// Refusal depends on the vertex count, not on the faces: zero vertices give code 2 with or without
// a face, while three vertices without faces go through.
TEST(MeshPreparation, MeshesWithoutVerticesAreRefusedBeforeTheEdgeList) {
    std::unique_ptr<KivMesh> empty(KivMesh::CreateAndInitializeMesh("empty", 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Prepare(*empty).err, 2);
    // Host normals but faces and no vertices.
    std::unique_ptr<KivMesh> faces(KivMesh::CreateAndInitializeMesh("faces", 0, 1, 0, 1, 0, 0));
    EXPECT_EQ(Prepare(*faces).err, 2);
    EXPECT_STREQ(faces->name, "faces");

    std::unique_ptr<KivMesh> points(KivMesh::CreateAndInitializeMesh("points", 3, 0, 0, 0, 0, 0));
    std::memset(points->vertices, 0, sizeof(float[3]) * 3);
    const Prepared p = Prepare(*points);
    EXPECT_EQ(p.err, 0);
    EXPECT_EQ(p.triangles, 0u);
    // One normal per vertex is still generated. With no face to contribute, it stays zero instead
    // of being scaled to unit length.
    EXPECT_EQ(points->normalCount, 3);
    EXPECT_EQ(Length(points->normals[1]), 0.0f);
    EXPECT_EQ(points->materialRunCount, 0);
    EXPECT_EQ(points->triangleCount, 0);
}

// An index below 0 becomes 0 and one past the end becomes the last element. With three vertices
// {0, 9, -2} turns into {0, 2, 0}; with two normals {-5, 2, 1} turns into {0, 1, 1}.
TEST(MeshPreparation, IndicesAreClampedIntoTheirArraysAndAbsentAttributesLeftAlone) {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 9, -2}});
    HostMeshes::SetNormals(*mesh, {{0, 0, 1}, {0, 0, 1}}, {{-5, 2, 1}});
    // The mesh has no UVs, so there is no range to clamp into and 7, 8, 9 must come through
    // unchanged.
    mesh->faces[0].uvIndices = HostMeshes::IndexArray({7, 8, 9});
    ASSERT_EQ(Prepare(*mesh, {.unify = false}).err, 0);
    const KivFace& face = mesh->faces[0];
    EXPECT_EQ(std::vector<int>(face.vertexIndices, face.vertexIndices + 3),
              (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(std::vector<int>(face.normalIndices, face.normalIndices + 3),
              (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(std::vector<int>(face.uvIndices, face.uvIndices + 3), (std::vector<int>{7, 8, 9}));
}

// Clamping {0, 2, 3} in place for the single colour would make the shared array {0, 0, 0} and
// collapse the second triangle. An attribute's indices therefore need their own storage before
// they are clamped. The 5 edges are the square's four sides and its diagonal.
TEST(MeshPreparation, ClampingAnAliasedAttributeLeavesTheVertexIndicesAlone) {
    // Four vertices, two UVs and one colour, all addressed through the vertex indices.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}});
    HostMeshes::SetColors(*mesh, {{1, 0, 0}});
    ASSERT_EQ(Prepare(*mesh, {.unify = false}).err, 0);
    const KivFace& second = mesh->faces[1];
    EXPECT_EQ(std::vector<int>(second.vertexIndices, second.vertexIndices + 3),
              (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(std::vector<int>(second.uvIndices, second.uvIndices + 3),
              (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(std::vector<int>(second.colorIndices, second.colorIndices + 3),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(mesh->edgeCount, 5) << "the square keeps its shape";
}

// A run is a stretch of neighbouring faces with one material. Faces are not sorted, so {0, 0, 1,
// 1, 0} gives the runs {0, 1, 0}, with material 0 listed twice. Runs hold clamped values, so
// clamping has to come before grouping: with 3 materials, 7 becomes 2 and the run is {2}.
TEST(MeshPreparation, MaterialsAreClampedAndGroupedIntoRuns) {
    struct Case {
        int materialCount;
        std::vector<int> materials;
        std::vector<int> clamped;
        std::vector<int> runs;
    };
    const std::vector<Case> cases = {
        {0, {7}, {7}, {7}},
        {3, {7}, {2}, {2}},
        {3, {-4, 1}, {0, 1}, {0, 1}},
        {0, {0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<HostMeshes::Index> faces(c.materials.size(), {0, 1, 2});
        std::unique_ptr<KivMesh> mesh =
            HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, faces);
        for (std::size_t f = 0; f < faces.size(); ++f)
            mesh->faces[f].materialIndex = c.materials[f];
        ASSERT_EQ(Prepare(*mesh, {.materialCount = c.materialCount}).err, 0);
        std::vector<int> clamped, runs;
        for (int f = 0; f < mesh->faceCount; ++f)
            clamped.push_back(mesh->faces[f].materialIndex);
        runs.assign(mesh->materialRuns, mesh->materialRuns + mesh->materialRunCount);
        EXPECT_EQ(clamped, c.clamped);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(MeshPreparation, GeneratedNormalsSumTheValidFaceNormalsOfEveryCorner) {
    // A quad in z = 0 that names vertex 1 twice (so adds +z twice), and a triangle in x = 1
    // facing -x; vertex 1 ends along 2·(0, 0, 1) + (-1, 0, 0). A quad whose first three
    // corners are collinear adds nothing, even though its later corners span a plane.
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0},
                                  {1, 0, 0},
                                  {1, 1, 0},
                                  {1, 0, 1},
                                  {1, -1, 0},
                                  {5, 0, 0},
                                  {6, 0, 0},
                                  {7, 0, 0},
                                  {7, 1, 0}},
                                 {{0, 1, 2, 1}, {1, 4, 3}, {5, 6, 7, 8}});
    // With unification and welding off, vertices 1 and 5 to 8 can still be found under the numbers
    // used in the polygon lists.
    ASSERT_EQ(Prepare(*mesh, {.unify = false, .weld = false}).err, 0);
    const float* n1 = mesh->normals[1];
    // The sum (-1, 0, 2) has length √5, giving about (-0.447, 0, 0.894). Counting the repeated
    // corner once would give (-0.707, 0, 0.707), far outside the tolerance.
    const float r = std::sqrt(5.0f);
    EXPECT_NEAR(n1[0], -1 / r, 3e-3f);
    EXPECT_NEAR(n1[1], 0, 3e-3f);
    EXPECT_NEAR(n1[2], 2 / r, 3e-3f);
    for (int v = 5; v < 9; ++v)
        EXPECT_EQ(Length(mesh->normals[v]), 0.0f) << v;
    // The collinear quad's triangles carry the default face normal.
    EXPECT_EQ(mesh->faces[mesh->faceCount - 1].normal[2], 1.0f);
}

TEST(MeshPreparation, ConcavePolygonsFaceOutwardWhicheverCornerTheyStartAt) {
    // An L-shaped prism of volume 3 whose two concave caps are listed from every corner in
    // turn; where the reflex corner (1, 1) comes second, a cap's first three corners turn
    // against the cap.
    const std::vector<std::array<float, 2>> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<HostMeshes::Point> points;
    for (const float z : {0.0f, 1.0f})
        for (const auto& p : l)
            points.push_back({p[0], p[1], z});
    for (int start = 0; start < 6; ++start) {
        std::vector<std::vector<int>> faces(2);
        for (int k = 0; k < 6; ++k) {
            // The upper cap runs counterclockwise seen from above and the lower cap in reverse, so
            // both wind outward. The reflex corner, number 3, comes second in the upper cap at
            // start 2 and in the lower cap at start 4.
            faces[0].push_back(6 + (start + k) % 6);
            faces[1].push_back((start + 6 - k) % 6);
        }
        for (int i = 0; i < 6; ++i)
            faces.push_back({i, (i + 1) % 6, 6 + (i + 1) % 6, 6 + i});
        for (const bool tessellate : {false, true}) {
            std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(points, faces);
            ASSERT_EQ(Prepare(*mesh, {.tessellate = tessellate}).err, 0);
            EXPECT_NEAR(HostMeshes::TriangleListVolume(*mesh), 3.0, 1e-5) << start;
            for (int f = 0; f < mesh->faceCount; ++f) {
                const KivFace& face = mesh->faces[f];
                const HostMeshes::Vec winding =
                    HostMeshes::DoubleArea(HostMeshes::At(*mesh, face.vertexIndices[0]),
                                           HostMeshes::At(*mesh, face.vertexIndices[1]),
                                           HostMeshes::At(*mesh, face.vertexIndices[2]));
                const HostMeshes::Vec normal = {face.normal[0], face.normal[1], face.normal[2]};
                EXPECT_GT(HostMeshes::Dot(winding, normal), 0.0) << start << " face " << f;
            }
        }
    }
}

// (3, 4, 0) has length 5, so its x becomes 0.6. A zero normal has no direction to scale and must
// stay zero.
TEST(MeshPreparation, HostNormalsAreMadeUnitLengthExceptZeroOnes) {
    std::unique_ptr<KivMesh> mesh = Triangle();
    HostMeshes::SetNormals(*mesh, {{0, 0, 2}, {0, 0, 0}, {3, 4, 0}});
    ASSERT_EQ(Prepare(*mesh, {.unify = false}).err, 0);
    EXPECT_NEAR(Length(mesh->normals[0]), 1.0f, 3e-3f);
    EXPECT_EQ(Length(mesh->normals[1]), 0.0f);
    EXPECT_NEAR(mesh->normals[2][0], 0.6f, 3e-3f);
}

// Tessellation still turns 6 quads into 12 faces, but the 8 positions stay and normals keep their
// own index lists. Tangents and the mesh's triangle list are absent in this mode, while edges are
// built all the same.
TEST(MeshPreparation, WithoutUnificationTheIndexListsStaySeparate) {
    std::unique_ptr<KivMesh> cube = HostMeshes::QuadCube();
    HostMeshes::SetUVs(*cube, {{0, 0}, {1, 1}}, std::vector<HostMeshes::Index>(6, {0, 1, 1, 0}));
    ASSERT_EQ(Prepare(*cube, {.unify = false}).err, 0);
    EXPECT_EQ(cube->vertexCount, 8);
    EXPECT_EQ(cube->faceCount, 12);
    EXPECT_EQ(cube->unified, 0);
    EXPECT_EQ(cube->tangents, nullptr);
    EXPECT_EQ(cube->triangleCount, 0);
    EXPECT_NE(cube->faces[0].normalIndices, cube->faces[0].vertexIndices);
    EXPECT_GT(cube->edgeCount, 0);
}

TEST(MeshPreparation, ExtrusionMeshesWithWeldSuppressionAreNeverWelded) {
    for (const bool suppressed : {false, true}) {
        std::unique_ptr<KivMesh> mesh = MeshShapes::TriangulatedCube();
        mesh->kind = KivMeshKind::Extrusion;
        // The weld option stays on in both passes, so this flag alone decides whether a weld map
        // appears.
        mesh->weldSuppression = suppressed ? 1 : 0;
        ASSERT_EQ(Prepare(*mesh, {.unify = false}).err, 0);
        EXPECT_EQ(mesh->weldMap == nullptr, suppressed);
    }
}

TEST(MeshPreparation, EveryAllocationFailureEndsInCodeThreeWithoutEdgesOrLeaks) {
    // Welding runs beforehand: its failures only leave coincident vertices apart, which
    // preparation does not report.
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        // Building and welding happen with failures held off, so an injected failure can only
        // strike inside Prepare. Vertex 6 repeats the position of vertex 0, which gives the welder
        // a pair to join.
        hooks.Reliably([&] {
            mesh = HostMeshes::FromPolygons(
                {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}},
                {{0, 1, 2, 3, 4, 5}, {6, 1, 2}, {3, 4, 5, 0}});
            HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}},
                               {{0, 1, 2, 0, 1, 2}, {}, {0, 0, 1, 1}});
            MeshShapes::AddBones(*mesh, {{{0, 1.0f}, {4, 0.5f}}});
            KivMeshVertexWelder().WeldMesh(mesh.get());
        });
        Prepared p;
        try {
            p = Prepare(*mesh, {.weld = false});
        } catch (const kiv_exception& e) {
            // A failure may also surface as an exception. It must carry the same code 3, and since
            // p was not assigned, the checks below are skipped.
            EXPECT_EQ(e.Code(), 3u);
            return;
        }
        if (hooks.FailureHappened()) {
            EXPECT_EQ(p.err, 3);
            EXPECT_EQ(mesh->edgeCount, 0);
        } else {
            EXPECT_EQ(p.err, 0);
            EXPECT_GT(mesh->edgeCount, 0);
        }
    });
}
