/*
 * Builds half-edges with KivHalfEdgeBuilder on known shapes and checks both the links and the
 * choice of which faces share an edge. Build optionally welds the vertices first, then
 * ExpectConsistent walks the whole structure and compares it with the faces. Edge counts and the
 * Euler characteristic confirm the topology, while hand-made meshes cover rejected faces, opposite
 * winding and edges with more than two triangles. The last tests drive UpdateVertexConnection with
 * a KivMeshEdgeHashTable, which adds one half-edge at a time to the same kind of structure.
 */
#include "scene/source/KivHalfEdgeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeHashTable.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/MeshShapes.h"

namespace {

// Without a weld map each vertex stands for itself.
uint32_t Welded(const KivMesh& mesh, uint32_t v) {
    return mesh.weldMap != nullptr ? static_cast<uint32_t>(mesh.weldMap[v]) : v;
}

int Build(KivMesh& mesh, bool weld) {
    if (weld) {
        // Welding has to come before building, since the builder matches edges by welded ids.
        // Without it, triangles that merely have equal positions stay apart.
        KivMeshVertexWelder welder;
        EXPECT_TRUE(welder.WeldMesh(&mesh));
    }
    int error = -1;
    KivHalfEdgeBuilder builder(&mesh);
    // The return value is true even when memory runs out, so the error code is what tells success
    // from failure.
    EXPECT_TRUE(builder.BuildHalfEdges(error));
    return error;
}

// States independently of the builder which faces it should accept: triangles with valid indices
// whose three corners remain distinct after welding. The range check comes before Welded, which
// would otherwise read outside the weld map.
bool TakesPart(const KivMesh& mesh, int f) {
    const KivFace& face = mesh.faces[f];
    if (face.cornerCount != 3) return false;
    uint32_t id[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face.vertexIndices[k];
        if (v < 0 || v >= mesh.vertexCount) return false;
        id[k] = Welded(mesh, static_cast<uint32_t>(v));
    }
    return id[0] != id[1] && id[1] != id[2] && id[0] != id[2];
}

// Every link of the structure agrees with every other and with the faces.
void ExpectConsistent(const KivMesh& mesh) {
    // A failing ASSERT leaves only this helper, and the calling test goes on.
    int halves = 0;
    for (int e = 0; e < mesh.edgeCount; ++e) {
        const KivEdge& edge = mesh.edges[e];
        ASSERT_EQ(edge.halves[0].present, 1) << "edge " << e << " has no first half";
        for (int s = 0; s < 2; ++s) {
            const KivHalfEdge& h = edge.halves[s];
            // A border edge has only its first half. A second half without a first is ruled out
            // above.
            if (h.present == 0) continue;
            ++halves;
            // A half-edge index is the edge number, with the SecondHalf bit added for the second
            // slot.
            const KivHalfEdgeIndexT self =
                static_cast<uint32_t>(e) | (s == 1 ? KivHalfEdgeIndex::SecondHalf : 0u);
            ASSERT_EQ(h.self, self);
            ASSERT_EQ(KivGetHalfEdgeFromIndex(&mesh, self), &h);
            const KivFace& face = mesh.faces[h.face];
            int corner = -1;
            for (int k = 0; k < 3; ++k)
                if (face.halfEdges[k] == self) corner = k;
            ASSERT_GE(corner, 0) << "the face does not name its half-edge";
            // The half-edge at corner k runs from corner k to the next one, wrapping from 2 to 0.
            // Its ends are the face's own vertex indices, not the welded ids.
            ASSERT_EQ(h.origin, static_cast<uint32_t>(face.vertexIndices[corner]));
            ASSERT_EQ(h.destination, static_cast<uint32_t>(face.vertexIndices[(corner + 1) % 3]));

            const KivHalfEdge* next = KivGetHalfEdgeFromIndex(&mesh, h.next);
            const KivHalfEdge* previous = KivGetHalfEdgeFromIndex(&mesh, h.previous);
            ASSERT_NE(next, nullptr);
            ASSERT_NE(previous, nullptr);
            ASSERT_EQ(KivGetHalfEdgeFromIndex(&mesh, next->previous), &h);
            ASSERT_EQ(KivGetHalfEdgeFromIndex(&mesh, previous->next), &h);
            // Two steps forward must equal one step back, which holds only if the loop closes
            // after three half-edges.
            ASSERT_EQ(KivGetHalfEdgeFromIndex(&mesh, next->next), previous);
            ASSERT_EQ(next->origin, h.destination);
            ASSERT_EQ(next->face, h.face);

            const KivHalfEdge* twin = KivGetOppositeHalfEdge(&mesh, self);
            if (twin == nullptr) {
                // With no second face there is no angle to store, so the value stays 0.
                ASSERT_EQ(edge.builderValue, 0.0f);
                continue;
            }
            ASSERT_EQ(KivGetOppositeHalfEdge(&mesh, twin), &h);
            // The two faces may use different copies of a vertex at the same position, so the ends
            // are compared by welded id. The raw indices could differ on a correct edge.
            ASSERT_EQ(Welded(mesh, twin->origin), Welded(mesh, h.destination));
            ASSERT_EQ(Welded(mesh, twin->destination), Welded(mesh, h.origin));
        }
        if (edge.halves[1].present != 0) {
            EXPECT_LT(Welded(mesh, edge.halves[0].origin), Welded(mesh, edge.halves[0].destination))
                << "a shared edge's first half runs from the smaller welded id";
        }
    }
    int taking = 0;
    for (int f = 0; f < mesh.faceCount; ++f) {
        const bool takes = TakesPart(mesh, f);
        taking += takes ? 1 : 0;
        for (const KivHalfEdgeIndexT ref : mesh.faces[f].halfEdges) {
            EXPECT_EQ(KivIsHalfEdgeIndexSet(ref), takes) << "face " << f;
            if (takes) {
                EXPECT_EQ(KivGetHalfEdgeFromIndex(&mesh, ref)->face, static_cast<uint32_t>(f));
            }
        }
    }
    // Each accepted triangle owns exactly three half-edges. A lost or leftover one would upset
    // this total even if every link looked right.
    EXPECT_EQ(halves, 3 * taking);
}

int EulerCharacteristic(const KivMesh& mesh) {
    std::set<uint32_t> vertices;
    int faces = 0;
    for (int f = 0; f < mesh.faceCount; ++f) {
        if (KivGetFirstHalfEdgeOnFace(&mesh, f) == nullptr) continue;
        ++faces;
        for (int k = 0; k < 3; ++k)
            vertices.insert(Welded(mesh, static_cast<uint32_t>(mesh.faces[f].vertexIndices[k])));
    }
    // Vertices minus edges plus faces, counting only faces that have half-edges and the welded
    // vertices they use. A closed surface gives 2 for a sphere and 0 for a torus.
    return static_cast<int>(vertices.size()) - mesh.edgeCount + faces;
}

int TwoSidedEdges(const KivMesh& mesh) {
    int count = 0;
    for (int e = 0; e < mesh.edgeCount; ++e)
        count += KivGetNumOfAttachedFaces(&mesh.edges[e]) == 2 ? 1 : 0;
    return count;
}

TEST(KivHalfEdgeBuilder, AWeldedCubeHasEighteenTwoSidedEdges) {
    const std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    ASSERT_EQ(Build(*cube, true), kKivNoError);
    ExpectConsistent(*cube);
    // The 12 triangles have 36 half-edges, and each edge of the closed cube takes two of them.
    // With 8 welded corners the characteristic is 8 - 18 + 12 = 2.
    EXPECT_EQ(cube->edgeCount, 18);
    EXPECT_EQ(TwoSidedEdges(*cube), 18);
    EXPECT_EQ(EulerCharacteristic(*cube), 2);
    int diagonals = 0;  // the edges inside the cube's sides join coplanar triangles
    for (int e = 0; e < cube->edgeCount; ++e) {
        // The stored value is the cosine between the normals of the two faces: 1 across a side's
        // diagonal and 0 at a right-angled cube edge.
        const float cosine = cube->edges[e].builderValue;
        EXPECT_TRUE(std::fabs(cosine) < 1e-6f || std::fabs(cosine - 1) < 1e-6f) << cosine;
        diagonals += cosine > 0.5f ? 1 : 0;
    }
    EXPECT_EQ(diagonals, 6);

    // Unwelded, every side stands alone: five edges each, one of them shared.
    const std::unique_ptr<KivMesh> loose = MeshShapes::TriangulatedCube();
    ASSERT_EQ(Build(*loose, false), kKivNoError);
    ExpectConsistent(*loose);
    // Six sides with five edges each make 30, and only the six diagonals have two faces.
    EXPECT_EQ(loose->edgeCount, 30);
    EXPECT_EQ(TwoSidedEdges(*loose), 6);
}

TEST(KivHalfEdgeBuilder, EulerCharacteristicOfClosedSurfaces) {
    struct Case {
        const char* name;
        std::unique_ptr<KivMesh> mesh;
        int expected;
    };
    Case cases[] = {{"sphere", MeshShapes::LatitudeLongitudeSphere(12, 7), 2},
                    {"torus", MeshShapes::Torus(16, 9), 0}};
    for (Case& c : cases) {
        ASSERT_EQ(Build(*c.mesh, true), kKivNoError) << c.name;
        ExpectConsistent(*c.mesh);
        EXPECT_EQ(EulerCharacteristic(*c.mesh), c.expected) << c.name;
        EXPECT_EQ(TwoSidedEdges(*c.mesh), c.mesh->edgeCount) << c.name << " is closed";
    }
}

TEST(KivHalfEdgeBuilder, TwoTrianglesShareAnEdgeOnlyWhenWoundAlike) {
    const std::vector<MeshShapes::Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::unique_ptr<KivMesh> consistent =
        MeshShapes::FromPolygons(square, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_EQ(Build(*consistent, false), kKivNoError);
    ExpectConsistent(*consistent);
    // Two triangles have six sides, and the shared diagonal counts once.
    EXPECT_EQ(consistent->edgeCount, 5);
    EXPECT_EQ(TwoSidedEdges(*consistent), 1);
    for (int e = 0; e < consistent->edgeCount; ++e) {
        const KivEdge& edge = consistent->edges[e];
        if (KivGetNumOfAttachedFaces(&edge) != 2) continue;
        EXPECT_EQ(edge.halves[0].origin, 0u);  // from the smaller id, 0 → 2
        EXPECT_EQ(edge.halves[0].destination, 2u);
        EXPECT_FLOAT_EQ(edge.builderValue, 1.0f);
    }

    // Both triangles now run from 2 to 0 along the diagonal. A twin has to run the other way, so
    // each gets an edge of its own and the count rises to six.
    const std::unique_ptr<KivMesh> flipped =
        MeshShapes::FromPolygons(square, {{0, 1, 2}, {0, 3, 2}});
    ASSERT_EQ(Build(*flipped, false), kKivNoError);
    ExpectConsistent(*flipped);
    EXPECT_EQ(flipped->edgeCount, 6);
    EXPECT_EQ(TwoSidedEdges(*flipped), 0);
}

TEST(KivHalfEdgeBuilder, FacesThatTakeNoPartKeepUnsetReferences) {
    const std::vector<MeshShapes::Point> points = {{0, 0, 0}, {1, 0, 0},    {1, 1, 0},
                                                   {0, 1, 0}, {0.5f, 2, 0}, {1, 0, 0}};
    const std::unique_ptr<KivMesh> mesh =
        MeshShapes::FromPolygons(points, {{0, 1, 2, 3},     // a quad
                                          {0, 1, 2, 4, 3},  // a pentagon
                                          {0, 1, 5},        // two corners weld into one
                                          {0, 1, 99},       // an index past the vertices
                                          {-1, 1, 2},       // a negative index
                                          {0, 1},           // too few corners
                                          {2, 3, 0}});      // the only triangle that takes part
    // References left from an earlier build must not survive on a face that is now skipped.
    mesh->faces[0].halfEdges[1] = 5 | KivHalfEdgeIndex::SecondHalf;  // stale references
    ASSERT_EQ(Build(*mesh, true), kKivNoError);
    ExpectConsistent(*mesh);
    EXPECT_EQ(mesh->edgeCount, 3);
    // Resetting keeps the old SecondHalf bit, so comparing with Unset alone can miss an unset
    // reference. KivIsHalfEdgeIndexSet is the check to use.
    EXPECT_EQ(mesh->faces[0].halfEdges[1], KivHalfEdgeIndex::Unset | KivHalfEdgeIndex::SecondHalf);
}

// Three triangles at one edge: the one running it backwards pairs with the more nearly
// parallel of the other two, wherever that one stands in the face order.
TEST(KivHalfEdgeBuilder, AnEdgeOfThreeTrianglesPairsTheMostParallel) {
    const std::vector<MeshShapes::Point> points = {
        {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}, {0.5f, 1, 0}, {0.5f, -1, 0}};
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(
        points, {{0, 1, 2},    // upright: normal (0, -1, 0)
                 {0, 1, 3},    // flat: normal (0, 0, 1)
                 {1, 0, 4}});  // flat, backwards along 0-1: normal (0, 0, 1)
    ASSERT_EQ(Build(*mesh, false), kKivNoError);
    ExpectConsistent(*mesh);
    // Nine sides with one pair make eight edges. The upright triangle, whose normal is at a right
    // angle to the backward one's, keeps a border edge along 0-1.
    EXPECT_EQ(mesh->edgeCount, 8);
    ASSERT_EQ(TwoSidedEdges(*mesh), 1);
    for (int e = 0; e < mesh->edgeCount; ++e) {
        const KivEdge& edge = mesh->edges[e];
        if (KivGetNumOfAttachedFaces(&edge) != 2) continue;
        EXPECT_EQ(edge.halves[0].face, 1u);
        EXPECT_EQ(edge.halves[1].face, 2u);
    }
}

// Faces already joined through other edges pair first at a shared edge, even against a
// more nearly parallel face.
TEST(KivHalfEdgeBuilder, FacesOfOneGroupPairFirst) {
    // The filler points leave ids 8 and 9 for the contested edge, while the tips of the triangles
    // get lower ids.
    const std::vector<MeshShapes::Point> points = {{0.5f, -1, -0.3f},  // 0
                                                   {0.5f, 1, 0},       // 1
                                                   {0.5f, -1, 0.2f},   // 2
                                                   {9, 9, 9},          // 3..7 unused
                                                   {9, 9, 9},         {9, 9, 9}, {9, 9, 9},
                                                   {9, 9, 9},         {0, 0, 0},  // 8
                                                   {1, 0, 0}};                    // 9
    // By angle alone C would go to B, as their normals have a dot product of about 0.98 against
    // roughly -0.88 for A and C. A and C win because D already connects them.
    const int A = 0, C = 2;
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(
        points, {{8, 9, 0},    // A: normal about (0, 0.29, -0.96)
                 {8, 9, 1},    // B: normal (0, 0, 1)
                 {9, 8, 2},    // C: normal about (0, 0.2, 0.98), nearest to B's
                 {0, 9, 2}});  // D: joins A and C through edges 0-9 and 9-2
    ASSERT_EQ(Build(*mesh, false), kKivNoError);
    ExpectConsistent(*mesh);
    bool found = false;
    for (int e = 0; e < mesh->edgeCount; ++e) {
        const KivEdge& edge = mesh->edges[e];
        if (KivGetNumOfAttachedFaces(&edge) != 2) continue;
        // D's edges to A and C also have two faces, so only the edge with both ends among 8 and 9
        // is examined.
        if (edge.halves[0].origin != 8 && edge.halves[0].origin != 9) continue;
        if (edge.halves[0].destination != 8 && edge.halves[0].destination != 9) continue;
        found = true;
        EXPECT_EQ(edge.halves[0].face, static_cast<uint32_t>(A));
        EXPECT_EQ(edge.halves[1].face, static_cast<uint32_t>(C));
    }
    // Without this the test would pass even if the contested edge had not been paired at all.
    EXPECT_TRUE(found);
}

TEST(KivHalfEdgeBuilder, RunningOutOfMemoryLeavesNoEdges) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> cube;
        // The cube is set up with failures held off, so that they strike the builder and not the
        // fixture.
        hooks.Reliably([&] { cube = MeshShapes::TriangulatedCube(); });
        int error = -1;
        KivHalfEdgeBuilder builder(cube.get());
        EXPECT_TRUE(builder.BuildHalfEdges(error));
        if (hooks.FailureHappened()) {
            EXPECT_EQ(error, kKivErrOutOfMemory);
            // The edge count and the faces' references are cleared together, so no face points at
            // an edge that does not exist.
            EXPECT_EQ(cube->edgeCount, 0);
            for (int f = 0; f < cube->faceCount; ++f)
                EXPECT_EQ(KivGetFirstHalfEdgeOnFace(cube.get(), f), nullptr);
        } else {
            EXPECT_EQ(error, kKivNoError);
            // The cube is not welded here, hence 30 edges and not 18.
            EXPECT_EQ(cube->edgeCount, 30);
        }
        cube.reset();
    });
}

TEST(KivHalfEdgeBuilder, RebuildingReplacesTheStructure) {
    const std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    ASSERT_EQ(Build(*cube, false), kKivNoError);
    // The second build goes from 30 edges to 18, so leftover edges or references from the first
    // would break the consistency check.
    ASSERT_EQ(Build(*cube, true), kKivNoError);
    ExpectConsistent(*cube);
    EXPECT_EQ(cube->edgeCount, 18);
}

// The incremental builder, fed the welded cube's corners, makes the same pairs of faces.
TEST(KivMeshEdgeHashTable, IncrementalEdgesPairTheSameFacesAsTheBuilder) {
    const std::unique_ptr<KivMesh> cube = MeshShapes::TriangulatedCube();
    ASSERT_EQ(Build(*cube, true), kKivNoError);
    std::set<std::pair<uint32_t, uint32_t>> built;
    for (int e = 0; e < cube->edgeCount; ++e) {
        const KivEdge& edge = cube->edges[e];
        // Sorting each pair makes it independent of which face got the first half.
        built.insert(std::minmax(edge.halves[0].face, edge.halves[1].face));
    }
    // The incremental path takes its cosine from the stored face normals, so they must be set
    // before the first connection is made.
    MeshShapes::SetFaceNormals(*cube);
    cube->edgeCount = 0;
    // The array is reused and has to start zeroed, because a half counts as present by its flag.
    // 36 is the worst case: 12 triangles with three edges each and none shared.
    std::memset(static_cast<void*>(cube->edges), 0, sizeof(KivEdge) * 36);

    KivMeshEdgeHashTable table;
    int maxEdges = 36;
    ASSERT_TRUE(table.Create(cube.get(), maxEdges));
    for (int f = 0; f < cube->faceCount; ++f) {
        const int32_t* v = cube->faces[f].vertexIndices;
        for (int k = 0; k < 3; ++k) {
            int error = -1;
            // The welded ids serve to find the matching edge, while the face's own indices are
            // what the half-edge stores. The origin check below tells the two apart.
            const KivHalfEdgeIndexT ref = UpdateVertexConnection(
                error, cube.get(), cube->weldMap[v[k]], cube->weldMap[v[(k + 1) % 3]], v[k],
                v[(k + 1) % 3], f, table, maxEdges);
            ASSERT_EQ(error, 0);
            const KivHalfEdge* half = KivGetHalfEdgeFromIndex(cube.get(), ref);
            ASSERT_NE(half, nullptr);
            EXPECT_EQ(half->face, static_cast<uint32_t>(f));
            EXPECT_EQ(half->origin, static_cast<uint32_t>(v[k]));
        }
    }
    ASSERT_EQ(cube->edgeCount, 18);
    std::set<std::pair<uint32_t, uint32_t>> incremental;
    for (int e = 0; e < cube->edgeCount; ++e) {
        const KivEdge& edge = cube->edges[e];
        ASSERT_EQ(KivGetNumOfAttachedFaces(&edge), 2);
        incremental.insert(std::minmax(edge.halves[0].face, edge.halves[1].face));
        const float* a = cube->faces[edge.halves[0].face].normal;
        const float* b = cube->faces[edge.halves[1].face].normal;
        EXPECT_FLOAT_EQ(edge.builderValue, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    }
    EXPECT_EQ(incremental, built);
}

TEST(KivMeshEdgeHashTable, ReportsTheEdgeLimitAndNeverSearchesAnEmptyTable) {
    const std::unique_ptr<KivMesh> mesh =
        MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    // Two triangles need at most six edges, so the limit is reached by exactly six unmatched
    // half-edges.
    mesh->edges = static_cast<KivEdge*>(KIV_ALLOC(6 * sizeof(KivEdge), true));
    std::memset(static_cast<void*>(mesh->edges), 0, 6 * sizeof(KivEdge));
    int maxEdges = 6;

    // A table never created has no buckets: every half-edge starts an edge of its own, also
    // for negative ids.
    KivMeshEdgeHashTable empty;
    int error = -1;
    for (int k = 0; k < 3; ++k) {
        UpdateVertexConnection(error, mesh.get(), -k - 1, k, 0, 1, 0, empty, maxEdges);
        EXPECT_EQ(error, 0);
        // This runs the call above backwards and would complete its edge if a table could be
        // searched. Here it starts another one, giving six edges after three rounds.
        UpdateVertexConnection(error, mesh.get(), k, -k - 1, 1, 0, 1, empty, maxEdges);
        EXPECT_EQ(error, 0);
    }
    EXPECT_EQ(mesh->edgeCount, 6);
    // A seventh edge does not fit: the call reports the limit, its reference resolves to no
    // half-edge and the count stays at six.
    const KivHalfEdgeIndexT ref =
        UpdateVertexConnection(error, mesh.get(), 7, 8, 0, 1, 0, empty, maxEdges);
    EXPECT_EQ(error, KivMeshEdgeHashTable::kEdgeLimitReached);
    EXPECT_EQ(KivGetHalfEdgeFromIndex(mesh.get(), ref), nullptr);
    EXPECT_EQ(mesh->edgeCount, 6);

    // With a table the second direction completes the first edge.
    mesh->edgeCount = 0;
    std::memset(static_cast<void*>(mesh->edges), 0, 6 * sizeof(KivEdge));
    KivMeshEdgeHashTable table;
    ASSERT_TRUE(table.Create(mesh.get(), maxEdges));
    const KivHalfEdgeIndexT first =
        UpdateVertexConnection(error, mesh.get(), -3, 4, 0, 1, 0, table, maxEdges);
    const KivHalfEdgeIndexT second =
        UpdateVertexConnection(error, mesh.get(), 4, -3, 1, 0, 1, table, maxEdges);
    // The reverse direction finds the edge by its ids, one of them negative, and gets the same
    // edge number with the SecondHalf bit, without using up another edge.
    EXPECT_EQ(second, first | KivHalfEdgeIndex::SecondHalf);
    EXPECT_EQ(mesh->edgeCount, 1);
}

}  // namespace
