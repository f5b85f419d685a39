// The scene's lights on the canvas: the icons that mark every light (pushed to the view's
// border for lights outside it) and the host's selection of lights. Display-list walks use a
// last-in-first-out stack, so later siblings come first and light indices follow that order.

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/engine/KivGLAxisWidgetRenderer.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightOutlines.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivScene.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivGLUISpotLightWidget.h"
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"
#include "ui/source/widgets/KivSpotLightGlyph.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"

// Both drawing walks below set this before they handle a light and put it back to null afterwards.
// FindCurrentlySelectedLights sets it too and leaves it at the last light that matched.
const KivLight* gDisplayListCurrentLightPtr = nullptr;

namespace {

// Icons after the seventeenth share one face-ID type.
constexpr int kFirstIconFaceIDType = 60;
constexpr int kLastOwnIconIndex = 16;
constexpr int kSharedIconFaceIDType = 75;
constexpr int kLightIDLength = 36;

// The light nodes that hold a light, in the overlays' walk order.
template <typename Visit>
void WalkLightNodes(KivDisplayListNode* root, Visit visit) {
    // Nodes of other kinds and light nodes without a light are dropped here, so the visitors may
    // dereference node->light without a check.
    KivWalkDisplayListLaterSiblingsFirst(root, [&](KivDisplayListNode* node) {
        if (node->kind == KivNodeKind::Light && node->light != nullptr) visit(node);
    });
}

// False for a NaN or an infinity in any cell. The drawing walks skip such a node before they count
// it, so it takes no light index.
bool FiniteMatrix(const KivLegacyMatrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

// Whether the host's selection holds light: the first 36 characters of the unique ids, or
// the whole strings.
bool InSelection(const KivOverlayRenderSettings& settings, const KivLight& light,
                 bool wholeString) {
    // A host may give a count without an array; that reads as an empty selection.
    if (settings.selectedLights == nullptr) return false;
    for (int32_t i = 0; i < settings.selectedLightCount; ++i) {
        const KivLight* selected = settings.selectedLights[i];
        // Gaps in the host's array are passed over and do not end the search.
        if (selected == nullptr) continue;
        // strncmp stops at the terminator, so ids shorter than the limit compare whole. Two ids
        // that agree in their first 36 characters and differ later match in the short form and not
        // in the whole-string form.
        const bool same =
            wholeString
                ? std::strncmp(selected->uniqueID, light.uniqueID, sizeof(light.uniqueID)) == 0
                : std::strncmp(selected->uniqueID, light.uniqueID, kLightIDLength) == 0;
        if (same) return true;
    }
    return false;
}

// The face-ID colour of a light widget's part: light index in red, face-ID type in blue.
gml::Vector4f LightPartColour(int index, int type) {
    // The light with index 2 and a part of type 28 give (2/255, 0, 28/255, 1), which an 8-bit
    // target stores as red 2 and blue 28.
    return gml::Vector4f(static_cast<float>(index) / 255.0f, 0.0f,
                         static_cast<float>(type) / 255.0f, 1.0f);
}

// The spot light scheme's slots of each face-ID type (3 to 33) and the slot of its hover
// colour (-1: none).
struct SpotPart {
    int type;
    int slot;
    int hoverSlot;
};
// Reading {9, 11, 40}: type 9 is drawn in slot 11 and, when hovered, takes the colour of slot 40.
// No row draws in slots 38 to 41, so the hover colours stay as loaded while the part slots are
// repainted.
constexpr SpotPart kSpotParts[] = {
    {3, 1, 38},   {4, 2, 38},   {5, 3, 38},   {6, 4, 38},   {7, 7, 38},   {8, 8, 38},
    {9, 11, 40},  {10, 12, 40}, {11, 13, 39}, {12, 14, 39}, {13, 15, 39}, {14, 16, 39},
    {15, 19, 39}, {16, 20, 39}, {17, 23, 41}, {18, 24, 41}, {19, 25, 41}, {20, 26, 41},
    {21, 27, 41}, {22, 28, 41}, {23, 29, 41}, {24, 30, 41}, {25, 42, 41}, {26, 43, 41},
    {27, 44, 41}, {28, 31, 38}, {29, 33, -1}, {30, 34, -1}, {31, 35, -1}, {32, 36, -1},
    {33, 32, -1},
};
// These three slots have no row in the table. The picking pass paints them black, so those parts
// carry neither a light index nor a type.
constexpr int kSpotNoAttenuationOuterCoilSlot = 5;
constexpr int kSpotLightSourceCoilSlot = 6;
constexpr int kSpotCentreLineSlot = 37;
// In the picking pass these slots carry the light's index with type 0, so a hit on them names the
// light but no part.
constexpr int kSpotTypeZeroSlots[2] = {17, 18};

// The point light scheme's slots of each face-ID type (50 to 56), and whether hovering it
// takes the selection colour.
struct PointPart {
    int type;
    int slots[3];
    int count;
    bool hovers;
};
// One type can cover several slots: type 50 fills slots 3, 4 and 5, which are picked and
// highlighted as one part. Types 52 to 54 are pickable but keep their colour when hovered.
constexpr PointPart kPointParts[] = {
    {50, {3, 4, 5}, 3, true}, {51, {6, 7, 8}, 3, true}, {52, {10}, 1, false}, {53, {12}, 1, false},
    {54, {14}, 1, false},     {55, {11}, 1, true},      {56, {13}, 1, true},
};
constexpr int kPointSelectionSlot = 0;
constexpr int kPointSmallSphereSlot = 1;

// A box of 3 by 4 by 12 gives 13. RenderLight passes the result to the widgets as their size
// reference.
float BoxDiagonal(const KivBoundingBox& box) {
    const float x = box.xMax - box.xMin, y = box.yMax - box.yMin, z = box.zMax - box.zMin;
    return std::sqrt(x * x + y * y + z * z);
}

// Floats next to 1 lie much further apart than 1e-15, so the diagonal must be exactly 1, while the
// other cells may hold tiny residues. A NaN would pass as identity, because its comparison is
// false; the caller has already dropped non-finite matrices.
bool IsIdentity(const KivLegacyMatrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-15f) return false;
    return true;
}

// The spot scheme's colours for this pass: the hover colours of the hovered part to see,
// the parts' face-ID colours to pick. Returns the hovered type the widget is to use.
int ColourSpotParts(SpotLightWidgetColorScheme& scheme, int lightIndex, int hovered, bool picking) {
    // The scheme is changed in place, so the caller must hand in its own copy of the loaded one.
    // With type 15 hovered, slot 19 takes the colour of slot 39 and the other parts keep theirs.
    if (!picking) {
        scheme.mColors[0] = gml::Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
        for (const SpotPart& part : kSpotParts)
            if (part.type == hovered && part.hoverSlot >= 0 && hovered >= 3 && hovered <= 28)
                scheme.mColors[part.slot] = scheme.mColors[part.hoverSlot];
        return hovered;
    }
    for (const SpotPart& part : kSpotParts)
        scheme.mColors[part.slot] = LightPartColour(lightIndex, part.type);
    // Black goes on after the table's colours. It reads as index 0 and type 0, so a hit on these
    // slots selects no part.
    const gml::Vector4f black(0.0f, 0.0f, 0.0f, 1.0f);
    scheme.mColors[kSpotNoAttenuationOuterCoilSlot] = black;
    scheme.mColors[kSpotLightSourceCoilSlot] = black;
    scheme.mColors[kSpotCentreLineSlot] = black;
    for (const int slot : kSpotTypeZeroSlots)
        scheme.mColors[slot] = LightPartColour(lightIndex, 0);
    // Type 0 keeps the widget from treating any part as hovered while it draws face-ID colours,
    // which a highlight would spoil.
    return 0;
}

// A selected light whose widget is a scene of its own: the widget gets the light, its scene
// and the engine's services, and is drawn for picking, depth written and tested, or shown.
template <class Widget, class DrawFaceIDs, class Show>
void DrawSceneLightWidget(Widget& widget, const KivLight* light, KivScene* scene,
                          KivDisplayList* list, KivIWidgetSceneServices* services, bool faceIDPass,
                          DrawFaceIDs drawFaceIDs, Show show) {
    // The widget only borrows these pointers. They are set again for each draw because the light
    // handed in is a local of the calling loop.
    widget.mLight = light;
    widget.mWidgetScene = scene;
    widget.mWidgetDisplayList = list;
    widget.mSceneServices = services;
    if (faceIDPass) {
        // With depth written and tested, the nearest part owns the pixel, whatever order the
        // widget draws its parts in.
        RCONTEXT()->EnableDepthWriteMask();
        RCONTEXT()->EnableDepthTest();
        drawFaceIDs();
    } else {
        show();
    }
    RCONTEXT()->CheckGLErrorWarn();
}

}  // namespace

// First of two steps. Lights drawn as unselected are rendered during the walk, while selected ones
// are copied into fSelectedLights for RenderSelectedLight, which must therefore run after this
// walk and before the next one clears the list.
void KivGLOverlayRenderer::WalkDisplayListTreeLights(KivDisplayListNode* root) {
    fLightWalk.fSelectedLights.clear();
    fIconPlacements.clear();
    const KivOverlayRenderSettings& settings = Settings();
    const KivScene* scene = Scene();
    const KivBoundingBox* sceneBox = scene != nullptr ? &scene->boundingBox : nullptr;
    int32_t index = 0;
    WalkLightNodes(root, [&](KivDisplayListNode* node) {
        // The return comes before the index is raised, so indices count only nodes with finite
        // matrices. The icon walk skips the same nodes, which keeps settings.currentLightIndex
        // meaning the same light in both.
        if (!FiniteMatrix(node->matrix)) return;
        KivLight& light = *node->light;
        // This writes the node's matrix into the scene's own light. It has to come before the
        // push_back below, since the deferred copy carries the orientation that
        // RenderSelectedLight places the light by.
        std::memcpy(light.orientation, node->matrix, sizeof(KivLegacyMatrix));
        gDisplayListCurrentLightPtr = &light;
        const bool selected =
            settings.selectedLightCount > 0 && InSelection(settings, light, false);
        // In a face-ID pass a selected light is held back even when selectionWidgets is 0;
        // RenderSelectedLight then returns at once and the light's widget is not drawn. In a shown
        // pass with selectionWidgets 0 the light is drawn here like an unselected one.
        const bool deferred = selected && (FaceIDPass() || settings.selectionWidgets != 0);
        if (deferred) {
            fLightWalk.fSelectedLights.push_back(light);
        } else {
            // An identity matrix is only reported; the light is still drawn.
            if (IsIdentity(light.orientation))
                writelog("WARNING! OVERLAY: Light DL node matrix is IDENTITY. \n");
            KivLight placed;
            KivComputeLightPositionAndTargetFromOrientationMatrix(&placed, &light);
            RenderLight(&placed, index, false, index == settings.currentLightIndex, sceneBox);
        }
        gDisplayListCurrentLightPtr = nullptr;
        // Deferred lights are counted too, so the index of a later light does not depend on what
        // is selected.
        ++index;
    });
    if (scene != nullptr) fLightWalk.sceneBox = scene->boundingBox;
}

// Second step after WalkDisplayListTreeLights: it draws the full widgets of the copies that walk
// set aside and, with the lighting-effects tool active, an intensity ring for each.
void KivGLOverlayRenderer::RenderSelectedLight(const KivBoundingBox* sceneBox) {
    if (Settings().selectionWidgets == 0) return;
    writelog("Rendering Selected Lights (total of %d)\n",
             static_cast<int>(fLightWalk.fSelectedLights.size()));
    const RenderState* state = State();
    // True only when there is a state, which is what allows state to be dereferenced further down
    // the loop without another check.
    const bool tool = state != nullptr && state->lightingEffectsToolActive != 0;
    for (size_t i = 0; i < fLightWalk.fSelectedLights.size(); ++i) {
        KivLight placed;
        KivComputeLightPositionAndTargetFromOrientationMatrix(&placed,
                                                              &fLightWalk.fSelectedLights[i]);
        // The index is the place in the list of selected lights, not in the display list. If the
        // lights with walk indices 1 and 4 are selected, their parts carry 0 and 1 in the face-ID
        // colours.
        const int index = static_cast<int>(i);
        RenderLight(&placed, index, true, true, sceneBox);
        if (!tool) continue;
        const KivLight& light = fLightWalk.fSelectedLights[i];
        // The translation row of the matrix is the starting centre. It stands for a light kind
        // that none of the branches below handles, such as an image-based light.
        gml::Vector4f centre(light.orientation[3][0], light.orientation[3][1],
                             light.orientation[3][2], 1.0f);
        const gml::Vector4f plane(state->lightingEffectsPlane[0], state->lightingEffectsPlane[1],
                                  state->lightingEffectsPlane[2], state->lightingEffectsPlane[3]);
        if (light.kind == KivLightKind::Infinite) {
            // The world point under the view's centre.
            const gml::Vector4f& row =
                fProjection.fControlsProjectionState.fInverseProjectionViewMatrix.col[3];
            // Column 3 of the inverse is that matrix applied to the clip-space point (0, 0, 0, 1),
            // the middle of the view. Dividing by its w turns it into a world position, which an
            // infinite light does not have of its own.
            centre = row / row[3];
        } else if (light.kind == KivLightKind::Point) {
            // Only centre is used from this call; the side flag, the axes and the 360 circle
            // points are outputs the ring does not need.
            bool side = false;
            gml::Vector4f axes[4];
            std::vector<gml::Vector4f> circle(360);
            CalculatePlaneSphereIntersection(side, centre, axes, circle.data(), &placed,
                                             light.attenuationOuter, plane);
        } else if (light.kind == KivLightKind::Spot) {
            // As with the sphere, just the centre is kept, and the outputs that may be left out
            // are passed as null.
            bool closed = false;
            gml::Vector4f major[2], minor[2];
            CalculatePlaneConeIntersection(closed, centre, major, minor, nullptr, nullptr, false,
                                           nullptr, &placed, plane);
        }
        RenderLightIntensityRingWidget(centre, &light, index);
    }
}

void KivGLOverlayRenderer::RenderLightIntensityRingWidget(const gml::Vector4f& centre,
                                                          const KivLight* light, int index) {
    const LightIntensityRingStyleSheet* loaded = fSchemes.mIntensityRing.get();
    // Without a loaded style sheet there is no ring at all, since no default is built here.
    if (light == nullptr || loaded == nullptr) return;
    LendWidget(fIntensityRing);
    // The renderer keeps its own sheet, because the value angle set below differs for each light
    // and must not alter the loaded one. It is allocated once and then overwritten on every call,
    // so nothing carries over from the light before.
    if (fRingSheet == nullptr)
        fRingSheet = std::make_unique<LightIntensityRingStyleSheet>(*loaded);
    else
        *fRingSheet = *loaded;
    fIntensityRing.SetWidgetIntendedSize(fRingSheet->mBaseSize, 2.0f);
    const RenderState* state = State();
    const bool tool = state != nullptr && state->lightingEffectsToolActive != 0;
    fRingSheet->mValueAngle =
        KivLightIntensityRotatorValueToAngleDegrees(light->intensity, tool ? 4.0f : 10.0f);
    // A missing state gives 0 as the hovered type.
    const unsigned hovered = state != nullptr ? static_cast<unsigned>(state->hoveredFaceIDType) : 0;
    fIntensityRing.PrepareLightIntensityRingWidget(FaceIDPass(), fRingSheet.get(), hovered, index);
    fIntensityRing.DrawWidget(centre, fRingSheet.get(), FaceIDPass());
}

// The backdrop needs a selection of exactly one light, and that light must be image-based; two
// selected lights, even if both are image-based, draw none.
void KivGLOverlayRenderer::RenderImageBasedBackdrop() {
    std::vector<const KivLight*> selected;
    FindCurrentlySelectedLights(selected);
    if (selected.size() != 1 || selected[0]->kind != KivLightKind::ImageBased) return;
    RenderState* state = State();
    KivGLCacher* cacher = mRenderer != nullptr ? mRenderer->Cacher() : nullptr;
    if (state == nullptr || cacher == nullptr) return;
    if (KivGLLightCacher* lights = cacher->ActiveLightCacher().get()) {
        const boost::shared_ptr<KivGLCachedImageBasedLight> ibl = lights->GetCachedIBL().lock();
        // The light is cached again only when its texture is gone, so a normal frame skips that
        // work. The engine is set first because the recache follows on the same cached object's
        // owner.
        if (ibl != nullptr && ibl->GetCachedIBLTexture().expired()) {
            ibl->SetEngine(static_cast<KivIGLCacheEngine*>(mEngine));
            lights->RecacheIBL(selected[0]);
        }
    }
    // Without a loaded scheme the backdrop is drawn at an opacity of 0.7.
    const float opacity =
        fSchemes.mImageBasedLight != nullptr ? fSchemes.mImageBasedLight->mBackgroundOpacity : 0.7f;
    // These two settings belong to the host's state and are replaced only for the length of this
    // function. Both scoped values must stay named locals, or they would end before the draw.
    const KivScopedValue<int32_t> imageType(state->backgroundImageType, 1);
    const KivScopedValue<uint8_t> asBackground(state->environmentAsBackground, 1);
    RCONTEXT()->EnableDepthTest();
    mRenderer->DrawEnvironmentBackground(fProjection.fOverlayCamera, true, opacity);
}

void KivGLOverlayRenderer::RenderLight(const KivLight* light, int index, bool selected,
                                       bool current, const KivBoundingBox* sceneBox) {
    if (light == nullptr) return;
    // Other kinds leave before any GL state is touched.
    if (light->kind != KivLightKind::Spot && light->kind != KivLightKind::Point &&
        light->kind != KivLightKind::Infinite && light->kind != KivLightKind::ImageBased)
        return;
    writelog("\tOVERLAY: Rendering light '%s'...\n", light->list.name);
    // The widgets below multiply the light's orientation onto the modelview matrix. This scope
    // takes that back, so one light's matrix does not reach the next.
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    RCONTEXT()->EnableDepthTest();
    // The modelview starts again from the overlay camera alone, so that the orientation a widget
    // multiplies on is the only model transform.
    fProjection.fOverlayCamera->SetOpenGLCameraOnlyModelviewMatrix();
    KivLightWidgetHighlightInfo info;
    info.selected = selected;
    info.current = current;
    // Without a scene box the size reference is 0, and the widgets get no scene scale.
    info.sizeReference = sceneBox != nullptr ? BoxDiagonal(*sceneBox) : 0.0f;
    info.lightIndex = index;
    KivActivateDefaultShader();
    if (light->kind == KivLightKind::Spot) RenderSpotLightWidget(light, &info);
    if (light->kind == KivLightKind::Point) RenderPointLightWidget(light, &info);
    if (light->kind == KivLightKind::Infinite) RenderInfiniteLightWidget(light, &info);
    if (light->kind == KivLightKind::ImageBased) RenderImageBasedLightWidget(light, &info);
    RCONTEXT()->CheckGLErrorWarn();
    // Several widgets widen their lines; the width goes back to the GL default of 1 for whatever
    // is drawn next.
    glLineWidth(1.0f);
}

void KivGLOverlayRenderer::RenderSpotLightWidget(const KivLight* light,
                                                 const KivLightWidgetHighlightInfo* info) {
    const SpotLightWidgetColorScheme* loaded = fSchemes.mSpot.get();
    if (loaded == nullptr) return;
    const StSavedMatrices matrices;
    // The selected, shown branch turns the depth test off and does not turn it on again itself;
    // the saved depth and blend state brings it back when this scope ends.
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, light->orientation);
    // ColourSpotParts repaints this copy, and the loaded scheme stays as it was for the next light
    // and pass.
    SpotLightWidgetColorScheme scheme = *loaded;
    RenderState* state = State();
    const bool picking = FaceIDPass();
    const int hovered = ColourSpotParts(scheme, info->lightIndex,
                                        state != nullptr ? state->hoveredFaceIDType : 0, picking);
    // The result is not used: the call is made for its effect, ahead of reading
    // fText.WidgetImages() below.
    GetPNGResourceManager();
    KivOnCanvasWidget& base = LendWidget(fSpotLight);
    base.mPNGResources = fText.WidgetImages();
    base.mLightingEffectsToolActive = state != nullptr && state->lightingEffectsToolActive != 0;
    const gml::Vector4f& hiddenLines = fLooks.groundPlane.hiddenLinesColorFactor;

    if (info->selected && !picking) {
        // The second size is a twentieth of the first, so a scene with a diagonal of 200 gives 200
        // and 10.
        fSpotLight.PrepareLightWidget(fSpotLight.mLineCache, fSpotLight.mTriangleCache, light,
                                      info->sizeReference, info->sizeReference / 20.0f, scheme,
                                      state, hovered, false);
        glLineWidth(2.5f);
        fSpotLight.DrawLightWidget(false);
        // A second draw without the depth test brings out the parts hidden behind the scene,
        // tinted by the hidden-lines colour. It is skipped when that colour's alpha is 0 or the
        // tool is active.
        if (!base.mLightingEffectsToolActive && hiddenLines[3] > 0.0f) {
            glLineWidth(2.5f);
            RCONTEXT()->DisableDepthTest();
            glBlendColor(hiddenLines[0], hiddenLines[1], hiddenLines[2], hiddenLines[3]);
            RCONTEXT()->TintAlphaBlendMode(hiddenLines);
            fSpotLight.DrawLightWidget(true);
        }
        RCONTEXT()->AlphaBlend();
        glLineWidth(1.0f);
    } else if (info->selected && picking) {
        RCONTEXT()->EnableDepthWriteMask();
        RCONTEXT()->EnableDepthTest();
        // Picking fills caches of its own, so the face-ID colours never land in the geometry kept
        // for the shown widget.
        fSpotLight.PrepareLightWidget(fSpotLight.mFaceIDLineCache, fSpotLight.mFaceIDTriangleCache,
                                      light, info->sizeReference, info->sizeReference / 20.0f,
                                      scheme, state, hovered, true);
        fSpotLight.DrawLightWidgetFaceIDs();
    } else if (!picking) {
        // An unselected spot light gets its plain cone only in the shown pass; in a face-ID pass
        // this function draws nothing for it.
        RenderUnselectedSpotCone(*light, scheme.mUnselectedConePixelSize);
    }
}

void KivGLOverlayRenderer::RenderUnselectedSpotCone(const KivLight& light, float conePixels) {
    // The position serves only to work out the size. The cone itself is placed by the modelview
    // matrix, onto which the caller has already multiplied the light's orientation.
    const gml::Vector4f position(light.orientation[3][0], light.orientation[3][1],
                                 light.orientation[3][2], 1.0f);
    // Nothing for a light behind the eye or nearer than the near plane.
    const float size = ApproximateWorldSizeFromPixelSizeAtWorldPoint(
        position, fProjection.fControlsProjectionState, 3.0f * conePixels);
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(size > 0.0f)) return;
    const RenderState* state = State();
    const gml::Vector4f& hiddenLines = fLooks.groundPlane.hiddenLinesColorFactor;
    RCONTEXT()->AlphaBlend();
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.5f);
    SpotlightCoil cone;
    // The length is a world size worked out from pixels, so the cone keeps about the same size on
    // screen at any distance: with conePixels at 10 it spans about 30 pixels.
    cone.distance = size;
    cone.colour = gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f);
    EmitCone(45.0f, 45.0f, &cone, 1);
    if ((state == nullptr || state->lightingEffectsToolActive == 0) && hiddenLines[0] > 0.0f) {
        RCONTEXT()->DisableDepthTest();
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBlendColor(hiddenLines[0], hiddenLines[1], hiddenLines[2], hiddenLines[3]);
        RCONTEXT()->TintColorBlendMode(hiddenLines);
        cone.colour = gml::Vector4f(1.0f, 1.0f, 0.0f, 0.9f);
        EmitCone(45.0f, 45.0f, &cone, 1);
    }
    // Unlike the selected widget, this function puts blending, depth test, smoothing and line
    // width back by hand, on the path with the hidden-lines draw and on the one without.
    RCONTEXT()->AlphaBlend();
    RCONTEXT()->EnableDepthTest();
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
}

void KivGLOverlayRenderer::RenderPointLightWidget(const KivLight* light,
                                                  const KivLightWidgetHighlightInfo* info) {
    const PointLightWidgetColorScheme* loaded = fSchemes.mPoint.get();
    if (loaded == nullptr) return;
    // No matrices are saved here; the scope in RenderLight undoes this multiplication.
    KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, light->orientation);
    PointLightWidgetColorScheme scheme = *loaded;
    RenderState* state = State();
    const bool picking = FaceIDPass();
    const int hovered = state != nullptr ? state->hoveredFaceIDType : 0;
    if (!picking) {
        // The fixed colours must be set before the hover loop, which may replace them: with type
        // 55 hovered, slot 11 turns from green to the selection colour in slot 0.
        scheme.mSlots[11] = scheme.mSlots[13] = gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
        scheme.mSlots[10] = gml::Vector4f(0.8f, 0.2f, 0.0f, 1.0f);
        scheme.mSlots[12] = gml::Vector4f(0.0f, 0.8f, 0.2f, 1.0f);
        scheme.mSlots[14] = gml::Vector4f(0.0f, 0.2f, 0.8f, 1.0f);
        for (const PointPart& part : kPointParts)
            if (part.type == hovered && part.hovers)
                for (int k = 0; k < part.count; ++k)
                    scheme.mSlots[part.slots[k]] = scheme.mSlots[kPointSelectionSlot];
    } else {
        // The small sphere has no face-ID type, so it is painted black and cannot be taken for a
        // part.
        scheme.mSlots[kPointSmallSphereSlot] = gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
        scheme.SetPixelRadius(0.0f);
        for (const PointPart& part : kPointParts)
            for (int k = 0; k < part.count; ++k)
                scheme.mSlots[part.slots[k]] = LightPartColour(info->lightIndex, part.type);
    }
    GetPNGResourceManager();
    KivOnCanvasWidget& base = LendWidget(fPointLight);
    base.mPNGResources = fText.WidgetImages();
    base.mLightingEffectsToolActive = state != nullptr && state->lightingEffectsToolActive != 0;
    const gml::Vector4f& hiddenLines = fLooks.groundPlane.hiddenLinesColorFactor;
    if (!picking) {
        fPointLight.PreparePointLightWidget(fPointLight.mLineCache, fPointLight.mTriangleCache,
                                            light, scheme, state, hovered, info->selected, false);
        glLineWidth(2.0f);
        fPointLight.DrawWidget(info->selected);
        if (!base.mLightingEffectsToolActive && hiddenLines[3] > 0.0f) {
            glLineWidth(2.0f);
            // The hidden parts are drawn again over the scene, as for the spot light, but here
            // depth test and blending are switched back explicitly below, since no context state
            // was saved.
            RCONTEXT()->DisableDepthTest();
            glBlendColor(hiddenLines[0], hiddenLines[1], hiddenLines[2], hiddenLines[3]);
            RCONTEXT()->TintAlphaBlendMode(hiddenLines);
            fPointLight.DrawWidget(info->selected);
        }
        RCONTEXT()->AlphaBlend();
        RCONTEXT()->EnableDepthTest();
    } else {
        RCONTEXT()->EnableDepthWriteMask();
        RCONTEXT()->EnableDepthTest();
        // The hovered type is passed as 0, so that no highlight changes a face-ID colour.
        fPointLight.PreparePointLightWidget(fPointLight.mFaceIDLineCache,
                                            fPointLight.mFaceIDTriangleCache, light, scheme, state,
                                            0, info->selected, true);
        fPointLight.DrawWidgetFaceIDs(info->selected);
    }
}

void KivGLOverlayRenderer::RenderInfiniteLightWidget(const KivLight* light,
                                                     const KivLightWidgetHighlightInfo* info) {
    // An unselected infinite light has no widget here; its icon comes from
    // WalkDisplayListTreeRenderLightRadarIcons.
    if (!info->selected) return;
    const KivAxisWidgetBlock& block = Settings().axisWidget;
    LendWidget(fInfiniteLight);
    DrawSceneLightWidget(
        fInfiniteLight, light, block.infiniteLightWidgetScene, block.infiniteLightWidgetList,
        fSceneServices, FaceIDPass(), [this] { fInfiniteLight.DrawLightWidgetFaceIDs(State()); },
        [this] { fInfiniteLight.DrawLightWidget(false, State()); });
}

void KivGLOverlayRenderer::RenderImageBasedLightWidget(const KivLight* light,
                                                       const KivLightWidgetHighlightInfo* info) {
    if (!info->selected) return;
    const KivAxisWidgetBlock& block = Settings().axisWidget;
    LendWidget(fImageBasedLight);
    DrawSceneLightWidget(
        fImageBasedLight, light, block.imageBasedLightWidgetScene, block.imageBasedLightWidgetList,
        fSceneServices, FaceIDPass(), [this] { fImageBasedLight.DrawLightWidgetFaceIDs(); },
        [this, light] {
            // A light that is switched off shows no widget, yet its face IDs are still drawn in
            // the picking pass, which does not go through this lambda.
            if (light->on != 0) fImageBasedLight.DrawLightWidget();
        });
}

void KivGLOverlayRenderer::RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f& widgetToWorld,
                                                            unsigned hiddenHandles) {
    const RenderRecord* record = Record();
    // Without a record no handle is active, which is passed as 0.
    const uint32_t active = record != nullptr ? record->overlaySettings.axisWidget.activeHandle : 0;
    KivRenderAxisWidgetAsPartOfOverlay(fAxisWidgetRenderer, fProjection.fControlsProjectionState,
                                       fSchemes.mAxis.get(), active, FaceIDPass(), widgetToWorld,
                                       hiddenHandles);
}

// The pointers lead to the display list's own lights and are good only while that list lives. They
// come in walk order, not in the order of the host's selection.
void KivGLOverlayRenderer::FindCurrentlySelectedLights(std::vector<const KivLight*>& out) {
    out.clear();
    const KivOverlayRenderSettings& settings = Settings();
    const KivDisplayList* list = DisplayList();
    if (list == nullptr || settings.selectedLights == nullptr || settings.selectedLightCount < 1)
        return;
    // There is no test for a finite matrix here, so a light that the drawing walks skip can still
    // be reported as selected.
    WalkLightNodes(list->root, [&](KivDisplayListNode* node) {
        if (!InSelection(settings, *node->light, false)) return;
        gDisplayListCurrentLightPtr = node->light;
        out.push_back(node->light);
    });
}

void KivGLOverlayRenderer::WalkDisplayListTreeRenderLightRadarIcons(KivDisplayListNode* root) {
    RCONTEXT()->AlphaBlend();
    // The placements and the icon counter start afresh with each walk, so that an unchanged list
    // gives an icon the same face-ID type in the shown and the picking pass.
    fIconPlacements.clear();
    fIconCounter = 0;
    const KivOverlayRenderSettings& settings = Settings();
    int32_t index = 0;
    WalkLightNodes(root, [&](KivDisplayListNode* node) {
        if (!FiniteMatrix(node->matrix)) return;
        KivLight& light = *node->light;
        std::memcpy(light.orientation, node->matrix, sizeof(KivLegacyMatrix));
        const bool current = index == settings.currentLightIndex;
        // For showing, a light is highlighted when it is the current one, or when selection
        // widgets are on and its whole id is in the selection. For picking, only the current light
        // counts.
        const bool highlighted =
            FaceIDPass()
                ? current
                : (settings.selectionWidgets != 0 && InSelection(settings, light, true)) || current;
        gDisplayListCurrentLightPtr = &light;
        RenderUnselectedInfiniteLightWidget(&light, highlighted);
        gDisplayListCurrentLightPtr = nullptr;
        ++index;
    });
}

void KivGLOverlayRenderer::RenderUnselectedInfiniteLightWidget(const KivLight* light,
                                                               bool highlighted) {
    if (light == nullptr) return;
    writelog("Entering RenderUnselectedInfiniteLightWidget()...\n");
    // An image-based light gets no icon but takes its number, so that the icons after it
    // keep their face-ID types whatever lights the walk meets first.
    if (light->kind == KivLightKind::ImageBased) {
        ++fIconCounter;
        return;
    }
    // The type follows from the walk order alone: the fourth light met has counter 3 and gets type
    // 63.
    const int type = fIconCounter <= kLastOwnIconIndex ? kFirstIconFaceIDType + fIconCounter
                                                       : kSharedIconFaceIDType;
    GetPNGResourceManager();
    KivOnCanvasWidget& base = fUnselectedLightIcons;
    base.mProjectionState = &fProjection.fControlsProjectionState;
    base.mEngine = mEngine;
    base.mPNGResources = fText.WidgetImages();
    fUnselectedLightIcons.mLight = light;
    // All icons of one walk share this list, so the icon being prepared can be given the places of
    // those before it.
    fUnselectedLightIcons.mPlacementList = &fIconPlacements;

    InfiniteLightWidgetColorScheme scheme;
    // If no scheme is loaded, the icons are still drawn, with the scheme's default values.
    if (fSchemes.mInfiniteLight != nullptr) scheme = *fSchemes.mInfiniteLight;
    RenderState* state = State();
    const int hoveredType = state != nullptr ? state->hoveredFaceIDType : 0;
    if (FaceIDPass()) {
        // The colour encodes the type alone and holds no light index, so an icon is told from the
        // others by its type.
        scheme.mUnselectedIconColor = KivFaceIDColorOfType(static_cast<uint32_t>(type));
        writelog("Preparing face ID cache...\n");
        fUnselectedLightIcons.PrepareUnselectedInfiniteLightWidget(
            fUnselectedLightIcons.mFaceIDLineCache, fUnselectedLightIcons.mFaceIDTriangleCache,
            light, scheme, state, hoveredType, false);
        writelog("Rendering widget faceIDs...\n");
        fUnselectedLightIcons.DrawLightWidgetFaceIDs();
    } else {
        if (scheme.mUseLightColorForIconColor)
            scheme.mUnselectedIconColor =
                gml::Vector4f(light->color[0], light->color[1], light->color[2], 1.0f);
        // Only the low bytes are compared, so a hovered value with higher bits set still matches:
        // 316 is 0x13C, whose low byte is 60, the type of the first icon.
        const bool hovered = (hoveredType & 0xFF) == (type & 0xFF) || highlighted;
        // This comes after the light's own colour and overrides it. In the outline style the
        // colour stays and only the hovered flag passed below marks the icon.
        if (hovered && !scheme.mUseOutlineForHover)
            scheme.mUnselectedIconColor = scheme.mUnselectedIconHoveredColor;
        writelog("Preparing display cache...\n");
        fUnselectedLightIcons.PrepareUnselectedInfiniteLightWidget(
            fUnselectedLightIcons.mLineCache, fUnselectedLightIcons.mTriangleCache, light, scheme,
            state, hoveredType, hovered);
        writelog("Rendering the widget...\n");
        fUnselectedLightIcons.DrawLightWidget();
    }
    // The count goes up in both passes and also in the image-based branch above; a path that
    // missed it would shift the types of the icons that follow.
    ++fIconCounter;
}
