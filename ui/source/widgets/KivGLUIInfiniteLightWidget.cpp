#include "ui/source/widgets/KivGLUIInfiniteLightWidget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivFrustum.h"
#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

constexpr float kIconScale = 0.75f;
constexpr float kLargestPercentageIcon = 1000.0f;
constexpr float kPlacementTurnStep = 0.1f;  // degrees added to the turn after each clash
constexpr float kFullTurnDegrees = 360.0f;
constexpr float kSmallestScreenDirection = 1e-20f;
constexpr float kContrastThreshold = 0.5f;
constexpr float kIconLineWidth = 2.0f;

struct IconRow {
    KivLightKind kind;
    KivLightIconImage bright;
    KivLightIconImage dark;
};
const IconRow kIconTable[] = {
    {KivLightKind::Spot,
     {"light_icon_spot", "SpotLightIcon.png"},
     {"light_icon_spot_dark", "SpotLightIcon_Dk.png"}},
    {KivLightKind::Point,
     {"light_icon_point", "PointLightIcon.png"},
     {"light_icon_point_dark", "PointLightIcon_Dk.png"}},
    {KivLightKind::Infinite,
     {"light_icon_infinite", "DirectionalLightIcon.png"},
     {"light_icon_infinite_dark", "DirectionalLightIcon_Dk.png"}},
};

float Largest(const float* rgb, int n) {
    return *std::max_element(rgb, rgb + n);
}

gml::Matrix4f LightMatrix(const KivLight& light) {
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, light.orientation);
    return m;
}

gml::Vector4f Direction3(const gml::Vector4f& v) {
    return gml::Direction(v[0], v[1], v[2]);
}

// The icon's size in device pixels.
float IconPixels(const InfiniteLightWidgetColorScheme& scheme, const int* viewport,
                 float deviceScale) {
    float size = scheme.mUnselectedIconPixelSize;
    if (scheme.mUsePercentageForIconSize) {
        const float fromView = static_cast<float>(std::min(viewport[2], viewport[3])) *
                               scheme.mUnselectedIconPercentageSize * 0.01f;
        if (fromView >= 0.0f && fromView <= kLargestPercentageIcon) size = fromView;
    }
    return size * deviceScale * kIconScale;
}

bool ProjectsInsideTheView(const gml::Matrix4f& viewProjection, const gml::Vector4f& p) {
    const gml::Vector4f clip = viewProjection * p;
    if (!(clip[3] > 0.0f)) return false;
    for (int k = 0; k < 3; ++k) {
        const float n = clip[k] / clip[3];
        if (!(n > -1.0f && n < 1.0f)) return false;
    }
    return true;
}

// The world direction from the view's centre in which a light outside the view lies: its
// direction across the view axis, or the opposite one when that reaches the border nearer to
// the light as seen from the eye.
gml::Vector4f TowardsLightOutsideTheView(const KivSSEFrustum& frustum, const gml::Vector4f& centre,
                                         const KivOverlayProjectionState& state,
                                         const gml::Vector4f& position) {
    const gml::Vector4f eye = state.fInverseViewMatrix.col[3];
    const gml::Vector4f axis = gml::Normalized(Direction3(state.fInverseViewMatrix.col[2]));
    const gml::Vector4f v = gml::Normalized(Direction3(position - eye));
    const gml::Vector4f across = gml::Normalized(v - axis * gml::Dot3(v, axis));
    const gml::Vector4f back = gml::Vector4f{} - across;
    gml::Vector4f ahead, behind;
    const bool reachesAhead = frustum.IntersectRayWithFrustum(ahead, centre, across) >= 0;
    const bool reachesBehind = frustum.IntersectRayWithFrustum(behind, centre, back) >= 0;
    if (!reachesAhead) return back;
    if (!reachesBehind) return across;
    const float aheadDot = gml::Dot3(gml::Normalized(Direction3(ahead - eye)), v);
    const float behindDot = gml::Dot3(gml::Normalized(Direction3(behind - eye)), v);
    return aheadDot > behindDot ? across : back;
}

}  // namespace

KivLightIconImage KivLightIconImageFor(const KivLight& light) {
    const bool bright =
        Largest(light.color, 3) >= KivUnselectedInfiniteLightWidget::kBrightIconThreshold;
    for (const IconRow& row : kIconTable)
        if (row.kind == light.kind) return bright ? row.bright : row.dark;
    return {};
}

void KivUnselectedInfiniteLightWidget::PrepareUnselectedInfiniteLightWidget(
    GLLineCache& lines, GLTriangleCache& triangles, const KivLight* light,
    const InfiniteLightWidgetColorScheme& scheme, RenderState* renderState, int /*hoveredType*/,
    bool hovered) {
    if (light == nullptr || light->kind == KivLightKind::ImageBased || mPlacementList == nullptr ||
        mProjectionState == nullptr)
        return;
    lines.mVertexCount = 0;
    triangles.mVertexCount = 0;
    mDrawables.ReleaseGPUResources();
    mLight = light;

    KivOverlayProjectionState& state = *mProjectionState;
    const int* viewport = state.fViewport;
    const KivOverlayRenderSettings& settings = state.fOverlaySettings;
    const float s = IconPixels(scheme, viewport, settings.deviceScale);

    // The frustum of the view inset by half an icon (and the highlight frame) on every side.
    float mx = s / static_cast<float>(viewport[2]);
    float my = s / static_cast<float>(viewport[3]);
    if (settings.showHighlightFrame != 0) {
        const float border = 2.0f * static_cast<float>(settings.highlightFrameThickness + 2);
        mx += border / static_cast<float>(viewport[2]);
        my += border / static_cast<float>(viewport[3]);
    }
    const gml::Vector4f inset(mx / 2.0f, my / 2.0f, 1.0f - mx / 2.0f, 1.0f - my / 2.0f);
    KivSSEFrustum frustum;
    if (!frustum.MakeFrustum(state.fProjectionViewMatrix, &inset)) {
        writelog("\n\nERROR: XXXXXXXXXXXXX FAILED TO CREATE FRUSTUM FOR THE CAMERA!-\n\n");
        return;
    }
    const gml::Vector4f centre = frustum.CalculateFrustumCenterPoint();

    const gml::Matrix4f toWorld = LightMatrix(*light);
    gml::Vector4f direction;
    if (light->kind == KivLightKind::Infinite) {
        direction = Direction3(toWorld.col[2]);
    } else {
        const gml::Vector4f position =
            gml::Point(toWorld.col[3][0], toWorld.col[3][1], toWorld.col[3][2]);
        if (ProjectsInsideTheView(state.fProjectionViewMatrix, position)) return;
        direction = TowardsLightOutsideTheView(frustum, centre, state, position);
    }

    gml::Vector4f onScreen = state.fViewMatrix * direction;
    onScreen[2] = 0.0f;
    onScreen[3] = 0.0f;
    if (gml::Dot3(onScreen, onScreen) < kSmallestScreenDirection)
        onScreen = gml::Direction(0.0f, 1.0f, 0.0f);

    // Turn away from the icons placed before, a little more after each clash, until clear
    // or, past a full turn, wherever the last try landed.
    gml::Vector4f hit = centre;
    gml::Vector4f window;
    float turn = 0.0f;
    float turned = 0.0f;
    for (;;) {
        onScreen = gml::Normalized(onScreen);
        if (turn > 0.0f) {
            const float a = turn * kKivDegreesToRadians;
            const float x = onScreen[0], y = onScreen[1];
            onScreen = gml::Direction(std::cos(a) * x - std::sin(a) * y,
                                      std::sin(a) * x + std::cos(a) * y, 0.0f);
            turned += turn;
        }
        const gml::Vector4f ray = state.fInverseViewMatrix * onScreen;
        frustum.IntersectRayWithFrustum(hit, centre, ray);
        window = KivProjectIntoBufferSpace(state.fProjectionViewMatrix, viewport, hit);
        const bool clash = std::any_of(
            mPlacementList->begin(), mPlacementList->end(), [&](const ScreenPos& placed) {
                return std::hypot(placed.x - window[0], placed.y - window[1]) < s / 2.0f;
            });
        if (!clash || turned >= kFullTurnDegrees) break;
        turn += kPlacementTurnStep;
    }
    mPlacementList->push_back({window[0], window[1]});

    const gml::Matrix4f& viewProjection = state.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = state.fInverseProjectionViewMatrix;
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    const gml::Vector4f& iconColour = scheme.mUnselectedIconColor;
    if (hovered && scheme.mUseOutlineForHover) {
        gml::Vector4f outline = scheme.mOutlineColor;
        if (scheme.mUseContrastColorForOutline)
            outline = Largest(&iconColour[0], 3) < kContrastThreshold
                          ? gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f)
                          : gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
        AddControlPoint(triangles, hit, outline, viewProjection, inverseViewProjection, identity,
                        viewport, 2.0f * scheme.mHoverOutlineThickness + s);
    }
    AddControlPoint(triangles, hit, iconColour, viewProjection, inverseViewProjection, identity,
                    viewport, s);
    if (renderState == nullptr || renderState->settings.faceStyle != KivFaceStyle::FaceIDs) {
        const KivLightIconImage icon = KivLightIconImageFor(*light);
        if (icon.element != nullptr)
            AddTexturedControlPoint(mDrawables, icon.element, icon.image, hit, viewProjection,
                                    inverseViewProjection, identity, viewport, s, mPNGResources,
                                    settings.deviceScale);
    }

    KivCanvasControlState* entry = state.AddCanvasControlState(
        KivCanvasControlType::LightIcon, iconColour, gml::Vector4f{}, nullptr, nullptr, nullptr);
    if (entry != nullptr) {
        std::memcpy(static_cast<void*>(&entry->light), light, sizeof(KivLight));
        entry->light.list.next = nullptr;
    }
    lines.PushOntoGPU();
    triangles.PushOntoGPU();
}

void KivUnselectedInfiniteLightWidget::DrawLightWidget() {
    RCONTEXT()->SetTriangleRasterizationToFill();
    glLineWidth(kIconLineWidth);
    mLineCache.DrawLines(true);
    glLineWidth(1.0f);
    RCONTEXT()->DisableDepthTest();
    mTriangleCache.DrawTriangles(true);
    mDrawables.DrawElementCollection();
    RCONTEXT()->EnableDepthTest();
}

void KivUnselectedInfiniteLightWidget::DrawLightWidgetFaceIDs() {
    RCONTEXT()->SetTriangleRasterizationToFill();
    glLineWidth(kIconLineWidth);
    mFaceIDLineCache.DrawLines(true);
    glLineWidth(1.0f);
    mFaceIDTriangleCache.DrawTriangles(true);
}
