// The scene's lights on the canvas: the icons that mark every light (pushed to the view's
// border for lights outside it) and the host's selection of lights. Display-list walks use a
// last-in-first-out stack, so later siblings come first and light indices follow that order.

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/source/KivLog.h"
#include "engine/gl/KivGLOverlayRenderer.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivLight.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"
#include "ui/source/widgets/KivCanvasControlState.h"

// The light being processed while a walk runs; the icon widget reads it.
const KivLight* gDisplayListCurrentLightPtr = nullptr;

namespace {

// Icons after the seventeenth share one face-ID type.
constexpr int kFirstIconFaceIDType = 60;
constexpr int kLastOwnIconIndex = 16;
constexpr int kSharedIconFaceIDType = 75;
constexpr int kLightIDLength = 36;

// Visits the light nodes under root depth first with an explicit stack instead of recursion.
// Children are pushed first to last and popped last to first: a root with children A, B and C is
// visited as root, C, B, A, each child followed by its own subtree. The siblings of root itself
// are not followed, and a null root visits nothing. Visitors may dereference node->light without a
// check.
template <typename Visit>
void WalkLightNodes(KivDisplayListNode* root, Visit visit) {
    std::vector<KivDisplayListNode*> stack;
    if (root != nullptr) stack.push_back(root);
    while (!stack.empty()) {
        KivDisplayListNode* node = stack.back();
        stack.pop_back();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.push_back(child);
        if (node->kind == KivNodeKind::Light && node->light != nullptr) visit(node);
    }
}

// A single NaN or infinity in any of the sixteen elements rejects the matrix.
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
    if (settings.selectedLights == nullptr) return false;
    for (int32_t i = 0; i < settings.selectedLightCount; ++i) {
        const KivLight* selected = settings.selectedLights[i];
        if (selected == nullptr) continue;
        // Both comparisons stop at a terminating zero, so ids shorter than the limit must match
        // completely. Ids that agree in their first 36 characters and differ later match only in
        // the prefix mode.
        const bool same =
            wholeString
                ? std::strncmp(selected->uniqueID, light.uniqueID, sizeof(light.uniqueID)) == 0
                : std::strncmp(selected->uniqueID, light.uniqueID, kLightIDLength) == 0;
        if (same) return true;
    }
    return false;
}

}  // namespace

// The result follows the order of the display-list walk, not that of the host's selection, and
// holds borrowed pointers to the list's lights. Clearing out first means that every early return
// leaves it empty.
void KivGLOverlayRenderer::FindCurrentlySelectedLights(std::vector<const KivLight*>& out) {
    out.clear();
    const KivOverlayRenderSettings& settings = Settings();
    const KivDisplayList* list = DisplayList();
    if (list == nullptr || settings.selectedLights == nullptr || settings.selectedLightCount < 1)
        return;
    WalkLightNodes(list->root, [&](KivDisplayListNode* node) {
        if (!InSelection(settings, *node->light, false)) return;
        gDisplayListCurrentLightPtr = node->light;
        out.push_back(node->light);
    });
}

// Restarts the icon counter and the placement list, then draws one icon after another, so both
// describe this walk alone.
void KivGLOverlayRenderer::WalkDisplayListTreeRenderLightRadarIcons(KivDisplayListNode* root) {
    RCONTEXT()->AlphaBlend();
    fIconPlacements.clear();
    fIconCounter = 0;
    const KivOverlayRenderSettings& settings = Settings();
    int32_t index = 0;
    WalkLightNodes(root, [&](KivDisplayListNode* node) {
        // Skipped before the index advances, so a light with a non-finite matrix takes no light
        // index and no icon.
        if (!FiniteMatrix(node->matrix)) return;
        KivLight& light = *node->light;
        // This writes into the scene light itself, so the node's matrix remains its orientation
        // after the walk.
        std::memcpy(light.orientation, node->matrix, sizeof(KivLegacyMatrix));
        // The index also counts image-based lights, which get no icon, so it can run ahead of
        // fIconCounter. With an image-based light visited first and two infinite lights after it,
        // the infinite lights have indices 1 and 2 but counters 0 and 1, hence face-ID types 60
        // and 61.
        const bool current = index == settings.currentLightIndex;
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
    // Returning here leaves fIconCounter untouched, so lights without an icon use up no face-ID
    // type.
    if (light == nullptr || light->kind == KivLightKind::ImageBased) return;
    writelog("Entering RenderUnselectedInfiniteLightWidget()...\n");
    const int type = fIconCounter <= kLastOwnIconIndex ? kFirstIconFaceIDType + fIconCounter
                                                       : kSharedIconFaceIDType;
    GetPNGResourceManager();
    KivOnCanvasWidget& base = fUnselectedLightIcons;
    // One widget object serves all icons, so its links, light and placement list are set again
    // before each icon is prepared.
    base.mProjectionState = &fControlsProjectionState;
    base.mEngine = mEngine;
    base.mPNGResources = fWidgetImages.get();
    fUnselectedLightIcons.mLight = light;
    fUnselectedLightIcons.mPlacementList = &fIconPlacements;

    // A local copy, because the colour changes below belong to this one light and must not reach
    // the shared scheme.
    InfiniteLightWidgetColorScheme scheme;
    if (fSchemes.mInfiniteLight != nullptr) scheme = *fSchemes.mInfiniteLight;
    RenderState* state = State();
    const int hoveredType = state != nullptr ? state->hoveredFaceIDType : 0;
    if (FaceIDPass()) {
        // The icon is painted in the colour that encodes its type, and it uses caches separate
        // from the display caches, so neither pass overwrites the other's geometry.
        scheme.mUnselectedIconColor = KivFaceIDColorOfType(static_cast<uint32_t>(type));
        writelog("Preparing face ID cache...\n");
        fUnselectedLightIcons.PrepareUnselectedInfiniteLightWidget(
            fUnselectedLightIcons.mFaceIDLineCache, fUnselectedLightIcons.mFaceIDTriangleCache,
            light, scheme, state, hoveredType, false);
        writelog("Rendering widget faceIDs...\n");
        fUnselectedLightIcons.DrawLightWidgetFaceIDs();
    } else {
        // The light's colour goes in first so that the hover colour below can still replace it.
        if (scheme.mUseLightColorForIconColor)
            scheme.mUnselectedIconColor =
                gml::Vector4f(light->color[0], light->color[1], light->color[2], 1.0f);
        // Only the low bytes are compared: a hovered type of 316 (256 + 60) matches the icon of
        // type 60. Without a render state the hovered type is 0, which no icon type equals, so
        // only highlighted can set this.
        const bool hovered = (hoveredType & 0xFF) == (type & 0xFF) || highlighted;
        if (hovered && !scheme.mUseOutlineForHover)
            scheme.mUnselectedIconColor = scheme.mUnselectedIconHoveredColor;
        writelog("Preparing display cache...\n");
        fUnselectedLightIcons.PrepareUnselectedInfiniteLightWidget(
            fUnselectedLightIcons.mLineCache, fUnselectedLightIcons.mTriangleCache, light, scheme,
            state, hoveredType, hovered);
        writelog("Rendering the widget...\n");
        fUnselectedLightIcons.DrawLightWidget();
    }
    // Advances in both passes alike, so over an unchanged list a light's type in the face-ID pass
    // is the one its display icon compares with the hovered type.
    ++fIconCounter;
}
