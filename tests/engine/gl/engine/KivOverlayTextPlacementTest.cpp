// Labels lying in a plane of the scene, drawn through their drawable collection, against the
// camera's own projection: a label is as tall on screen as asked and reads left to right
// and upright whichever way its plane faces; icons of points outside the view go to the
// view's border on the point's side.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gl/cache/KivPNGResourceManager.h"
#include "engine/gl/engine/KivOverlayTextPlacement.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "tests/engine/gl/engine/OverlayTestKit.h"

using namespace overlaytest;

namespace {

constexpr int32_t kPixels = 128;

struct Centroid {
    double x = 0.0, y = 0.0;
    int count = 0;
    void Add(int px, int py) {
        x += px;
        y += py;
        ++count;
    }
    gml::Vector4f Mean() const {
        return gml::Vector4f(static_cast<float>(x / count), static_cast<float>(y / count), 0.0f,
                             0.0f);
    }
};

class TextPlacement : public OverlayTest {};

}  // namespace

// An orthographic camera looks down -z at the XY plane. Each label lies in that plane with
// its baseline and rising side turned four ways (two of them seen from behind the plane);
// each must come out upright and unmirrored on screen, pixelHeight x deviceScale tall along
// the screen's up direction, with its baseline ends on the given baseline.
TEST_F(TextPlacement, LabelsAreTheirPixelHeightTallAndReadFromEitherSide) {
    struct Case {
        const char* what;
        float baselineX;  // +1: corners[0] on the left; -1: on the right
        float riseY;      // +1: the text rises up the screen; -1: down
        float deviceScale;
    };
    const Case cases[] = {
        {"facing, rising up", 1.0f, 1.0f, 1.0f},
        {"from behind, baseline reversed", -1.0f, 1.0f, 1.0f},
        {"from behind, rising down", 1.0f, -1.0f, 1.0f},
        {"facing, turned half round", -1.0f, -1.0f, 1.0f},
        {"facing at device scale 2", 1.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        OverlayScene s(kPixels);
        s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
        KivPNGResourceManager images(LabelImageHost::Provide);
        GLDrawableCollection collection;
        const gml::Vector4f corners[3] = {gml::Point(-c.baselineX, 0.0f, 0.0f),
                                          gml::Point(c.baselineX, 0.0f, 0.0f),
                                          gml::Point(-c.baselineX, c.riseY, 0.0f)};
        gml::Vector4f ends[2];
        const KivOverlayProjectionState& p = s.overlay->ControlsProjectionState();
        AddAlignedPlaneText(collection, "@@@/label=1.00 mm", corners, p.fViewMatrix,
                            p.fProjectionViewMatrix, p.fInverseProjectionViewMatrix,
                            gml::Matrix4f::Identity(), p.fViewport, 24.0f, &images, c.deviceScale,
                            ends, false);
        ASSERT_EQ(collection.mInstancedElementCount, 1u) << c.what;

        s.BindAndClear();
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, s.camera().GetTileProjectionMatrixSSE());
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, s.camera().GetModelViewMatrixSSE());
        RCONTEXT()->DisableFaceCull();  // as the overlay pass draws
        KivActivateDefaultShader();
        KivDisableVertexColorsInDefaultShader();
        collection.DrawElementCollection();

        const std::vector<uint8_t> pixels = s.target->Pixels();
        rendertest::KeepPNG(std::string("label_") + std::to_string(&c - cases) + ".png", pixels,
                            kPixels);

        // Screen right and up in window pixels, from the camera's own projection.
        const gml::Vector4f origin = s.Window(gml::Point(0.0f, 0.0f, 0.0f));
        const gml::Matrix4f toWorld = gml::Inverse(p.fViewMatrix);
        const gml::Vector4f right = s.Window(toWorld * gml::Point(1.0f, 0.0f, -10.0f)) -
                                    s.Window(toWorld * gml::Point(0.0f, 0.0f, -10.0f));
        const gml::Vector4f up = s.Window(toWorld * gml::Point(0.0f, 1.0f, -10.0f)) -
                                 s.Window(toWorld * gml::Point(0.0f, 0.0f, -10.0f));
        const auto along = [](const gml::Vector4f& v, const gml::Vector4f& axis) {
            return (v[0] * axis[0] + v[1] * axis[1]) /
                   std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
        };

        Centroid quadrants[4];
        float lowest = 1e9f, highest = -1e9f;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const Quadrant q = QuadrantOf(&pixels[(static_cast<size_t>(y) * kPixels + x) * 4]);
                if (q == Quadrant::None) continue;
                quadrants[static_cast<int>(q)].Add(x, y);
                const float height =
                    along(gml::Vector4f(x + 0.5f, y + 0.5f, 0.0f, 0.0f) - origin, up);
                lowest = std::min(lowest, height);
                highest = std::max(highest, height);
            }
        for (const Centroid& q : quadrants)
            ASSERT_GT(q.count, 0) << c.what;
        const gml::Vector4f topLeft = quadrants[0].Mean(), topRight = quadrants[1].Mean();
        const gml::Vector4f bottomLeft = quadrants[2].Mean();
        EXPECT_GT(along(topLeft - bottomLeft, up), 4.0f) << c.what << ": upright";
        EXPECT_GT(along(topRight - topLeft, right), 4.0f) << c.what << ": not mirrored";
        EXPECT_NEAR(highest - lowest + 1.0f, 24.0f * c.deviceScale, 1.0f) << c.what;
        // The text stands on the baseline (y = 0) on the side of corners[2].
        EXPECT_NEAR(c.riseY > 0.0f ? lowest : -highest, 0.5f, 1.0f) << c.what;
        for (const gml::Vector4f& end : ends)
            EXPECT_NEAR(end[1], 0.0f, 1e-4f) << c.what << ": baseline end on the baseline";
        EXPECT_NEAR(std::fabs(ends[1][0] - ends[0][0]),
                    2.0f * 8.0f / kPixels * 24.0f * c.deviceScale, 1e-3f)
            << c.what << ": the ends span the text's width (aspect 2)";
        images.ReleaseGPUResources();
    }
}

TEST_F(TextPlacement, NothingIsAddedForATinyDeviceScaleOrAMissingImage) {
    OverlayScene s(kPixels);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
    KivPNGResourceManager images(LabelImageHost::Provide);
    GLDrawableCollection collection;
    const gml::Vector4f corners[3] = {gml::Point(-1, 0, 0), gml::Point(1, 0, 0),
                                      gml::Point(-1, 1, 0)};
    const KivOverlayProjectionState& p = s.overlay->ControlsProjectionState();
    AddAlignedPlaneText(collection, "@@@/label=2", corners, p.fViewMatrix, p.fProjectionViewMatrix,
                        p.fInverseProjectionViewMatrix, gml::Matrix4f::Identity(), p.fViewport,
                        24.0f, &images, 0.05f, nullptr, false);
    AddAlignedPlaneText(collection, "missing_image", corners, p.fViewMatrix,
                        p.fProjectionViewMatrix, p.fInverseProjectionViewMatrix,
                        gml::Matrix4f::Identity(), p.fViewport, 24.0f, &images, 1.0f, nullptr,
                        false);
    EXPECT_EQ(collection.mInstancedElementCount, 0u);

    // Coinciding baseline ends still place the text, with a finite matrix.
    const gml::Vector4f point[3] = {gml::Point(0, 0, 0), gml::Point(0, 0, 0), gml::Point(0, 1, 0)};
    AddAlignedPlaneText(collection, "@@@/label=3", point, p.fViewMatrix, p.fProjectionViewMatrix,
                        p.fInverseProjectionViewMatrix, gml::Matrix4f::Identity(), p.fViewport,
                        24.0f, &images, 1.0f, nullptr, true);
    ASSERT_EQ(collection.mInstancedElementCount, 1u);
    EXPECT_TRUE(collection.mInstancedElements[0].mDepthTest);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(collection.mInstancedElements[0].mMatrix.data()[i]));
    images.ReleaseGPUResources();
}

// A point inside the view shrunk by half the margins stays; points off to one side, behind
// the eye or beyond the far plane land on the shrunk view's border on their own side.
TEST_F(TextPlacement, OffScreenIconsStandOnTheBorderOnTheirOwnSide) {
    OverlayScene s(kPixels);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    const KivOverlayProjectionState& p = s.overlay->ControlsProjectionState();
    const float margin = 32.0f;  // pixels: the border lies 16 pixels inside each edge
    const float edge = 1.0f - margin / kPixels;

    gml::Vector4f out;
    const gml::Vector4f inside = gml::Point(0.5f, -0.5f, 0.0f);
    CalculateRadarIconWorldPosition(out, inside, margin, margin, p);
    EXPECT_EQ(out, inside);

    struct Case {
        const char* what;
        gml::Vector4f point;
        int axis;    // the NDC axis the icon is pushed along
        float sign;  // the side it must land on
    };
    const Case cases[] = {
        {"far right", gml::Point(50.0f, 0.3f, 0.0f), 0, 1.0f},
        {"far left", gml::Point(-50.0f, 0.3f, 0.0f), 0, -1.0f},
        {"far up", gml::Point(0.2f, 50.0f, 0.0f), 1, 1.0f},
        {"behind the eye, to the right", gml::Point(3.0f, 0.0f, 20.0f), 0, 1.0f},
    };
    for (const Case& c : cases) {
        CalculateRadarIconWorldPosition(out, c.point, margin, margin, p);
        const gml::Vector4f clip = p.fProjectionViewMatrix * out;
        const gml::Vector4f ndc = clip / clip[3];
        const float side = ndc[c.axis];
        EXPECT_NEAR(side, c.sign * edge, 0.02f) << c.what;
        EXPECT_LT(std::fabs(ndc[1 - c.axis]), edge + 0.02f) << c.what;
    }

    // A margin as wide as the view leaves no window: the point stays.
    const gml::Vector4f far = gml::Point(50.0f, 0.0f, 0.0f);
    CalculateRadarIconWorldPosition(out, far, kPixels, margin, p);
    EXPECT_EQ(out, far);
}

TEST(KivOverlayTextPlacement, ShiftMovesAPointTowardTheOrigin) {
    const gml::Vector4f from = gml::Point(1.0f, 2.0f, 3.0f);
    for (const float percent : {0.0f, 25.0f, 100.0f}) {
        gml::Vector4f point = gml::Vector4f(5.0f, 2.0f, 3.0f, 7.0f);
        ShiftWorldSpaceAlongProjection(from, point, percent);
        EXPECT_FLOAT_EQ(point[0], 1.0f + 4.0f * (1.0f - percent / 100.0f));
        EXPECT_FLOAT_EQ(point[3], 1.0f);
    }
}
