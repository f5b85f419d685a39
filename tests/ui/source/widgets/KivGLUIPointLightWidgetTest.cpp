// The point light widget: lights it cannot draw leave nothing behind (not even an earlier
// light's handles or axis widget), the cages take their radii from the light and the screen,
// and the lighting-effects circles record their states only where the spheres meet the plane.

#include "ui/source/widgets/KivGLUIPointLightWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/math/KivSSEMatrix.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "tests/ui/source/widgets/LightWidgetKit.h"
#include "tests/ui/source/widgets/WhiteWidgetImage.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"

namespace {

class CountingOverlay : public KivIOverlayRenderer {
  public:
    void RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f& widgetToWorld,
                                          unsigned hiddenHandles) override {
        ++calls;
        lastOrigin = widgetToWorld.col[3];
        lastHidden = hiddenHandles;
    }
    int calls = 0;
    gml::Vector4f lastOrigin;
    unsigned lastHidden = 0;
};

KivLight PointLight(const gml::Vector4f& position, bool attenuation, float inner, float outer) {
    KivLight light;
    std::snprintf(light.list.name, sizeof(light.list.name), "Point");
    light.kind = KivLightKind::Point;
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = position;
    KivConvertSSEMatrixToLegacyKivMatrix(light.orientation, m);
    light.attenuationOn = attenuation ? 1 : 0;
    light.attenuationInner = inner;
    light.attenuationOuter = outer;
    return light;
}

// The largest distance of a cache's vertices from the light's origin (the cache's frame).
float Extent(const GLLineCache& lines) {
    float extent = 0.0f;
    for (size_t v = 0; v < lines.mVertexCount; ++v) {
        const gml::Vector4f& p = lines.mVertices[v];
        extent = std::max(extent, std::sqrt(gml::Dot3(p, p)));
    }
    return extent;
}

}  // namespace

class PointLightWidgetGL : public LightWidgetGL {
  protected:
    void SetUp() override {
        LightWidgetGL::SetUp();
        if (HasFatalFailure()) return;
        UseCameraInState(false);
        InitializePointLightSchemeWithDefaultValues(mScheme);
        mWidget = std::make_unique<KivPointLightWidget>();
        mWidget->mProjectionState = &mState;
        mWidget->mOverlayRenderer = &mOverlay;
        mHandles = std::make_unique<kivtest::WhiteWidgetImage>(8, 8);
        mWidget->mPNGResources = mHandles.get();
    }
    void TearDown() override {
        mWidget->ReleaseGPUResources();
        mHandles.reset();
        LightWidgetGL::TearDown();
    }

    void Prepare(const KivLight* light, bool selected, bool picking) {
        mRenderState->settings.faceStyle = picking ? KivFaceStyle::FaceIDs : KivFaceStyle::Smooth;
        KivScopedCanvasControlRecording recording;
        if (picking)
            mWidget->PreparePointLightWidget(mWidget->mFaceIDLineCache,
                                             mWidget->mFaceIDTriangleCache, light, mScheme,
                                             mRenderState.get(), 0, selected, true);
        else
            mWidget->PreparePointLightWidget(mWidget->mLineCache, mWidget->mTriangleCache, light,
                                             mScheme, mRenderState.get(), 0, selected, false);
    }
    void Draw(bool selected, bool picking = false) {
        CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
        KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode,
                                       mWidget->mPreparedLight.orientation);
        if (picking)
            mWidget->DrawWidgetFaceIDs(selected);
        else
            mWidget->DrawWidget(selected);
    }

    PointLightWidgetColorScheme mScheme;
    std::unique_ptr<RenderState> mRenderState = std::make_unique<RenderState>();
    std::unique_ptr<KivPointLightWidget> mWidget;
    CountingOverlay mOverlay;
    std::unique_ptr<kivtest::WhiteWidgetImage> mHandles;
};

// Each light the widget cannot draw empties both caches, records nothing, and after a drawn
// selected light leaves neither its axis widget nor its lighting-effects handle on screen.
TEST_F(PointLightWidgetGL, UndrawableLightsLeaveNothingOfAnEarlierLight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const KivLight good = PointLight(gml::Point(0.5f, 0, 0), true, 0.5f, 1.0f);
    KivLight badMatrix = good;
    badMatrix.orientation[3][0] = nan;
    struct Case {
        const char* name;
        KivLight light;
        bool null, selected, picking;
    };
    const Case cases[] = {
        {"null", good, true, true, false},
        {"unselected picking", good, false, false, true},
        {"switch 2",
         [&] {
             KivLight l = good;
             l.attenuationOn = 2;
             return l;
         }(),
         false, true, false},
        {"matrix", badMatrix, false, true, false},
        {"nan distance", PointLight(gml::Point(0, 0, 0), false, nan, 1.0f), false, true, false},
        {"infinite distance", PointLight(gml::Point(0, 0, 0), false, 0.5f, inf), false, true,
         false},
        {"negative", PointLight(gml::Point(0, 0, 0), true, -0.5f, 1.0f), false, true, false},
        {"inner beyond outer", PointLight(gml::Point(0, 0, 0), true, 3.0f, 2.0f), false, true,
         false},
    };
    mState.fOverlaySettings.planeIntersections = 1;
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.2f};  // z = −0.2, under the light
    std::copy(plane, plane + 4, mRenderState->lightingEffectsPlane);
    for (const Case& c : cases) {
        // A selected light first, in the same pass: its cages, handle and axis widget show.
        Prepare(&good, true, c.picking);
        mOverlay.calls = 0;
        Clear();
        Draw(true, c.picking);
        EXPECT_EQ(mOverlay.calls, 1) << c.name;
        EXPECT_EQ(mOverlay.lastHidden, KivPointLightWidget::kLocalAxisHiddenHandles);
        if (!c.picking) {
            EXPECT_EQ(mWidget->mDrawables.mInstancedElementCount, 1u);  // the centre handle
        }
        EXPECT_FALSE(kivtest::CoveredBox(Read(), kWidth, kHeight).Empty());

        mStates = std::make_unique<kivtest::RecordedStates>();
        mState.fCanvasControlStates = mStates->Array();
        Prepare(c.null ? nullptr : &c.light, c.selected, c.picking);
        EXPECT_EQ(mStates->Count(), 0u) << c.name;
        const GLLineCache& lines = c.picking ? mWidget->mFaceIDLineCache : mWidget->mLineCache;
        EXPECT_EQ(lines.mVertexCount, 0u) << c.name;
        EXPECT_EQ(mWidget->mDrawables.mInstancedElementCount, 0u) << c.name;
        mOverlay.calls = 0;
        Clear();
        Draw(true, c.picking);
        EXPECT_EQ(mOverlay.calls, 0) << c.name;
        EXPECT_TRUE(kivtest::CoveredBox(Read(), kWidth, kHeight).Empty()) << c.name;
    }
}

// One widget serves every point light: after a light whose sphere meets the lighting-effects
// plane (its centre handle shows), a drawable light whose sphere lies wholly above the plane
// keeps none of the first one's handles.
TEST_F(PointLightWidgetGL, LightWhoseSphereMissesThePlaneDropsTheEarlierHandle) {
    mState.fOverlaySettings.planeIntersections = 1;
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.2f};  // z = −0.2
    std::copy(plane, plane + 4, mRenderState->lightingEffectsPlane);
    const KivLight meets = PointLight(gml::Point(0.5f, 0, 0), true, 0.5f, 1.0f);
    const KivLight above = PointLight(gml::Point(0.5f, 0, 3), true, 0.5f, 1.0f);
    Prepare(&meets, true, false);
    EXPECT_EQ(mWidget->mDrawables.mInstancedElementCount, 1u) << "the centre handle";
    Prepare(&above, true, false);
    EXPECT_GT(mWidget->mLineCache.mVertexCount, 0u) << "the second light is drawn";
    EXPECT_EQ(mWidget->mDrawables.mInstancedElementCount, 0u);
}

TEST_F(PointLightWidgetGL, CagesTakeTheAttenuationAndScreenRadii) {
    const KivLight light = PointLight(gml::Point(0.3f, 0.2f, 0), true, 0.6f, 1.2f);
    Prepare(&light, true, false);
    EXPECT_NEAR(Extent(mWidget->mLineCache), 1.2f, 1e-3f);
    Clear();
    Draw(true);
    kivtest::KeepViewportPNG("point_selected.png", kWidth, kHeight);

    // Unselected: the small cage alone, its radius half its pixel radius on screen.
    Prepare(&light, false, false);
    const float expected = mState.CalculateWorldSizeAtPointFromHorizontalPixelSize(
        gml::Point(0.3f, 0.2f, 0), mScheme.PixelRadius());
    EXPECT_NEAR(Extent(mWidget->mLineCache), expected, expected * 0.02f);

    // The face-ID scheme's radius 0 gives a cage of radius 0.
    mScheme.SetPixelRadius(0.0f);
    KivLight plain = light;
    plain.attenuationOn = 0;
    Prepare(&plain, true, true);
    EXPECT_GT(mWidget->mFaceIDLineCache.mVertexCount, 0u);
    EXPECT_NEAR(Extent(mWidget->mFaceIDLineCache), 0.0f, 1e-4f);
}

// Where the spheres meet the lighting-effects plane z = 0 below a light at height 1: a
// selected light records its centre and circles, the inner one only with attenuation; the
// tool hides the axis widget and the attenuation cages.
TEST_F(PointLightWidgetGL, PlaneCirclesRecordWhereTheSpheresMeetThePlane) {
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::copy(plane, plane + 4, mRenderState->lightingEffectsPlane);
    const struct {
        const char* name;
        bool attenuation;
        float inner, outer;
        bool tool, flag;
        size_t centre, outerCircle, innerCircle;
    } cases[] = {
        {"tool, attenuated", true, 1.5f, 2.0f, true, false, 1, 1, 1},
        {"flag, attenuated", true, 1.5f, 2.0f, false, true, 1, 1, 1},
        {"inner sphere above the plane", true, 0.5f, 2.0f, true, false, 1, 1, 0},
        {"outer sphere above the plane", true, 0.2f, 0.5f, true, false, 0, 0, 0},
        {"no attenuation: the 45-degree circle", false, 0.0f, 0.0f, true, false, 1, 1, 0},
        {"neither tool nor flag", true, 1.5f, 2.0f, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        mStates = std::make_unique<kivtest::RecordedStates>();
        mState.fCanvasControlStates = mStates->Array();
        mRenderState->lightingEffectsToolActive = c.tool ? 1 : 0;
        mState.fOverlaySettings.planeIntersections = c.flag ? 1 : 0;
        const KivLight light = PointLight(gml::Point(0, 0, 1), c.attenuation, c.inner, c.outer);
        Prepare(&light, true, true);
        EXPECT_EQ(mStates->OfType(KivCanvasControlType::PointPlaneCentre).size(), c.centre)
            << c.name;
        EXPECT_EQ(mStates->OfType(KivCanvasControlType::PointPlaneOuterCircle).size(),
                  c.outerCircle)
            << c.name;
        EXPECT_EQ(mStates->OfType(KivCanvasControlType::PointPlaneInnerCircle).size(),
                  c.innerCircle)
            << c.name;
        if (c.outerCircle == 1 && c.attenuation) {
            // The circle's points lie on the plane at the sphere's radius from the foot.
            const float radius = std::sqrt(c.outer * c.outer - 1.0f);
            gml::Vector4f a, b;
            ASSERT_TRUE(mWidget->mFaceIDLineCache.GetEdge(a, b, 0, 1));
            const gml::Vector4f world = a + gml::Direction(0, 0, 1);  // the light's frame
            EXPECT_NEAR(world[2], 0.0f, 1e-4f);
            EXPECT_NEAR(std::hypot(world[0], world[1]), radius, 1e-3f) << c.name;
        }
        mOverlay.calls = 0;
        mWidget->DrawWidgetFaceIDs(true);
        EXPECT_EQ(mOverlay.calls, c.tool ? 0 : 1) << c.name;
    }
}
