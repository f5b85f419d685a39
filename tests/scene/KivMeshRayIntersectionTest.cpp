/*
 * Checks the ray tests on meshes by comparing them with exact answers worked out independently.
 * For the unit cube, NearestBoxHit computes the expected point in double, and ClearOfEdges first
 * drops rays that pass so close to an edge that rounding could decide between hit and miss. The
 * remaining cases use a few triangles with hand-computed results for winding, nearest hit,
 * distance limit, bad input, tessellated faces and vertex transforms. Throughout, a ray is treated
 * as a whole line, so a hit behind the origin counts.
 */
#include "scene/source/KivMeshRayIntersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/UnifiedMeshes.h"

namespace {

using gml::Direction;
using gml::Point;

// The meeting point of the line o + t·d with the box [0, 1]³ nearest to o, counting points
// behind o (slab method in double).
std::optional<gml::Vector4f> NearestBoxHit(const gml::Vector4f& o, const gml::Vector4f& d) {
    // enter and leave bound the part of the line inside the slabs handled so far, starting from
    // the whole line. The direction needs at least one nonzero component, or both would stay
    // infinite and the point would be NaN.
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        // A line parallel to this pair of walls never crosses them: it misses if it lies outside
        // the slab, and otherwise the slab sets no bound. Dividing by the zero would give infinity
        // or NaN.
        if (d[a] == 0.0f) {
            if (o[a] < 0.0f || o[a] > 1.0f) return std::nullopt;
            continue;
        }
        double t0 = (0.0 - o[a]) / d[a], t1 = (1.0 - o[a]) / d[a];
        // For a negative direction the wall at 1 is met first, so the two values are put in order
        // before they narrow the interval.
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (enter > leave) return std::nullopt;
    // The smaller absolute value wins, whichever side it lies on. From (0.25, 0.5, 0.5) along +x,
    // enter is -0.25 and leave is 0.75, so the answer is (0, 0.5, 0.5), behind the origin.
    const double t = std::fabs(enter) < std::fabs(leave) ? enter : leave;
    return Point(static_cast<float>(o[0] + t * d[0]), static_cast<float>(o[1] + t * d[1]),
                 static_cast<float>(o[2] + t * d[2]));
}

// The line's closest approach to the box's edges and corners is more than margin away, so
// that a float test and the exact answer must agree on hit or miss.
bool ClearOfEdges(const gml::Vector4f& o, const gml::Vector4f& d, float margin) {
    for (int a = 0; a < 3; ++a) {
        // A line parallel to the wall has no crossing point to examine.
        if (d[a] == 0.0f) continue;
        for (double wall : {0.0, 1.0}) {
            const double t = (wall - o[a]) / d[a];
            // The crossing is judged by its other two coordinates. With margin 0.001, a crossing
            // of x = 0 at (0.5, 1.0004) is too close to an edge and rejects the ray. At (1.2,
            // 0.0001) one coordinate is near a border, but the point lies well outside the wall,
            // so the ray may stay.
            int nearBorder = 0;
            bool inside = true;
            for (int b = 0; b < 3; ++b) {
                if (b == a) continue;
                const double c = o[b] + t * d[b];
                if (std::fabs(c) < margin || std::fabs(c - 1.0) < margin) ++nearBorder;
                if (c < -margin || c > 1.0 + margin) inside = false;
            }
            if (inside && nearBorder > 0) return false;
        }
    }
    return true;
}

// The fourth lane is compared too, so a hit must carry the same w as a Point and not just the
// right position.
void ExpectNear(const gml::Vector4f& actual, const gml::Vector4f& expected, float tolerance) {
    for (int a = 0; a < 4; ++a)
        EXPECT_NEAR(actual[a], expected[a], tolerance) << "lane " << a;
}

std::unique_ptr<KivMesh> Triangles(const std::vector<MeshShapes::Point>& points,
                                   const std::vector<std::vector<int>>& triangles) {
    return UnifiedMeshes::FromTriangles(points, triangles);
}

const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

}  // namespace

TEST(KivMeshRayIntersection, HitsAgreeWithTheAnalyticBoxAlsoNearItsFaces) {
    std::unique_ptr<KivMesh> cube = UnifiedMeshes::Cube();
    std::mt19937 random(77);
    // The order in which the three arguments of Point are evaluated is unspecified, and
    // distributions differ between standard libraries. The fixed seed thus doesn't give the same
    // rays on every platform, and the counts at the end are lower bounds, not exact numbers.
    std::uniform_real_distribution<float> around(-3.0f, 4.0f), unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> across(0.02f, 0.98f);
    int hits = 0, checked = 0;
    for (int i = 0; i < 3000; ++i) {
        gml::Vector4f o, d;
        if (i % 3 == 0) {
            // Origins a hair inside or outside a face, rays in any direction.
            const int axis = i % 9 / 3;
            o = Point(across(random), across(random), across(random));
            o[axis] = (i % 2 ? 1.0f : 0.0f) + (i % 4 < 2 ? 1e-4f : -1e-4f);
            d = Direction(unit(random), unit(random), unit(random));
        } else {
            o = Point(around(random), around(random), around(random));
            // Aim at a point of the box or just beside it.
            const gml::Vector4f aim =
                Point(across(random) * 1.2f - 0.1f, across(random) * 1.2f - 0.1f,
                      across(random) * 1.2f - 0.1f);
            d = aim - o;
        }
        if (!ClearOfEdges(o, d, 1e-3f)) continue;
        ++checked;
        const std::optional<gml::Vector4f> expected = NearestBoxHit(o, d);
        // Far from the box, so a call that reports a hit without storing the point fails the
        // comparison.
        gml::Vector4f hit = Point(-7, -7, -7);
        const bool found = KivIntersectRayWithMesh(cube.get(), kIdentity, o, d, hit);
        ASSERT_EQ(found, expected.has_value()) << "ray " << i;
        if (!found) continue;
        ++hits;
        ExpectNear(hit, *expected, 2e-4f);
    }
    // These bounds keep the test from passing on nothing: enough rays must survive the edge
    // filter, and enough of those must hit.
    EXPECT_GT(checked, 2000);
    EXPECT_GT(hits, checked / 3);
}

TEST(KivMeshRayIntersection, WorldMatrixPlacesTheMesh) {
    std::unique_ptr<KivMesh> cube = UnifiedMeshes::Cube();
    // Turn about z by 30 degrees, scale by 2, move to (5, 0, 0).
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const gml::Matrix4f world =
        gml::Matrix4f::FromColumns(Direction(2 * c, 2 * s, 0), Direction(-2 * s, 2 * c, 0),
                                   Direction(0, 0, 2), Point(5, 0, 0));
    // The exact answer is known only for the unit box, so each ray is taken into the cube's own
    // space. An affine map keeps the parameter t along the line, so the nearest hit there is also
    // the nearest in the world.
    const gml::Matrix4d toLocal = gml::Inverse(gml::Convert<double>(world));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> around(-4.0f, 10.0f);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const gml::Vector4f o = Point(around(random), around(random), around(random));
        // The target (6, 1, 1) is about (0.683, 0.183, 0.5) in the cube's space, well inside it,
        // so the rays aimed there should meet the cube.
        const gml::Vector4f d = Point(6, 1, 1) - o;
        const gml::Vector4f localO = gml::Convert<float>(toLocal * gml::Convert<double>(o));
        const gml::Vector4f localD = gml::Convert<float>(toLocal * gml::Convert<double>(d));
        if (!ClearOfEdges(localO, localD, 1e-3f)) continue;
        const std::optional<gml::Vector4f> local = NearestBoxHit(localO, localD);
        gml::Vector4f hit;
        ASSERT_EQ(KivIntersectRayWithMesh(cube.get(), world, o, d, hit), local.has_value());
        if (!local) continue;
        ++hits;
        ExpectNear(hit, world * *local, 1e-3f);
    }
    EXPECT_GT(hits, 100);
}

// A triangle is hit from its front and from its back. At (0.25, 0.25) x + y is 0.5, inside the
// hypotenuse x + y = 1, while (0.75, 0.75) gives 1.5 and misses. The coordinates are exact in
// float, which allows the comparison by equality.
TEST(KivMeshRayIntersection, TriangleIsHitWhateverItsWinding) {
    for (const std::vector<int>& corners : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 1}}) {
        std::unique_ptr<KivMesh> mesh = Triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {corners});
        gml::Vector4f hit;
        ASSERT_TRUE(KivTestTriangleRayIntersection(mesh.get(), 0, kIdentity, Point(0.25f, 0.25f, 5),
                                                   Direction(0, 0, -1), hit));
        EXPECT_EQ(hit, Point(0.25f, 0.25f, 0));
        EXPECT_FALSE(KivTestTriangleRayIntersection(
            mesh.get(), 0, kIdentity, Point(0.75f, 0.75f, 5), Direction(0, 0, -1), hit))
            << "beside the hypotenuse";
        EXPECT_FALSE(KivTestTriangleRayIntersection(
            mesh.get(), 0, kIdentity, Point(0.25f, 0.25f, 5), Direction(1, 0, 0), hit))
            << "parallel to the plane";
        EXPECT_FALSE(KivTestTriangleRayIntersection(
            mesh.get(), 1, kIdentity, Point(0.25f, 0.25f, 5), Direction(0, 0, -1), hit))
            << "no triangle 1";
    }
}

TEST(KivMeshRayIntersection, NearestHitWinsAndHitsBehindTheOriginCount) {
    const gml::Vector4f origin = Point(0.25f, 0.25f, 5), down = Direction(0, 0, -1);
    // The nearer layer, at distance 4, is listed after the one at distance 5, so returning the
    // first triangle hit would give z = 0.
    std::unique_ptr<KivMesh> layers = Triangles(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}, {3, 4, 5}});
    gml::Vector4f hit;
    ASSERT_TRUE(KivIntersectRayWithMesh(layers.get(), kIdentity, origin, down, hit));
    EXPECT_EQ(hit, Point(0.25f, 0.25f, 1));

    // The triangle lies 5 units above the origin while the ray points down, so its parameter is -5
    // and it must still be reported.
    std::unique_ptr<KivMesh> behind = Triangles({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, {{0, 1, 2}});
    ASSERT_TRUE(KivIntersectRayWithMesh(behind.get(), kIdentity, origin, down, hit));
    EXPECT_EQ(hit, Point(0.25f, 0.25f, 10));
}

TEST(KivMeshRayIntersection, HitsFartherThanTheLimitAreNotReported) {
    // 1e15 squared is about 31.6 million units.
    for (const auto& [z, reported] : {std::pair{3.0e7f, true}, std::pair{3.2e7f, false}}) {
        std::unique_ptr<KivMesh> far =
            Triangles({{-1e8f, -1e8f, -z}, {1e8f, -1e8f, -z}, {0, 1e8f, -z}}, {{0, 1, 2}});
        gml::Vector4f hit = Point(1, 2, 3);
        EXPECT_EQ(
            KivIntersectRayWithMesh(far.get(), kIdentity, Point(0, 0, 0), Direction(0, 0, -1), hit),
            reported)
            << z;
        if (!reported) {
            EXPECT_EQ(hit, Point(1, 2, 3)) << "hit untouched";
        }
    }
}

// Each check spoils one thing while the rest stays valid. The mesh is damaged last because those
// changes remain for the checks after them.
TEST(KivMeshRayIntersection, BadInputsGiveNoHit) {
    std::unique_ptr<KivMesh> mesh = Triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const gml::Vector4f origin = Point(0.25f, 0.25f, 5), down = Direction(0, 0, -1);
    gml::Vector4f hit;
    gml::Matrix4f nanWorld = kIdentity;
    nanWorld(1, 3) = std::nanf("");
    EXPECT_FALSE(KivIntersectRayWithMesh(mesh.get(), nanWorld, origin, down, hit));
    EXPECT_FALSE(KivIntersectRayWithMesh(mesh.get(), kIdentity, origin,
                                         Direction(0, 0, -std::numeric_limits<float>::infinity()),
                                         hit));
    EXPECT_FALSE(KivIntersectRayWithMesh(nullptr, kIdentity, origin, down, hit));
    mesh->triangles[0][2] = 3;  // names a vertex that does not exist
    EXPECT_FALSE(KivIntersectRayWithMesh(mesh.get(), kIdentity, origin, down, hit));
    KivMemoryFree(mesh->triangles);
    // Clearing the pointer after the free keeps the mesh's destructor from releasing the array
    // again. triangleCount is left alone, so the null pointer itself has to be noticed.
    mesh->triangles = nullptr;
    EXPECT_FALSE(KivIntersectRayWithMesh(mesh.get(), kIdentity, origin, down, hit));
}

TEST(KivMeshRayIntersection, TessellatedFacesOwnConsecutiveTriangles) {
    // Face 0 is a quad tessellated into triangles 0 and 1 of the list; face 1 is triangle 2.
    std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}},
        {{0, 1, 2, 3}, {4, 5, 6}});
    // Face 1's position in the triangle list follows from the counts before it: the quad takes
    // entries 0 and 1, so face 1 starts at 2. Taking the face number as the triangle number would
    // test {0, 2, 3} for it.
    mesh->faces[0].tessellationTriangleCount = 2;
    mesh->triangleCount = 3;
    mesh->triangles = static_cast<int32_t(*)[3]>(KIV_ALLOC(sizeof(int32_t[3]) * 3, true));
    const int32_t list[3][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}};
    std::memcpy(mesh->triangles, list, sizeof(list));
    gml::Vector4f hit;
    ASSERT_TRUE(KivIntersectRayWithMesh(mesh.get(), kIdentity, Point(3.2f, 0.2f, 1),
                                        Direction(0, 0, -1), hit));
    EXPECT_EQ(hit, Point(3.2f, 0.2f, 0));
    // The quad is split along y = x, and (0.2, 0.8) lies above that line, in triangle {0, 2, 3}.
    ASSERT_TRUE(KivIntersectRayWithMesh(mesh.get(), kIdentity, Point(0.2f, 0.8f, 1),
                                        Direction(0, 0, -1), hit));
    EXPECT_EQ(hit, Point(0.2f, 0.8f, 0)) << "in the quad's second triangle";
}

TEST(KivMeshRayIntersection, GrabbedVerticesFollowOwnTransformThenMatrix) {
    std::unique_ptr<KivMesh> mesh = Triangles({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
    const float up[3] = {0, 0, 5};
    KivSetTranslate(up, mesh->transform);
    mesh->hasTransform = 1;
    KivLegacyMatrix doubling;
    SetMatrixToScaleXYZ(doubling, 2, 2, 2);
    float out[9] = {};
    GrabTriangleVertices(mesh.get(), 0, doubling, out);
    // The translation comes first: (1, 0, 0) moves to (1, 0, 5) and doubles to (2, 0, 10). In the
    // opposite order its z would be 5.
    float expected[9] = {2, 0, 10, 0, 2, 10, 0, 0, 12};
    EXPECT_TRUE(CompareTriangleVertices(out, expected, 1e-6));
    // The last z now differs by about 0.001, which is over the tolerance 1e-4 but under 2e-3.
    expected[8] = 12.001f;
    EXPECT_FALSE(CompareTriangleVertices(out, expected, 1e-4));
    EXPECT_TRUE(CompareTriangleVertices(out, expected, 2e-3));
}
