/*
 * Checks the scene queries of a transformed mesh list: its centre, the camera's near and far
 * planes, the box of meshes chosen by visibility mask, and the section by a plane. The tests put
 * fake meshes into mMeshes whose answers can be worked out by hand, and place some of them with a
 * Transform to show that the placement is applied. Box queries need only positions, so they use
 * bare corners, while sections are cut from triangles. The near and far tests set
 * mSceneBoundingBox themselves before the call, because the scene radius is taken from it.
 */
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace {

// A box mesh reduced to its eight corners (no triangles) between lo and hi.
boost::shared_ptr<fake::Geometry> BoxCorners(float lo, float hi) {
    auto g = boost::make_shared<fake::Geometry>();
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the x, y and z side: i = 5 gives (hi, lo, hi).
        g->positions.insert(g->positions.end(),
                            {(i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo});
    }
    return g;
}

// The unit square in z = 0 as two triangles (0, 1, 2) and (0, 2, 3).
boost::shared_ptr<fake::Geometry> UnitSquare() {
    auto g = boost::make_shared<fake::Geometry>();
    g->positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    g->indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// The fields run minimum, maximum, centre for each axis in turn.
KivBoundingBox Box(float lo, float hi) {
    const float c = 0.5f * (lo + hi);
    return KivBoundingBox{lo, hi, c, lo, hi, c, lo, hi, c};
}

// A tolerance of 0 demands the exact value, which suits answers that are defaults and not
// computed.
void ExpectVector(const gml::Vector4f& v, float x, float y, float z, float w, float tolerance) {
    EXPECT_NEAR(v.x(), x, tolerance);
    EXPECT_NEAR(v.y(), y, tolerance);
    EXPECT_NEAR(v.z(), z, tolerance);
    EXPECT_NEAR(v.w(), w, tolerance);
}

TEST(TransformedMeshList, EmptyListAnswersWithDefaults) {
    TulITransformedMeshDataSourceList list;
    list.UpdateHash();
    EXPECT_EQ(list.GetHash(), "constant-hash");
    ExpectVector(list.FastCalculateSceneCenter(), 0, 0, 0, 1, 0);
    KivSSEBoundingBox box;
    // All mask bits are set and the ground is admitted, so only the lack of meshes can make this
    // false.
    EXPECT_FALSE(list.FastCalculateSelectiveBoundingBox(box, ~0u, true));
    EXPECT_EQ(box.minimum, KivSSEBoundingBox::kEmptyMinimum);
    const auto segments = list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, 0));
    // An empty section is an object with count 0 and not a null pointer.
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->count, 0);
}

TEST(TransformedMeshList, SceneCentreAveragesPlacedBoxesAndSkipsTheGround) {
    TulITransformedMeshDataSourceList list;
    list.mMeshes["a"] =
        fake::MakeMesh(BoxCorners(-1, 1), nullptr, nullptr,
                       boost::make_shared<fake::Transform>(fake::Translation(4, 0, 0)));
    list.mMeshes["b"] = fake::MakeMesh(BoxCorners(0, 2));  // centre (1, 1, 1), no placement
    auto ground = BoxCorners(-100, -50);
    ground->groundPlane = true;
    list.mMeshes["c"] = fake::MakeMesh(ground);
    list.mMeshes["d"] = boost::make_shared<TulITransformedMeshDataSource>();  // no geometry
    // The mean of the centres (4, 0, 0) and (1, 1, 1) is (2.5, 0.5, 0.5). The ground and the mesh
    // without geometry must stay out of the divisor as well as the sum: dividing by 4 would give x
    // = 1.25.
    ExpectVector(list.FastCalculateSceneCenter(), 2.5f, 0.5f, 0.5f, 1, 1e-6f);

    TulITransformedMeshDataSourceList groundOnly;
    groundOnly.mMeshes["g"] = fake::MakeMesh(ground);
    // With the ground skipped there is nothing to average, and the answer is the origin, as for an
    // empty list.
    ExpectVector(groundOnly.FastCalculateSceneCenter(), 0, 0, 0, 1, 0);
}

TEST(TransformedMeshList, NearAndFarFollowTheSceneRadius) {
    TulITransformedMeshDataSourceList list;
    list.mMeshes["a"] = fake::MakeMesh(BoxCorners(-1, 1));
    const float half = 1.0f / std::sqrt(3.0f);  // a box of diagonal 2
    // The radius is half the diagonal, so it is 1 here and the margin around the scene can be read
    // off directly as 1.6 radii.
    list.mSceneBoundingBox = Box(-half, half);
    float nearPlane = 0, farPlane = 0, distance = 0, radius = 0;

    // Eye at the centre, perspective: near comes out negative and is raised to 0.001.
    list.FastCalculateCameraNearFarPlanes(list.mSceneBoundingBox, gml::Point(0, 0, 0), false, 40,
                                          false, nearPlane, farPlane, distance, radius);
    EXPECT_FLOAT_EQ(distance, 0);
    EXPECT_NEAR(radius, 1, 1e-6);
    // Far is the distance plus 1.6 radii, 0 + 1.6. Near before clamping would be -1.6·cos(20°),
    // about -1.50.
    EXPECT_NEAR(farPlane, 1.6, 1e-6);
    EXPECT_FLOAT_EQ(nearPlane, 0.001f);

    // Orthographic keeps the negative near plane.
    list.FastCalculateCameraNearFarPlanes(list.mSceneBoundingBox, gml::Point(0, 0, 0), true, 40,
                                          false, nearPlane, farPlane, distance, radius);
    // No cosine applies in the orthographic case: near is simply 0 - 1.6.
    EXPECT_NEAR(nearPlane, -1.6, 1e-6);

    // Perspective from 10 away: near = (10 - 1.6)·cos(20°).
    list.FastCalculateCameraNearFarPlanes(list.mSceneBoundingBox, gml::Point(0, 0, 10), false, 40,
                                          false, nearPlane, farPlane, distance, radius);
    EXPECT_NEAR(distance, 10, 1e-6);
    EXPECT_NEAR(farPlane, 11.6, 1e-5);
    // The angle is half of the 40° field of view, so near is 8.4 × 0.9397, about 7.89.
    EXPECT_NEAR(nearPlane, 8.4 * std::cos(20.0 * M_PI / 180.0), 1e-5);
}

TEST(TransformedMeshList, GroundWidensTheRadiusAlongTheGroundAxes) {
    TulITransformedMeshDataSourceList list;
    list.mMeshes["a"] = fake::MakeMesh(BoxCorners(-1, 1));
    list.mSceneBoundingBox = Box(-1, 1);
    // Widened by six widths (12) beyond both sides: ground corners at ±13 in the two ground
    // axes, one unit below the centre.
    const double expectedRadius = std::sqrt(13.0 * 13.0 * 2 + 1.0);
    // The radius reaches from the centre to a ground corner: √(169 + 169 + 1) is about 18.41. The
    // box is a cube, so both up axes must give the same value although the single unit lies along
    // a different axis.
    for (int upAxis : {kKivYUp, kKivZUp}) {
        list.mUpAxis = upAxis;
        float nearPlane = 0, farPlane = 0, distance = 0, radius = 0;
        list.FastCalculateCameraNearFarPlanes(Box(-1, 1), gml::Point(0, 0, 100), true, 40, true,
                                              nearPlane, farPlane, distance, radius);
        EXPECT_NEAR(radius, expectedRadius, 1e-4) << upAxis;
        // With the ground the margin is 3.2 radii, twice the 1.6 used without it: 100 ± 58.9 gives
        // a far plane near 158.9 and a near plane near 41.1.
        EXPECT_NEAR(farPlane, 100 + 3.2 * expectedRadius, 1e-3) << upAxis;
        EXPECT_NEAR(nearPlane, 100 - 3.2 * expectedRadius, 1e-3) << upAxis;
    }
    // A ground smaller than the scene's own radius leaves that radius.
    list.mSceneBoundingBox = Box(-50, 50);
    float nearPlane = 0, farPlane = 0, distance = 0, radius = 0;
    // The ground is built from the box passed in and still reaches only about 18.41, while the
    // scene's own radius comes from mSceneBoundingBox and is 50·√3, about 86.6. The larger one is
    // kept.
    list.FastCalculateCameraNearFarPlanes(Box(-1, 1), gml::Point(0, 0, 0), true, 40, true,
                                          nearPlane, farPlane, distance, radius);
    EXPECT_NEAR(radius, 50 * std::sqrt(3.0), 1e-3);
}

TEST(TransformedMeshList, SelectiveBoxTakesMatchingMasksOnly) {
    TulITransformedMeshDataSourceList list;
    auto caster = BoxCorners(0, 1);
    caster->mask = TulNodeVisibility::CastsShadows;
    auto catcher = BoxCorners(10, 11);
    catcher->mask = TulNodeVisibility::ReceivesShadows;
    auto ground = BoxCorners(-20, -19);
    ground->mask = TulNodeVisibility::CastsShadows;
    ground->groundPlane = true;
    list.mMeshes["a"] = fake::MakeMesh(
        caster, nullptr, nullptr, boost::make_shared<fake::Transform>(fake::Translation(0, 5, 0)));
    list.mMeshes["b"] = fake::MakeMesh(catcher);
    list.mMeshes["c"] = fake::MakeMesh(ground);

    KivSSEBoundingBox box;
    ASSERT_TRUE(
        list.FastCalculateSelectiveBoundingBox(box, TulNodeVisibility::CastsShadows, false));
    // Only the caster counts: its box from 0 to 1 is moved by 5 in y. The catcher fails the mask,
    // and the ground is left out by the last argument although its mask matches.
    ExpectVector(box.minimum, 0, 5, 0, 1, 1e-6f);
    ExpectVector(box.maximum, 1, 6, 1, 1, 1e-6f);
    ExpectVector(box.corners[7], 1, 6, 1, 1, 1e-6f);

    // Admitting the ground joins its box, from -20 to -19, to the caster's, so the minimum comes
    // from one mesh and the maximum from the other.
    ASSERT_TRUE(list.FastCalculateSelectiveBoundingBox(box, TulNodeVisibility::CastsShadows, true));
    ExpectVector(box.minimum, -20, -20, -20, 1, 1e-6f);
    ExpectVector(box.maximum, 1, 6, 1, 1, 1e-6f);

    // No mesh carries this bit, and admitting the ground does not exempt it from the mask.
    EXPECT_FALSE(
        list.FastCalculateSelectiveBoundingBox(box, TulNodeVisibility::HiddenShadowCaster, true));
}

TEST(TransformedMeshList, SectionPointsLieOnPlaneAndMesh) {
    TulITransformedMeshDataSourceList list;
    list.mMeshes["square"] =
        fake::MakeMesh(UnitSquare(), nullptr, nullptr,
                       boost::make_shared<fake::Transform>(fake::Translation(0, 0, 3)));
    // Neither this square nor the ground one is moved, so a segment from either would show twice:
    // in the count, and as z = 0 where 3 is expected.
    auto hidden = UnitSquare();
    hidden->mask |= TulNodeVisibility::Hidden;
    list.mMeshes["hidden"] = fake::MakeMesh(hidden);
    auto ground = UnitSquare();
    ground->groundPlane = true;
    list.mMeshes["ground"] = fake::MakeMesh(ground);

    // x = 0.25 crosses both triangles of the placed square, each on two edges.
    const auto segments =
        list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, -0.25f));
    // Points on the plane satisfy n·p + w = 0, hence -0.25 for x = 0.25. Each two points form one
    // segment: triangle (0, 1, 2) gives y from 0 to 0.25 and triangle (0, 2, 3) gives y from 0.25
    // to 1.
    ASSERT_EQ(segments->count, 4);
    float lowest = 1, highest = 0;
    for (int p = 0; p < segments->count; ++p) {
        const float* q = &segments->points[3 * p];
        EXPECT_NEAR(q[0], 0.25f, 1e-6f);
        EXPECT_NEAR(q[2], 3.0f, 1e-6f);
        // On the square: y between the diagonal and the edges.
        EXPECT_GE(q[1], -1e-6f);
        EXPECT_LE(q[1], 1 + 1e-6f);
        lowest = std::min(lowest, q[1]);
        highest = std::max(highest, q[1]);
    }
    // Reaching both 0 and 1 shows that the segments span the whole square; one triangle alone
    // would stop at the diagonal.
    EXPECT_NEAR(lowest, 0, 1e-6f);
    EXPECT_NEAR(highest, 1, 1e-6f);
}

TEST(TransformedMeshList, SectionThroughACornerStaysInWholeSegments) {
    TulITransformedMeshDataSourceList list;
    auto g = boost::make_shared<fake::Geometry>();
    g->positions = {0, 0, 0, 1, -1, 0, 1, 1, 0};  // corner 0 on the plane x = 0
    g->indices = {0, 1, 2};
    list.mMeshes["t"] = fake::MakeMesh(g);
    const auto segments = list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, 0));
    // The plane touches only corner 0, as the other two lie at x = 1. Points are read in pairs, so
    // an odd count would join this point to one of the next triangle and shift every later
    // segment.
    EXPECT_EQ(segments->count % 2, 0);
    ASSERT_GE(segments->count, 2);
    for (int p = 0; p < segments->count; ++p)
        EXPECT_NEAR(segments->points[3 * p], 0.0f, 1e-6f);
}

TEST(TransformedMeshList, SectionSkipsFilteredAndHiddenTriangles) {
    TulITransformedMeshDataSourceList list;
    auto g = UnitSquare();
    g->filteredOut = {0};
    g->hiddenTriangles = {1};
    list.mMeshes["square"] = fake::MakeMesh(g);
    // Triangle 0 is dropped by the filter and triangle 1 by its visibility, so failing either
    // check is enough to be skipped.
    EXPECT_EQ(list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, -0.5f))->count,
              0);
    // Triangle 0 comes back and gives one segment of two points, while triangle 1 stays hidden.
    g->filteredOut.clear();
    EXPECT_EQ(list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, -0.5f))->count,
              2);
}

TEST(TransformedMeshList, SectionRejectsIndicesOutsideTheVertices) {
    for (int bad : {-1, 4}) {
        TulITransformedMeshDataSourceList list;
        auto g = UnitSquare();
        // Entry 4 is the middle corner of the second triangle. With four vertices, -1 and 4 are
        // the nearest values outside 0 to 3.
        g->indices[4] = bad;
        list.mMeshes["square"] = fake::MakeMesh(g);
        try {
            list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, -0.5f));
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (int code) {
            // The rejection is a thrown int, so only a handler for int catches it.
            EXPECT_EQ(code, 1);
        }
    }
}

TEST(TransformedMeshList, SectionFollowsTheInstalledSkin) {
    auto g = UnitSquare();
    auto bones = boost::make_shared<fake::Bones>();
    // One bone with full weight on all four vertices lifts the whole square by 2 in z. The mesh
    // has no placement, so any z of 2 in the section must come from the skin.
    bones->AddBone(fake::Translation(0, 0, 2));
    for (int v = 0; v < 4; ++v)
        bones->AddInfluence(0, v, 1.0f);
    TulITransformedMeshDataSourceList list;
    list.mMeshes["square"] = fake::MakeMesh(g, bones);

    // The query takes no skin argument, so the installer has to be built before the call and kept
    // in a named variable; a temporary would be destroyed before the query ran.
    const TulSkinTransformerInstaller installer(list.mMeshes["square"], 0, true);
    ASSERT_NE(InstalledSkinTransformer(), nullptr);
    const auto segments =
        list.AllocateAndCalculateClipPlaneIntersection(gml::Vector4f(1, 0, 0, -0.5f));
    ASSERT_EQ(segments->count, 4);
    for (int p = 0; p < segments->count; ++p)
        EXPECT_NEAR(segments->points[3 * p + 2], 2.0f, 1e-6f);
}

TEST(TransformedMeshList, ClearReleasesEveryMesh) {
    TulITransformedMeshDataSourceList list;
    auto mesh = fake::MakeMesh(UnitSquare());
    const boost::weak_ptr<TulITransformedMeshDataSource> watch = mesh;
    list.mMeshes["a"] = mesh;
    // The map now holds the last strong reference, so the weak pointer expires only if Clear
    // really lets the mesh go.
    mesh.reset();
    list.Clear();
    EXPECT_TRUE(list.mMeshes.empty());
    EXPECT_TRUE(watch.expired());
}

TEST(TransformedMesh, CentreIsThePlacedBoxCentre) {
    auto mesh = fake::MakeMesh(BoxCorners(0, 2), nullptr, nullptr,
                               boost::make_shared<fake::Transform>(fake::Translation(1, 2, 3)));
    // The box centre (1, 1, 1) moved by (1, 2, 3) is (2, 3, 4).
    ExpectVector(mesh->GetTransformedBBOXCenter(), 2, 3, 4, 1, 1e-6f);
    mesh->UpdateHash();
    EXPECT_EQ(mesh->GetHash(), "constant-hash");
    // A mesh without geometry has no box to take a centre from and answers with the origin as a
    // point, w = 1.
    ExpectVector(TulITransformedMeshDataSource().GetTransformedBBOXCenter(), 0, 0, 0, 1, 0);
}

}  // namespace
