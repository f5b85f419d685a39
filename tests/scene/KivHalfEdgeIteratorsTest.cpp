/*
 * Checks the iterators that walk a half-edge mesh: around a vertex by edges or faces, around a
 * face, and over all half-edges. Built welds a mesh and builds its half-edges, which the iterators
 * need. The ring tests start from every half-edge of several shapes and compare the visits with
 * Incidence, which collects the same neighbours by scanning the whole mesh without following
 * links. Smaller tests fix the order of steps, the turn at a border and the results for invalid
 * indices.
 */
#include "scene/source/KivHalfEdgeIterators.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivHalfEdgeBuilder.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "tests/scene/MeshShapes.h"

namespace {

uint32_t Welded(const KivMesh& mesh, uint32_t v) {
    return mesh.weldMap != nullptr ? static_cast<uint32_t>(mesh.weldMap[v]) : v;
}

// Takes the mesh over and hands it back once it is welded and its half-edges are built.
std::unique_ptr<KivMesh> Built(std::unique_ptr<KivMesh> mesh) {
    KivMeshVertexWelder welder;
    EXPECT_TRUE(welder.WeldMesh(mesh.get()));
    int error = -1;
    KivHalfEdgeBuilder builder(mesh.get());
    builder.BuildHalfEdges(error);
    EXPECT_EQ(error, 0);
    return mesh;
}

// Lists the halves by edge number, first half before second. The whole-mesh iterator is compared
// with this exact order.
std::vector<KivHalfEdge*> PresentHalves(const KivMesh& mesh) {
    std::vector<KivHalfEdge*> halves;
    for (int e = 0; e < mesh.edgeCount; ++e)
        for (KivHalfEdge& h : mesh.edges[e].halves)
            if (h.present != 0) halves.push_back(&h);
    return halves;
}

// The edges and faces at each welded vertex, by brute force over the whole mesh.
struct Incidence {
    // Keys are welded ids, so copies of a vertex share one entry. The edges are held by address,
    // so the mesh must outlive this object and must not be rebuilt meanwhile.
    std::map<uint32_t, std::set<const KivEdge*>> edges;
    std::map<uint32_t, std::set<int>> faces;
    std::map<const KivEdge*, std::set<uint32_t>> ends;

    explicit Incidence(const KivMesh& mesh) {
        for (int e = 0; e < mesh.edgeCount; ++e) {
            // The first half is enough, as it is present on every edge and names both ends.
            const KivHalfEdge& h = mesh.edges[e].halves[0];
            for (const uint32_t v : {Welded(mesh, h.origin), Welded(mesh, h.destination)}) {
                edges[v].insert(&mesh.edges[e]);
                ends[&mesh.edges[e]].insert(v);
            }
        }
        for (int f = 0; f < mesh.faceCount; ++f) {
            if (KivGetFirstHalfEdgeOnFace(&mesh, f) == nullptr) continue;
            for (int k = 0; k < 3; ++k)
                faces[Welded(mesh, static_cast<uint32_t>(mesh.faces[f].vertexIndices[k]))].insert(
                    f);
        }
    }
};

struct Shape {
    std::string name;
    std::unique_ptr<KivMesh> mesh;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    shapes.push_back({"flat grid", Built(MeshShapes::FlatGrid(4, 3))});
    shapes.push_back({"cube", Built(MeshShapes::TriangulatedCube())});
    shapes.push_back({"sphere", Built(MeshShapes::LatitudeLongitudeSphere(8, 5))});
    shapes.push_back({"torus", Built(MeshShapes::Torus(7, 5))});
    shapes.push_back({"triangle", Built(MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                                 {{0, 1, 2}}))});
    // A grid with one cell's two triangles missing: border vertices inside the mesh.
    std::unique_ptr<KivMesh> holed = MeshShapes::FlatGrid(3, 3);
    // Each cell has two triangles, so faces 8 and 9 make up cell 4, the centre of the 3 by 3 grid.
    // A corner count of 4 makes the builder skip them, so it has to be set before Built runs.
    holed->faces[8].cornerCount = 4;  // the middle cell takes no part
    holed->faces[9].cornerCount = 4;
    shapes.push_back({"grid with a hole", Built(std::move(holed))});
    return shapes;
}

TEST(KivEdgeRingIterator, VisitsEveryEdgeAtTheVertexOnceFromEveryStart) {
    for (const Shape& shape : Shapes()) {
        const KivMesh& mesh = *shape.mesh;
        const Incidence incidence(mesh);
        for (KivHalfEdge* start : PresentHalves(mesh)) {
            const uint32_t v = Welded(mesh, start->origin);
            // A multiset keeps repeated visits, so an edge visited twice fails the comparison
            // where a set would hide it.
            std::multiset<const KivEdge*> visited;
            for (KivEdgeRingIterator ring(&mesh, start->self); !ring.End(); ring.Next()) {
                const KivEdge* edge = ring.Edge();
                visited.insert(edge);
                // The limit turns a ring that never closes into a failure instead of an endless
                // loop.
                ASSERT_LE(visited.size(), 64u) << shape.name << ": the ring does not end";
                // The centre vertex and the reported other vertex together must be the two ends of
                // the edge, compared by welded id.
                std::set<uint32_t> ends = {v, Welded(mesh, ring.OtherVertId())};
                EXPECT_EQ(ends, incidence.ends.at(edge)) << shape.name;
                // At a border an edge may have only an incoming or only an outgoing half at this
                // vertex, so either may be null.
                if (const KivHalfEdge* out = ring.HalfEdgeOut()) {
                    EXPECT_EQ(Welded(mesh, out->origin), v) << shape.name;
                }
                if (const KivHalfEdge* in = ring.HalfEdgeIn()) {
                    EXPECT_EQ(Welded(mesh, in->destination), v) << shape.name;
                }
            }
            const std::multiset<const KivEdge*> expected(incidence.edges.at(v).begin(),
                                                         incidence.edges.at(v).end());
            EXPECT_EQ(visited, expected) << shape.name << " at vertex " << v;
        }
    }
}

TEST(KivFaceRingIterator, VisitsEveryFaceAtTheVertexOnceFromEveryStart) {
    for (const Shape& shape : Shapes()) {
        const KivMesh& mesh = *shape.mesh;
        const Incidence incidence(mesh);
        for (KivHalfEdge* start : PresentHalves(mesh)) {
            const uint32_t v = Welded(mesh, start->origin);
            std::multiset<int> visited;
            for (KivFaceRingIterator ring(&mesh, start); !ring.End(); ring.Next()) {
                visited.insert(ring.Face());
                ASSERT_LE(visited.size(), 64u) << shape.name << ": the ring does not end";
                // Unlike an edge, a face at the vertex has an outgoing half-edge there even at a
                // border, so null is not allowed here.
                ASSERT_NE(ring.HalfEdgeOut(), nullptr) << shape.name;
            }
            const std::multiset<int> expected(incidence.faces.at(v).begin(),
                                              incidence.faces.at(v).end());
            EXPECT_EQ(visited, expected) << shape.name << " at vertex " << v;
        }
    }
}

TEST(KivEdgeRingIterator, TurnsAroundAnInteriorVertexWithoutReversing) {
    const std::unique_ptr<KivMesh> grid = Built(MeshShapes::FlatGrid(4, 3));
    // Four cells across make five vertices per row, so vertex (1, 1) has the id 6.
    const uint32_t interior = 1 * 5 + 1;  // vertex (1, 1): six edges
    int starts = 0;
    for (KivHalfEdge* start : PresentHalves(*grid)) {
        if (start->origin != interior) continue;
        ++starts;
        int steps = 0;
        for (KivEdgeRingIterator ring(grid.get(), start); !ring.End(); ring.Next()) {
            // Around an interior vertex every twin exists, so the ring closes by itself and never
            // has to turn back to the start.
            EXPECT_FALSE(ring.Reversed());
            ++steps;
        }
        EXPECT_EQ(steps, 6);
    }
    EXPECT_EQ(starts, 6);
}

TEST(KivEdgeRingIterator, AtACornerOfOneTriangleVisitsBothItsEdges) {
    const std::unique_ptr<KivMesh> triangle =
        Built(MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    // Half-edge 0 runs from vertex 0 to vertex 1.
    KivEdgeRingIterator ring(triangle.get(), triangle->faces[0].halfEdges[0]);  // at vertex 0
    ASSERT_FALSE(ring.End());
    EXPECT_FALSE(ring.Reversed());
    EXPECT_EQ(ring.OtherVertId(), 1u);
    ring.Next();  // the start's twin is missing: reverse at once
    ASSERT_FALSE(ring.End());
    EXPECT_TRUE(ring.Reversed());
    EXPECT_EQ(ring.OtherVertId(), 2u);
    // The edge between 2 and 0 has only the half running into vertex 0, so nothing leads out. Code
    // that walks a ring over a border has to expect this.
    EXPECT_EQ(ring.HalfEdgeOut(), nullptr);
    ring.Next();
    EXPECT_TRUE(ring.End());
}

TEST(KivHalfEdgeLoopIterator, WalksAFaceByItsNextLinks) {
    const std::unique_ptr<KivMesh> mesh = Built(MeshShapes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2, 3}, {0, 2, 3}}));
    // Face 1 is a quad, which gets no half-edges, so only the triangles can be walked.
    for (const int f : {0, 2}) {
        const KivFace& face = mesh->faces[f];
        KivHalfEdgeLoopIterator byFace(mesh.get(), f);
        KivHalfEdgeLoopIterator byRef(mesh.get(), face.halfEdges[1]);
        KivHalfEdgeLoopIterator byHalf(mesh.get(),
                                       KivGetHalfEdgeFromIndex(mesh.get(), face.halfEdges[2]));
        // Each row is the expected walk for one way of starting: from the face, which begins at
        // its first half-edge, from a reference, and from a half-edge pointer. All of them wrap
        // round and end after three steps.
        const KivHalfEdgeIndexT order[3][3] = {
            {face.halfEdges[0], face.halfEdges[1], face.halfEdges[2]},
            {face.halfEdges[1], face.halfEdges[2], face.halfEdges[0]},
            {face.halfEdges[2], face.halfEdges[0], face.halfEdges[1]}};
        KivHalfEdgeLoopIterator* loops[3] = {&byFace, &byRef, &byHalf};
        for (int l = 0; l < 3; ++l) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_FALSE(loops[l]->End());
                EXPECT_EQ(loops[l]->HalfEdge()->self, order[l][k]);
                loops[l]->Next();
            }
            EXPECT_TRUE(loops[l]->End());
        }
    }
    EXPECT_TRUE(KivHalfEdgeLoopIterator(mesh.get(), 1).End());  // the quad has no half-edges
    EXPECT_TRUE(KivHalfEdgeLoopIterator(mesh.get(), 7).End());  // no such face
    KivHalfEdge none;
    // A half-edge whose own index is None belongs to no loop, so the iterator is at its end from
    // the start.
    none.self = KivHalfEdgeIndex::None;
    EXPECT_TRUE(KivHalfEdgeLoopIterator(mesh.get(), &none).End());
}

TEST(KivMeshHalfEdgeIterator, VisitsEveryPresentHalfInEdgeOrder) {
    const std::unique_ptr<KivMesh> cube = Built(MeshShapes::TriangulatedCube());
    std::vector<KivHalfEdge*> visited;
    for (KivMeshHalfEdgeIterator it(cube.get()); !it.End(); it.Next())
        visited.push_back(it.HalfEdge());
    EXPECT_EQ(visited, PresentHalves(*cube));
    // The 18 edges of the welded cube have two halves each.
    EXPECT_EQ(visited.size(), 36u);

    // Two triangles wound against each other: border edges only, first halves only.
    const std::unique_ptr<KivMesh> borders = Built(MeshShapes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 3, 2}}));
    int count = 0;
    for (KivMeshHalfEdgeIterator it(borders.get()); !it.End(); it.Next()) {
        // Each border edge fills only its first slot, so the iterator must skip six empty second
        // ones.
        EXPECT_EQ(it.HalfEdge()->self & KivHalfEdgeIndex::SecondHalf, 0u);
        ++count;
    }
    EXPECT_EQ(count, 6);

    // A mesh without edges ends the iteration before the first step.
    KivMesh bare;
    EXPECT_TRUE(KivMeshHalfEdgeIterator(&bare).End());
}

TEST(KivHalfEdgeAccess, ResolvesOnlyPresentHalvesOfExistingEdges) {
    const std::unique_ptr<KivMesh> mesh = Built(MeshShapes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}));
    ASSERT_EQ(mesh->edgeCount, 5);
    int shared = 0, borders = 0;
    for (int e = 0; e < mesh->edgeCount; ++e) {
        const int faces = KivGetNumOfAttachedFaces(&mesh->edges[e]);
        shared += faces == 2 ? 1 : 0;
        borders += faces == 1 ? 1 : 0;
        const KivHalfEdgeIndexT first = static_cast<uint32_t>(e);
        const KivHalfEdgeIndexT second = first | KivHalfEdgeIndex::SecondHalf;
        EXPECT_EQ(KivGetHalfEdgeFromIndex(mesh.get(), first), &mesh->edges[e].halves[0]);
        // Looking up the opposite of a second half gives the first half even on a border edge,
        // where that second half is absent. The lookup tests the half it returns, not the one it
        // starts from.
        EXPECT_EQ(KivGetOppositeHalfEdge(mesh.get(), second), &mesh->edges[e].halves[0]);
        EXPECT_EQ(KivGetHalfEdgeFromIndex(mesh.get(), second) != nullptr, faces == 2);
        EXPECT_EQ(KivGetOppositeHalfEdge(mesh.get(), &mesh->edges[e].halves[0]) != nullptr,
                  faces == 2);
        // A set None bit makes a reference invalid, even when the rest of it names an existing
        // edge.
        EXPECT_EQ(KivGetHalfEdgeFromIndex(mesh.get(), first | KivHalfEdgeIndex::None), nullptr);
        EXPECT_EQ(KivGetOppositeHalfEdge(mesh.get(), first | KivHalfEdgeIndex::None), nullptr);
    }
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(borders, 4);
    // Valid edge numbers run from 0 to 4, so 5 is the first one out of range.
    EXPECT_EQ(KivGetHalfEdgeFromIndex(mesh.get(), 5u), nullptr);  // past the last edge
    EXPECT_EQ(KivGetFirstHalfEdgeOnFace(mesh.get(), 1),
              KivGetHalfEdgeFromIndex(mesh.get(), mesh->faces[1].halfEdges[0]));
    // A negative face number gives null too, so callers can pass on a face that was not found.
    EXPECT_EQ(KivGetFirstHalfEdgeOnFace(mesh.get(), -1), nullptr);
}

}  // namespace
