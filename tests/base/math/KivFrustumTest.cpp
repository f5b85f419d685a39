/*
 * Checks the frustum built from a matrix, a bounding box or eight corners, and the queries that
 * run on it: ray exit, box culling and plane sections. A successful build fills the corners, the
 * edges, the planes and planeOrder, a list of pointers into the frustum's own planes that the
 * queries depend on. Several tests therefore follow what happens to planeOrder after a failed
 * build or a copy. Expected values come from closed forms, such as the areas of cube sections, or
 * from projecting the corners back through the matrix.
 */
#include "base/math/KivFrustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using gml::Direction;
using gml::Point;
using gml::Vector4f;

void ExpectNear(const Vector4f& a, const Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

// The OpenGL frustum matrix, written out here from its closed form.
gml::Matrix4f GLFrustum(float l, float r, float b, float t, float n, float f) {
    // Seven entries are assigned, so the rest rely on a default-constructed matrix being zero. The
    // −1 in the bottom row makes clip w equal to −z, which is positive in front of the eye.
    gml::Matrix4f m;
    m(0, 0) = 2 * n / (r - l);
    m(1, 1) = 2 * n / (t - b);
    m(0, 2) = (r + l) / (r - l);
    m(1, 2) = (t + b) / (t - b);
    m(2, 2) = -(f + n) / (f - n);
    m(3, 2) = -1.0f;
    m(2, 3) = -2 * f * n / (f - n);
    return m;
}

// A rigid view matrix: a rotation about a random axis and a translation.
gml::Matrix4f RandomView(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    const Vector4f axis = gml::Normalized(Direction(d(rng), d(rng), d(rng) + 0.1f));
    const float angle = 3.0f * d(rng), c = std::cos(angle), s = std::sin(angle);
    // Starting from the identity supplies the bottom row (0, 0, 0, 1), which the loops below do
    // not touch.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // This is the symmetric part of the axis-angle formula. The six lines after the loop
            // add sin(angle) times the cross-product matrix of the axis, and without them the
            // matrix would not be a rotation.
            m(i, j) = (1 - c) * axis[i] * axis[j] + (i == j ? c : 0.0f);
        }
    m(0, 1) -= s * axis[2];
    m(1, 0) += s * axis[2];
    m(0, 2) += s * axis[1];
    m(2, 0) -= s * axis[1];
    m(1, 2) -= s * axis[0];
    m(2, 1) += s * axis[0];
    m.col[3] = Point(4 * d(rng), 4 * d(rng), 4 * d(rng));
    return m;
}

float TriangleArea(const Vector4f& a, const Vector4f& b, const Vector4f& c) {
    // The cross product's length ignores its sign, so the winding of a triangle does not affect
    // its area.
    const Vector4f n = gml::Cross(b - a, c - a);
    return 0.5f * std::sqrt(gml::Dot3(n, n));
}

// Sums the triangles that CullPlane writes as consecutive vertex triples; the count it reports is
// in triangles, not vertices. A plane that misses the frustum must still return true, with a count
// that adds up to zero area.
float SectionArea(const KivSSEFrustum& f, const Vector4f& point, const Vector4f& normal,
                  int* triangles = nullptr, Vector4f* centroid = nullptr) {
    Vector4f out[96];
    // If the call fails and leaves the count alone, −1 keeps the loop from reading unwritten
    // vertices.
    int count = -1;
    EXPECT_TRUE(f.CullPlane(point, normal, out, &count, 96, centroid));
    if (triangles != nullptr) *triangles = count;
    float area = 0.0f;
    for (int t = 0; t < count; ++t)
        area += TriangleArea(out[3 * t], out[3 * t + 1], out[3 * t + 2]);
    return area;
}

TEST(KivFrustum, CornersOfAViewVolumeProjectToTheClipCube) {
    std::mt19937 rng(1146);
    std::uniform_real_distribution<float> d(0.2f, 1.5f);
    for (int trial = 0; trial < 25; ++trial) {
        const gml::Matrix4f projection = GLFrustum(-d(rng), d(rng), -d(rng), d(rng), 0.5f, 40.0f);
        const gml::Matrix4f m = projection * RandomView(rng);
        // The rectangle holds x0, y0, x1, y1 as fractions of the window. Clip coordinates are 2v −
        // 1, so x runs from −0.5 to 0.5 and y from −0.8 to 0.2.
        const Vector4f rect(0.25f, 0.1f, 0.75f, 0.6f);
        for (const Vector4f* r : {static_cast<const Vector4f*>(nullptr), &rect}) {
            KivSSEFrustum f;
            ASSERT_TRUE(f.MakeFrustum(m, r));
            const float x0 = r ? r->x() : 0.f, y0 = r ? r->y() : 0.f;
            const float x1 = r ? r->z() : 1.f, y1 = r ? r->w() : 1.f;
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        // Projecting each corner forward must give back the clip cube corner it
                        // was built from. The indices i, j and k select the x, y and depth side,
                        // with k = 0 on the near plane at clip z = −1.
                        const Vector4f c = m * f.GetPoint(i, j, k);
                        const Vector4f expected(2 * (i ? x1 : x0) - 1, 2 * (j ? y1 : y0) - 1,
                                                2.0f * k - 1, 1.0f);
                        ExpectNear(c * (1.0f / c.w()), expected, 2e-3f);
                    }
            // Inside points are positive for every plane; the near plane comes first.
            const Vector4f centre = f.CalculateFrustumCenterPoint();
            for (const Vector4f* plane : f.planeOrder)
                EXPECT_GT(KivSSETestPointAgainstPlane(centre, *plane), 0.0f);
            EXPECT_EQ(f.planeOrder[0], &f.planes[KivSSEFrustum::kFaceK0]);
        }
    }
}

TEST(KivFrustum, FullRectGivesTheSameCornersAndADegenerateOneChangesNothing) {
    const gml::Matrix4f m = GLFrustum(-1, 1, -0.75f, 0.75f, 1, 10);
    KivSSEFrustum whole, full;
    ASSERT_TRUE(whole.MakeFrustum(m, nullptr));
    // The second rectangle has x0 = x1 = 0.5, so it encloses no volume.
    const Vector4f unit(0.f, 0.f, 1.f, 1.f), flat(0.5f, 0.5f, 0.5f, 1.f);
    ASSERT_TRUE(full.MakeFrustum(m, &unit));
    for (int c = 0; c < 8; ++c)
        ExpectNear(whole.corners[c], full.corners[c], 1e-4f);

    // A failed MakeFrustum must leave the earlier corners bit for bit and the plane order still
    // set, hence the exact comparison with this snapshot.
    const KivSSEFrustum before = full;
    EXPECT_FALSE(full.MakeFrustum(m, &flat));
    EXPECT_FALSE(full.MakeFrustum(gml::Matrix4f{}, nullptr));  // singular
    gml::Matrix4f behind = m;
    // Negating the whole matrix cancels out in the division by w, so the projected corners look
    // the same as before. The sign of w is what gives the case away.
    for (auto& column : behind.col)
        column = -column;  // every clip w negated: the volume lies behind the eye
    EXPECT_FALSE(full.MakeFrustum(behind, nullptr));
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(full.corners[c], before.corners[c]);
    EXPECT_NE(full.planeOrder[0], nullptr);
}

TEST(KivFrustum, BoxFrustumHasInwardPlanesAndNamedCorners) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    for (const Vector4f* plane : f.planeOrder) {
        ASSERT_NE(plane, nullptr);
        // The centre of a unit cube is 0.5 from each face, so this checks that the planes have
        // unit normals as well as that they face inwards.
        EXPECT_NEAR(KivSSETestPointAgainstPlane(Point(0.5f, 0.5f, 0.5f), *plane), 0.5f, 1e-6f);
    }
    EXPECT_EQ(f.GetPoint(1, 1, 1), Point(1, 1, 1));
    EXPECT_EQ(f.GetPoint(1, 0, 1), Point(1, 0, 1));
    // An index outside 0 and 1 yields the zero vector, whose w is 0 as well.
    EXPECT_EQ(f.GetPoint(2, 0, 0), Vector4f{});
    ExpectNear(f.CalculateFrustumCenterPoint(), Point(0.5f, 0.5f, 0.5f));
    // These pin the corner order within an edge: edge 2 runs from corner 3 to corner 1, and edge
    // 10 ends at corner 7.
    EXPECT_EQ(f.edges[2][0], f.corners[3]);
    EXPECT_EQ(f.edges[2][1], f.corners[1]);
    EXPECT_EQ(f.edges[10][1], f.corners[7]);
}

TEST(KivFrustum, FlatCornersFailAndLeaveNoPlanes) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    // Unlike a failed MakeFrustum, a failed build from a box clears the plane order that the
    // earlier success had set.
    EXPECT_FALSE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 2, 2)));
    for (const Vector4f* plane : f.planeOrder)
        EXPECT_EQ(plane, nullptr);
    Vector4f hit = Point(9, 9, 9);
    // Without planes a ray query reports −1, and the box culling below hands its input through
    // unchanged.
    EXPECT_EQ(f.IntersectRayWithFrustum(hit, Point(0.5f, 0.5f, 2), Direction(1, 0, 0)), -1);
    KivSSEBoundingBox in(Box(-1, 2, -1, 2, -1, 2)), out;
    f.CullBoundingBox(out, in);
    EXPECT_EQ(out.minimum, in.minimum);
    EXPECT_EQ(out.maximum, in.maximum);

    // The eight corners all have z = 0. A constructor has no return value, so a null first entry
    // in planeOrder is how the failure shows.
    const float cornersInAPlane[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    const KivSSEFrustum flat(cornersInAPlane);
    EXPECT_EQ(flat.planeOrder[0], nullptr);
    EXPECT_EQ(KivSSEFrustum().IntersectRayWithFrustum(hit, Point(0, 0, 0), Direction(1, 0, 0)), -1);
}

TEST(KivFrustum, CopiesPointTheirPlaneOrderAtTheirOwnPlanes) {
    auto original = std::make_unique<KivSSEFrustum>();
    ASSERT_TRUE(original->MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    const KivSSEFrustum copy = *original;
    KivSSEFrustum assigned;
    assigned = *original;
    // Destroying the source matters: a member-by-member copy would keep pointers into its planes,
    // and the range checks below would fail for them.
    original.reset();
    const KivSSEFrustum* copies[] = {&copy, &assigned};
    for (const KivSSEFrustum* f : copies) {
        for (const Vector4f* plane : f->planeOrder) {
            EXPECT_GE(plane, &f->planes[0]);
            EXPECT_LE(plane, &f->planes[5]);
        }
        Vector4f hit;
        EXPECT_EQ(f->IntersectRayWithFrustum(hit, Point(0.5f, 0.5f, 0.5f), Direction(1, 0, 0)), 5);
        ExpectNear(hit, Point(1, 0.5f, 0.5f));
    }
}

TEST(KivFrustum, RayFromInsideLeavesThroughTheNearestPlane) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 2, 0, 4)));
    struct Case {
        Vector4f direction;
        int plane;
        Vector4f hit;
    };
    // The origin is the centre of the box. The cases fix the plane numbering: 0 and 1 are low and
    // high z, 2 and 3 are high and low y, 4 and 5 are low and high x. The last direction is
    // diagonal and reaches x = 1 after 0.5 but z = 4 only after 2, so plane 5 wins and the hit is
    // (1, 1, 2.5).
    const Vector4f origin = Point(0.5f, 1, 2);
    for (const Case& c : {Case{Direction(0, 0, -1), 0, Point(0.5f, 1, 0)},
                          Case{Direction(0, 0, 1), 1, Point(0.5f, 1, 4)},
                          Case{Direction(0, 1, 0), 2, Point(0.5f, 2, 2)},
                          Case{Direction(0, -1, 0), 3, Point(0.5f, 0, 2)},
                          Case{Direction(-1, 0, 0), 4, Point(0, 1, 2)},
                          Case{Direction(1, 0, 1), 5, Point(1, 1, 2.5f)}}) {
        Vector4f hit;
        EXPECT_EQ(f.IntersectRayWithFrustum(hit, origin, c.direction), c.plane);
        ExpectNear(hit, c.hit);
    }
}

TEST(KivFrustum, CullBoundingBoxKeepsTheOverlap) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    KivSSEBoundingBox out;
    // The overlap is taken axis by axis: x from −1..0.5 becomes 0..0.5, y from 0.25..2 becomes
    // 0.25..1, and z shrinks to 0..1.
    f.CullBoundingBox(out, KivSSEBoundingBox(Box(-1, 0.5f, 0.25f, 2, -3, 3)));
    ExpectNear(out.minimum, Point(0, 0.25f, 0));
    ExpectNear(out.maximum, Point(0.5f, 1, 1));

    KivSSEBoundingBox inverted;  // the empty state: maximum below minimum
    f.CullBoundingBox(out, inverted);
    EXPECT_EQ(out.minimum, inverted.minimum);
}

TEST(KivFrustum, CrossSectionsOfABoxHaveTheirAnalyticArea) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    const float sqrt3 = std::sqrt(3.0f);
    struct Case {
        Vector4f point, normal;
        float area;
    };
    // The normals are not unit length, so the section must not depend on their scale. The hexagon
    // has sides of √2/2 and area (3√3/2) · 1/2 = 3√3/4. The plane x + y + z = 1 cuts a triangle
    // with sides of √2 through three cube corners, where several edges meet, so repeated crossing
    // points must not add area. Halving the sum to 0.5 halves the sides and quarters the area.
    const Case cases[] = {
        {Point(0.5f, 0.5f, 0.3f), Direction(0, 0, 1), 1.0f},                   // square
        {Point(0.5f, 0.5f, 0.5f), Direction(1, 1, 0), std::sqrt(2.0f)},        // diagonal
        {Point(0.5f, 0.5f, 0.5f), Direction(1, 1, 1), 3.0f * sqrt3 / 4.0f},    // hexagon
        {Point(1.0f / 3, 1.0f / 3, 1.0f / 3), Direction(1, 1, 1), sqrt3 / 2},  // through corners
        {Point(0.5f / 3, 0.5f / 3, 0.5f / 3), Direction(1, 1, 1), sqrt3 / 8},  // one triangle
        {Point(0.5f, 0.5f, 3.0f), Direction(0, 0, 1), 0.0f},                   // misses
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SectionArea(f, c.point, c.normal), c.area, 1e-5f);

    int triangles = 0;
    Vector4f centroid = Point(9, 9, 9);
    // The centroid belongs to the section, so it is (0.5, 0.5, 0.5) although the plane was given
    // through (0.2, 0.7, 0.5).
    EXPECT_NEAR(SectionArea(f, Point(0.2f, 0.7f, 0.5f), Direction(0, 0, 1), &triangles, &centroid),
                1.0f, 1e-6f);
    EXPECT_EQ(triangles, 2);
    ExpectNear(centroid, Point(0.5f, 0.5f, 0.5f));
}

TEST(KivFrustum, CrossSectionOfAViewVolumeAtADepthIsTheScaledWindow) {
    std::mt19937 rng(47);
    for (int trial = 0; trial < 10; ++trial) {
        const float l = -0.4f, r = 0.6f, b = -0.3f, t = 0.5f, n = 1.0f;
        const gml::Matrix4f view = RandomView(rng);
        KivSSEFrustum f;
        ASSERT_TRUE(f.MakeFrustum(GLFrustum(l, r, b, t, n, 50) * view, nullptr));
        const gml::Matrix4f cameraToWorld = gml::Inverse(view);
        // Depths run from 3 to 12, between the near plane at 1 and the far plane at 50, so the
        // section is always a full rectangle.
        const float depth = 3.0f + trial;
        const Vector4f point = cameraToWorld * Point(0, 0, -depth);
        const Vector4f normal = cameraToWorld * Direction(0, 0, -1);
        // The window grows linearly with depth in both directions. At depth 3 it measures 3 by
        // 2.4, an area of 7.2; at depth 12 the area is 115.2, which is why the tolerance below is
        // relative.
        const float expected = (r - l) * depth / n * (t - b) * depth / n;
        EXPECT_NEAR(SectionArea(f, point, normal), expected, 2e-3f * expected);
    }
}

TEST(KivFrustum, CrossSectionRejectsMissingOrSmallOutputs) {
    KivSSEFrustum f;
    ASSERT_TRUE(f.MakeFrustumFromBoundingBox(Box(0, 1, 0, 1, 0, 1)));
    Vector4f out[12];
    int count = 77;
    // A square section takes two triangles, or six vertices, one more than the capacity of 5. The
    // count must keep its preset 77.
    EXPECT_FALSE(f.CullPlane(Point(0, 0, 0.5f), Direction(0, 0, 1), out, &count, 5, nullptr));
    EXPECT_EQ(count, 77);
    EXPECT_FALSE(f.CullPlane(Point(0, 0, 0.5f), Direction(0, 0, 1), nullptr, &count, 12, nullptr));
    EXPECT_FALSE(f.CullPlane(Point(0, 0, 0.5f), Direction(0, 0, 1), out, nullptr, 12, nullptr));
    // A hexagonal section has six crossings: as many as the capacity.
    EXPECT_FALSE(f.CullPlane(Point(0.5f, 0.5f, 0.5f), Direction(1, 1, 1), out, &count, 6, nullptr));
}

TEST(KivFrustum, PlanesThroughThreePointsInEveryPrecision) {
    Vector4f plane;
    // The plane holds the normal (b − a) × (c − a) and an offset, so z = 1 becomes (0, 0, 1, −1).
    // Three points on one line give the zero plane.
    KivSSEMakePlane(plane, Point(0, 0, 1), Point(1, 0, 1), Point(0, 1, 1));
    EXPECT_EQ(plane, Vector4f(0.f, 0.f, 1.f, -1.f));
    KivSSEMakePlane(plane, Point(0, 0, 0), Point(1, 1, 1), Point(3, 3, 3));
    EXPECT_EQ(plane, Vector4f{});

    const KivPosition a{0, 0, 1, 0, 0, 0}, b{1, 0, 1, 0, 0, 0}, c{0, 1, 1, 0, 0, 0};
    const KivPosition d{2, 2, 2, 0, 0, 0};
    float f4[4] = {9, 9, 9, 9};
    double d4[4] = {9, 9, 9, 9};
    ASSERT_TRUE(CalcABCD(&a, &b, &c, f4));
    EXPECT_EQ(f4[2], 1.0f);
    EXPECT_EQ(f4[3], -1.0f);
    ASSERT_TRUE(CalcABCD(&a, &b, &c, d4));
    EXPECT_EQ(d4[3], -1.0);
    const KivPosition origin{};
    f4[0] = 9;
    // Two of the three points coincide, so no plane exists. These overloads then leave the output
    // as it was.
    EXPECT_FALSE(CalcABCD(&origin, &d, &d, f4));
    EXPECT_EQ(f4[0], 9.0f);
    EXPECT_FALSE(CalcABCD(&origin, &d, &d, d4));
    EXPECT_EQ(d4[2], 1.0);  // untouched: still the earlier plane
    EXPECT_EQ(d4[3], -1.0);
    // The overload that takes plain coordinates behaves differently on failure: it writes zeros
    // over the earlier plane.
    EXPECT_FALSE(CalcABCD(0, 0, 0, 1, 1, 1, 2, 2, 2, d4));
    for (double v : d4)
        EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(CalcABCD(0, 0, 3, 1, 0, 3, 0, 1, 3, d4));
    EXPECT_EQ(d4[3], -3.0);
}

TEST(KivFrustum, PlanesTurnTowardsAPointOffThem) {
    Vector4f plane(0.f, 0.f, 1.f, -1.f);
    // The origin lies at −1 from the plane, so all four coefficients are negated. The second call
    // finds it on the positive side already and changes nothing.
    EXPECT_TRUE(KivSSEAssignPositiveSidePointToAPlane(Point(0, 0, 0), plane));
    EXPECT_EQ(plane, Vector4f(-0.f, -0.f, -1.f, 1.f));
    EXPECT_TRUE(KivSSEAssignPositiveSidePointToAPlane(Point(0, 0, 0), plane));
    EXPECT_EQ(plane, Vector4f(-0.f, -0.f, -1.f, 1.f));
    // The point lies on the plane, −1 + 1 = 0, so there is no side to choose. The value 3 below
    // shows that the plane was kept.
    EXPECT_FALSE(KivSSEAssignPositiveSidePointToAPlane(Point(5, 5, 1), plane));
    EXPECT_FLOAT_EQ(KivSSETestPointAgainstPlane(Point(0, 0, -2), plane), 3.0f);
}

}  // namespace
