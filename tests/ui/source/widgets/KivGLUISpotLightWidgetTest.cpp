// The spot light widget: its silhouette lines against the analytic tangents of the cone from
// the eye (found by brute force over the cone's generators), the canvas-control states of each
// configuration, face-ID pixels that hold only the scheme's codes, the lighting-effects plane
// part, and the glyph of unselected lights.

#include "ui/source/widgets/KivGLUISpotLightWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivSSEMatrix.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "tests/ui/source/widgets/LightWidgetKit.h"
#include "tests/ui/source/widgets/WhiteWidgetImage.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;

// A light frame: origin at position, the cone opening along −z of the frame.
gml::Matrix4f LightFrame(const gml::Vector4f& position, const gml::Vector4f& shineDirection) {
    const gml::Vector4f z = gml::Normalized(gml::Vector4f{} - shineDirection);
    const gml::Vector4f helper =
        std::fabs(z[1]) < 0.9f ? gml::Direction(0, 1, 0) : gml::Direction(1, 0, 0);
    const gml::Vector4f x = gml::Normalized(gml::Cross(helper, z));
    const gml::Vector4f y = gml::Cross(z, x);
    gml::Matrix4f m;
    m.col[0] = gml::Direction(x[0], x[1], x[2]);
    m.col[1] = gml::Direction(y[0], y[1], y[2]);
    m.col[2] = gml::Direction(z[0], z[1], z[2]);
    m.col[3] = position;
    return m;
}

KivLight SpotLight(const gml::Matrix4f& frame, float cone, float hotspot) {
    KivLight light;
    std::snprintf(light.list.name, sizeof(light.list.name), "Spot");
    light.kind = KivLightKind::Spot;
    light.coneAngle = cone;
    light.hotspotAngle = hotspot;
    KivConvertSSEMatrixToLegacyKivMatrix(light.orientation, frame);
    return light;
}

// Every slot its own face-ID colour (0, 0, slot / 255, 1), slot 0 excepted.
SpotLightWidgetColorScheme CodedScheme() {
    SpotLightWidgetColorScheme scheme;
    for (int k = 0; k < SpotLightWidgetColorScheme::kColorCount; ++k)
        scheme.mColors[k] = gml::Vector4f(0.0f, 0.0f, static_cast<float>(k) / 255.0f, 1.0f);
    return scheme;
}

// The parameters θ (degrees) of the generators (sin θ·t, cos θ·t, −1) of the cone of half
// angle tangent t along which a plane through the apex and the eye touches it: the zeros of
// eye · (g × dg/dθ), by brute force over a hundredth of a degree.
std::vector<double> AnalyticTangents(const gml::Vector4f& eyeInLightFrame, double t) {
    const auto f = [&](double degrees) {
        const double a = degrees / kDegrees;
        const double g[3] = {std::sin(a) * t, std::cos(a) * t, -1.0};
        const double d[3] = {std::cos(a) * t, -std::sin(a) * t, 0.0};
        const double n[3] = {g[1] * d[2] - g[2] * d[1], g[2] * d[0] - g[0] * d[2],
                             g[0] * d[1] - g[1] * d[0]};
        return eyeInLightFrame[0] * n[0] + eyeInLightFrame[1] * n[1] + eyeInLightFrame[2] * n[2];
    };
    std::vector<double> roots;
    constexpr double kStep = 0.01;
    for (double a = 0.0; a < 360.0; a += kStep)
        if ((f(a) < 0.0) != (f(a + kStep) < 0.0)) roots.push_back(a + kStep / 2.0);
    return roots;
}

double AngleBetweenDegrees(const gml::Vector4f& a, const double b[3]) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(std::min(1.0, dot / (la * lb))) * kDegrees;
}

double CircularDistance(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

}  // namespace

// Seen from a series of eyes around lights turned several ways, both silhouette lines lie
// within 1 degree of the analytic tangents and start within one facet of them.
TEST(KivSpotLightWidgetTest, SilhouettesFollowTheAnalyticTangentsFromTheEye) {
    auto widget = std::make_unique<KivSpotLightWidget>();
    const SpotLightWidgetColorScheme scheme = CodedScheme();
    const struct {
        gml::Vector4f position, shine, eye;
        float cone;
    } cases[] = {
        {gml::Point(1, 0, 0), gml::Direction(-1, 0, 0), gml::Point(0, 0, 6), 45.0f},
        {gml::Point(1, 0, 0), gml::Direction(-1, 0, 0), gml::Point(3, 2, 5), 60.0f},
        {gml::Point(0, 2, 1), gml::Direction(0.3f, -1, -0.2f), gml::Point(-4, 1, 3), 30.0f},
        {gml::Point(-1, 1, -2), gml::Direction(1, 1, 1), gml::Point(0.5f, -3, 4), 90.0f},
        {gml::Point(0, 0, 0), gml::Direction(0, 0, -1), gml::Point(5, 0.2f, 1), 120.0f},
    };
    for (const auto& c : cases) {
        const gml::Matrix4f frame = LightFrame(c.position, c.shine);
        const KivLight light = SpotLight(frame, c.cone, c.cone / 2);
        KivSpotLightWidget::ConstructLightCone(widget->mFalloffCone, c.cone, c.cone, 3.0f);
        GLLineCache lines;
        ConeEdge silhouettes[2];
        const int n = widget->CacheConeSilhouetteEdges(lines, silhouettes, &light, c.eye, scheme,
                                                       widget->mFalloffCone, false);
        const double t = std::tan(c.cone / 2.0 / kDegrees);
        const std::vector<double> tangents = AnalyticTangents(gml::Inverse(frame) * c.eye, t);
        ASSERT_EQ(tangents.size(), 2u);
        ASSERT_EQ(n, 2) << "cone " << c.cone;
        for (const ConeEdge& edge : silhouettes) {
            const double theta = std::atan2(edge.rim[0], edge.rim[1]) * kDegrees;
            double nearest = 360.0;
            double lineAngle = 360.0;
            for (double tangent : tangents) {
                const double a = tangent / kDegrees;
                const double g[3] = {std::sin(a) * t, std::cos(a) * t, -1.0};
                if (CircularDistance(theta, tangent) < nearest) {
                    nearest = CircularDistance(theta, tangent);
                    lineAngle = AngleBetweenDegrees(edge.rim - edge.apex, g);
                }
            }
            EXPECT_LT(lineAngle, 1.0) << "cone " << c.cone << " edge at " << theta;
            EXPECT_LT(nearest, 0.75) << "cone " << c.cone << " edge at " << theta;
        }
        // Each silhouette is in the cache with its own slot colour.
        gml::Vector4f a, b;
        ASSERT_TRUE(lines.GetEdge(a, b, 1, kKivSpotTagFalloffSilhouettes));
        EXPECT_FLOAT_EQ(lines.mColors[3][2], 8.0f / 255.0f);
    }
}

TEST(KivSpotLightWidgetTest, ConeEdgesStartUpAndTurnTowardX) {
    ConeEdge cone[kKivConeEdgeCount];
    KivSpotLightWidget::ConstructLightCone(cone, 90.0f, 60.0f, 2.0f);
    const float ty = std::tan(30.0f / static_cast<float>(kDegrees));
    EXPECT_NEAR(cone[0].rim[0], 0.0f, 1e-6f);
    EXPECT_NEAR(cone[0].rim[1], 2.0f * ty, 1e-5f);
    EXPECT_NEAR(cone[90].rim[0], 2.0f, 1e-5f);  // tan 45° × 2
    EXPECT_FLOAT_EQ(cone[90].rim[2], -2.0f);
    for (const ConeEdge& edge : cone) {
        EXPECT_FLOAT_EQ(edge.apex[3], 1.0f);
        EXPECT_NEAR(gml::Dot3(edge.normal, edge.normal), 1.0f, 1e-3f);
        EXPECT_NEAR(gml::Dot3(edge.normal, edge.rim), 0.0f, 1e-4f);  // the facet holds its edge
    }
    ConeEdge flat[kKivConeEdgeCount];
    KivSpotLightWidget::ConstructLightCone(flat, 0.0f, 0.0f, 2.0f);  // a line: no facets
    EXPECT_FLOAT_EQ(gml::Dot3(flat[7].normal, flat[7].normal), 0.0f);
}

// What each configuration records in the picking pass: silhouette lines with their control
// points, the main edges when the eye looks down the axis, the attenuation coils with anchors
// toward the eye, and only the plane part while the tool is on.
TEST_F(LightWidgetGL, PickingPassRecordsEachDraggablePart) {
    UseCameraInState(false);
    auto renderState = std::make_unique<RenderState>();
    renderState->settings.faceStyle = KivFaceStyle::FaceIDs;
    const SpotLightWidgetColorScheme scheme = CodedScheme();
    auto widget = std::make_unique<KivSpotLightWidget>();
    widget->mProjectionState = &mState;
    const gml::Vector4f eye = gml::Point(0, 0, 6);

    struct Case {
        const char* name;
        gml::Matrix4f frame;
        bool attenuation;
        bool tool;
        size_t falloff, hotspot, inner, outer, plane;
    };
    const Case cases[] = {
        {"side view", LightFrame(gml::Point(1, 0, 0), gml::Direction(-1, 0, 0)), false, false, 4, 4,
         0, 0, 0},
        {"attenuated", LightFrame(gml::Point(1, 0, 0), gml::Direction(-1, 0, 0)), true, false, 4, 4,
         1, 1, 0},
        // From behind the apex along the axis no side line outlines the cone.
        {"down the axis", LightFrame(gml::Point(0, 0, 2), gml::Direction(0, 0, -1)), false, false,
         8, 8, 0, 0, 0},
        {"tool on", LightFrame(gml::Point(0, 0, 2), gml::Direction(0, 0, -1)), true, true, 0, 0, 0,
         0, 6},
        // A cone that does not reach the plane all round: no skirt and no axis handles, but
        // the outline, its centre and the hotspot outline.
        {"open outline", LightFrame(gml::Point(0, 0, 2), gml::Direction(1, 0, -0.3f)), false, true,
         0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        mStates = std::make_unique<kivtest::RecordedStates>();
        mState.fCanvasControlStates = mStates->Array();
        KivLight light = SpotLight(c.frame, 40.0f, 20.0f);
        light.attenuationOn = c.attenuation ? 1 : 0;
        light.attenuationInner = 1.0f;
        light.attenuationOuter = 2.5f;
        renderState->lightingEffectsToolActive = c.tool ? 1 : 0;
        const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // the ground z = 0 under the light
        std::copy(plane, plane + 4, renderState->lightingEffectsPlane);
        {
            KivScopedCanvasControlRecording recording;
            widget->PrepareLightWidget(widget->mFaceIDLineCache, widget->mFaceIDTriangleCache,
                                       &light, 2.0f, 0.1f, scheme, renderState.get(), 0, true);
        }
        EXPECT_EQ(mStates->OfType(KivCanvasControlType::SpotFalloffCone).size(), c.falloff)
            << c.name;
        EXPECT_EQ(mStates->OfType(KivCanvasControlType::SpotHotspotCone).size(), c.hotspot)
            << c.name;
        const auto inner = mStates->OfType(KivCanvasControlType::SpotInnerCoil);
        const auto outer = mStates->OfType(KivCanvasControlType::SpotOuterCoil);
        ASSERT_EQ(inner.size(), c.inner) << c.name;
        EXPECT_EQ(outer.size(), c.outer) << c.name;
        size_t planeStates = 0;
        for (KivCanvasControlType t :
             {KivCanvasControlType::SpotPlaneOutline, KivCanvasControlType::SpotPlaneCentre,
              KivCanvasControlType::SpotPlaneLongAxis, KivCanvasControlType::SpotPlaneShortAxis,
              KivCanvasControlType::SpotPlaneHotspot, KivCanvasControlType::SpotPlaneSkirt})
            planeStates += mStates->OfType(t).size();
        EXPECT_EQ(planeStates, c.plane) << c.name;

        if (!inner.empty()) {
            // The coil's plane holds its centre, normal to the axis; the anchor points at the eye.
            const gml::Vector4f centre = c.frame * gml::Point(0, 0, -1.0f);
            const KivCanvasControlState& coil = *inner[0];
            EXPECT_EQ(coil.code, 11u);
            EXPECT_NEAR(coil.plane[0] * centre[0] + coil.plane[1] * centre[1] +
                            coil.plane[2] * centre[2] + coil.plane[3],
                        0.0f, 1e-4f);
            EXPECT_EQ(coil.hasAnchor, 1);
            const gml::Vector4f toEye = gml::Normalized(eye - centre);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(coil.anchor[k], toEye[k], 1e-3f);
        }
        // Every side-line plane holds the middle of the line's axis: the whole axis for a
        // silhouette, and the plane facing the eye there for a main edge seen edge-on.
        const float reach = c.attenuation ? 2.5f : 2.0f;
        const float lineLength = reach / std::cos(20.0f / static_cast<float>(kDegrees));
        const gml::Vector4f middle = c.frame * gml::Point(0, 0, -lineLength / 2.0f);
        for (const KivCanvasControlState* side :
             mStates->OfType(KivCanvasControlType::SpotFalloffCone)) {
            const gml::Vector4f p(side->plane[0], side->plane[1], side->plane[2], side->plane[3]);
            EXPECT_NEAR(gml::Dot4(p, middle), 0.0f, 1e-3f) << c.name;
        }
    }
    widget->ReleaseGPUResources();
}

// The face-ID image of a selected spot light holds only codes of the scheme's slots: lines
// and discs are drawn without blending or smoothing.
TEST_F(LightWidgetGL, FaceIDPixelsHoldOnlyTheSchemesCodes) {
    UseCameraInState(false);
    auto renderState = std::make_unique<RenderState>();
    renderState->settings.faceStyle = KivFaceStyle::FaceIDs;
    auto widget = std::make_unique<KivSpotLightWidget>();
    widget->mProjectionState = &mState;
    KivLight light = SpotLight(LightFrame(gml::Point(1.5f, 0.5f, 0), gml::Direction(-1, -0.2f, 0)),
                               50.0f, 25.0f);
    light.attenuationOn = 1;
    light.attenuationInner = 1.0f;
    light.attenuationOuter = 2.0f;
    widget->PrepareLightWidget(widget->mFaceIDLineCache, widget->mFaceIDTriangleCache, &light, 2.5f,
                               0.125f, CodedScheme(), renderState.get(), 0, true);
    {
        CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
        KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, light.orientation);
        glEnable(GL_BLEND);  // the widget must switch it off for its codes
        widget->DrawLightWidgetFaceIDs();
        glDisable(GL_BLEND);
    }
    const std::vector<uint8_t> image = Read();
    kivtest::KeepViewportPNG("spot_face_ids.png", kWidth, kHeight);
    std::set<uint32_t> codes;
    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t code = kivtest::CodeAt(image, kWidth, x, y);
            if (code == 0) continue;
            ++covered;
            codes.insert(code);
        }
    EXPECT_GT(covered, 100);
    for (uint32_t code : codes)
        EXPECT_TRUE(code < static_cast<uint32_t>(SpotLightWidgetColorScheme::kColorCount))
            << "code " << code;
    EXPECT_TRUE(codes.count(11) == 1 && codes.count(12) == 1);  // both coils, filled to pick
    widget->ReleaseGPUResources();
}

// The visible widget of a selected, attenuated spot light, for a developer to look at, and its
// cones reaching to the farthest coil.
TEST_F(LightWidgetGL, VisibleWidgetReachesTheFarthestCoil) {
    UseCameraInState(false);
    auto renderState = std::make_unique<RenderState>();
    SpotLightWidgetColorScheme scheme;
    LoadCustomSpotlightColorScheme(scheme, nullptr, nullptr);
    auto widget = std::make_unique<KivSpotLightWidget>();
    widget->mProjectionState = &mState;
    KivLight light = SpotLight(LightFrame(gml::Point(2.0f, 0.8f, 0), gml::Direction(-1, -0.4f, 0)),
                               50.0f, 30.0f);
    const struct {
        bool attenuation;
        float reach;
    } cases[] = {{false, 2.0f}, {true, 3.0f}};
    for (const auto& c : cases) {
        light.attenuationOn = c.attenuation ? 1 : 0;
        light.attenuationInner = 1.0f;
        light.attenuationOuter = 3.0f;
        widget->PrepareLightWidget(widget->mLineCache, widget->mTriangleCache, &light, 2.0f, 0.1f,
                                   scheme, renderState.get(), 0, false);
        float deepest = 0.0f;
        for (size_t v = 0; v < widget->mLineCache.mVertexCount; ++v)
            deepest = std::min(deepest, widget->mLineCache.mVertices[v][2]);
        EXPECT_NEAR(deepest, -c.reach, 1e-4f) << c.attenuation;
    }
    Clear();
    {
        CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
        KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, light.orientation);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        widget->DrawLightWidget(false);
        glDisable(GL_BLEND);
    }
    EXPECT_FALSE(kivtest::CoveredBox(Read(), kWidth, kHeight).Empty());
    kivtest::KeepViewportPNG("spot_visible.png", kWidth, kHeight);
    widget->ReleaseGPUResources();
}

TEST_F(LightWidgetGL, GlyphDrawsOnlyForDrawableAnglesAndCoilCounts) {
    UseCameraInState(false);
    KivActivateDefaultShader();
    KivSetConstantColor4f(1, 1, 0, 1);
    const SpotlightCoil coil{1.5f, gml::Vector4f(1, 1, 0, 1), false};
    const struct {
        float angle;
        int count;
        bool draws;
    } cases[] = {{45, 1, true}, {190, 1, false}, {-5, 1, false}, {45, 0, false}, {45, 9, false}};
    for (const auto& c : cases) {
        Clear();
        CScopeGLMatrixSave saved(kKivModelviewMatrixMode);
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(90.0f, 0, 1, 0);
        const SpotlightCoil coils[9] = {coil, coil, coil, coil, coil, coil, coil, coil, coil};
        EmitCone(c.angle, c.angle, coils, c.count);
        EXPECT_EQ(!kivtest::CoveredBox(Read(), kWidth, kHeight).Empty(), c.draws)
            << c.angle << " degrees, " << c.count << " coils";
    }
}

TEST(KivSpotLightWidgetTest, WorldSizeIsZeroBehindTheEyeOrBeforeTheNearPlane) {
    KivOverlayProjectionState state;
    gml::Matrix4f view, projection;
    KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0), gml::Direction(0, 1, 0));
    KivMakeSSEMatrixPerspective(projection, 40.0f, 1.5f, 1.0f, 100.0f);
    state.fProjectionViewMatrix = projection * view;
    state.fInverseProjectionViewMatrix = gml::Inverse(state.fProjectionViewMatrix);
    state.fViewport[2] = 300;
    state.fViewport[3] = 200;
    EXPECT_FLOAT_EQ(ApproximateWorldSizeFromPixelSizeAtWorldPoint(gml::Point(0, 0, 7), state, 30),
                    0.0f);
    EXPECT_FLOAT_EQ(
        ApproximateWorldSizeFromPixelSizeAtWorldPoint(gml::Point(0, 0, 5.5f), state, 30), 0.0f);
    // At the origin, 6 units away: half of 30 pixels of a 300-pixel view 2·6·tan 20°·1.5 wide.
    const float expected = 15.0f / 300.0f * 2.0f * 6.0f * std::tan(20.0f / 57.29578f) * 1.5f;
    EXPECT_NEAR(ApproximateWorldSizeFromPixelSizeAtWorldPoint(gml::Point(0, 0, 0), state, 30),
                expected, 1e-3f);
}

namespace {

class CountingAxisWidget : public KivIOverlayRenderer {
  public:
    void RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f&, unsigned hidden) override {
        ++calls;
        lastHidden = hidden;
    }
    int calls = 0;
    unsigned lastHidden = 0;
};

}  // namespace

// With the lighting-effects tool on the widget shows only where the cone meets the plane: no
// cone side lines, coils, centre line or local axis widget; with it off all of them.
TEST_F(LightWidgetGL, ToolShowsOnlyThePlanePart) {
    UseCameraInState(false);
    auto renderState = std::make_unique<RenderState>();
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::copy(plane, plane + 4, renderState->lightingEffectsPlane);
    SpotLightWidgetColorScheme scheme;
    LoadCustomSpotlightColorScheme(scheme, nullptr, nullptr);
    CountingAxisWidget axis;
    auto widget = std::make_unique<KivSpotLightWidget>();
    widget->mProjectionState = &mState;
    widget->mOverlayRenderer = &axis;
    const KivLight light =
        SpotLight(LightFrame(gml::Point(0, 0, 2), gml::Direction(0.2f, 0, -1)), 40.0f, 20.0f);
    for (const bool tool : {true, false}) {
        renderState->lightingEffectsToolActive = tool ? 1 : 0;
        widget->PrepareLightWidget(widget->mLineCache, widget->mTriangleCache, &light, 2.0f, 0.1f,
                                   scheme, renderState.get(), 0, false);
        int coneLines = 0;
        gml::Vector4f a, b;
        for (uint8_t tag : {kKivSpotTagFalloffSilhouettes, kKivSpotTagHotspotMainEdges,
                            kKivSpotTagHotspotSilhouettes})
            for (int k = 0; widget->mLineCache.GetEdge(a, b, k, tag); ++k)
                ++coneLines;
        axis.calls = 0;
        widget->DrawLightWidget(false);
        if (tool) {
            EXPECT_EQ(coneLines, 0);
            EXPECT_EQ(axis.calls, 0);
            // Every line lies on the plane (z = 0 in the world, lifted 0.1 for the hotspot).
            const gml::Matrix4f toWorld =
                LightFrame(gml::Point(0, 0, 2), gml::Direction(0.2f, 0, -1));
            for (size_t v = 0; v < widget->mLineCache.mVertexCount; ++v)
                EXPECT_LT(std::fabs((toWorld * widget->mLineCache.mVertices[v])[2]), 0.11f);
        } else {
            EXPECT_GT(coneLines, 0);
            EXPECT_EQ(axis.calls, 1);
            EXPECT_EQ(axis.lastHidden, KivSpotLightWidget::kLocalAxisHiddenHandles);
        }
    }
    widget->ReleaseGPUResources();
}

// One widget serves every spot light: with the tool on, a light whose cone meets the plane
// gets the centre handle and the four axis handles; the next light, whose cone points away
// from the plane, keeps only its own centre handle, none of the first one's axis handles.
TEST_F(LightWidgetGL, EachPrepareStartsWithoutTheHandlesOfTheLightBefore) {
    UseCameraInState(false);
    auto renderState = std::make_unique<RenderState>();
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::copy(plane, plane + 4, renderState->lightingEffectsPlane);
    renderState->lightingEffectsToolActive = 1;
    SpotLightWidgetColorScheme scheme;
    LoadCustomSpotlightColorScheme(scheme, nullptr, nullptr);
    kivtest::WhiteWidgetImage handles(8, 8);
    auto widget = std::make_unique<KivSpotLightWidget>();
    widget->mProjectionState = &mState;
    widget->mPNGResources = &handles;
    const struct {
        const char* name;
        gml::Vector4f shine;
        size_t handles;
    } lights[] = {{"towards the plane", gml::Direction(0.2f, 0, -1), 5u},
                  {"away from the plane", gml::Direction(0, 0, 1), 1u}};
    for (const auto& l : lights) {
        const KivLight light = SpotLight(LightFrame(gml::Point(0, 0, 2), l.shine), 40.0f, 20.0f);
        widget->PrepareLightWidget(widget->mLineCache, widget->mTriangleCache, &light, 2.0f, 0.1f,
                                   scheme, renderState.get(), 0, false);
        EXPECT_EQ(widget->mDrawables.mInstancedElementCount, l.handles) << l.name;
    }
    widget->ReleaseGPUResources();
}
