// The geometry of the shadow buffers against closed forms: each light view looks along its
// light (a point light's six faces along the six axes), and the fitted projections put their
// near and far planes and their crop where the casting and receiving boxes say, also for
// casters of no projected width.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/math/KivBoundingBoxes.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "tests/engine/gl/renderer/ShadowSceneKit.h"

namespace {

using shadowkit::Cached;
using shadowkit::MakeLight;

KivSSEBoundingBox BoxOf(const gml::Vector4f& low, const gml::Vector4f& high) {
    KivSSEBoundingBox box;
    box.minimum = gml::Vector4f(low.x(), low.y(), low.z(), 1.0f);
    box.maximum = gml::Vector4f(high.x(), high.y(), high.z(), 1.0f);
    box.RecalcPointsAndSegments();
    return box;
}

// Within 2e-3: the light's orientation matrix is built in single precision.
void ExpectDirection(const gml::Vector4f& v, const gml::Vector4f& expected, const char* what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[k], expected[k], 2e-3f) << what << " component " << k;
}

// Near and far of a perspective or orthographic matrix, from its depth row.
struct Planes {
    double nearPlane, farPlane;
};
Planes PerspectivePlanes(const gml::Matrix4f& p) {
    const double a = p(2, 2), b = p(2, 3);
    return {b / (a - 1.0), b / (a + 1.0)};
}
Planes OrthographicPlanes(const gml::Matrix4f& p) {
    const double a = p(2, 2), b = p(2, 3);
    return {(b + 1.0) / a, (b - 1.0) / a};
}

class LightViews : public GLDrawing {
  protected:
    gml::Matrix4f ViewOf(const KivLight& light, int face = 0) {
        mCopy = *Cached(light);
        KivShadowBufferDescriptor descriptor{0, &mCopy, face};
        gml::Matrix4f view = gml::Matrix4f::Identity();
        mManager.CalculateLightModelViewMatrix(view, descriptor);
        return view;
    }
    KivGLShadowManager mManager{true};
    KivCachedLightParameters mCopy;
};

TEST_F(LightViews, InfiniteAndSpotViewsLookAlongTheLight) {
    const struct {
        const char* name;
        gml::Vector4f towardsLight;
        gml::Vector4f up;  // where the view's +y points in the world, when fixed
    } cases[] = {
        {"slanted", gml::Direction(0.3f, 1.0f, 0.2f), gml::Direction(0, 0, 0)},
        {"along -x", gml::Direction(-1, 0, 0), gml::Direction(0, -1, 0)},
        {"along +x", gml::Direction(1, 0, 0), gml::Direction(0, -1, 0)},
        {"straight down", gml::Direction(0, 1, 0), gml::Direction(-1, 0, 0)},
    };
    for (const auto& c : cases) {
        const KivLight light = MakeLight(KivLightKind::Infinite,
                                         gml::Point(0, 0, 0) + c.towardsLight, gml::Point(0, 0, 0));
        const gml::Matrix4f view = ViewOf(light);
        ExpectDirection(view * (gml::Normalized(c.towardsLight) * -1.0f), gml::Direction(0, 0, -1),
                        c.name);
        if (gml::LengthSquared(c.up) > 0) {
            EXPECT_GT((view * c.up).y(), 0.999f) << c.name << ": up";
        }
    }
    const KivLight spot = MakeLight(KivLightKind::Spot, gml::Point(1, 4, 2), gml::Point(0, 0, 0));
    const gml::Matrix4f spotView = ViewOf(spot);
    ExpectDirection(spotView * gml::Point(1, 4, 2), gml::Point(0, 0, 0), "spot position");
    ExpectDirection(spotView * gml::Normalized(gml::Direction(-1, -4, -2)),
                    gml::Direction(0, 0, -1), "spot axis");
}

TEST_F(LightViews, PointLightFacesLookAlongTheSixAxes) {
    const gml::Vector4f position = gml::Point(0.5f, -1, 2);
    const KivLight light = MakeLight(KivLightKind::Point, position, gml::Point(0, 0, 0));
    const gml::Vector4f axes[kKivShadowFaceCount] = {
        gml::Direction(0, 0, -1), gml::Direction(0, 0, 1), gml::Direction(-1, 0, 0),
        gml::Direction(1, 0, 0),  gml::Direction(0, 1, 0), gml::Direction(0, -1, 0)};
    for (int face = 0; face < kKivShadowFaceCount; ++face) {
        const gml::Matrix4f view = ViewOf(light, face);
        SCOPED_TRACE(face);
        ExpectDirection(view * position, gml::Point(0, 0, 0), "light at the origin");
        ExpectDirection(view * axes[face], gml::Direction(0, 0, -1), "face axis");
    }
}

TEST_F(LightViews, SpotProjectionFitsNearAndFarToCastersAndReceivers) {
    const KivLight spot =
        MakeLight(KivLightKind::Spot, gml::Point(0, 10, 0), gml::Point(0, 0, 0), 60);
    const gml::Matrix4f view = ViewOf(spot);
    const KivSSEBoundingBox floor = BoxOf(gml::Point(-4, -0.1f, -4), gml::Point(4, 0, 4));
    // The floor lies 10 to 10.1 below the light; thinner than a quarter of its diagonal, it is
    // widened to that: the far plane is twice the widened depth.
    const double quarter = 0.25 * std::sqrt(128.01);
    const double floorFar = 2 * (10.1 + 0.5 * (quarter - 0.1));
    // The raised receivers lie 2 to 4 below, widened likewise; the caster 30 below is nearer
    // than none of them, so the far plane moves 100 beyond the near one.
    const struct {
        const char* name;
        KivSSEBoundingBox casters, receivers;
        bool fits;
        double nearPlane, farPlane;
    } cases[] = {
        {"casters in front", BoxOf(gml::Point(-1, 2, -1), gml::Point(1, 4, 1)), floor, true, 6.0,
         floorFar},
        {"light inside the casters", BoxOf(gml::Point(-1, 2, -1), gml::Point(1, 11, 1)), floor,
         true, 0.001, floorFar},
        // Beside the light: no caster of the frustum is nearer than its distance (1) times the
        // cosine of the corner ray, atan(sqrt(2) tan 30 degrees).
        {"casters beside the light", BoxOf(gml::Point(1, 2, -1), gml::Point(2, 11, 1)), floor, true,
         std::cos(std::atan(std::sqrt(2.0) * std::tan(M_PI / 6))), floorFar},
        {"nearest caster beyond the receivers",
         BoxOf(gml::Point(-1, -30, -1), gml::Point(1, -20, 1)),
         BoxOf(gml::Point(-4, 6, -4), gml::Point(4, 8, 4)), true, 30.0, 2 * (30.0 + 100.0)},
        {"receivers behind the light", BoxOf(gml::Point(-1, 2, -1), gml::Point(1, 4, 1)),
         BoxOf(gml::Point(-4, 30, -4), gml::Point(4, 40, 4)), false, 0, 0},
    };
    for (const auto& c : cases) {
        gml::Matrix4f projection = gml::Matrix4f::Identity();
        const bool fits = mManager.CalculateCroppedProjectionMatrix(
            projection, c.casters, c.receivers, view, spot, nullptr, mCopy);
        EXPECT_EQ(fits, c.fits) << c.name;
        if (!fits) continue;
        const Planes planes = PerspectivePlanes(projection);
        EXPECT_NEAR(planes.nearPlane, c.nearPlane, 3e-3 * c.nearPlane) << c.name;
        EXPECT_NEAR(planes.farPlane, c.farPlane, 3e-3 * c.farPlane) << c.name;
        EXPECT_NEAR(projection(1, 1), 1.0 / std::tan(M_PI / 6), 1e-4) << c.name << ": the cone";
    }
}

TEST_F(LightViews, InfiniteCropCoversThreeTimesTheCastersAndStaysFinite) {
    const KivLight sun =
        MakeLight(KivLightKind::Infinite, gml::Point(0, 10, 0), gml::Point(0, 0, 0));
    const gml::Matrix4f view = ViewOf(sun);
    const KivSSEBoundingBox floor = BoxOf(gml::Point(-8, -0.1f, -8), gml::Point(8, 0, 8));
    const KivSSEBoundingBox box = BoxOf(gml::Point(1, 1, -2), gml::Point(2, 2, 1));
    gml::Matrix4f projection;
    float scale[2] = {0, 0};
    ASSERT_TRUE(
        mManager.CalculateCroppedProjectionMatrix(projection, box, floor, view, sun, scale, mCopy));
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    for (const gml::Vector4f& corner : box.corners) {
        const gml::Vector4f c = projection * (view * corner);
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], c[k] / c.w());
            high[k] = std::max(high[k], c[k] / c.w());
        }
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(low[k], -1.0f / 3.0f, 1e-5f) << "axis " << k;
        EXPECT_NEAR(high[k], 1.0f / 3.0f, 1e-5f) << "axis " << k;
    }
    // The scale of a 2-wide window over three extents of 1 and of 3 (x and z seen from above).
    EXPECT_NEAR(scale[0] * scale[1], (2.0f / 3.0f) * (2.0f / 9.0f), 1e-5f);

    // A flat floor seen edge-on is widened to a quarter of its diagonal in depth.
    const KivLight grazing =
        MakeLight(KivLightKind::Infinite, gml::Point(10, 0, 0), gml::Point(0, 0, 0));
    const gml::Matrix4f side = ViewOf(grazing);
    const KivSSEBoundingBox sheet = BoxOf(gml::Point(0, -4, -4), gml::Point(0, 4, 4));
    ASSERT_TRUE(mManager.CalculateCroppedProjectionMatrix(projection, box, sheet, side, grazing,
                                                          nullptr, mCopy));
    const Planes planes = OrthographicPlanes(projection);
    EXPECT_NEAR(planes.farPlane - planes.nearPlane, 0.25 * std::sqrt(128.0), 1e-4);

    // Casters of no width (a sheet, a point) still give a finite crop around them.
    for (const KivSSEBoundingBox& thin : {BoxOf(gml::Point(1, 1, -2), gml::Point(1, 2, -2)),
                                          BoxOf(gml::Point(1, 1, 1), gml::Point(1, 1, 1))}) {
        scale[0] = scale[1] = 0;
        ASSERT_TRUE(mManager.CalculateCroppedProjectionMatrix(projection, thin, floor, view, sun,
                                                              scale, mCopy));
        EXPECT_TRUE(std::isfinite(scale[0]) && std::isfinite(scale[1]));
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(projection.data()[i])) << "element " << i;
        const gml::Vector4f c = projection * (view * thin.corners[0]);
        EXPECT_LE(std::fabs(c.x() / c.w()), 1.0f);
        EXPECT_LE(std::fabs(c.y() / c.w()), 1.0f);
    }
}

TEST_F(LightViews, PointProjectionUsesTheSharedRangeAndKeepsItsNearAboveTheMinimum) {
    const KivLight bulb = MakeLight(KivLightKind::Point, gml::Point(0, 2, 0), gml::Point(0, 0, 0));
    const gml::Matrix4f down = ViewOf(bulb, 5);
    const KivSSEBoundingBox floor = BoxOf(gml::Point(-4, -0.1f, -4), gml::Point(4, 0, 4));
    const KivSSEBoundingBox box = BoxOf(gml::Point(-1, 0.5f, -1), gml::Point(1, 1, 1));
    mCopy.shadow.depthRange[0] = 0.00001f;
    mCopy.shadow.depthRange[1] = 3.0f;
    gml::Matrix4f projection;
    ASSERT_TRUE(mManager.CalculateCroppedProjectionMatrix(projection, box, floor, down, bulb,
                                                          nullptr, mCopy));
    EXPECT_EQ(mCopy.shadow.depthRange[0], 0.0001f) << "raised and stored";
    const Planes planes = PerspectivePlanes(projection);
    EXPECT_NEAR(planes.nearPlane, 0.0001, 1e-6);
    EXPECT_NEAR(planes.farPlane, 3.0, 1e-2);
    EXPECT_NEAR(projection(0, 0), 1.0f, 1e-5f) << "90 degrees";
    // The face that looks up sees no receiver.
    EXPECT_FALSE(mManager.CalculateCroppedProjectionMatrix(projection, box, floor, ViewOf(bulb, 4),
                                                           bulb, nullptr, mCopy));
}

}  // namespace
