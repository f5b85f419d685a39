/*
 * Polygons are cut into triangles and the result is judged by geometry: total area, winding about
 * a reference normal, and whether a point is covered. Most tests build a mesh with one polygon,
 * store its face normal, tessellate it and then measure the triangles, which are kept on the face
 * as corner numbers. A skip flag goes in and out of each tessellation; when set on entry, the
 * polygon's hull is covered instead of its outline. The last tests go one step further and replace
 * the mesh's faces by triangles, including when memory runs out.
 */
#include "scene/source/KivFaceTessellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "base/math/KivTriangulator.h"
#include "base/source/KivException.h"
#include "scene/source/KivFaceNormals.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

using HostMeshes::Vec;

// Corner k becomes vertex k, so corner numbers and vertex indices agree in these meshes. The
// coordinates are narrowed to float here, which is why areas are later compared with a tolerance.
std::unique_ptr<KivMesh> OnePolygon(const std::vector<Vec>& corners) {
    std::vector<HostMeshes::Point> points;
    HostMeshes::Index polygon;
    for (const Vec& c : corners) {
        polygon.push_back(static_cast<int>(points.size()));
        points.push_back(
            {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
    }
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(points, {polygon});
    KivCalculateAndStoreFaceNormal(mesh.get(), 0);  // as preparation stores it
    return mesh;
}

std::vector<Vec> InPlane(const std::vector<std::array<double, 2>>& xy,
                         const HostMeshes::Plane& plane) {
    std::vector<Vec> corners;
    for (const auto& p : xy)
        corners.push_back(plane.Embed(p[0], p[1]));
    return corners;
}

std::vector<Vec> InXY(const std::vector<std::array<double, 2>>& xy) {
    return InPlane(xy, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

// The error starts at -1, so a result of 0 shows that the call itself wrote it. The skip flag is
// passed by reference, and callers check what it holds afterwards.
int Tessellate(KivFace& face, KivMesh& mesh, bool& skip) {
    int err = -1;
    KivTesselateFace(err, face, mesh.vertices, skip);
    return err;
}

struct Coverage {
    double area = 0.0;  // sum of the triangles' areas
    int positive = 0;   // triangles turning along the reference normal
    int negative = 0;
    bool cornersOnly = true;
    bool distinctCorners = true;
};

// The stored triangles hold corner numbers within the face, so each one goes through vertexIndices
// to reach a position. A triangle counts as positive only when its area vector has a positive dot
// product with the reference; a zero product, as from a triangle without area, counts as negative.
Coverage Measure(const KivMesh& mesh, const KivFace& face, const Vec& reference) {
    Coverage c;
    for (int t = 0; t < face.tessellationTriangleCount; ++t) {
        const int32_t* tri = face.tessellationTriangles[t];
        for (int k = 0; k < 3; ++k)
            c.cornersOnly = c.cornersOnly && tri[k] >= 0 && tri[k] < face.cornerCount;
        c.distinctCorners =
            c.distinctCorners && tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2];
        const Vec a = HostMeshes::DoubleArea(HostMeshes::At(mesh, face.vertexIndices[tri[0]]),
                                             HostMeshes::At(mesh, face.vertexIndices[tri[1]]),
                                             HostMeshes::At(mesh, face.vertexIndices[tri[2]]));
        c.area += 0.5 * HostMeshes::Length(a);
        (HostMeshes::Dot(a, reference) > 0 ? c.positive : c.negative)++;
    }
    return c;
}

Vec StoredNormal(const KivFace& face) {
    return {face.normal[0], face.normal[1], face.normal[2]};
}

// A point is inside a triangle when it lies on the same side of all three edges. Both sign
// patterns are accepted, so winding does not matter; a point exactly on an edge is not inside.
// Only x and y are read, so the face must lie in a plane that does not collapse in that view.
bool Contains(const KivMesh& mesh, const KivFace& face, double x, double y) {
    for (int t = 0; t < face.tessellationTriangleCount; ++t) {
        double s[3];
        for (int k = 0; k < 3; ++k) {
            const float* p = mesh.vertices[face.vertexIndices[face.tessellationTriangles[t][k]]];
            const float* q =
                mesh.vertices[face.vertexIndices[face.tessellationTriangles[t][(k + 1) % 3]]];
            s[k] = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
        }
        if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0)) return true;
    }
    return false;
}

}  // namespace

TEST(FaceTessellation, SimplePolygonsInAnyPlaneGiveNMinusTwoTrianglesOfTheirArea) {
    // The fixed seed repeats the same polygons in each run, so a trial number in a failure message
    // can be traced again.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> corners(4, 24);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = corners(rng);
        const auto xy = HostMeshes::StarPolygon(n, rng);
        const HostMeshes::Plane plane = HostMeshes::RandomPlane(rng);
        const std::vector<Vec> polygon = InPlane(xy, plane);
        std::unique_ptr<KivMesh> mesh = OnePolygon(polygon);
        KivFace& face = mesh->faces[0];
        bool skip = false;
        ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
        EXPECT_FALSE(skip);
        ASSERT_EQ(face.tessellationTriangleCount, n - 2) << "trial " << trial;
        const Coverage c = Measure(*mesh, face, StoredNormal(face));
        EXPECT_TRUE(c.cornersOnly);
        EXPECT_TRUE(c.distinctCorners);
        // The margin grows with the polygon: an area of 9 may be off by 1e-3. Together with the
        // count of n - 2 and the single winding checked here, a matching area rules out gaps and
        // overlaps.
        EXPECT_NEAR(c.area, HostMeshes::PolygonArea(polygon), 1e-4 * (1 + c.area))
            << "trial " << trial;
        // Counter-clockwise about the stored face normal, all of them.
        EXPECT_EQ(c.negative, 0) << "trial " << trial;
    }
}

TEST(FaceTessellation, PolygonsWithCollinearFirstCornersKeepTheirAreaInEveryOrientation) {
    // The first three corners lie on one line, so the stored normal is only the default
    // (0, 0, 1); upright polygons must not collapse onto a line.
    const std::vector<std::array<double, 2>> xy = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}};
    std::mt19937 rng(7);
    std::vector<HostMeshes::Plane> planes = {
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // the XZ plane, upright
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // the YZ plane
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (int i = 0; i < 20; ++i) {
        // Through the origin, so that the first three corners stay exactly collinear in float.
        HostMeshes::Plane plane = HostMeshes::RandomPlane(rng);
        plane.origin = {0, 0, 0};
        planes.push_back(plane);
    }
    for (const HostMeshes::Plane& plane : planes) {
        const std::vector<Vec> polygon = InPlane(xy, plane);
        std::unique_ptr<KivMesh> mesh = OnePolygon(polygon);
        KivFace& face = mesh->faces[0];
        // Confirms the setup: a normal other than the default would mean that rounding had bent
        // the first three corners off their line, and the case would no longer be tested.
        EXPECT_EQ(StoredNormal(face), (Vec{0, 0, 1}));
        bool skip = false;
        ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
        EXPECT_EQ(face.tessellationTriangleCount, 4);
        // Measured against the plane's own normal, since the stored default says nothing about how
        // this polygon is turned. For the same reason either winding is accepted below, as long as
        // all triangles share it.
        const Coverage c = Measure(*mesh, face, plane.normal);
        // The outline encloses 3: the rectangle from (0, 0) to (2, 1) has area 2, and the triangle
        // (0, 1), (2, 1), (1, 2) on top of it adds 1.
        EXPECT_NEAR(c.area, 3.0, 1e-5);
        EXPECT_TRUE(c.positive == 0 || c.negative == 0) << "mixed windings";
    }
}

TEST(FaceTessellation, SelfCrossingPolygonsAreCoveredByTheirHull) {
    // A bow-tie: its edges (1, 2) and (3, 0) cross at (1, 0.5).
    const std::vector<Vec> bowTie = {{0, 0, 0}, {2, 1, 0}, {2, 0, 0}, {0, 1, 0}};
    std::unique_ptr<KivMesh> mesh = OnePolygon(bowTie);
    KivFace& face = mesh->faces[0];
    bool skip = false;
    ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
    // The crossing is a rejected result, not a failure of the constrained run.
    EXPECT_FALSE(skip);
    // The four corners are those of a 2 by 1 rectangle. Its hull therefore takes two triangles
    // with area 2, although the two lobes of the bow-tie fill only half of it.
    ASSERT_EQ(face.tessellationTriangleCount, 2);
    const Coverage c = Measure(*mesh, face, StoredNormal(face));
    EXPECT_TRUE(c.cornersOnly);
    EXPECT_NEAR(c.area, 2.0, 1e-6);
    EXPECT_EQ(c.negative, 0);
}

TEST(FaceTessellation, ConcavitiesStayOpenUnlessTheConstrainedRunIsSkipped) {
    // An L of area 3 whose notch holds (1.3, 1.3), inside the hull.
    const std::vector<Vec> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    // The same outline runs both ways. With the flag clear the notch stays open; with it set the
    // hull also covers the triangle (2, 1), (1, 2), (1, 1), which adds 0.5 to the area of 3.
    for (bool skipOnEntry : {false, true}) {
        std::unique_ptr<KivMesh> mesh = OnePolygon(l);
        KivFace& face = mesh->faces[0];
        bool skip = skipOnEntry;
        ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
        // The flag comes back as it went in: a successful constrained run does not set it, and a
        // skipped one does not clear it.
        EXPECT_EQ(skip, skipOnEntry);
        const Coverage c = Measure(*mesh, face, {0, 0, 1});
        // (1.3, 1.3) is past the inner corner (1, 1) but within the hull edge x + y = 3, so it is
        // covered only when the notch is filled.
        EXPECT_EQ(Contains(*mesh, face, 1.3, 1.3), skipOnEntry);
        EXPECT_NEAR(c.area, skipOnEntry ? 3.5 : 3.0, 1e-6);
        // The hull's Delaunay triangulation has 2·6 − 2 − 5 triangles, (1, 1) being inside.
        EXPECT_EQ(face.tessellationTriangleCount, skipOnEntry ? 5 : 4);
    }
}

TEST(FaceTessellation, ConvexQuadsTakeTheDelaunayDiagonalOfTheTriangulator) {
    // In the XY plane with the first edge along +x the projection is the identity up to the
    // fast normalisation's scale, so, away from cocircular corners, the stored triangles must
    // be the triangulator's on the same points.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::vector<std::array<double, 2>> xy = {{0, 0},
                                                       {2 + jitter(rng), 0},
                                                       {2 + jitter(rng), 1 + jitter(rng)},
                                                       {jitter(rng), 1 + jitter(rng)}};
        std::unique_ptr<KivMesh> mesh = OnePolygon(InXY(xy));
        KivFace& face = mesh->faces[0];
        bool skip = false;
        ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
        ASSERT_EQ(face.tessellationTriangleCount, 2);
        // The triangulator takes x and y in turn, so corner k sits at 2k and 2k + 1. The values
        // are read back from the mesh, so both sides start from the same floats.
        std::vector<double> flat;
        for (int k = 0; k < 4; ++k) {
            flat.push_back(mesh->vertices[k][0]);
            flat.push_back(mesh->vertices[k][1]);
        }
        // Corner 3 against the circle through 0, 1, 2 (counter-clockwise).
        double m[3][3];
        // Each row is one of corners 0 to 2 relative to corner 3, followed by its squared distance
        // from it. The determinant of these rows is positive when corner 3 lies inside the circle
        // and zero when it lies on it.
        for (int r = 0; r < 3; ++r) {
            const double x = flat[2 * r] - flat[6], y = flat[2 * r + 1] - flat[7];
            m[r][0] = x, m[r][1] = y, m[r][2] = x * x + y * y;
        }
        const double inCircle = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // Near zero the four corners almost share a circle and both diagonals are nearly equally
        // good, so a small difference in scale or rounding could flip the choice.
        if (std::abs(inCircle) < 0.05) continue;
        const KivTriangulation reference = KivTriangulatePolygon(flat, 1000);
        ASSERT_EQ(reference.TriangleCount(), 2);
        // The match is exact, including the order of the triangles and the corner each one starts
        // from.
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(face.tessellationTriangles[t][k], reference.triangles[t][k]);
        }
        ++compared;
    }
    // Keeps the comparison from becoming empty: if the filter above dropped 100 or more of the 400
    // quads, the test would fail rather than pass on few samples.
    EXPECT_GT(compared, 300);
}

TEST(FaceTessellation, DegenerateAndNonFinitePolygonsBecomeTheirFirstTriangle) {
    struct Case {
        const char* what;
        std::vector<Vec> corners;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"last corner repeats the first", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"all corners within 1e-13", {{0, 0, 0}, {1e-13, 0, 0}, {1e-13, 1e-13, 0}, {0, 1e-13, 0}}},
        {"a NaN coordinate", {{0, 0, 0}, {1, nan, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"an infinite coordinate", {{0, 0, 0}, {1, 0, 0}, {1, 1, INFINITY}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivMesh> mesh = OnePolygon(c.corners);
        KivFace& face = mesh->faces[0];
        bool skip = false;
        ASSERT_EQ(Tessellate(face, *mesh, skip), 0) << c.what;
        // A clean polygon with these corners would give two or three triangles. Here the call
        // still reports success but keeps one triangle, made of corners 0, 1 and 2 whatever their
        // positions.
        ASSERT_EQ(face.tessellationTriangleCount, 1) << c.what;
        EXPECT_EQ(
            std::vector<int>(face.tessellationTriangles[0], face.tessellationTriangles[0] + 3),
            (std::vector<int>{0, 1, 2}))
            << c.what;
        // The repair reaches the mesh's shared vertex array, so no NaN or infinity is left for
        // whoever reads the vertices next.
        for (int v = 0; v < mesh->vertexCount; ++v)
            for (int a = 0; a < 3; ++a)
                EXPECT_TRUE(std::isfinite(mesh->vertices[v][a])) << c.what;
    }
}

TEST(FaceTessellation, CoincidentFirstCornersTakeTheAxisFromALaterOne) {
    const std::vector<Vec> quad = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::unique_ptr<KivMesh> mesh = OnePolygon(quad);
    KivFace& face = mesh->faces[0];
    // Corners 0 and 1 coincide, so the first edge has no direction to offer as an axis. With the
    // normal fixed at +z, the projection depends only on finding a later edge; without one the
    // unit square would lose its area of 1.
    face.normal[0] = 0, face.normal[1] = 0, face.normal[2] = 1;
    bool skip = false;
    ASSERT_EQ(Tessellate(face, *mesh, skip), 0);
    const Coverage c = Measure(*mesh, face, {0, 0, 1});
    EXPECT_NEAR(c.area, 1.0, 1e-6);
    EXPECT_EQ(c.negative, 0);
}

TEST(FaceTessellation, TrianglesAndShortFacesAreLeftAlone) {
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1}, {}});
    // Faces with three, two and no corners all succeed with a tessellation count of 0. For a
    // triangle this means that its own corners are the triangle, so readers of the count must
    // handle 0.
    for (int f = 0; f < 3; ++f) {
        bool skip = false;
        int err = -1;
        KivTesselateFace(err, mesh->faces[f], mesh->vertices, skip);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(mesh->faces[f].tessellationTriangleCount, 0);
    }
}

TEST(FaceTriangulation, PolygonsSplitIntoTrianglesThatKeepTheirAttributes) {
    // A two-corner face, a quad with attribute arrays of its own and one that aliases its
    // vertex indices, and a triangle.
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}},
                                 {{0, 1}, {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 4}});
    HostMeshes::SetNormals(*mesh, {{0, 0, 1}, {0, 0, -1}}, {{}, {0, 0, 0, 0}, {}, {}});
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{}, {3, 2, 1, 0}, {}, {}});
    // Each face gets values derived from its number, so every output triangle can be traced back
    // to its source: material 11 can only come from face 1.
    for (int f = 0; f < mesh->faceCount; ++f) {
        mesh->faces[f].materialIndex = 10 + f;
        mesh->faces[f].flags = 100u + f;
        mesh->faces[f].hostWord = 200u + f;
        KivCalculateAndStoreFaceNormal(mesh.get(), f);
    }
    // Taken before the call, because the faces are rearranged and the triangle will no longer be
    // at index 3.
    const int32_t* triangleIndices = mesh->faces[3].vertexIndices;
    int err = 0;
    KivTriangulateFaces(err, mesh.get());
    ASSERT_EQ(err, 0);
    // The two-corner face is dropped, each quad gives two triangles and the triangle stays one: 0
    // + 2 + 2 + 1 = 5.
    ASSERT_EQ(mesh->faceCount, 5);
    for (int f = 0; f < 4; ++f) {
        const KivFace& face = mesh->faces[f];
        // Source order is kept: outputs 0 and 1 come from face 1, outputs 2 and 3 from face 2.
        // Face 2 lists its corners the other way round, hence the normal of -1 in z.
        const int from = f < 2 ? 1 : 2;
        EXPECT_EQ(face.cornerCount, 3);
        EXPECT_EQ(face.materialIndex, 10 + from);
        EXPECT_EQ(face.flags, 100u + from);
        EXPECT_EQ(face.hostWord, 200u + from);
        EXPECT_EQ(face.tessellationTriangleCount, 0);
        EXPECT_FLOAT_EQ(face.normal[2], from == 1 ? 1.0f : -1.0f);
        for (int k = 0; k < 3; ++k) {
            const int v = face.vertexIndices[k];
            if (from == 1) {
                // Face 1 had its own normal and UV indices, so its triangles must carry separate
                // arrays, picked by corner. Its UV list {3, 2, 1, 0} sends vertex v to 3 - v.
                EXPECT_NE(face.normalIndices, face.vertexIndices);
                EXPECT_EQ(face.normalIndices[k], 0);
                EXPECT_EQ(face.uvIndices[k], 3 - v);  // the quad's own UV mapping
            } else {
                // Compares pointers, not contents: where the source face shared one index array
                // for all attributes, the new triangles must share theirs as well.
                EXPECT_EQ(face.uvIndices, face.vertexIndices);
                EXPECT_EQ(face.normalIndices, face.vertexIndices);
            }
        }
    }
    EXPECT_EQ(mesh->faces[4].vertexIndices, triangleIndices) << "the triangle moves whole";
}

TEST(FaceTriangulation, AMeshOfTrianglesKeepsItsFaceArray) {
    std::unique_ptr<KivMesh> mesh = MeshShapes::TriangulatedCube();
    const KivFace* faces = mesh->faces;
    int err = 0;
    KivTriangulateFaces(err, mesh.get());
    EXPECT_EQ(err, 0);
    // The pointer itself must be unchanged: with nothing to split, the array is neither replaced
    // nor copied.
    EXPECT_EQ(mesh->faces, faces);
    EXPECT_EQ(mesh->faceCount, 12);
}

TEST(FaceTriangulation, OutOfMemoryLeavesTheOldFacesAndNoLeak) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        // The mesh is built inside Reliably, so the outcomes below concern the triangulation and
        // not the setup.
        hooks.Reliably([&] {
            mesh =
                HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}},
                                         {{0, 1, 2, 3}, {0, 1, 2}, {3, 2, 4, 1, 0}, {0, 1}});
            HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 1}}, {{0, 0, 1, 1}, {}, {}, {0, 1}});
            for (int f = 0; f < mesh->faceCount; ++f)
                KivCalculateAndStoreFaceNormal(mesh.get(), f);
        });
        int err = 0;
        try {
            KivTriangulateFaces(err, mesh.get());
        } catch (const kiv_exception& e) {
            // Running out of memory shows in one of two ways, this exception or the error value
            // below. After the exception the mesh must be as before: four faces, with the pentagon
            // still whole.
            EXPECT_EQ(e.Code(), 3u);
            EXPECT_EQ(mesh->faceCount, 4);
            EXPECT_EQ(mesh->faces[2].cornerCount, 5);
            return;
        }
        if (err != 0) {
            EXPECT_EQ(err, 3);  // a tessellation that could not be stored
            return;
        }
        // When all allocations succeed, the quad gives 2 triangles, the triangle 1, the
        // five-cornered face 3 and the two-corner face none.
        EXPECT_EQ(mesh->faceCount, 6);
    });
}
