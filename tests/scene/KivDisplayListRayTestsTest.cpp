/*
 * Casts rays through a small fixed scene and checks the nearest hit, the shadow test between two
 * points and the list of lights blocked from a point. The Shelves fixture holds two horizontal
 * strips and a ground plane, so expected hits can be read off as z values. Rays run along z
 * through (1, 0.4), which both strips cover. The tests also pin down what happens to the output
 * arguments on a miss, on missing input and when the list already has entries.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scene/source/KivDisplayListRayTests.h"
#include "scene/source/KivScene.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

void Translate(KivDisplayListNode* node, float x, float y, float z) {
    node->matrix[3][0] = x;
    node->matrix[3][1] = y;
    node->matrix[3][2] = z;
}

// Two strips in planes z = 0 and z = -3 (both cover (1, 0.4)), and a ground plane at z = 5
// that never blocks a ray.
struct Shelves {
    DisplayListBuilder host;
    KivScene scene;
    // Minimum, maximum and centre for x, y and z in turn. The box spans the two strips, z from -3
    // to 0, and leaves out the ground plane at z = 5.
    KivBoundingBox box{0, 4, 2, 0, 1, 0.5f, -3, 0, -1.5f};

    Shelves() {
        host.AddMesh(host.Root(), host.NewMesh(2));
        // The lower strip sits one level deeper, under a group, so finding it requires a walk into
        // child nodes.
        Translate(host.AddMesh(host.AddGroup(host.Root()), host.NewMesh(2)), 0, 0, -3);
        KivMesh* ground = host.NewMesh(2);
        ground->kind = KivMeshKind::GroundPlane;
        Translate(host.AddMesh(host.Root(), ground), 0, 0, 5);
    }
};

void ExpectPoint(const gml::Vector4f& p, float x, float y, float z) {
    EXPECT_NEAR(p.x(), x, 1e-5f);
    EXPECT_NEAR(p.y(), y, 1e-5f);
    EXPECT_NEAR(p.z(), z, 1e-5f);
}

}  // namespace

TEST(KivDisplayListRayTests, NearestHitSkipsGroundPlanes) {
    Shelves s;
    gml::Vector4f hit = gml::Point(9, 9, 9);
    // The ray from z = 10 crosses the ground plane at z = 5 first, then the strips at 0 and -3.
    // The answer must be 0, at distance 10.
    EXPECT_TRUE(KivIntersectRayWithScene(s.host.Root(), &s.scene, gml::Point(1, 0.4f, 10),
                                         gml::Direction(0, 0, -1), hit));
    ExpectPoint(hit, 1, 0.4f, 0);
    // From below, the lower shelf is nearer.
    EXPECT_TRUE(KivIntersectRayWithScene(s.host.Root(), &s.scene, gml::Point(1, 0.4f, -10),
                                         gml::Direction(0, 0, 1), hit));
    ExpectPoint(hit, 1, 0.4f, -3);

    hit = gml::Point(9, 9, 9);
    EXPECT_FALSE(KivIntersectRayWithScene(s.host.Root(), &s.scene, gml::Point(100, 100, 10),
                                          gml::Direction(0, 0, -1), hit));
    EXPECT_FALSE(KivIntersectRayWithScene(s.host.Root(), nullptr, gml::Point(1, 0.4f, 10),
                                          gml::Direction(0, 0, -1), hit));
    // A miss and a null scene both leave the caller's hit point as it was.
    EXPECT_EQ(hit, gml::Point(9, 9, 9));
}

TEST(KivDisplayListRayTests, ShadowOnlyFromAHitBetweenOriginAndPoint) {
    Shelves s;
    struct Case {
        gml::Vector4f origin, point;
        bool shadow;
        const char* what;
    };
    // A shadow needs a hit strictly between origin and point. In the second case the ground plane
    // at z = 5 does lie between 10 and 4, so the result also depends on skipping it. In the third
    // the hit is the point itself, which must not shadow itself. In the last the strip at z = -3
    // is beyond the point at -2.
    const Case cases[] = {
        {gml::Point(1, 0.4f, 10), gml::Point(1, 0.4f, -3), true, "upper shelf shadows the lower"},
        {gml::Point(1, 0.4f, 10), gml::Point(1, 0.4f, 4), false, "point above both shelves"},
        {gml::Point(1, 0.4f, 10), gml::Point(1, 0.4f, 0), false, "point on the upper shelf"},
        // The line meets the upper shelf behind the origin; nothing lies between.
        {gml::Point(1, 0.4f, -0.5f), gml::Point(1, 0.4f, -2), false, "hit behind the origin"},
    };
    for (const Case& c : cases) {
        gml::Vector4f hit = gml::Point(9, 9, 9);
        EXPECT_EQ(KivIs3DPointInShadowFromTheRay(c.point, c.origin, c.point - c.origin,
                                                 s.host.Root(), &s.scene, hit, s.box),
                  c.shadow)
            << c.what;
        // The hit point is checked only for shadowed cases.
        if (c.shadow) ExpectPoint(hit, 1, 0.4f, 0);
    }
}

TEST(KivDisplayListRayTests, LightsArePlacedAtTheirNodesAndOnlyBlockedOnesReported) {
    Shelves s;
    KivLight* above = s.host.NewLight(KivLightKind::Point);
    Translate(s.host.AddLight(s.host.Root(), above), 1, 0.4f, 10);
    KivLight* between = s.host.NewLight(KivLightKind::Point);
    Translate(s.host.AddLight(s.host.Root(), between), 1, 0.4f, -0.5f);
    KivLight* ibl = s.host.NewLight(KivLightKind::ImageBased);
    Translate(s.host.AddLight(s.host.Root(), ibl), 1, 0.4f, 10);

    const gml::Vector4f point = gml::Point(1, 0.4f, -2);
    // The list starts with an unrelated entry to show that old content is discarded, not added to.
    std::vector<KivLight*> lights{ibl};
    KivGetLightsShadowingCurrent3DPoint(point, &s.host.List(), &s.scene, s.box, lights);
    // From z = 10 the strip at 0 lies in the way to z = -2; from z = -0.5 nothing does.
    EXPECT_EQ(lights, std::vector<KivLight*>{above});
    EXPECT_EQ(between->orientation[3][2], -0.5f);  // placed even though it lights the point
    EXPECT_FLOAT_EQ(between->position[2], -0.5f);
    // The image-based light is neither placed nor reported, although its node was moved to z = 10
    // like the first light's.
    EXPECT_EQ(ibl->orientation[3][2], 0.0f);

    gml::Vector4f hit;
    EXPECT_TRUE(
        KivIs3DPointInShadowFromTheLight(point, above, s.host.Root(), &s.scene, hit, s.box));
    ExpectPoint(hit, 1, 0.4f, 0);
    EXPECT_FALSE(
        KivIs3DPointInShadowFromTheLight(point, between, s.host.Root(), &s.scene, hit, s.box));
    EXPECT_FALSE(
        KivIs3DPointInShadowFromTheLight(point, nullptr, s.host.Root(), &s.scene, hit, s.box));

    // Without a display list the result is still cleared, so the light found above does not
    // linger.
    KivGetLightsShadowingCurrent3DPoint(point, nullptr, &s.scene, s.box, lights);
    EXPECT_TRUE(lights.empty());
}
