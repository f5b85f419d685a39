/*
 * Shows lights over the view in two forms. An unselected light gets a flat icon near the view's
 * border: its direction is flattened onto the screen, a ray from the frustum's centre finds the
 * border point, and the point is moved along until it is clear of the icons in the shared
 * placement list. A selected light gets a small sphere scene, rendered through a private camera
 * into a borrowed buffer and composited over the view. Both forms record a canvas-control state in
 * the overlay's projection state. Icons must be prepared before they are drawn, whereas the sphere
 * widget does all its work in its draw call.
 */
#include "ui/source/widgets/KivGLUIInfiniteLightWidget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <boost/pointer_cast.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "base/math/KivFrustum.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureUnitState.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivTransformTracker.h"
#include "scene/source/KivTransformTrackerOps.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

// Applied last in IconPixels, to fixed and percentage sizes alike.
constexpr float kIconScale = 0.75f;
constexpr float kLargestPercentageIcon = 1000.0f;
// The turn itself grows by this amount, so successive turns widen: 0.1, 0.2, 0.3 degrees and so
// on.
constexpr float kPlacementTurnStep = 0.1f;  // degrees added to the turn after each clash
constexpr float kFullTurnDegrees = 360.0f;
// Compared with a squared length, so the limit on the length itself is 1e-10.
constexpr float kSmallestScreenDirection = 1e-20f;
constexpr float kContrastThreshold = 0.5f;
constexpr float kIconLineWidth = 2.0f;
constexpr const char* kSourceFile = "KivGLUIInfiniteLightWidget";
constexpr const char* kSphereMeshName = "Sphere";
constexpr float kWidgetSceneScale = 0.8f;
// Also a squared length: an axis shorter than 1e-8 is replaced by its fallback.
constexpr float kSmallestAxisSquared = 1e-16f;
constexpr float kWidgetLineWidth = 2.0f;

struct IconRow {
    KivLightKind kind;
    KivLightIconImage bright;
    KivLightIconImage dark;
};
// A kind without a row here gets no image; KivLightIconImageFor then returns an empty entry, which
// AddIcon skips.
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

// Requires n of at least 1, since the iterator from max_element is dereferenced.
float Largest(const float* rgb, int n) {
    return *std::max_element(rgb, rgb + n);
}

gml::Matrix4f LightMatrix(const KivLight& light) {
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, light.orientation);
    return m;
}

// Sets w to 0, so that dot products and lengths use x, y and z alone.
gml::Vector4f Direction3(const gml::Vector4f& v) {
    return gml::Direction(v[0], v[1], v[2]);
}

// The icon's size in device pixels.
float IconPixels(const InfiniteLightWidgetColorScheme& scheme, const int* viewport,
                 float deviceScale) {
    float size = scheme.mUnselectedIconPixelSize;
    if (scheme.mUsePercentageForIconSize) {
        // With a 1200 x 800 viewport and a percentage of 5, the size is 800 * 5 * 0.01 = 40; a
        // device scale of 2 then gives 40 * 2 * 0.75 = 60 pixels.
        const float fromView = static_cast<float>(std::min(viewport[2], viewport[3])) *
                               scheme.mUnselectedIconPercentageSize * 0.01f;
        // A result outside 0 to 1000, or one that is not a number, leaves the fixed size in force.
        if (fromView >= 0.0f && fromView <= kLargestPercentageIcon) size = fromView;
    }
    return size * deviceScale * kIconScale;
}

bool ProjectsInsideTheView(const gml::Matrix4f& viewProjection, const gml::Vector4f& p) {
    const gml::Vector4f clip = viewProjection * p;
    // A point behind the eye has w of 0 or less, and dividing by it could fold the point back into
    // the visible range. Written as a negation so that NaN is rejected too.
    if (!(clip[3] > 0.0f)) return false;
    for (int k = 0; k < 3; ++k) {
        const float n = clip[k] / clip[3];
        // The bounds are strict: a point exactly on the border counts as outside and so gets an
        // icon.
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
    // The inverse view matrix holds the eye's world position in column 3 and the view axis in
    // column 2.
    const gml::Vector4f eye = state.fInverseViewMatrix.col[3];
    const gml::Vector4f axis = gml::Normalized(Direction3(state.fInverseViewMatrix.col[2]));
    const gml::Vector4f v = gml::Normalized(Direction3(position - eye));
    // Removing the part of v that lies along the view axis leaves the sideways part, which is the
    // direction an icon can point in on the screen.
    const gml::Vector4f across = gml::Normalized(v - axis * gml::Dot3(v, axis));
    const gml::Vector4f back = gml::Vector4f{} - across;
    gml::Vector4f ahead, behind;
    const bool reachesAhead = frustum.IntersectRayWithFrustum(ahead, centre, across) >= 0;
    const bool reachesBehind = frustum.IntersectRayWithFrustum(behind, centre, back) >= 0;
    // If neither ray meets the frustum, this first test decides and the opposite direction is
    // returned.
    if (!reachesAhead) return back;
    if (!reachesBehind) return across;
    // Both border points are compared with the light as directions from the eye. The larger dot
    // product is the smaller angle, so 0.9 ahead against 0.4 behind picks across; a tie picks
    // back.
    const float aheadDot = gml::Dot3(gml::Normalized(Direction3(ahead - eye)), v);
    const float behindDot = gml::Dot3(gml::Normalized(Direction3(behind - eye)), v);
    return aheadDot > behindDot ? across : back;
}

}  // namespace

KivLightIconImage KivLightIconImageFor(const KivLight& light) {
    // The strongest channel decides, not the average, so a pure blue light at full strength is as
    // bright as a white one.
    const bool bright =
        Largest(light.color, 3) >= KivUnselectedInfiniteLightWidget::kBrightIconThreshold;
    for (const IconRow& row : kIconTable)
        if (row.kind == light.kind) return bright ? row.bright : row.dark;
    return {};
}

namespace {

// The frustum of the view inset by half an icon of s pixels (and the highlight frame) on every
// side; false, logged, when it cannot be made.
bool InsetViewFrustum(KivSSEFrustum& frustum, const KivOverlayProjectionState& state, float s) {
    const int* viewport = state.fViewport;
    const KivOverlayRenderSettings& settings = state.fOverlaySettings;
    // mx and my are fractions of the viewport for both sides together; they are halved below. An
    // icon of 48 pixels in a view 960 wide gives 0.05, so 0.025 or 24 pixels on each side.
    float mx = s / static_cast<float>(viewport[2]);
    float my = s / static_cast<float>(viewport[3]);
    if (settings.showHighlightFrame != 0) {
        // The frame's thickness plus 2 is taken from each side: a thickness of 2 gives a border of
        // 8, which is 4 pixels per side after the halving.
        const float border = 2.0f * static_cast<float>(settings.highlightFrameThickness + 2);
        mx += border / static_cast<float>(viewport[2]);
        my += border / static_cast<float>(viewport[3]);
    }
    // The inset is given as x min, y min, x max, y max in fractions of the view.
    const gml::Vector4f inset(mx / 2.0f, my / 2.0f, 1.0f - mx / 2.0f, 1.0f - my / 2.0f);
    if (frustum.MakeFrustum(state.fProjectionViewMatrix, &inset)) return true;
    writelog("\n\nERROR: XXXXXXXXXXXXX FAILED TO CREATE FRUSTUM FOR THE CAMERA!-\n\n");
    return false;
}

// The screen direction (view space, z = w = 0) from the frustum's centre toward the light;
// false for a light that is not infinite and stands inside the view, which needs no icon.
bool ScreenDirectionToLight(gml::Vector4f& onScreen, const KivLight& light,
                            const KivSSEFrustum& frustum, const gml::Vector4f& centre,
                            const KivOverlayProjectionState& state) {
    const gml::Matrix4f toWorld = LightMatrix(light);
    gml::Vector4f direction;
    if (light.kind == KivLightKind::Infinite) {
        // Column 2 of an infinite light's orientation serves as the direction towards it; its
        // position plays no part, so it has no inside-the-view test.
        direction = Direction3(toWorld.col[2]);
    } else {
        const gml::Vector4f position =
            gml::Point(toWorld.col[3][0], toWorld.col[3][1], toWorld.col[3][2]);
        if (ProjectsInsideTheView(state.fProjectionViewMatrix, position)) return false;
        direction = TowardsLightOutsideTheView(frustum, centre, state, position);
    }
    // The direction has w of 0, so the view matrix turns it without adding a translation. Clearing
    // z then flattens it onto the screen plane.
    onScreen = state.fViewMatrix * direction;
    onScreen[2] = 0.0f;
    onScreen[3] = 0.0f;
    // A light straight along the view axis leaves almost nothing on the screen, and normalising
    // that would give a meaningless direction. The icon goes to the top direction of the view
    // space instead.
    if (gml::Dot3(onScreen, onScreen) < kSmallestScreenDirection)
        onScreen = gml::Direction(0.0f, 1.0f, 0.0f);
    return true;
}

}  // namespace

gml::Vector4f KivUnselectedInfiniteLightWidget::PlaceIcon(const KivSSEFrustum& frustum,
                                                          const gml::Vector4f& centre,
                                                          gml::Vector4f onScreen, float s) {
    // Turn away from the icons placed before, a little more after each clash, until clear
    // or, past a full turn, wherever the last try landed.
    const KivOverlayProjectionState& state = *mProjectionState;
    // Starts at the centre, so hit has a defined value before the first ray is cast.
    gml::Vector4f hit = centre;
    gml::Vector4f window;
    float turn = 0.0f;
    float turned = 0.0f;
    for (;;) {
        onScreen = gml::Normalized(onScreen);
        // The first try is unturned. Later ones rotate the direction left by the previous try, so
        // the offsets add up: 0.1, then 0.3, then 0.6 degrees from the start.
        if (turn > 0.0f) {
            const float a = turn * kKivDegreesToRadians;
            const float x = onScreen[0], y = onScreen[1];
            onScreen = gml::Direction(std::cos(a) * x - std::sin(a) * y,
                                      std::sin(a) * x + std::cos(a) * y, 0.0f);
            turned += turn;
        }
        // The ray goes back to world space because the frustum and the centre are in world space.
        const gml::Vector4f ray = state.fInverseViewMatrix * onScreen;
        frustum.IntersectRayWithFrustum(hit, centre, ray);
        window = KivProjectIntoBufferSpace(state.fProjectionViewMatrix, state.fViewport, hit);
        const bool clash = std::any_of(
            mPlacementList->begin(), mPlacementList->end(), [&](const ScreenPos& placed) {
                // Icons may overlap in part: with s of 60, a clash means that the centres are less
                // than 30 pixels apart.
                return std::hypot(placed.x - window[0], placed.y - window[1]) < s / 2.0f;
            });
        // The limit is on the summed turn. After n turned tries the sum is 0.1 * n * (n + 1) / 2,
        // which passes 360 at n = 85 with 365.5, so a crowded border still ends the loop.
        if (!clash || turned >= kFullTurnDegrees) break;
        turn += kPlacementTurnStep;
    }
    // Recorded even when the last try still clashed, so that icons placed later keep away from
    // this one. Nothing here empties the list, so its owner decides when a new layout begins.
    mPlacementList->push_back({window[0], window[1]});
    return hit;
}

void KivUnselectedInfiniteLightWidget::AddIcon(GLTriangleCache& triangles, const gml::Vector4f& hit,
                                               const InfiniteLightWidgetColorScheme& scheme,
                                               const RenderState* renderState, bool hovered,
                                               float s) {
    const KivOverlayProjectionState& state = *mProjectionState;
    const int* viewport = state.fViewport;
    const gml::Matrix4f& viewProjection = state.fProjectionViewMatrix;
    const gml::Matrix4f& inverseViewProjection = state.fInverseProjectionViewMatrix;
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    const gml::Vector4f& iconColour = scheme.mUnselectedIconColor;
    // The outline goes in before the icon and is larger by one thickness on each side. Depth
    // testing is off when the triangles are drawn, so the icon covers the middle and a rim stays
    // visible: s of 60 with a thickness of 2 makes an outline of 64.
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
    // The picture is left out in the face-ID style, while the plain control point above is added
    // in either case. Without a render state the picture is added.
    if (renderState == nullptr || renderState->settings.faceStyle != KivFaceStyle::FaceIDs) {
        const KivLightIconImage icon = KivLightIconImageFor(*mLight);
        if (icon.element != nullptr)
            AddTexturedControlPoint(mDrawables, icon.element, icon.image, hit, viewProjection,
                                    inverseViewProjection, identity, viewport, s, mPNGResources,
                                    state.fOverlaySettings.deviceScale);
    }
}

void KivUnselectedInfiniteLightWidget::PrepareUnselectedInfiniteLightWidget(
    GLLineCache& lines, GLTriangleCache& triangles, const KivLight* light,
    const InfiniteLightWidgetColorScheme& scheme, RenderState* renderState, int /*hoveredType*/,
    bool hovered) {
    // These returns come before the caches are reset, so earlier geometry and mLight stay as they
    // were.
    if (light == nullptr || light->kind == KivLightKind::ImageBased || mPlacementList == nullptr ||
        mProjectionState == nullptr)
        return;
    // Emptied before the later early returns, so a light that has come into view, or a frustum
    // that failed, does not keep its old icon.
    lines.mVertexCount = 0;
    triangles.mVertexCount = 0;
    mDrawables.ReleaseGPUResources();
    // Must be set before AddIcon, which picks the picture from mLight.
    mLight = light;

    KivOverlayProjectionState& state = *mProjectionState;
    const float s = IconPixels(scheme, state.fViewport, state.fOverlaySettings.deviceScale);
    KivSSEFrustum frustum;
    if (!InsetViewFrustum(frustum, state, s)) return;
    const gml::Vector4f centre = frustum.CalculateFrustumCenterPoint();
    gml::Vector4f onScreen;
    if (!ScreenDirectionToLight(onScreen, *light, frustum, centre, state)) return;
    const gml::Vector4f hit = PlaceIcon(frustum, centre, onScreen, s);
    AddIcon(triangles, hit, scheme, renderState, hovered, s);

    KivCanvasControlState* entry =
        state.AddCanvasControlState(KivCanvasControlType::LightIcon, scheme.mUnselectedIconColor,
                                    gml::Vector4f{}, nullptr, nullptr, nullptr);
    if (entry != nullptr) {
        // The entry gets its own copy of the light record. Its next link is cleared so that
        // walking from the copy does not run on into the scene's list.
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
    // The icon must not be hidden by scene geometry, and without the depth test the pieces simply
    // cover one another in draw order.
    RCONTEXT()->DisableDepthTest();
    mTriangleCache.DrawTriangles(true);
    mDrawables.DrawElementCollection();
    RCONTEXT()->EnableDepthTest();
}

// Draws from the separate face-ID caches and leaves out the textured pictures, whose colours would
// not be IDs.
void KivUnselectedInfiniteLightWidget::DrawLightWidgetFaceIDs() {
    RCONTEXT()->SetTriangleRasterizationToFill();
    glLineWidth(kIconLineWidth);
    mFaceIDLineCache.DrawLines(true);
    glLineWidth(1.0f);
    mFaceIDTriangleCache.DrawTriangles(true);
}

// Takes the centre from the scene's box and the radius from a constant; the tree is searched only
// to confirm that a sphere mesh exists. When none is found, centre and radius are already written
// but analysed is not set here, so the next draw tries again.
bool InfiniteLightWidgetGeometricProperties::AnalyzeInfiniteLightWidget(
    const KivScene* scene, const KivDisplayList* displayList) {
    if (scene == nullptr || displayList == nullptr) return false;
    centre[0] = scene->boundingBox.xCenter;
    centre[1] = scene->boundingBox.yCenter;
    centre[2] = scene->boundingBox.zCenter;
    radius = kSphereRadius;
    std::vector<const KivDisplayListNode*> stack;
    if (displayList->root != nullptr) stack.push_back(displayList->root);
    while (!stack.empty()) {
        const KivDisplayListNode* node = stack.back();
        stack.pop_back();
        if (node->kind == KivNodeKind::Mesh && node->mesh != nullptr &&
            std::strstr(node->mesh->name, kSphereMeshName) != nullptr) {
            analysed = true;
            return true;
        }
        // Children pushed in sibling order.
        for (const KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.push_back(child);
    }
    return false;
}

void KivInfiniteLightWidget::ReleaseGPUResources() {
    // The renderer must release its GPU resources while it still exists, hence before the reset.
    if (mSceneRenderer != nullptr) mSceneRenderer->ReleaseGPUResources();
    mSceneRenderer.reset();
    KivOnCanvasWidget::ReleaseGPUResources();
}

namespace {

// The rotation of the light's orientation as seen from the view, scaled down to the widget's
// size about the widget scene's box.
gml::Matrix4f WidgetSceneTurn(const gml::Matrix4f& view, const KivLight& light,
                              const KivBoundingBox& box) {
    KivPosition turned;
    // Only the three angles are taken from the product of view and light, so any translation in
    // either matrix is dropped.
    KivSSEMatrixToPosition(turned, view * LightMatrix(light));
    KivTransformTracker tracker;
    tracker.rotation[0] = turned.rotX;
    tracker.rotation[1] = turned.rotY;
    tracker.rotation[2] = turned.rotZ;
    for (float& s : tracker.scale)
        s = kWidgetSceneScale;
    gml::Matrix4f out;
    KivCalculateObjectTransformationMatrixSSEFromTracker(out, tracker, box);
    return out;
}

// The window rectangle (x min, x max, y min, y max) of the square of the sphere's radius
// about its centre, facing the view of state.
gml::Vector4f PickRectangle(const KivOverlayProjectionState& state,
                            const InfiniteLightWidgetGeometricProperties& sphere) {
    // Columns 0 and 1 of the inverse view matrix are the view's right and up axes in world space.
    // Normalising them keeps a scale in the view from changing the square's size.
    const auto axis = [&](int column, const gml::Vector4f& fallback) {
        const gml::Vector4f& c = state.fInverseViewMatrix.col[column];
        const gml::Vector4f d = gml::Direction(c[0], c[1], c[2]);
        const float squared = gml::Dot3(d, d);
        return squared < kSmallestAxisSquared ? fallback : d / std::sqrt(squared);
    };
    const gml::Vector4f right = axis(0, gml::Direction(1, 0, 0)) * sphere.radius;
    const gml::Vector4f up = axis(1, gml::Direction(0, 1, 0)) * sphere.radius;
    const gml::Vector4f centre = gml::Point(sphere.centre[0], sphere.centre[1], sphere.centre[2]);
    // The extremes start beyond any window coordinate expected, so the first corner replaces all
    // four.
    float xMin = 1e30f, xMax = -1e30f, yMin = 1e30f, yMax = -1e30f;
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f}) {
            // All four corners are projected and the minima and maxima taken, so the result is
            // ordered even when the projection flips an axis.
            const gml::Vector4f window = KivProjectIntoBufferSpace(
                state.fProjectionViewMatrix, state.fViewport, centre + right * sx + up * sy);
            xMin = std::min(xMin, window[0]);
            xMax = std::max(xMax, window[0]);
            yMin = std::min(yMin, window[1]);
            yMax = std::max(yMax, window[1]);
        }
    return gml::Vector4f(xMin, xMax, yMin, yMax);
}

}  // namespace

namespace {

// The private view: the widget scene's default camera over the overlay's viewport, turned
// to show the light's direction. The canvas rectangle and the pixel aspect ratio make the
// pick rectangle's projection.
boost::shared_ptr<TulCamera> PrivateWidgetCamera(
    RenderState& local, RenderDrawBuffer& buffer, const KivOverlayProjectionState& projection,
    const KivScene& widgetScene, const KivLight& light,
    const boost::shared_ptr<TulISceneDataSource>& scene) {
    const int32_t width = projection.fViewport[2];
    const int32_t height = projection.fViewport[3];
    const KivBoundingBox& box = widgetScene.boundingBox;
    // Comes first, because the assignments after it adjust the state that this call fills in.
    KivCalculateDefaultCamera(box, local, false);
    for (float& s : local.objectTransform.scale)
        s = kWidgetSceneScale;
    local.canvasRect = {0, 0, height, width};
    local.pixelAspectRatio = 1.0f;
    // The buffer takes the overlay viewport's size, so the private projection has the same width
    // and height as the target.
    buffer.imageWidth = width;
    buffer.imageHeight = height;
    buffer.tileRect = {0, 0, height, width};
    const auto camera = boost::make_shared<TulCamera>();
    camera->Initialize();
    // Tiled, so that its projection is flipped like the overlay's own (row 0 the top): the
    // buffer is laid over the view texel row 0 to GL row 0, and an unflipped widget would show
    // the light coming from the mirrored side.
    camera->SetViewParameters(&buffer, true, 0, false, false, nullptr);
    // The light's direction enters here, as a turn of the scene, and not through the camera's
    // position. DrawLightWidget reads it back and multiplies it onto the modelview matrix.
    camera->SetExtraGlobalSceneTransformation(WidgetSceneTurn(projection.fViewMatrix, light, box));
    float eyeOffset = 0.0f;
    camera->UpdateCamera(scene != nullptr ? scene->SceneGeometries() : nullptr, box, local.camera,
                         local.orthographic != 0, local.orthographicScale, local.fieldOfView,
                         eyeOffset, 1.0f, false);
    return camera;
}

// Opaque, depth-written drawing over width x height; the visible pass starts from a clear
// target.
void StartWidgetTarget(bool faceIDPass, int32_t width, int32_t height) {
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->DisableBlending();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    RCONTEXT()->SetDepthRange(0.0f, 1.0f);
    RCONTEXT()->SetDepthBufferClearValue(1.0f);
    // The clear comes after the masks and clear values, which it depends on. The face-ID pass has
    // no borrowed buffer, so a clear there would wipe the IDs already in the current target.
    if (!faceIDPass) RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    RCONTEXT()->SetViewport(0, 0, width, height);
}

}  // namespace

void KivInfiniteLightWidget::DrawLightWidget(bool faceIDPass, RenderState* /*renderState*/) {
    if (mWidgetDisplayList == nullptr || mWidgetDisplayList->root == nullptr ||
        mWidgetScene == nullptr || mProjectionState == nullptr || mSceneServices == nullptr ||
        mLight == nullptr)
        return;
    // The analysis runs until it succeeds once; after that its centre and radius are reused.
    if (!mProperties.analysed &&
        !mProperties.AnalyzeInfiniteLightWidget(mWidgetScene, mWidgetDisplayList))
        return;

    const boost::shared_ptr<TulISceneDataSource> scene =
        GetEngineScene(kKivInfiniteLightWidgetSceneName);
    const auto adapter =
        boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(scene);
    // The cast gives null for a missing scene or another type, and the draw goes on without the
    // update.
    if (adapter != nullptr)
        adapter->UpdateWithKivDataStructures(mWidgetDisplayList, mWidgetScene, 0);

    // These two scope objects come before the first viewport or matrix change, and their lifetime
    // also covers the early return when no buffer is lent.
    const StSavedMatrices matrices;
    CStackSavedKivGLContextState savedViewport(kKivSaveViewport);

    const int32_t width = mProjectionState->fViewport[2];
    const int32_t height = mProjectionState->fViewport[3];
    auto local = std::make_unique<RenderState>(kKivBlankRecord);
    RenderDrawBuffer buffer;
    const boost::shared_ptr<TulCamera> camera =
        PrivateWidgetCamera(*local, buffer, *mProjectionState, *mWidgetScene, *mLight, scene);

    // Optional because only the visible pass borrows a buffer; the face-ID pass works in the
    // current target.
    std::optional<KivGLBufferLoan> loan;
    if (!faceIDPass) {
        auto framebuffer = static_cast<int32_t>(mFramebuffer);
        loan.emplace(*mSceneServices, framebuffer);
        // Copied back before the Lent test, so that a name set by the loan is kept even if the
        // draw stops here.
        mFramebuffer = static_cast<unsigned>(framebuffer);
        if (!loan->Lent()) return;
    }

    StartWidgetTarget(faceIDPass, width, height);
    camera->SetOpenGLCamera(false, true);
    // The camera alone does not apply the extra turn, so it is multiplied on here, after the
    // camera has loaded its matrices.
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode,
                             camera->GetExtraGlobalSceneTransformationSSE());

    if (!faceIDPass) {
        writelog(">>>>>RENDERING SELECTED INFINITE LIGHT WIDGET!\n");
        mSceneServices->DrawInfiniteLightWidgetScene(mSceneRenderer, camera, *local,
                                                     mWidgetDisplayList, scene);
    }

    // The rectangle is projected with the widget's own camera state but recorded in the overlay's
    // state. This happens in both passes, so the face-ID pass also leaves a control entry although
    // it draws no sphere.
    KivOverlayProjectionState sphereView;
    sphereView.FillWithCurrentProjectionState(local.get(), mWidgetScene, &buffer);
    mProjectionState->AddCanvasControlState(KivCanvasControlType::InfiniteLightWidget,
                                            gml::Vector4f{}, PickRectangle(sphereView, mProperties),
                                            nullptr, nullptr, nullptr);

    KivActivateDefaultShader();
    glLineWidth(kWidgetLineWidth);
    if (!faceIDPass) {
        // Line smoothing blends, so the face-ID pass keeps it off.
        glEnable(GL_LINE_SMOOTH);
        // Ending the loan first sends the quad to the view and not into the buffer it samples.
        loan->End();
        CompositeOverTheView(loan->Texture(), width, height);
    }
    glLineWidth(1.0f);
    _CHECK_GL(kSourceFile, __LINE__);
}

// Lays the buffer over the view at full opacity; blending lets the view show wherever the cleared
// buffer was left with alpha 0.
void KivInfiniteLightWidget::CompositeOverTheView(uint32_t texture, int32_t width, int32_t height) {
    RCONTEXT()->DisableDepthTest();
    RCONTEXT()->AlphaBlend();
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    // The quad program is built at the first composite and then kept for later ones.
    if (mQuadProgram == kInvalidGLName) InitializeQuadShaderGLSL();
    int32_t bufferWidth = width, bufferHeight = height;
    // Only the part drawn by the widget is sampled: 600 rows in a buffer of 800 end at 0.75. The
    // lower limit of 1 below prevents a division by zero.
    mSceneServices->ReusableExtraBufferSize(bufferWidth, bufferHeight);
    if (ActivateQuadShadersGLSL(texture, 1.0f)) {
        writelog("Rendering GL quad...");
        KivGLQuad quad;
        quad.SetVerticesXYRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        quad.SetTextureCoordinatesRect(
            0.0f, 0.0f, static_cast<float>(width) / static_cast<float>(std::max(bufferWidth, 1)),
            static_cast<float>(height) / static_cast<float>(std::max(bufferHeight, 1)));
        quad.PushOntoGPU();
        quad.Draw();
        quad.ReleaseGPUResources();
        writelog("OK\n");
    }
    // Unbinds the buffer's texture and brings back the default shader, also when the quad program
    // could not be activated.
    RCONTEXT()->TextureUnit(0)->Bind2DTexture(0);
    KivActivateDefaultShader();
}
