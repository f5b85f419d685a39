#pragma once
// KivGLOverlayRenderer draws the overlay layer of a frame: the on-canvas controls (light
// widgets and icons, ground plane, print volume and dimension labels, mesh cage and
// extrusion control, material highlights, bones, extrusion constraints, normals, highlight
// frame, 3D cross hair) over a depth buffer that holds the scene, so that the scene hides
// what lies behind it. With the face-ID style the same order draws the pickable controls in
// face-ID colours into an offscreen target that the host reads back.
//
// One renderer per engine. It owns its light widgets and colour schemes by value and
// coordinates owned parts: the object controls and their caches (KivOverlayObjectControls),
// the face-ID picking (KivOverlayPicking), the text and images (KivOverlayTextResources),
// the ground plane's state (KivOverlayGroundPlaneState), the colours taken from the schemes
// (KivOverlayColorLooks), the overlay camera and the controls' projection
// (KivOverlayProjection), the scan rings (KivOverlayScanProgressLayer) and the last light
// walk's record (KivOverlayLightWalkRecord). It borrows the engine and the GL scene renderer
// given to the constructor and reads the engine's bound record.
// Its drawing steps live in the source files named after them: the frame and lifecycle
// here (KivGLOverlayRenderer.cpp), the ground plane (KivGLOverlayGroundPlane.cpp), the
// object overlays (KivGLOverlayObjects.cpp), the dimension labels
// (KivGLOverlayDimensions.cpp) and the bones (KivGLOverlayBones.cpp).
//
// Matrices are gml (column vectors) unless a host record says legacy. GL objects are made
// on first use and released in bulk by ReleaseGPUResources; the next frame makes them
// again. Nothing here throws but the failures of the parts it calls. Host thread only, the
// engine's GL context current; the object holds SIMD matrices and is 16-byte aligned.

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivUnits.h"
#include "base/math/KivValueTypes.h"
#include "engine/gl/engine/KivGLFaceIDTarget.h"
#include "engine/gl/engine/KivOverlayColorLooks.h"
#include "engine/gl/engine/KivOverlayGroundPlaneState.h"
#include "engine/gl/engine/KivOverlayLightWalkRecord.h"
#include "engine/gl/engine/KivOverlayObjectControls.h"
#include "engine/gl/engine/KivOverlayPicking.h"
#include "engine/gl/engine/KivOverlayProjection.h"
#include "engine/gl/engine/KivOverlayScanProgressLayer.h"
#include "engine/gl/engine/KivOverlayTextPlacement.h"
#include "engine/gl/engine/KivOverlayTextResources.h"
#include "opengl_core/KivGLNames.h"
#include "scene/source/KivLight.h"
#include "ui/source/gldraw/KivGLSupplementalRenderer.h"
#include "ui/source/gldraw/KivGLTextServices.h"
#include "ui/source/widgets/KivGLUIImageBasedLightWidget.h"
#include "ui/source/widgets/KivGLUIInfiniteLightWidget.h"
#include "ui/source/widgets/KivGLUILightIntensityRingWidget.h"
#include "ui/source/widgets/KivGLUIPointLightWidget.h"
#include "ui/source/widgets/KivGLUISpotLightWidget.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivOverlayColorSchemes.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

class KivGLAxisWidgetRenderer;
class KivGLEngine;
class KivGLRenderer;
class KivGLTextRenderer;
class KivPNGResourceManager;
class KivXMLDocProvider;
class Renderbuffer;
class TulCamera;
struct KivCanvasControlStateArray;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivMaterial;
struct KivMeshConstraintsData;
struct KivPrintSettings;
struct KivScene;
struct KivVisiblePortionOfGroundPlane;
struct RenderRecord;
struct RenderState;

// One view of side-by-side output.
struct KivSideBySideView {
    KivVRect viewRect;
    KivVRect innerRect;  // the view's middle half across
    int32_t index = 0;
    int32_t count = 0;
    float parameter = 0.0f;  // index / (count - 1)
};

// result = rect clipped to clip; false, and result all zero, when either extent is empty.
bool KivClipRect(KivVRect& result, const KivVRect& rect, const KivVRect& clip);
// The viewport x = left, y = top, width and height of rect.
void KivSetRectAsGLViewport(const KivVRect& rect);
// The views of side-by-side output across rect, laid from x = 0, gap pixels apart.
void SplitDocumentRectForSideBySideRendering(std::vector<KivSideBySideView>& views,
                                             const KivVRect& rect, int count, float gap);
// The box of the printer's build volume standing on the ground box (0.495 of its height above
// the ground, so that it reaches half a percent below), scaled per axis; centre entries 0.
// Nothing without a scene or a state, or for a unit below 1e-12 millimetres.
void CalculatePrintVolumeBoundingBox(KivBoundingBox& out, const KivScene* scene,
                                     const RenderState* state, const KivPrintSettings& print,
                                     const gml::Vector4f& scale);
// The box that the dimension labels measure: objectBox widened by the scene's raft and
// scaffolding meshes. Nothing without a box or a scene.
void AdjustDimensionsBBOXForScaffoldingAndRaft(KivBoundingBox& out, const KivBoundingBox* objectBox,
                                               const KivScene* scene);
// Whether the width and depth labels' baselines cross in the plane, and the offsets (world
// directions) that move depth 0, depth 1, width 0 and width 1 apart, in that order.
bool CalculateOffsetIfIntersecting(gml::Vector4f offsets[4], const gml::Vector4f depth0[2],
                                   const gml::Vector4f depth1[2], const gml::Vector4f width0[2],
                                   const gml::Vector4f width1[2], const gml::Matrix4f& toPlane,
                                   const gml::Matrix4f& fromPlane);

// What the overlay tells a light widget about its light.
struct KivLightWidgetHighlightInfo {
    bool selected = false;  // drawn with its full, editable widget
    bool current = false;   // the host's current light
    int32_t reserved[2] = {0, 0};
    float sizeReference = 0.0f;  // the scene box's diagonal
    int32_t lightIndex = 0;      // the light's place in the walk
};

// The light being processed while a walk runs; the icon widget reads it.
extern const KivLight* gDisplayListCurrentLightPtr;

class alignas(16) KivGLOverlayRenderer : public KivGLSupplementalRenderer,
                                         public KivTextProjectionSource,
                                         public KivIOverlayRenderer {
  public:
    // Every member at its initial value, the canvas-control-state header allocated and
    // zeroed, the overlay camera made. std::bad_alloc when the header cannot be had.
    KivGLOverlayRenderer(KivGLEngine* engine, KivGLRenderer* renderer);
    // Clears the bound record's canvas-control-state slot when it points at this
    // renderer's header, then frees schemes, resources and the header.
    ~KivGLOverlayRenderer() override;

    // ----- Frame and lifecycle (KivGLOverlayRenderer.cpp) ------------------------------------
    void DoRender() override { RenderOverlays(); }
    // Every GL object back to "not made"; the schemes stay loaded.
    void ReleaseGPUResources() override;
    // At the start of every render call: the header made if missing, the projection zeroed.
    void ResetOverlayProjectionState();
    // Before each overlay pass: projection, scan progress, print settings and camera from the
    // record.
    void UpdateOverlayStateWithRenderRecord(const RenderRecord* record);
    void RenderOverlays();
    void RenderOverlaysOntoExistingDepthBuffer();
    // The scene's depth (faces, or the bounding box for box and volume styles) under camera,
    // or the overlay camera when null, into rect (the whole viewport when null); mirrored:
    // the image flipped left to right, as the mirrored view of a mirror split shows it.
    void RenderDepthBufferForOverlays(const boost::shared_ptr<TulCamera>& camera,
                                      const KivVRect* rect, bool mirrored = false);
    // The controls in each of count views of side-by-side stereo, each over the scene's
    // depth and through its eye's camera, as the scene's views are laid.
    void RenderSideBySideOverlays(int count);
    // The centre camera fitted to tile of the document (a copy of the destination buffer
    // with that tile) and its eye camera for eye (-1 left, +1 right).
    boost::shared_ptr<TulCamera> FitSideBySideEyeCamera(const KivVRect& tile, float widthScale,
                                                        float eye) const;
    // The face-ID target bound over the engine's extra buffer, cleared to the background
    // code, while the binding lives.
    [[nodiscard]] KivFaceIDBinding ActivateFaceIDFBO();
    // Reads the face-ID target back into the host's face-ID image, unless the pass missed a
    // text, then ends the binding.
    void ReadbackAndDectivateFaceIDFBO(std::optional<KivFaceIDBinding>& binding);
    // The schemes and style sheets, each read once from the host's document.
    void LoadCustomColorSchemes();
    // The pickable controls in face-ID colours, recording their canvas-control states.
    void RenderOverlayFaceIDsOntoExistingDepthBuffer();
    // The face-ID pass on its own, over whatever depth the target holds: the target bound
    // and cleared, the controls drawn in face-ID colours, read back and unbound. A failure
    // is logged and swallowed; after one the host's face-ID image keeps what it held and
    // the target is unbound all the same. The frame does not call it; the target's clear is
    // the other half of the pair.
    void RenderOverlayFaceIDs();
    void ClearOffscreenFaceIDBuffer() { fPicking.Target().ClearOffscreenFaceIDBuffer(); }
    void RenderOverlayControls();
    // The 3D-scan stages of this frame's snapshot as rings along the view's bottom edge.
    void Render3DScanProgress();
    void BeginOcclusionQuery();
    // The samples that passed since BeginOcclusionQuery; -1 before any query.
    int64_t EndOcclusionQuery();

    // ----- Ground plane, horizon and print volume (KivGLOverlayGroundPlane.cpp) --------------
    void DrawGroundPlaneWidget(float unused, bool inScene);
    void DrawGroundPlaneInPiPView(float unused);
    bool IsCameraBelowTheGroundPlane();
    void ConstructVisiblePortionOfGroundPlane(KivVisiblePortionOfGroundPlane& out,
                                              bool printPreview);
    bool AssertGroundPlaneShaders();
    void DrawGroundPlaneGroundPlanePassBasicColorShaderParameters(bool zUp);
    void DrawGroundPlanePassPrintPlateShaderParameters(KivUnits displayUnit, float spacing,
                                                       bool printPreview, bool zUp);
    bool DrawGroundPlanePrepareUVTransformationMatrix(gml::Matrix4f& out, float spacing,
                                                      const KivBoundingBox* groundBox, bool zUp);
    void DrawHorizonLineWidget();
    void DrawPrintVolumeBoundingBox(const KivBoundingBox* groundBox, bool zUp);
    void DrawFocalPlane(float) {}
    // The grid spacing in millimetres for the render state's units and the ground box, or a
    // value below 1e-16 (or NaN) when there is none.
    float GroundGridSpacingMillimetres(const KivBoundingBox* groundBox, bool printPreview) const;

    // ----- Light overlays (KivGLOverlayLights.cpp) ---------------------------------------------
    // The display-list lights whose unique ids match the host's selection, in walk order.
    void FindCurrentlySelectedLights(std::vector<const KivLight*>& out);
    void WalkDisplayListTreeRenderLightRadarIcons(KivDisplayListNode* root);
    // Draws the lights that are not deferred and fills the selected-light list.
    void WalkDisplayListTreeLights(KivDisplayListNode* root);
    void RenderLight(const KivLight* light, int index, bool selected, bool current,
                     const KivBoundingBox* sceneBox);
    void RenderSpotLightWidget(const KivLight* light, const KivLightWidgetHighlightInfo* info);
    // An unselected spot light: a small cone conePixels x 3 high on screen, and its hidden
    // part tinted.
    void RenderUnselectedSpotCone(const KivLight& light, float conePixels);
    void RenderPointLightWidget(const KivLight* light, const KivLightWidgetHighlightInfo* info);
    void RenderInfiniteLightWidget(const KivLight* light, const KivLightWidgetHighlightInfo* info);
    void RenderImageBasedLightWidget(const KivLight* light,
                                     const KivLightWidgetHighlightInfo* info);
    // The deferred selected lights with their full widgets, and their intensity rings while
    // the lighting-effects tool is on.
    void RenderSelectedLight(const KivBoundingBox* sceneBox);
    void RenderLightIntensityRingWidget(const gml::Vector4f& centre, const KivLight* light,
                                        int index);
    // With exactly one selected light and that one image-based: its environment behind the
    // controls.
    void RenderImageBasedBackdrop();
    void RenderUnselectedInfiniteLightWidget(const KivLight* light, bool highlighted);

    // ----- Object overlays (KivGLOverlayObjects.cpp) -------------------------------------------
    void RenderNodeOverlay(KivOverlayRenderSettings* settings);
    void RenderMeshCageWidget(const KivBoundingBox& box, const gml::Matrix4f& world, bool preview);
    void RenderEmbovaControlWidget(const KivBoundingBox& box, const gml::Matrix4f& world);
    void RenderEmbovaConstraints(const KivMeshConstraintsData* data);
    void RenderSelectedMaterialsOverlay(KivOverlayRenderSettings* settings);
    void RenderMaterialOverlay(const KivDisplayListNode* node, int* selectedIndices, int count,
                               int hoveredIndex);
    void RenderNormalsOverlay(KivDisplayListNode* root);
    void RenderHighlightFrame();
    void Render3DCrossHairOverlay();
    static void RenderUnitCrossHair(float pixelSize);
    KivPNGResourceManager* GetPNGResourceManager();
    KivGLCachedPNGResource* GetPNGTexture(const char* name, float scale);
    KivGLTextRenderer* OverlayTextRenderer();
    unsigned GetReusableOffscreenBufferFromMarvane() const;

    // ----- Dimension labels (KivGLOverlayDimensions.cpp) ---------------------------------------
    void RenderBoundingBoxDimensionsOnTheGroundPlane(const KivBoundingBox* groundBox,
                                                     const KivBoundingBox* objectBox, bool zUp,
                                                     int viewKind, bool depthTested);

    // ----- Bones (KivGLOverlayBones.cpp) -------------------------------------------------------
    void CacheBonesForRendering(const KivDisplayListNode* node,
                                KivGLTimestampedVertexStreamer* streamer);
    void DrawBonesOverlay();
    void DrawBonesBoundingBoxesOverlay();

    // ----- The projection the text renderer lays its labels with -----------------------------
    const gml::Matrix4f& ViewMatrix() const override {
        return fProjection.fControlsProjectionState.fViewMatrix;
    }
    const gml::Matrix4f& ViewProjectionMatrix() const override {
        return fProjection.fControlsProjectionState.fProjectionViewMatrix;
    }
    const gml::Matrix4f& InverseViewProjectionMatrix() const override {
        return fProjection.fControlsProjectionState.fInverseProjectionViewMatrix;
    }
    std::array<int32_t, 4> Viewport() const override;
    float DeviceScale() const override {
        return fProjection.fControlsProjectionState.fOverlaySettings.deviceScale;
    }

    // ----- What the widgets ask of the overlay
    // ----------------------------------------------------
    void RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f& widgetToWorld,
                                          unsigned hiddenHandles) override;

    // ----- What the engine lends (borrowed; null until it wires them) ---------------------------
    void SetAxisWidgetRenderer(KivGLAxisWidgetRenderer* renderer) {
        fAxisWidgetRenderer = renderer;
    }
    void SetWidgetSceneServices(KivIWidgetSceneServices* services) { fSceneServices = services; }

    // ----- What the engine and the tests read ---------------------------------------------------
    KivOverlayProjectionState& ControlsProjectionState() {
        return fProjection.fControlsProjectionState;
    }
    KivCanvasControlStateArray* CanvasControlStates() const { return fPicking.Header(); }
    KivGLFaceIDTarget& FaceIDTarget() { return fPicking.Target(); }
    const Kiv3DScanStageProgressWidget& ScanStageWidget(int stage) const {
        return fScanLayer.Stage(stage);
    }
    const boost::shared_ptr<TulCamera>& OverlayCamera() const { return fProjection.fOverlayCamera; }
    KivOverlayColorSchemes& Schemes() { return fSchemes; }
    bool CameraBelowGroundPlane() const { return fGroundPlane.cameraBelow; }
    const gml::Vector4f& PrintVolumeSize() const { return fGroundPlane.printVolumeSize; }
    VertexEmitterBonesCache& BonesCache() { return fObjectControls.bonesCache; }
    unsigned GroundPlaneProgram() const { return fGroundPlane.program; }

    // Marker switches the engine sets right after construction.
    bool fShowNormals = false;
    bool fShowShadowBuffers = false;
    bool fShowFocalPlane = false;

  private:
    // The steps of the overlays over the scene's depth: the light widgets (or an emptied
    // selection), the ground plane, and the overlays of the scene's objects.
    void RenderLightWidgets(const KivOverlayRenderSettings& settings);
    void RenderGroundPlaneLayer(const KivOverlayRenderSettings& settings);
    void RenderSceneObjectOverlays(const KivOverlayRenderSettings& settings);

    // The widget bound to this renderer, its controls' projection state and the engine for
    // the draw at hand.
    KivOnCanvasWidget& LendWidget(KivOnCanvasWidget& widget);
    RenderRecord* Record() const;
    RenderState* State() const;
    KivScene* Scene() const;
    KivDisplayList* DisplayList() const;
    const KivOverlayRenderSettings& Settings() const {
        return fProjection.fControlsProjectionState.fOverlaySettings;
    }
    bool FaceIDPass() const;
    bool LightCacherActive() const;
    void SetOverlayCameraFromEngine();
    void DrawGroundPlaneGrid(const KivVisiblePortionOfGroundPlane& ground, bool inScene,
                             bool printPreview, bool zUp, const KivBoundingBox* groundBox);
    void DrawDimensions(const KivBoundingBox* groundBox, bool zUp, bool depthTested);
    // The dimensions over everything drawn, then depth test and writes on again.
    void DrawDimensionsOnTop(const KivBoundingBox* groundBox, bool zUp);
    void AddDimensionLabels(const gml::Vector4f (*anchors)[3], const gml::Vector4f* offsets,
                            bool depthTested, gml::Vector4f (*extents)[2]);

    KivOverlayLightWalkRecord fLightWalk;
    KivOverlayGroundPlaneState fGroundPlane;
    int32_t fIconCounter = 0;
    KivUnselectedInfiniteLightWidget fUnselectedLightIcons;
    std::vector<ScreenPos> fIconPlacements;  // the icons placed in the current walk
    KivSpotLightWidget fSpotLight;
    KivInfiniteLightWidget fInfiniteLight;
    KivImageBasedLightWidget fImageBasedLight;
    KivGLAxisWidgetRenderer* fAxisWidgetRenderer = nullptr;
    KivIWidgetSceneServices* fSceneServices = nullptr;
    KivLightIntensityRingWidget fIntensityRing;
    std::unique_ptr<LightIntensityRingStyleSheet> fRingSheet;  // refreshed on every ring
    KivPointLightWidget fPointLight;
    KivOverlayObjectControls fObjectControls;
    KivOverlayPicking fPicking;
    KivOverlayProjection fProjection;
    unsigned fOcclusionQuery = kInvalidGLName;
    KivOverlayTextResources fText;
    KivOverlayColorSchemes fSchemes;
    KivOverlayColorLooks fLooks;
    KivOverlayScanProgressLayer fScanLayer;
};
