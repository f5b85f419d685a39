// What the overlay shows on and around the scene's objects (material highlights, extrusion
// constraints, normals and flipped faces, the highlight frame around the view, the 3D cross
// hair) and the shared services the other overlay steps use: the PNG resources, the text
// renderer and the host's reusable offscreen buffer.

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl/cache/KivPNGResourceManager.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivMaterialOverlayColors.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivMeshConstraintsData.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/gldraw/KivGLTextRenderer.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"
#include "ui/source/widgets/MeshCageWidgetColorScheme.h"

namespace {

// The bits of 0x5555 alternate, so a stippled line is drawn one step on and one step off. 0x7777
// below sets three bits of each four, which gives longer dashes with short gaps.
constexpr unsigned kStipplePattern = 0x5555;
constexpr unsigned kHighlightedStipplePattern = 0x7777;
constexpr int kStippleOff = 0;
constexpr int kStippleOn = 1;
constexpr int kStippleHighlighted = 2;
constexpr int32_t kStyleStippledWhenHighlighted = 1;
constexpr float kCrossHairPixels = 64.0f;
// These far values squeeze a layer's window depth slightly towards the viewer, so that it passes
// the depth test against the surface it lies on. A smaller value lies nearer: a surface at depth
// 0.9 becomes 0.8999991 in the material overlay and 0.899991 for the cross hair.
constexpr double kMaterialOverlayFarDepth = 0.999999;
constexpr double kOverlayFarDepth = 0.9999999;
constexpr double kCrossHairFarDepth = 0.99999;
constexpr const char* kHighlightStrokeElement = "Highlight Boundary Stroke";
constexpr const char* kHighlightElement = "Highlight Boundary";

// Smaller than the material overlay's range, so a cage that lies on highlighted faces stays in
// front of them.
constexpr double kCageFarDepth = 0.999997;

// The faces of each cage edge (edge parts 18 to 29), in the cage's face order.
constexpr int kEdgeFaces[12][2] = {{2, 4}, {3, 4}, {2, 5}, {3, 5}, {0, 2}, {1, 2},
                                   {0, 3}, {1, 3}, {0, 4}, {1, 4}, {0, 5}, {1, 5}};

// The hovered part's highlight colour (hoveredType − 80 names the part); nothing for
// another value.
void HighlightHoveredCagePart(MeshCageWidgetColorScheme& scheme, int hoveredType) {
    // The subtraction undoes the numbering RenderMeshCageWidget uses when it draws the picking
    // codes, where part k gets type kKivMeshCageFirstFaceIDType + k. The chain below tests
    // ascending part limits, so its branches must stay in the order of the part constants.
    const int k = hoveredType - kKivMeshCageFirstFaceIDType;
    if (k < 0 || k >= kKivMeshCagePartCount) return;
    auto& parts = scheme.mPartColors;
    if (k < kKivMeshCageFirstBufferZonePart) {
        parts[k] = scheme.mFilledColorOpacityHighlighted;
    } else if (k < kKivMeshCageFirstEdgePart) {
        parts[k] = scheme.mEdgeBufferZoneColorHighlighted;
    } else if (k < kKivMeshCageFirstRotatorPart) {
        parts[k] = scheme.mEdgeColorHighlighted;
        // An edge also lights the two faces that meet in it. Type 98 gives k 18, the first edge,
        // so faces 2 and 4 light up with it.
        for (const int face : kEdgeFaces[k - kKivMeshCageFirstEdgePart])
            parts[kKivMeshCageFirstFacePart + face] = scheme.mFilledColorOpacityHighlighted;
    } else if (k < kKivMeshCageFirstHandleOutlinePart) {
        parts[k] = scheme.mEmbovaQuadColorOpacityHighlighted;
    } else {
        parts[k] = scheme.mEmbovaQuadOutlineColorOpacityHighlighted;
    }
}

bool IsDrawableMeshNode(const KivDisplayListNode* node) {
    // The null tests come first, so callers may pass entries of a selection list unchecked. The
    // ground plane is a mesh too, but it gets no cage, no material highlight and no normals.
    return node != nullptr && node->kind == KivNodeKind::Mesh && node->mesh != nullptr &&
           node->mesh->kind != KivMeshKind::GroundPlane;
}

float BoxDiagonal(const KivBoundingBox& box) {
    // A box of 3 by 4 by 12 gives 13. RenderNormalsOverlay scales its glyphs by this, so they keep
    // their proportion to the scene.
    const float x = box.xMax - box.xMin;
    const float y = box.yMax - box.yMin;
    const float z = box.zMax - box.zMin;
    return std::sqrt(x * x + y * y + z * z);
}

// The four strips of a frame of thickness t around a w x h viewport, at depth z.
void AddFrame(GLTriangleCache& cache, float w, float h, float t, float z) {
    const gml::Vector4f colour(1.0f, 1.0f, 1.0f, 1.0f);
    // The corners run around the quad in one direction, starting at (x0, y0), and all four share
    // the frame's z.
    const auto strip = [&](float x0, float y0, float x1, float y1) {
        cache.AddQuad(gml::Point(x0, y0, z), gml::Point(x1, y0, z), gml::Point(x1, y1, z),
                      gml::Point(x0, y1, z), colour, 0, 0.0f);
    };
    // The strips run the full height or width and overlap in the corners. With w 100, h 50 and t 4
    // the left strip covers x 0 to 4 and the right one x 96 to 100, both over y 0 to 50.
    strip(0.0f, 0.0f, t, h);
    strip(0.0f, 0.0f, w, t);
    strip(w - t, 0.0f, w, h);
    strip(0.0f, h - t, w, h);
}

}  // namespace

KivPNGResourceManager* KivGLOverlayRenderer::GetPNGResourceManager() {
    return fText.Manager();
}

KivGLCachedPNGResource* KivGLOverlayRenderer::GetPNGTexture(const char* name, float scale) {
    // A null or empty name means no image and returns before the resource manager is asked for.
    if (name == nullptr || name[0] == '\0') return nullptr;
    return GetPNGResourceManager()->GetPNGTexture(name, scale);
}

// The text renderer is made on first use and kept in fText, while the projection state, the label
// images and the units are set again on each call. Callers should therefore fetch it here rather
// than hold on to the pointer, or they may draw with an earlier frame's units.
KivGLTextRenderer* KivGLOverlayRenderer::OverlayTextRenderer() {
    std::unique_ptr<KivGLTextRenderer>& text = fText.TextRenderer();
    if (text == nullptr) {
        text = std::make_unique<KivGLTextRenderer>(mEngine, mRenderer);
        KivSetAlignedPlaneTextLayout(KivOverlayAlignedPlaneTextLayout);
    }
    fText.Manager();
    text->SetProjectionState(this);
    text->SetPNGResourceManager(fText.LabelImages());
    if (const RenderState* state = State()) {
        // The print resolution is divided in double precision: 254 gives 10 and 300 gives about
        // 11.81. Without a bound state the renderer keeps the units it already has.
        KivRelativeUnitData relative{static_cast<double>(state->printResolution) / 25.4};
        text->UnitTransformations().SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(
            state->printUnits, &relative);
    }
    return text.get();
}

// The host's record may name a framebuffer that has since been deleted, so the name is checked
// with GL before it is handed out. glIsFramebuffer answers for the current context, which must be
// the one that owns the buffer. Callers get kInvalidGLName when there is nothing to reuse.
unsigned KivGLOverlayRenderer::GetReusableOffscreenBufferFromMarvane() const {
    const KivPelagoOffscreenBuffer* buffer = Settings().offscreenBuffer;
    if (buffer == nullptr || buffer->framebuffer == kInvalidGLName ||
        glIsFramebuffer(buffer->framebuffer) != GL_TRUE)
        return kInvalidGLName;
    return buffer->framebuffer;
}

// Draws the cages for the selected nodes, the common selection box and the hovered node, in that
// order. The widget calls read FaceIDPass themselves, so the same walk serves the visible pass and
// the picking pass. The colour sheets must be loaded before this runs.
void KivGLOverlayRenderer::RenderNodeOverlay(KivOverlayRenderSettings* settings) {
    if (settings == nullptr || settings->suppressOverlays != 0) return;
    const gml::Matrix4f& model = fProjection.fControlsProjectionState.fModelMatrix;
    // The legacy matrix is copied byte for byte into a gml matrix, then the scene's model matrix
    // is applied on top of it: a point goes through the node's placement first and the model
    // matrix second.
    const auto worldOf = [&](const KivLegacyMatrix& m) {
        gml::Matrix4f node;
        std::memcpy(node.data(), m, sizeof(KivLegacyMatrix));
        return model * node;
    };
    const bool selection = settings->selectionWidgets != 0;
    // With a common box the nodes' own cages are only previews, and the box carries the cage that
    // can be picked. Without one each selected node has a full cage and the extrusion control.
    const bool withBox =
        settings->selectionBox != nullptr && settings->selectionBoxMatrix != nullptr;
    // An index of -1 stands for no hovered material; RenderMaterialOverlay then returns at once,
    // since this caller passes no selected indices either.
    const int hoveredMaterial = settings->hoveredMaterial != nullptr && DisplayList() != nullptr
                                    ? KivGetMaterialIndex(DisplayList(), settings->hoveredMaterial)
                                    : -1;
    if (selection && settings->selectedNodes != nullptr) {
        for (int32_t i = 0; i < settings->selectedNodeCount; ++i) {
            const KivDisplayListNode* node = settings->selectedNodes[i];
            if (!IsDrawableMeshNode(node)) continue;
            RenderMaterialOverlay(node, nullptr, 0, hoveredMaterial);
            // Depth test and writes are set for each node because the material overlay and the
            // widgets change GL state in between. The cage range is narrowed for the cage alone
            // and widened again before the extrusion control.
            RCONTEXT()->EnableDepthTest();
            RCONTEXT()->EnableDepthWriteMask();
            RCONTEXT()->SetDepthRange(0.0, kCageFarDepth);
            RenderMeshCageWidget(node->mesh->untransformedBox, worldOf(node->matrix), withBox);
            RCONTEXT()->SetDepthRange(0.0, kOverlayFarDepth);
            if (!withBox)
                RenderEmbovaControlWidget(node->mesh->untransformedBox, worldOf(node->matrix));
        }
    }
    if (selection && withBox) {
        RenderMeshCageWidget(*settings->selectionBox, worldOf(*settings->selectionBoxMatrix),
                             false);
        // The common box ends the pass, so a hovered node gets no preview cage while such a box is
        // shown.
        return;
    }
    const KivDisplayListNode* hovered = settings->hoveredNode;
    if (hovered == nullptr || hovered->kind != KivNodeKind::Mesh) return;
    // A hovered node that is also selected already has its cage from the loop above; a second one
    // would be drawn over it.
    if (selection && settings->selectedNodes != nullptr)
        for (int32_t i = 0; i < settings->selectedNodeCount; ++i)
            if (settings->selectedNodes[i] == hovered) return;
    if (IsDrawableMeshNode(hovered))
        RenderMeshCageWidget(hovered->mesh->untransformedBox, worldOf(hovered->matrix), true);
}

void KivGLOverlayRenderer::RenderMeshCageWidget(const KivBoundingBox& box,
                                                const gml::Matrix4f& world, bool preview) {
    // The camera inside the cage sees no cage; a singular placement counts as outside.
    bool inside = false;
    float reciprocal = 0.0f;
    // The inverse takes the camera position into the mesh's own space, where the box is aligned
    // with the axes and six comparisons are enough. For a box from -1 to 1 moved by 5 in x, a
    // camera at x 5 lands at 0 and counts as inside.
    const gml::Matrix4f toMesh = gml::Inverse(world, &reciprocal);
    if (std::fabs(reciprocal) > 1e-12f) {
        const gml::Vector4f eye = toMesh * fProjection.fOverlayCamera->GetCameraPosition();
        inside = eye[0] >= box.xMin && eye[0] <= box.xMax && eye[1] >= box.yMin &&
                 eye[1] <= box.yMax && eye[2] >= box.zMin && eye[2] <= box.zMax;
    }
    // The cage is not skipped by returning: the flag goes to the draw calls, so the widget is
    // still prepared and decides what else it shows.
    const bool skipCage = inside || Settings().showMeshCage == 0;
    const bool picking = FaceIDPass();
    // Previews have no part in picking. Drawing their codes would make the cage of a merely
    // hovered or grouped node answer as a control.
    if (picking && preview) return;
    const MeshCageWidgetColorScheme* loaded = fSchemes.mMeshCage.get();
    if (loaded == nullptr) return;

    // The widget needs its back pointers and images before it is prepared, since these are set
    // here and not when the widget is made.
    KivOnCanvasWidget& base = LendWidget(fObjectControls.meshCage);
    base.mPNGResources = fText.WidgetImages();
    if (fObjectControls.meshCageScheme == nullptr)
        fObjectControls.meshCageScheme = std::make_unique<MeshCageWidgetColorScheme>();
    MeshCageWidgetColorScheme& scheme = *fObjectControls.meshCageScheme;
    // The loaded scheme is copied afresh on each call because the part colours are overwritten
    // below, by a highlight or by picking codes. Writing into the loaded one would leave an old
    // highlight or a code colour in the next cage.
    scheme = *loaded;
    RenderState* state = State();
    const int hoveredType = state != nullptr ? state->hoveredFaceIDType : 0;

    if (!picking) {
        // While an axis handle is being operated, -1 is passed. It falls below the first part's
        // type, so no cage part lights up as the pointer crosses it.
        HighlightHoveredCagePart(scheme,
                                 Settings().axisWidget.activeHandle != 0 ? -1 : hoveredType);
        fObjectControls.meshCage.mPreview = preview;
        // The visible pass fills its own line and triangle caches and the picking pass the mFaceID
        // ones, since the same parts carry different colours in the two passes.
        GLLineCache* lines[2] = {&fObjectControls.meshCage.mLineCache,
                                 &fObjectControls.meshCage.mEdgeLineCache};
        fObjectControls.meshCage.PrepareMeshCageWidget(lines,
                                                       fObjectControls.meshCage.mTriangleCache, box,
                                                       world, scheme, state, hoveredType, true);
        fObjectControls.meshCage.DrawMeshWidget(skipCage);
        return;
    }
    // In the picking pass a part's colour is its code: part 0 gets the first cage type, part 18
    // the type 18 above it. These codes replace the colours copied from the loaded scheme.
    for (int k = 0; k < kKivMeshCagePartCount; ++k)
        scheme.mPartColors[k] =
            KivFaceIDColorOfType(static_cast<uint32_t>(kKivMeshCageFirstFaceIDType + k));
    // Depth writes let the nearer of two overlapping parts keep its code, so the part in front is
    // the one picked.
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableDepthTest();
    fObjectControls.meshCage.mPreview = false;
    GLLineCache* lines[2] = {&fObjectControls.meshCage.mFaceIDLineCache,
                             &fObjectControls.meshCage.mFaceIDEdgeLineCache};
    fObjectControls.meshCage.PrepareMeshCageWidget(lines,
                                                   fObjectControls.meshCage.mFaceIDTriangleCache,
                                                   box, world, scheme, state, hoveredType, false);
    fObjectControls.meshCage.DrawMeshWidgetFaceIDs(skipCage);
}

// The box and the matrix are not used: the control is placed from the constraint points or,
// without any, from the remembered anchor. Both passes come through here and use the same
// position, so the picked area matches the drawn one.
void KivGLOverlayRenderer::RenderEmbovaControlWidget(const KivBoundingBox&, const gml::Matrix4f&) {
    const KivOverlayRenderSettings& settings = Settings();
    fObjectControls.embovaControl.mHostControlRecord = settings.extrusionControl != nullptr
                                                           ? *settings.extrusionControl
                                                           : KivExtrusionControlRecord{};
    // Page 0 shows no control. The return comes before the anchor is updated, so the last anchor
    // also survives while the control is hidden.
    if (fObjectControls.embovaControl.mHostControlRecord.page == 0) return;

    // The control stands at the mean constraint point; without constraints, where it stood.
    if (settings.constraintData != nullptr && settings.constraintDataCount > 0) {
        // Each set's point is brought through that set's matrix before summing, and null sets are
        // neither added nor counted. Three entries with one null and points at x 2 and 6 give an
        // anchor at x 4.
        gml::Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
        int count = 0;
        for (int32_t i = 0; i < settings.constraintDataCount; ++i) {
            const KivMeshConstraintsData* data = settings.constraintData[i];
            if (data == nullptr) continue;
            gml::Matrix4f m;
            std::memcpy(m.data(), data->matrix, sizeof(KivLegacyMatrix));
            sum += m * gml::Point(data->pointX, data->pointY, data->pointZ);
            ++count;
        }
        // With no usable set the old anchor stays, which also avoids a division by zero.
        if (count > 0) fObjectControls.lastEmbovaAnchor = sum / static_cast<float>(count);
    }
    const EmbovaControlStyleSheet* loaded = fSchemes.mEmbovaControl.get();
    if (loaded == nullptr) return;

    GetPNGResourceManager();
    KivOnCanvasWidget& base = LendWidget(fObjectControls.embovaControl);
    base.mPNGResources = fText.WidgetImages();
    // The widget writes pick and hover colours into its sheet: a working copy from the
    // host's document (the provider keeps the parsed document), the defaults without one.
    EmbovaControlStyleSheet sheet(fSchemes.mProvider.get());
    // The defaults go in first and the host's document is loaded over them, so the order of these
    // two calls matters.
    sheet.InitializeDefaultScheme();
    if (fSchemes.mProvider != nullptr) sheet.LoadScheme(kKivOnCanvasControlsDocument);
    fObjectControls.embovaControl.SetWidgetIntendedSize(sheet.mWidgetAreaSize, 2.0f);
    // The area is rounded to whole pixels before it is used to work out where the control stands
    // on screen.
    const float size = std::round(sheet.mWidgetAreaSize);
    gml::Vector4f position;
    CalculateRadarIconWorldPosition(position, fObjectControls.lastEmbovaAnchor, size, size,
                                    fProjection.fControlsProjectionState);
    if (settings.extrusionControl == nullptr) return;
    // The angles and the shear flag are the host's live values, so they are written after the
    // document is loaded and before the widget is prepared from the sheet.
    sheet.mTwistAngle = settings.extrusionControl->twistAngle;
    sheet.mBevelAngle = settings.extrusionControl->bevelAngle;
    sheet.mInflateAngle = settings.extrusionControl->inflateAngle;
    sheet.mShowShearIcon = settings.extrusionControl->showShearIcon != 0;
    const RenderState* state = State();
    const unsigned hovered = state != nullptr ? static_cast<unsigned>(state->hoveredFaceIDType) : 0;
    fObjectControls.embovaControl.PrepareEmbovaWidget(FaceIDPass(), &sheet, hovered);
    fObjectControls.embovaControl.DrawWidget(position, &sheet, FaceIDPass());
    // Controls drawn later belong to no operated control: they must not fade.
    gActiveControlFaceID = -1;
}

// The points are in the set's own space: the caller must already have multiplied the set's matrix
// into the modelview, as RenderSceneObjectOverlays does.
void KivGLOverlayRenderer::RenderEmbovaConstraints(const KivMeshConstraintsData* data) {
    if (data == nullptr || data->constraints == nullptr) return;
    const KivOverlayRenderSettings& settings = Settings();
    KivActivateDefaultShader();
    for (uint64_t index = 0; index < data->constraintCount; ++index) {
        const KivMeshConstraint& constraint = data->constraints[index];
        // A line needs two points. This also keeps empty or unfilled constraints away from the
        // streamer.
        if (constraint.points == nullptr || constraint.pointCount < 2) continue;

        // The host's highlight list is matched by both the set's address and the index, because
        // index 0 exists in more than one set.
        bool listed = false;
        for (int32_t h = 0; h < settings.highlightedConstraintCount && !listed; ++h) {
            const KivHighlightedConstraint& entry = settings.highlightedConstraints[h];
            listed = entry.data == data && entry.constraintIndex == static_cast<int32_t>(index);
        }
        const bool selected = static_cast<int64_t>(index) == settings.selectedConstraint;
        // A highlighted constraint is drawn wider and smoothed, with its alpha fixed at 1 as for
        // the others. Both states are put back after its draw, so the next constraint starts from
        // plain lines.
        if (listed || selected) {
            const KivColor& c = settings.highlightedConstraintColor;
            KivSetConstantColor4f(c.red, c.green, c.blue, 1.0f);
            if (constraint.style == kStyleStippledWhenHighlighted)
                KivSetStippleLineMode(kStippleOn, kStipplePattern);
            KivSetStippleLineMode(kStippleHighlighted,
                                  listed ? kHighlightedStipplePattern : kStipplePattern);
            glEnable(GL_LINE_SMOOTH);
            glLineWidth(1.5f);
        } else {
            const KivColor& c = settings.constraintColor;
            KivSetConstantColor4f(c.red, c.green, c.blue, 1.0f);
            glLineWidth(1.0f);
            KivSetStippleLineMode(kStippleOn, kStipplePattern);
        }

        // A closed constraint of 4 points sends 4 vertices, and the loop mode joins the last to
        // the first. An open one is sent as separate segments, 6 vertices for the same 4 points.
        KivGLVertexStreamer lines(constraint.closed != 0 ? kKivStreamerLineLoop : kKivStreamerLines,
                                  0);
        if (constraint.closed != 0) {
            for (uint64_t p = 0; p < constraint.pointCount; ++p)
                lines.AddVertex(constraint.points[p]);
        } else {
            // The bound is written as p + 1 < pointCount so that the unsigned arithmetic cannot
            // wrap below zero.
            for (uint64_t p = 0; p + 1 < constraint.pointCount; ++p) {
                lines.AddVertex(constraint.points[p]);
                lines.AddVertex(constraint.points[p + 1]);
            }
        }
        lines.PushOntoGPU();
        lines.Draw();
        lines.ReleaseGPUResources();
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
    }
    // The stipple mode outlives this call in the default shader, so it is switched off or later
    // lines would come out dashed.
    KivSetStippleLineMode(kStippleOff, 0);
}

// Tints the faces that use the selected materials, on all drawable meshes of the display list. The
// modelview must hold view times model on entry, because RenderMaterialOverlay multiplies only the
// node's matrix onto it. The count limit protects the fixed array below.
void KivGLOverlayRenderer::RenderSelectedMaterialsOverlay(KivOverlayRenderSettings* settings) {
    KivDisplayList* list = DisplayList();
    if (settings == nullptr || list == nullptr || settings->selectionWidgets == 0 ||
        settings->selectedMaterials == nullptr || settings->selectedMaterialCount < 1 ||
        settings->selectedMaterialCount > kKivMostSelectedMaterials)
        return;
    // A single listed material whose own selected flag is set ends the whole overlay, not just its
    // own part, so the list is checked in full before anything is drawn.
    for (int32_t i = 0; i < settings->selectedMaterialCount; ++i) {
        const KivMaterial* material = settings->selectedMaterials[i];
        if (material != nullptr && material->selected != 0) return;
    }
    // The renderer compares materials by their index in the display list, so pointers are turned
    // into indices once, before the walk, and not again for each mesh.
    std::array<int32_t, kKivMostSelectedMaterials> selectedIndices{};
    for (int32_t i = 0; i < settings->selectedMaterialCount; ++i)
        selectedIndices[i] = KivGetMaterialIndex(list, settings->selectedMaterials[i]);
    const int hovered = settings->hoveredMaterial != nullptr
                            ? KivGetMaterialIndex(list, settings->hoveredMaterial)
                            : -1;
    KivWalkDisplayListLaterSiblingsFirst(list->root, [&](KivDisplayListNode* node) {
        if (node->kind == KivNodeKind::Mesh)
            RenderMaterialOverlay(node, selectedIndices.data(), settings->selectedMaterialCount,
                                  hovered);
    });
}

// Draws one mesh again through the scene renderer in a material preview mode, with the overlay
// colour and a slightly nearer depth. Which faces show is decided by the indices published in the
// selection object below, not by this method.
void KivGLOverlayRenderer::RenderMaterialOverlay(const KivDisplayListNode* node,
                                                 int* selectedIndices, int count,
                                                 int hoveredIndex) {
    // Either a selection or a hovered index is enough. RenderNodeOverlay uses the second case,
    // with a null selection.
    if ((selectedIndices == nullptr || count < 1) && hoveredIndex < 0) return;
    if (!IsDrawableMeshNode(node) || node->mesh->volume != 0 || mRenderer == nullptr) return;

    // The node's matrix is multiplied in under this guard, so the caller's modelview comes back on
    // return and the next node does not inherit this placement.
    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, node->matrix);
    // The mode is a reference into the renderer, so the writes below take effect at once. The copy
    // taken beside it is what puts the scene's mode back at the end.
    KivRenderMode& mode = mRenderer->CurrentRenderMode();
    const KivRenderMode savedMode = mode;
    mode.fStyle = KivRenderStyle::MaterialPreview;
    mode.fKind = KivRenderModeKind::Faces;
    const KivColor& colour = Settings().materialOverlayColor;
    mode.fColor[0] = colour.red;
    mode.fColor[1] = colour.green;
    mode.fColor[2] = colour.blue;
    mode.fColor[3] = 1.0f;
    // This comes after the node's matrix has been multiplied in; passed earlier, the shader would
    // place the mesh without it.
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    RCONTEXT()->SetDepthRange(0.0, kMaterialOverlayFarDepth);
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->AlphaBlend();
    writelog("Rendering using VERTEX BUFFERS!\n");

    // The renderer's material switch reads the selection until this call ends, also by a throw.
    const StMaterialOverlaySelection selection(
        {selectedIndices, count, hoveredIndex, &fLooks.materials});
    const bool clipWasOn = mRenderer->GetClipPlane().fEnabled;
    // The highlight is not cut by the clip plane. Changing the flag is not enough on its own:
    // UpdateClipPlane passes it on before the mesh is drawn.
    mRenderer->GetClipPlane().fEnabled = false;
    int error = 0;
    mRenderer->UpdateClipPlane(error);
    mRenderer->IterateMeshVertexBufferOLD(node->mesh, 0, node);
    mRenderer->GetClipPlane().fEnabled = clipWasOn;
    RCONTEXT()->DisableBlending();
    RCONTEXT()->SetDepthRange(0.0, kOverlayFarDepth);
    mode = savedMode;
    // The mesh pass may leave another shader current, while the widget code that follows expects
    // the default one.
    KivActivateDefaultShader();
}

// For each drawable mesh two things are drawn: yellow outlines around faces that disagree with
// their vertex normals, then a small glyph at each vertex. The vertices are streamed again each
// time, so this costs time in proportion to the mesh and keeps no GPU data.
void KivGLOverlayRenderer::RenderNormalsOverlay(KivDisplayListNode* root) {
    const KivScene* scene = Scene();
    if (scene == nullptr) return;
    const float diagonal = BoxDiagonal(scene->boundingBox);
    KivActivateDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    glLineWidth(1.0f);
    KivWalkDisplayListLaterSiblingsFirst(root, [&](KivDisplayListNode* node) {
        if (!IsDrawableMeshNode(node)) return;
        const KivMesh& mesh = *node->mesh;
        // Normals are indexed by vertex: a mesh with fewer of them has nothing to show.
        if (mesh.vertices == nullptr || mesh.normals == nullptr ||
            mesh.normalCount < mesh.vertexCount)
            return;
        // The mesh is drawn in its own space, and the guard takes its matrix off again before the
        // walk goes to the next node.
        const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
        KivMultiplyLegacyKivMatrixAsGL(kKivModelviewMatrixMode, node->matrix);

        glLineWidth(3.0f);
        KivGLVertexStreamer flipped(kKivStreamerLines, kKivStreamColors);
        flipped.SetColor(1.0f, 1.0f, 0.0f, 1.0f);
        for (int32_t f = 0; f < mesh.faceCount && mesh.faces != nullptr; ++f) {
            const KivFace& face = mesh.faces[f];
            if (face.cornerCount < 1 || face.vertexIndices == nullptr) continue;
            // One corner is enough: a face counts as turned as soon as a vertex normal points away
            // from its face normal. A face normal (0, 0, 1) and a vertex normal (0, 0.6, -0.8)
            // give -0.8, so it is outlined; a right angle gives 0 and is not. Corners with an
            // index out of range are passed over.
            bool turned = false;
            for (int32_t c = 0; c < face.cornerCount && !turned; ++c) {
                const int32_t v = face.vertexIndices[c];
                if (v < 0 || v >= mesh.vertexCount) continue;
                const float* n = mesh.normals[v];
                turned =
                    face.normal[0] * n[0] + face.normal[1] * n[1] + face.normal[2] * n[2] < 0.0f;
            }
            if (!turned) continue;
            // The outline as separate segments, a closed loop per face.
            for (int32_t c = 0; c < face.cornerCount; ++c) {
                const int32_t a = face.vertexIndices[c];
                // The remainder closes the outline: for 3 corners the segments are 0-1, 1-2 and
                // 2-0. A segment with an index out of range is left out and the others are still
                // drawn.
                const int32_t b = face.vertexIndices[(c + 1) % face.cornerCount];
                if (a < 0 || a >= mesh.vertexCount || b < 0 || b >= mesh.vertexCount) continue;
                flipped.AddVertex(mesh.vertices[a]);
                flipped.AddVertex(mesh.vertices[b]);
            }
        }
        flipped.PushOntoGPU();
        flipped.Draw();
        flipped.ReleaseGPUResources();

        glLineWidth(1.0f);
        KivGLVertexStreamer glyphs(kKivStreamerLines, kKivStreamColors);
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
            // The normal is normalised in a copy, so the mesh keeps its own data and the glyph
            // length does not depend on the stored length. A zero normal stays zero, which avoids
            // a division by zero.
            float n[3] = {mesh.normals[v][0], mesh.normals[v][1], mesh.normals[v][2]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0.0f)
                for (float& component : n)
                    component /= length;
            // The glyph sizes follow the scene: a diagonal of 100 gives 3 and 0.1.
            AddNormalGlyph(glyphs, mesh.vertices[v], n, 0.03f * diagonal, 0.001f * diagonal, 0.0f,
                           1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        }
        glyphs.PushOntoGPU();
        glyphs.Draw();
        glyphs.ReleaseGPUResources();
    });
    KivDisableVertexColorsInDefaultShader();
}

// Draws the frame in pixel units over the current viewport. The strips are kept on the GPU between
// frames and rebuilt only when their element is no longer marked as cached, while colours are set
// on each call and need no rebuild.
void KivGLOverlayRenderer::RenderHighlightFrame() {
    const KivOverlayRenderSettings& settings = Settings();
    if (settings.showHighlightFrame == 0) return;
    KivRViewportState viewport;
    viewport.Read();
    const int32_t w = viewport.width;
    const int32_t h = viewport.height;
    const int32_t t = settings.highlightFrameThickness;

    // The projection and modelview are replaced by a pixel projection here; this object brings
    // back the scene's matrices when the method returns.
    const StSavedMatrices matrices;
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(w, h);

    // A new size or a new thickness both change the strips.
    fObjectControls.FitHighlightFrame(w, h, t);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float ft = static_cast<float>(t);

    GLTriangleElement* stroke =
        fObjectControls.highlightFrame.GetOrCreateTriangleElement(kHighlightStrokeElement);
    if (!stroke->mContentCached) {
        // The count is set to zero first, so a rebuild replaces the old strips and does not add to
        // them.
        stroke->mCache.mVertexCount = 0;
        // The stroke is one pixel thicker than the frame: with a thickness of 4 it reaches 5
        // pixels in, which leaves a one pixel line along the frame's inner side.
        AddFrame(stroke->mCache, fw, fh, ft + 1.0f, 0.1f);
        stroke->mCache.PushOntoGPU();
        stroke->mContentCached = true;
    }
    const KivColor& base = settings.overlayBaseColor;
    // The constant colour stands in for the white that AddFrame put into the vertices.
    stroke->mUseConstantColor = true;
    stroke->mColor = gml::Vector4f(base.red, base.green, base.blue, 1.0f);

    GLTriangleElement* frame =
        fObjectControls.highlightFrame.GetOrCreateTriangleElement(kHighlightElement);
    if (!frame->mContentCached) {
        frame->mCache.mVertexCount = 0;
        AddFrame(frame->mCache, fw, fh, ft, 0.0f);
        frame->mCache.PushOntoGPU();
        frame->mContentCached = true;
    }
    frame->mUseConstantColor = true;
    const float* c = settings.highlightFrameColor;
    frame->mColor = gml::Vector4f(c[0], c[1], c[2], c[3]);

    // Without this the scene's depth could hide parts of the frame. The test is enabled again
    // below because the overlay steps that follow depend on it.
    RCONTEXT()->DisableDepthTest();
    KivActivateDefaultShader();
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    fObjectControls.highlightFrame.DrawElementCollection();
    RCONTEXT()->EnableDepthTest();
}

// The cross hair is modelled in a square from -1 to 1. The billboard matrix turns that square to
// the viewer and sizes it in pixels at the host's position, so it looks equally large at any
// distance. The modelview is reset to the camera alone at both ends, so the billboard matrix stays
// within this method.
void KivGLOverlayRenderer::Render3DCrossHairOverlay() {
    const KivOverlayRenderSettings& settings = Settings();
    if (settings.crossHairVisible == 0) return;
    fProjection.fOverlayCamera->SetOpenGLCameraOnlyModelviewMatrix();
    const gml::Vector4f position =
        gml::Point(settings.crossHairPosition[0], settings.crossHairPosition[1],
                   settings.crossHairPosition[2]);
    gml::Matrix4f billboard;
    if (CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            billboard, position, fProjection.fControlsProjectionState.fProjectionViewMatrix,
            fProjection.fControlsProjectionState.fInverseProjectionViewMatrix,
            fProjection.fControlsProjectionState.fViewport, kCrossHairPixels))
        KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, billboard);
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->EnableDepthWriteMask();
    RCONTEXT()->SetTriangleRasterizationToFill();
    KivActivateDefaultShader();
    RenderUnitCrossHair(kCrossHairPixels);
    fProjection.fOverlayCamera->SetOpenGLCameraOnlyModelviewMatrix();
}

// Expects the billboard matrix in the modelview. pixelSize must be the size that matrix was made
// for, since the one pixel offset is derived from it.
void KivGLOverlayRenderer::RenderUnitCrossHair(float pixelSize) {
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->DisableBlending();
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    RCONTEXT()->SetDepthRange(0.0, kCrossHairFarDepth);
    glLineWidth(1.0f);
    glEnable(GL_LINE_SMOOTH);
    // The square is 2 units wide, so for 64 pixels one pixel is 2 / 64 = 0.03125 units.
    const float d = 2.0f / pixelSize;  // one pixel in the unit square

    const auto drawArms = [](float offset, float z, bool across) {
        KivGLVertexStreamer lines(kKivStreamerLines, 0);
        // Two arms with a hole between them, so the point itself stays visible. At 64 pixels each
        // arm is 0.8 units or 25.6 pixels long, and the hole is 12.8 pixels wide.
        const float from[2] = {-1.0f, 0.2f};
        const float to[2] = {-0.2f, 1.0f};
        for (int arm = 0; arm < 2; ++arm) {
            if (across) {
                lines.AddVertex(from[arm], offset, z);
                lines.AddVertex(to[arm], offset, z);
            } else {
                lines.AddVertex(offset, from[arm], z);
                lines.AddVertex(offset, to[arm], z);
            }
        }
        lines.PushOntoGPU();
        lines.Draw();
        lines.ReleaseGPUResources();
    };
    KivSetConstantColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    // Black lines one pixel to either side of the middle form an outline, so the white cross drawn
    // afterwards stands out on bright and dark scenes alike.
    for (const float offset : {d, -d}) {
        drawArms(offset, 0.0f, true);
        drawArms(offset, 0.0f, false);
    }
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawArms(0.0f, -0.00001f, true);
    drawArms(0.0f, -0.00001f, false);

    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    // Puts back the full depth range, not the overlay's own.
    RCONTEXT()->SetDepthRange(0.0, 1.0);
}
