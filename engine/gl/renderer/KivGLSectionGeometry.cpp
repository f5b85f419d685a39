/*
 * Draws one side of a cross section, or the uncut scene, in one render mode, and keeps the list of
 * transparent triangles that blending needs. The list is built unsorted and stored in the
 * renderer, where later draws find it. A draw binds its mode, then either walks the display list
 * once or walks the opaque geometry, sorts the list if a sort is pending and draws the triangles
 * over it. The parts communicate through the renderer's state, above all the transparency handling
 * mode, so the order of these steps matters.
 */
#include "engine/gl/renderer/KivGLSectionGeometry.h"

#include <GL/glew.h>

#include <memory>

#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"

namespace {

// Edges up to this crease angle (degrees) are drawn as wireframe faces.
constexpr float kWireframeCreaseLimit = 1.0f;
constexpr float kPolygonOffsetFactor = 1.0f;
// Scales the offset with the line width: a width of 2 gives 8 units.
constexpr float kPolygonOffsetUnitsPerLineWidth = 4.0f;

bool ShadedStyle(uint64_t style) {
    return style == KivRenderStyle::Flat || style == KivRenderStyle::Smooth;
}

// Lighting Only shows the light on the surfaces and not their transparency, so it draws them
// unblended; but where the frame stores transparency in alpha (every frame into the host's
// view, among others), an opaque surface must leave none there, as the shaded styles'
// blending does: drawn unblended, its alpha of 1 would read as wholly transparent.
bool LightingOnlyStoresTransparency(uint64_t style, uint32_t analysisFlags) {
    return style == KivRenderStyle::LightingOnly &&
           (analysisFlags & kKivAnalysisKeepsTransparency) != 0;
}

// The meshes that own listed triangles; the list holds each mesh's triangles together.
int TransparentMeshCount(const TulSortedTransparencyHandler& handler) {
    // Counts the places where the node index changes: 4, 4, 7, 7, 7 gives 2. This holds for a
    // freshly built list; one sorted by depth may read 4, 7, 4 and would give 3.
    int meshes = 0;
    for (int i = 0; i < handler.Count(); ++i)
        if (i == 0 || handler.Entries()[i].nodeIndex != handler.Entries()[i - 1].nodeIndex)
            ++meshes;
    return meshes;
}

}  // namespace

// Chooses between streaming triangles and the walk that draws lines, boxes or points. Edges with a
// crease angle of 30 take the line walk, and with the bounding box style they ask for boxes as
// well. Vertices in the illustrative style ask for both lines and points.
KivSectionWalk KivChooseSectionWalk(KivRenderModeKind kind, uint64_t style, float creaseAngle) {
    KivSectionWalk walk;
    const bool boxes = style == KivRenderStyle::BoundingBox;
    // The comparison is strict, so edges with a crease angle of exactly 1 are streamed unless the
    // style is bounding box or illustrative lines.
    if (kind == KivRenderModeKind::Edges && creaseAngle > kWireframeCreaseLimit) {
        walk.lines = true;
        walk.boundingBoxes = boxes;
    } else if (kind == KivRenderModeKind::Vertices || boxes ||
               style == KivRenderStyle::IllustrativeLines) {
        walk.lines = style == KivRenderStyle::IllustrativeLines;
        walk.boundingBoxes = boxes;
        walk.points = kind == KivRenderModeKind::Vertices;
    } else {
        walk.stream = true;
    }
    return walk;
}

void KivGLSectionGeometry::DrawSectionGeometry(bool firstSide, const KivRenderMode& mode) {
    // Reset ahead of the early returns, so a skipped pass does not leave the mode of an earlier
    // one behind.
    fRenderer.fTransparency.fTransparencyHandlingMode = kKivNoTransparencyHandling;
    // Raytraced faces are already in the picture. Depth-only faces still have to be drawn, and so
    // do edges and vertices, which this test lets through.
    if (mode.fKind == KivRenderModeKind::Faces && mode.fStyle != KivRenderStyle::DepthNoColor &&
        fRenderer.fBlendOverRaytrace) {
        writelog("Skipping the pass, already raytraced!\n");
        return;
    }
    const KivHardwareSupportFlags* supports = fRenderer.fView.fHardwareSupportFlags;
    if (supports != nullptr && supports->fNoOpenGL) {
        writelog("Skipping the pass %X, cannot do it since OpenGL is not supported!\n",
                 static_cast<unsigned>(mode.fStyle));
        return;
    }

    fRenderer.fMesh.fFaceIDListCursor = 0;
    KIV_CHECK_GL();
    // Must stay a named local: the guard flips the plane for the second side until the function
    // returns, and an unnamed temporary would end at once.
    const StFlippedClipPlane flipped(fRenderer.fCrossSectionInputs.fClipPlane, !firstSide);
    // Whatever a walk throws, the mode is back at 0 and offsets and colour writes are reset.
    const KivScopedValue<int32_t> handling(fRenderer.fTransparency.fTransparencyHandlingMode,
                                           kKivNoTransparencyHandling);
    // The path choice and the methods below read the mode from the renderer rather than from the
    // parameter, so binding has to come before them.
    fRenderer.BindRenderMode(mode);
    const RenderState* state = fRenderer.fView.fRenderState;
    // Runs after the flip, so the eye-space equation is updated with the plane of the side being
    // drawn.
    if ((state == nullptr || state->rayTraceOnly == 0) && !fRenderer.fBound.fSectionRenderFlag)
        fRenderer.fCrossSectionInputs.fClipPlane.glUpdateEyeSpaceEquation(nullptr);

    if (TakesTransparencyPath(fRenderer.fRenderMode))
        DrawTransparencyPath();
    else
        DrawSolidGeometry();

    glDisable(GL_POLYGON_OFFSET_FILL);
    RCONTEXT()->EnableColorWriteMask();
    KIV_CHECK_GL();
}

// Every condition must hold, otherwise the geometry is drawn solid in one walk. A missing render
// state does not prevent sorting: it counts as having no face ID list and as sufficient quality.
bool KivGLSectionGeometry::TakesTransparencyPath(const KivRenderMode& mode) const {
    const TulSortedTransparencyHandler* handler =
        fRenderer.fTransparency.fTransparencyHandler.get();
    const RenderState* state = fRenderer.fView.fRenderState;
    // Only a negative count means that there is no list; a count of 0 is an empty list and rules
    // out this path.
    const bool noFaceIDList = state == nullptr || state->faceIDCount < 0;
    const bool sortedQuality =
        state == nullptr || state->renderQuality != KivRenderQuality::InteractiveLow;
    return mode.fKind == KivRenderModeKind::Faces && handler != nullptr && handler->Count() > 0 &&
           ShadedStyle(mode.fStyle) && fRenderer.fView.fCacher != nullptr &&
           fRenderer.fView.fCacher->fSceneHasTransparency && noFaceIDList && sortedQuality;
}

// Opaque surfaces go first so that their depth is in place when the transparent triangles are
// blended over them. The handling mode tells the renderer which half is running and must be set
// before each one.
void KivGLSectionGeometry::DrawTransparencyPath() {
    writelog("Model Has transparency...\n");
    fRenderer.fTransparency.fTransparencyHandlingMode = kKivOpaqueWalkOfTransparencyPath;
    fRenderer.fMesh.fFaceIDListCursor = 0;
    RCONTEXT()->AlphaBlendStoreTransparency();
    {
        // The inner braces limit this guard to the opaque walk; the sorted triangles are drawn
        // after it has ended.
        const StShadowCatchersIncluded noCatchers(false);
        fRenderer.WalkDisplayListTreeStreamGeometry();
    }
    fRenderer.fTransparency.fTransparencyHandlingMode = kKivSortedTransparentTriangles;
    // Without a camera there are no matrices to sort by, and the triangles are drawn in the order
    // they already have.
    if (fRenderer.fView.fCamera != nullptr)
        SortTransparentTrianglesIfPending(
            fRenderer.fView.fCamera->GetFullViewportProjectionMatrixSSE(),
            fRenderer.fView.fCamera->GetModelViewMatrixSSE());
    ApplySectionPolygonOffset();
    RenderSortedTransparencyTriangles();
    glDisable(GL_POLYGON_OFFSET_FILL);
    fRenderer.fTransparency.fTransparencyHandlingMode = kKivNoTransparencyHandling;
}

// One walk without sorting. Blending is turned on or off explicitly either way, so nothing depends
// on the blend state an earlier pass left.
void KivGLSectionGeometry::DrawSolidGeometry() {
    const KivRenderMode& mode = fRenderer.fRenderMode;
    const RenderState* state = fRenderer.fView.fRenderState;
    const bool visibleUnlit = mode.fStyle == KivRenderStyle::UnlitTexture && state != nullptr &&
                              state->settings.unlitTextureVisible != 0;
    const bool sceneTransparent =
        fRenderer.fView.fCacher != nullptr && fRenderer.fView.fCacher->fSceneHasTransparency;
    const bool blended =
        (sceneTransparent && (ShadedStyle(mode.fStyle) || visibleUnlit)) ||
        LightingOnlyStoresTransparency(mode.fStyle, fRenderer.fRenderAnalysisFlags);
    // An overlay composite is drawn unblended even if the scene has transparency.
    if (!mode.fOverlayComposite && blended) {
        RCONTEXT()->AlphaBlendStoreTransparency();
        writelog("Blending is ENABLED!\n");
    } else {
        RCONTEXT()->DisableBlending();
        writelog("Blending disabled!\n");
    }
    if (mode.fStyle != KivRenderStyle::NoPolygonOffset) ApplySectionPolygonOffset();
    writelog("Rendering SOLID geometry, no transparency sorting or whatever...\n");

    const KivSectionWalk walk =
        KivChooseSectionWalk(mode.fKind, mode.fStyle, mode.fCreaseThreshold);
    if (walk.stream)
        fRenderer.WalkDisplayListTreeStreamGeometry();
    else
        fRenderer.WalkDisplayListTreeNonTriangleStreamingRender(walk.lines, walk.boundingBoxes,
                                                                walk.points);
    KIV_CHECK_GL();
    if (!fRenderer.fBound.fInternalMode) RCONTEXT()->EnableColorWriteMask();
}

// Pushes filled faces back in depth so that lines drawn on the same surface are not hidden by
// them. It does nothing for edges and vertices, or when neither the mode nor a section outline
// asks for it. It never disables the offset, which is left to the callers.
void KivGLSectionGeometry::ApplySectionPolygonOffset() const {
    const KivRenderMode& mode = fRenderer.fRenderMode;
    const bool outline = fRenderer.fCrossSectionInputs.fCrossSection != nullptr &&
                         fRenderer.fCrossSectionInputs.fCrossSection->showOutline != 0;
    if (mode.fKind != KivRenderModeKind::Faces || !(mode.fPolygonOffset || outline)) return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kPolygonOffsetFactor,
                    kPolygonOffsetUnitsPerLineWidth * fRenderer.GetCurrentLineWidth());
}

// The flag is borrowed and may be null, which counts as no sort pending.
bool KivGLSectionGeometry::SortPending() const {
    return fRenderer.fVisibilitySortPending != nullptr && *fRenderer.fVisibilitySortPending != 0;
}

// Returns true only when a sort ran. Clearing the flag lets later draws reuse the order until
// something sets it again, so a change of view has to set it.
bool KivGLSectionGeometry::SortTransparentTrianglesIfPending(const gml::Matrix4f& projection,
                                                             const gml::Matrix4f& modelview) {
    TulSortedTransparencyHandler* handler = fRenderer.fTransparency.fTransparencyHandler.get();
    if (handler == nullptr || !SortPending()) return false;
    writelog(">>>> Visibility sorting %d triangles.... \n", handler->Count());
    handler->SetBucketCount(kKivTransparencySortBuckets);
    handler->VisibilitySortTrianglesBucketSort(projection, modelview);
    // Has to follow the sort, because the breaks depend on the order of the triangles.
    handler->UpdateStreamBreakerArray();
    *fRenderer.fVisibilitySortPending = 0;
    writelog("OK\n");
    return true;
}

// Replaces the renderer's list. The old one is dropped before the geometry cacher is checked, so a
// missing cacher leaves no handler rather than a stale one. Without OpenGL support the method
// returns earlier and touches nothing.
void KivGLSectionGeometry::ConstructUnsortedTransparentTriangleList(bool flatShading) {
    const KivHardwareSupportFlags* supports = fRenderer.fView.fHardwareSupportFlags;
    if (supports != nullptr && supports->fNoOpenGL) return;
    fRenderer.fTransparency.fTransparencyHandler.reset();
    if (fRenderer.fView.fCacher == nullptr || fRenderer.fView.fCacher->GeometryCacher() == nullptr)
        return;
    auto handler = std::make_unique<TulSortedTransparencyHandler>(
        fRenderer.fView.fCacher->GeometryCacher()->GetEnumeratedCachedNodeList());
    const int count = handler->CountTransparentTrianglesInCachedScene();
    writelog(">>>>>>>>>>>>>>>>>\nInitial count: %d\n", count);
    if (count == 0) {
        writelog(">>>>>>>>>>>>>>>>>\nTriangle Counter detected No transparency!\n");
        // An empty handler is stored, not null; its count of 0 keeps TakesTransparencyPath from
        // choosing the sorted path.
        fRenderer.fTransparency.fTransparencyHandler = std::move(handler);
        return;
    }
    // Set before allocation and construction, so that the choice is known while the list is
    // filled.
    handler->fKeepMeshTriangleIndices = flatShading;
    handler->Allocate(count);
    handler->ConstructTransparentTriangleListFromCachedScene();
    writelog(">>>>>>>>>>>>>>>>>\nStatistics: \n");
    writelog("Total transparent triangles: %d\n", handler->Count());
    writelog("Total transparent meshes: %d\n", TransparentMeshCount(*handler));
    writelog(">>>>>>>>>>>>>>>>>\n\n");
    // Prepares the breaks for the unsorted order too, so the list can be drawn before its first
    // sort.
    handler->UpdateStreamBreakerArray();
    fRenderer.fTransparency.fTransparencyHandler = std::move(handler);
}

// Uses the standard material switcher, which lives on the stack for this one call; the overload
// below lets a caller supply another.
void KivGLSectionGeometry::RenderSortedTransparencyTriangles() {
    KivGLMarvaneMaterialSwitcher switcher(&fRenderer);
    RenderSortedTransparencyTriangles(switcher);
}

void KivGLSectionGeometry::RenderSortedTransparencyTriangles(TulIMaterialSwitcher& switcher) {
    TulSortedTransparencyHandler* handler = fRenderer.fTransparency.fTransparencyHandler.get();
    // Draws nothing without a handler, triangles, usable GL or vertex buffers, so callers need not
    // check these first.
    if (handler == nullptr || handler->Count() < 1 || !fRenderer.GLUsable() ||
        !fRenderer.fUseVertexBufferObjects)
        return;
    handler->RenderSortedTransparencyTrianglesVertexBuffers(&switcher);
}
