#pragma once
// The engine object of one 3D layer: what the host's render record points to from the
// prepare selector to the finish selector. It owns the context manager, the GL scene
// renderer, the two ray tracer bridges (the document view's and the material preview's),
// the cameras and its own pixel buffers, and turns each host call into engine work.
//
// The engine coordinates a frame: it binds the frame context (KivGLFrameContext.h: record,
// state, scene, display list, draw buffer, cameras, the frame's analysis) from the record and
// hands it to the stages it owns, each with its own contract header: the GL scene renderers
// (KivGLSceneRenderers.h), the shadow maps (KivGLShadowStage.h), depth of field
// (KivGLDepthOfField.h), the ray-trace fallback and blend (KivGLRaytraceStage.h), the
// extra-buffer lender (KivGLExtraBufferLender.h), the multi-pass driver
// (KivGLMultiPassDriver.h), stereo and multi-view composition (KivGLMultiViewComposition.h),
// the overlay layer (KivGLOverlayLayer.h) and readback with the frame target and the
// whole-view tiles (KivGLReadback.h). Each section below belongs to the source file its
// heading names. Lifecycle, render-mode reporting and resource synchronisation keep the engine
// in step with the host; the frame driver, dispatch, sections, ray-trace integration, camera
// and readback make the frames. The marker-file switches are one record (KivGLEngineSwitches.h).
//
// Tiers, fixed by Initialize: full OpenGL (the context manager made or adopted a context and
// the card passed detection), minimal OpenGL and no OpenGL (the context manager refused;
// every frame is ray traced), and ray tracing only (the render state's first byte is set: the
// engine sets the state's GL-off flag and makes no GL call at all). In the full tier the GL
// scene renderer draws the frames of the GL modes; a style it cannot draw falls back to the
// ray tracer. The overlay renderer draws the on-canvas controls (the overlay layer, the
// composite, picking); the axis-widget renderer draws the axis widget alone; the multi-pass
// renderer evaluates the sketch and cartoon graphs, kept while their name stays. Every
// component, pixel buffer and light list is owned through its member's type; a temporary
// change of host or engine state during a call is one KivScopedValue. The drawing
// layer's gNoOpenGL becomes false when an engine is constructed and true once an Initialize
// declares GL initialisation failed; marker files and the render state's flush hint set
// gForceGLFlush.
//
// Errors are the engine's codes (base/source/KivErrorCodes.h) through int& arguments; the
// bridges throw bare codes and ints, which the callers catch. Everything runs on the host's
// calling thread and takes no lock; the process-wide flags below assume one call at a time.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/engine/KivGLContextManager.h"
#include "engine/gl/engine/KivGLDepthOfField.h"
#include "engine/gl/engine/KivGLEngineLedger.h"
#include "engine/gl/engine/KivGLEngineSwitches.h"
#include "engine/gl/engine/KivGLExtraBufferLender.h"
#include "engine/gl/engine/KivGLFrameAnalysis.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivGLMultiPassDriver.h"
#include "engine/gl/engine/KivGLMultiViewComposition.h"
#include "engine/gl/engine/KivGLOverlayLayer.h"
#include "engine/gl/engine/KivGLRaytraceStage.h"
#include "engine/gl/engine/KivGLReadback.h"
#include "engine/gl/engine/KivGLSceneRenderers.h"
#include "engine/gl/engine/KivGLShadowStage.h"
#include "engine/gl/engine/KivOwnedComponent.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/shared/KivMaterialPreviewRayTracer.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "engine/shared/KivRayTracer.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLStateRecords.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/KivIGLEngine.h"
#include "state/source/RenderDrawBuffer.h"
#include "ui/source/widgets/KivIWidgetSceneServices.h"

class TulGLCachedTexture;
class TulISceneDataSource;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivLight;
struct KivList;
struct KivMesh;
struct KivRenderSettings;
struct KivScene;
struct KivVolumeNoiseParameters;
enum class KivStereoType : int32_t;
struct RenderRecord;
struct RenderState;

// Components that the GL paths create on first use; their members stay null until then.
class KivMasterRenderer;
class KivMultiPassGraph;
class KivSceneDataSourceAdapterImplementation;
class Texture2D;
class TextureRECT;

// What the engine is doing; modes 3 and 4 make the engine never count as purely ray tracing.
enum OperationMode : int32_t {
    kOperationModeIdle = 0,
    kOperationModeRenderFrame = 2,
    kOperationModeUpdateTexture = 3,
    kOperationModeReleaseResources = 4,
};

// The id that names no GL object.
inline constexpr uint32_t kKivNoGLName = 47789;

class KivGLEngine;
struct KivWidgetSceneEngine;

// What the GL scene renderer and its helpers ask of the engine that owns them
// (KivIGLRendererEngine), answered from the engine's reusable extra buffer, the context
// manager's persistent depth texture and the display list's ground plane. Part of the engine,
// borrowed by the renderers it binds (KivGLEngineExtraBuffer.cpp).
class KivGLEngineRendererServices final : public KivIGLRendererEngine {
  public:
    explicit KivGLEngineRendererServices(KivGLEngine& engine) : fEngine(engine) {}
    void ZeroGLState() override;
    const KivGLExtraBuffer* AcquireReusableExtraBuffer() override;
    void ReleaseReusableExtraBuffer() override;
    const KivGLExtraBuffer* GetReusableExtraBuffer() const override;
    uint32_t PersistentDepthTexture() const override;
    bool GetCurrentGroundPlaneData(float (&point)[3], float (&normal)[3],
                                   float (&matrix)[4][4]) const override;

  private:
    // The extra buffer as the renderers see it; refreshed by every answer that gives it.
    const KivGLExtraBuffer* Describe(const Texture2D* buffer) const;

    KivGLEngine& fEngine;
    mutable KivGLExtraBuffer fExtraBuffer;
};

// The engine is also what its GPU resource cache asks for the bound records, the capability
// record and the texture budget (KivIGLCacheEngine), so that the cache never includes it, and
// what the light widgets ask for their small scenes (KivIWidgetSceneServices).
class KivGLEngine : public KivIGLEngine,
                    public KivIGLCacheEngine,
                    public KivIMultiPassEngine,
                    public KivIWidgetSceneServices {
  public:
    // ----- Object and lifecycle (KivGLEngine.cpp) ------------------------------------------
    // Creates the three render passes and the multi-view state; no GL object, no record.
    KivGLEngine();
    // Releases the GPU resources, then deletes every component in a fixed, logged order and
    // the render-mode arrays it reported into the bound record.
    ~KivGLEngine() override;
    KivGLEngine(const KivGLEngine&) = delete;
    KivGLEngine& operator=(const KivGLEngine&) = delete;

    // True when the engine is usable: initialised, initialised before, or ray tracing only.
    // A refusal of OpenGL is not a failure: the engine falls back to the no-OpenGL tier.
    bool Initialize(int& error) override;
    void QueryVideoRAMFromMarvane() override;
    void CheckVolumeRenderingSupport(int& error) override;
    void ForceUpdateTransferFunction() override;
    void CalculateDocumentSpaceBoundingBox(int& error) override;
    boost::shared_ptr<TulCamera> GetCenterCamera() const { return fFrame.fCameras.fCenterCamera; }
    bool IsVolumeRendering() const;
    // The shadow manager made once (soft shadows unless the card is NVIDIA's), then switched
    // off while the lighting-effects tool runs, else given the state's shadow quality.
    void CheckAndInitializeGLShadowSupport();
    // A ready volume renderer registered with the GL renderer, or none when the card cannot
    // draw volumes or the renderer fails to initialise.
    void CheckAndPrepareVolumeRenderer();
    // The GL name of the renderer's current background texture; kKivNoGLName for none.
    uint32_t GetCurrentBackroundTextureID();
    // OpenGL is out of use for this engine: the capability record says no OpenGL or the render
    // state's GL-off flag is set. Such frames are ray traced with no GL call.
    bool OpenGLUnavailable() const override;

    // ----- What the GPU resource cache reads (KivGLEngine.cpp) -----------------------------
    RenderRecord* BoundRenderRecord() const override { return fFrame.fRecord; }
    RenderState* BoundRenderState() const override { return fFrame.fState; }
    KivDisplayList* BoundDisplayList() const override { return fFrame.fDisplayList; }
    const KivHardwareSupportFlags* HardwareSupportFlags() const override;
    bool DoubleTextureShrinkFactors() override;
    bool GPUSkinningDisabled() const override { return fSwitches.fDisableGPUSkinning; }
    void ResetImageInterpolatorSourceImages() override;

    // ----- Frame driver (KivGLEngineFrame.cpp) ---------------------------------------------
    void BindRenderRecord(RenderRecord* record) override;
    void RenderToPixelBuffer(int& error, const float& unused) override;
    void DoBeginRender(int& error) override;
    void DoEndRender(int& error, bool readBack) override;
    bool PureRaytracing() const;
    bool CheckAndPrepareGLContext(int& error);
    // False without destination pixels; else whether the context's offscreen target is usable.
    bool OffscreenBufferOK();
    void AnalyzeRenderSettings(int& error);
    // The transparency and multi-pass rules of the analysis, which ask the GPU resource cache.
    void AnalyzeTransparencyAndStylizedPasses();
    // The cacher, UV renderer and GL renderer bound to a record other than a material preview.
    void BindFrameComponents(
        RenderRecord& record,
        const boost::shared_ptr<KivSceneDataSourceAdapterImplementation>& scene);
    // False when the frame goes no further: a failure (error set) or a request that a
    // marker file refuses (error 0, buffer untouched).
    bool RenderPrepRaytraceOnly(int& error);
    bool DoValidateEngineState();
    // Code 4 for a render area the engine cannot render: a tile or image without width or
    // height, an image of more than kKivLargestRenderablePixels, a tile wholly outside its
    // image or larger than that. Sizes are formed in 64 bits.
    void DoValudateRenderAreaDimensions(int& error);
    // Code 2 for a value outside its documented range: a render quality other than 0, 1 or
    // 2, a negative pass number, a later pass of a final-quality render whose image size is
    // not that of its first pass; and, when the frame is ray traced into the host's buffer, a
    // missing pixel pointer (ray-trace-only frames) or rows that cannot hold the tile; there,
    // too, code 4 for a document rectangle that cannot place the tile. Checked before any
    // pixel is touched.
    void DoValidateFrameInputs(int& error);
    // The frame's ray tracer writes the host's rows: ray traced whole, or in part.
    bool FrameRayTracesIntoHostRows() const;
    // Preparation of a frame that may use OpenGL; without OpenGL its GL steps are skipped.
    bool RenderPrep(int& error);
    // The steps of RenderPrep: the pass's log prefix, false when a marker file refuses it;
    // the frame begun unless the host began it (or begun again when a release took its
    // context); the frame's ground plane, false (code 3) without a GL renderer; the
    // picture-in-picture mark.
    bool PassAllowedByMarkerFiles();
    void BeginFrameUnlessBegun(int& error);
    bool TakeFrameGroundPlane(int& error);
    void MarkPictureInPicture();
    // The frame makes no GL call: it is purely ray traced, or OpenGL is out of use.
    bool FrameNeedsNoGL() const;
    // The frame's target made current through the context manager; true at once for a purely
    // ray-traced frame. The deactivation puts back what the activation changed, once.
    bool ActivateCurrentGLContext();
    void DeactivateCurrentGLContext();
    // Inside the host's begin-render and end-render bracket, a release has destroyed the
    // context that the begin-render prepared: the next render call prepares it again.
    bool HostBegunFrameLostItsContext() const;
    // The screen-point projection request: the main camera, then the answers by kind.
    void ProjectScreenCoordinates(int& error);
    void LogPassDescription() const;

    // ----- Readback (KivGLEngineReadback.cpp) ----------------------------------------------
    // The row bytes of a buffer with pixels become 4 x its tile width; no pixel is written.
    void FillDrawBuffer(RenderDrawBuffer* buffer);
    // Brings the finished frame into buffer and sets the record's channel order. Leaves
    // error 0, or the engine's failure (1) when GL fails to read, which also refuses the
    // later frames until the next Initialize.
    void DoGLReadback(int& error, RenderDrawBuffer* buffer);
    // Combines the kept eye with the current one in place in current (rows of 4 x width).
    void CombineStereoBuffers(unsigned char* kept, unsigned char* current, int width, int height,
                              unsigned int stereoKind);
    // The frame target made or grown to hold width x height and bound as the render target
    // (KivGLFrameTarget.h): every offscreen frame draws into it and is read back from it.
    // Throws ExceptionOGL when GL cannot make it.
    void BindFrameTarget(int32_t width, int32_t height) { fReadback.BindTarget(width, height); }
    // One frame into the record's buffer as it stands (RenderToPixelBuffer without the
    // whole-view tiles).
    void RenderFrame(int& error);
    // The steps of RenderFrame: the material preview's own frame; the frame's counters and
    // ambient colour; the requests that end before drawing (a projection, a refused
    // ray-trace-only style, a pixel aspect out of range); the analysis, preparation, drawing
    // and, for a frame that began itself, readback; the output's channel order or GL reset.
    void RenderMaterialPreviewFrame(int& error, RenderDrawBuffer& output);
    void BeginFrameStatistics();
    void TakeSceneAmbientColor();
    bool FrameEndsBeforeDrawing(int& error);
    bool DrawAndReadBackFrame(int& error, RenderDrawBuffer& output);
    void ReadBackSelfBegunFrame(int& error, RenderDrawBuffer& output, bool drew);
    void FinishFrameOutput(RenderDrawBuffer& output);
    void LogFrameStatistics() const;
    // The host's tile of a view drawn whole (KivGLWholeViewTiles.h): cut from the last
    // drawing when that is of this view, else from a new drawing of the whole view.
    void RenderTileOfWholeView(int& error);

    // ----- Render dispatch (KivGLEngineDispatch.cpp) ---------------------------------------
    bool DoSceneRender(int& err);
    // The steps of DoSceneRender: the lenticular renderer made once (false, code 3, when
    // memory runs out); the frames that need no scene pass (the axis widget alone, the
    // material preview, no scene), with what DoSceneRender answers for them; the main view
    // with its failures turned into codes; and the release after a GL failure.
    bool MakeLenticularRendererIfAbsent(int& err);
    std::optional<bool> DrawFrameWithoutScenePass(int& err);
    bool DrawMainViewCatchingFailures(int& err);  // true when GL itself failed
    void MarkOpenGLFailureInSceneRender(bool& releaseAfterFailure, int& err);
    bool FinishSceneRender(int err, bool releaseAfterFailure);
    void Render(int& err, RenderDrawBuffer* buffer, const KivLenticularSettings* lenticular);
    void RenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera,
                          const KivLenticularSettings* lenticular);
    // The steps of RenderCameraView: a volume view; a camera tile without pixels; the
    // environment background (false for a ray-trace-only frame that would need one); the
    // clip plane for the view; then the sides, ray traced or back to front.
    struct KivViewSides {
        KivRenderSettings* front;
        KivRenderSettings* back;
        bool flipBack;
    };
    bool ViewIsVolume(bool& surfaceAsVolume) const;
    bool CameraViewHasPixels(const boost::shared_ptr<TulCamera>& camera) const;
    bool DrawViewBackground(const boost::shared_ptr<TulCamera>& camera, bool wholeViewRaytraced);
    void ApplyClipPlaneForView(const boost::shared_ptr<TulCamera>& camera, bool raytracedSection);
    void RenderRaytracedSides(int& err, const boost::shared_ptr<TulCamera>& camera,
                              const KivLenticularSettings* lenticular, const KivViewSides& sides);
    void RenderSidesBackToFront(int& err, const boost::shared_ptr<TulCamera>& camera,
                                const KivLenticularSettings* lenticular, const KivViewSides& sides);
    bool InputCameraOK();
    KivImageInterpolator* GetImageInterpolator() const;
    // Draws the shadow maps of the active light cacher's lights now; error is always 0.
    void RenderShadowBuffers(int& err);
    // The shadow maps are stale for this frame: a casting side and a changed light, camera,
    // cache or refresh request, or edges drawn.
    bool ShadowBuffersNeedUpdate();
    bool VolumeRenderCheck();
    void RenderUVOverlay(int& err, const boost::shared_ptr<TulCamera>& camera);
    void RenderUVOverlayPureSoftwareRendering(int& err, const boost::shared_ptr<TulCamera>& camera);
    // The main view of a scene frame: viewport and clear, the stale shadow maps, the main camera
    // and Render. May throw what drawing throws; DoSceneRender catches it.
    void DrawMainView(int& err);
    // The frame's inputs bound into the GL scene renderer.
    void BindFrameInputsToRenderer();
    // The clip plane's avatar between the back and the front side of a cross section.
    void DrawClipPlaneAvatarBetweenSides(const boost::shared_ptr<TulCamera>& camera);

    // ----- Render sections and passes (KivGLEngineSections.cpp) ----------------------------
    void RenderSection(int& err, const boost::shared_ptr<TulCamera>& camera,
                       KivRenderSettings* settings, const KivLenticularSettings* lenticular,
                       bool bothSides);
    void CalculateRenderPasses(const KivRenderSettings* settings);
    void GetRenderModesFromRenderSettings(const KivRenderSettings& settings, KivRenderMode* modes,
                                          int& count) const;
    // The steps of GetRenderModesFromRenderSettings: every mode of the list reset to the
    // frame's common fields (ground plane, ambient colour, switches); then the faces' mode or
    // the depth-only one, and the edges' and vertices' modes.
    void ResetModesToFrameDefaults(KivRenderMode* modes) const;
    void AddFaceModes(const KivRenderSettings& settings, KivRenderMode* modes, int& count) const;
    void AddEdgeAndVertexModes(const KivRenderSettings& settings, KivRenderMode* modes,
                               int& count) const;
    void InternalRenderModes(bool& primary, bool& second) const;
    bool InternalRenderMode() const;
    bool InternalRenderModeNoClip() const;
    void GetCurrentGroundPlaneData(gml::Vector<4, float>& point, gml::Vector<4, float>& normal,
                                   gml::Matrix<4, float>& matrix) const;
    bool NeedToRenderInvisibleShadowCatchersAndReflectors() const;
    // Faces drawn into depth only, so that edges or vertices hide behind them.
    bool DoesEngineNeedDepthOnlyPass(const KivRenderSettings* settings) const;
    // What a section's ray trace left: an image to draw over, a cancel (no error), a failure.
    enum class RaytracedSection { Drawn, Cancelled, Failed };
    RaytracedSection RaytraceSection(int& err, const boost::shared_ptr<TulCamera>& camera,
                                     const KivRenderSettings& copy,
                                     const KivLenticularSettings* lenticular, bool bothSides,
                                     bool fallback);
    // The settings the ray tracer draws a style in that OpenGL cannot draw.
    void PrepareFallbackSettings(KivRenderSettings& copy, uint64_t style);
    // The section's GL branch: picking and painting with the first mode alone, else the pass
    // sequence through depth of field, the multi-pass graph or the scene renderer.
    void DrawSectionWithOpenGL(int& err, const boost::shared_ptr<TulCamera>& camera,
                               const KivRenderSettings& settings, const KivRenderMode& firstMode,
                               int modeCount, const KivLenticularSettings* lenticular);
    // Code 2 until the engine has a multi-pass renderer: the graph cannot be loaded.
    void RenderMultiPassGraph(int& err, const char* document);

    // ----- Ray-trace integration (KivGLEngineRaytrace.cpp) ---------------------------------
    // The steps of Raytrace: the views' eye matrices on a first pass, then the pass through
    // its bridge, lights and scene.
    void StoreSideBySideMatricesOnFirstPass(const boost::shared_ptr<const TulCamera>& camera,
                                            const KivLenticularSettings* lenticular);
    void TracePass(int& err, const boost::shared_ptr<const TulCamera>& camera,
                   const KivRenderSettings& settings, RenderDrawBuffer& buffer,
                   const KivLenticularSettings* lenticular, bool materialPreview, bool noClipping,
                   bool fallback);
    // A failed pass is code 3, a cancelled one code 4 with the record's progress dropped.
    void ReportPassOutcome(int& err, const KivRayTracer& bridge, bool completed);
    bool DoesEngineNeedRaytracerFallback(const KivRenderSettings* settings,
                                         int bitsPerChannel) const;
    void Raytrace(int& err, const boost::shared_ptr<const TulCamera>& camera,
                  const KivRenderSettings* settings, RenderDrawBuffer& buffer,
                  const KivLenticularSettings* lenticular, bool materialPreview, bool noClipping,
                  bool fallback);
    KivLight* GetDefaultLightList();
    // An 8-bit image (rows of rowBytes) as a quad over the current viewport through the
    // ray-trace blend (KivGLRaytraceBlend.h); code 3 without OpenGL, a renderer or pixels.
    void DisplayRaytracingResultInOpenGL(int& err, const RenderDrawBuffer& buffer);
    KivLight* GetDefault3DPrintingPreviewLightList() override;
    // The model-view matrix of each view's eye camera into gSideBySideCameraMatrices.
    void StoreSideBySideCameraMatrices(const TulCamera& camera,
                                       const KivLenticularSettings& lenticular);
    // The active light cacher's image-based-light texture for the ray tracer's spherical
    // harmonics; empty without one or in a fallback frame.
    boost::weak_ptr<const TulGLCachedTexture> CachedIBLTextureForRaytracer(bool fallback) const;

    // ----- Camera setup and screen projection (KivGLEngineCamera.cpp) ----------------------
    // The frame's viewport and clear. With pixels (offscreen) width x height is the frame's
    // size, drawn at the bottom left of the frame target, which is bound first; without them
    // (straight into the host's view) both become the render state's viewport size.
    void SetupAndClearGLViewport(const RenderDrawBuffer* buffer, int& width, int& height);
    // The axis widget drawn alone into buffer's frame (offscreen) or the host's viewport.
    // Nothing without the record's widget scene; the widget itself is drawn by the
    // axis-widget renderer.
    void RenderAxisWidget(const boost::shared_ptr<TulCamera>& camera, RenderDrawBuffer& buffer);
    void SetupMainCamera(int& error, const RenderDrawBuffer* buffer,
                         const KivLenticularSettings* lenticular);
    // Whether the main camera's near plane lies far enough out for the float depths that
    // OpenGL computes at the scene's coordinates: a scene far from the origin, seen through
    // a near plane that is small beside its coordinates, cannot be drawn right. An
    // orthographic camera is not judged.
    bool MainCameraDepthHoldsTheScene() const;
    // The material preview: the sphere material of the display list ray traced by the
    // material-preview bridge into the record's buffer. A pass that failed sets err to 3; a
    // cancelled one, a skipped preview (no bridge, no sphere material) and a finished one
    // leave it 0.
    void RenderMaterialPreview(int& err);
    // The answers of a point-projection request, written into the render state's arrays.
    void ProjectScreenPointsInto3D(const boost::shared_ptr<TulCamera>& camera);
    void ProjectEmbovaConstraints(const boost::shared_ptr<TulCamera>& camera,
                                  KivDisplayListNode* node);
    void ProjectLightWidgets();
    void ProjectLightWidgetPosition(KivLight* light, float (&out)[3]);
    void ProjectPointOnFace(const TulCamera& camera, int faceID, int64_t index);
    void ProjectPointOnGround(const gml::Matrix4f& unproject, int64_t index);

    // ----- Stereo, multi-view and lenticular output (KivGLEngineStereo.cpp) ----------------
    // The engine draws the views; the composition stage (KivGLMultiViewComposition.h) holds
    // what they are composed in and composes them. The frame's multi-view settings for
    // buffer's tile, width grown by the tile's padding.
    void CalculateLenticularSettings(const RenderDrawBuffer* buffer,
                                     KivLenticularSettings* settings, int& width, int& height);
    // The two-eye kinds (anaglyph, horizontal interlace): the left eye into the stereo work
    // buffer, the right eye into the frame, which the readback combines. Code 3 for more
    // than 8 bits per channel other than 32, or no work buffer; code 4 for an eye larger
    // than the work buffer holds.
    void RenderStereo(int& error, int width, int height);
    // The steps of RenderStereo: both eyes through OpenGL, the right one left in the frame
    // for the readback; or both ray traced and combined here.
    void RenderStereoEyesWithGL(int& error, int width, int height);
    void RenderStereoEyesRaytraced(int& error, int width, int height, KivStereoType kind);
    // Only the host's single view k of n (1 <= k <= n); nothing for any other k.
    void RenderSingleStereoView(int& error, const KivLenticularSettings* settings);
    // The multi-view kinds, assembled into buffer's pixels (the eight-view kind by the
    // lenticular renderer into the current target). Code 3 for more than 8 bits per channel,
    // a missing buffer or settings, or no work buffer; code 4 for a view larger than the
    // work buffers hold. A failed view stops the assembly, whose pixels are still copied.
    void RenderMultiView(int& error, RenderDrawBuffer* buffer,
                         const KivLenticularSettings* settings);
    // One view drawn by OpenGL and read back as BGRA rows, bottom row first (the tile's top
    // row, by the flipped tile projection), into out.
    void RenderIntoTemporaryBufferUsingGL(int& error, const boost::shared_ptr<TulCamera>& camera,
                                          const KivLenticularSettings* settings, int width,
                                          int height, unsigned char* out);
    // One view ray traced into the engine's ray-trace buffer and copied into out.
    void RenderIntoTemporaryBufferUsingRaytrace(int& error,
                                                const boost::shared_ptr<TulCamera>& camera,
                                                const KivLenticularSettings* settings, int width,
                                                int height, unsigned char* out);
    // The ray-trace buffer shaped like source (padded by the settings), with its own zeroed
    // pixels; code 3 when they cannot be allocated.
    void AssignTemporaryRaytracingBufferToCopyBuffer(int& error, RenderDrawBuffer* source,
                                                     const KivLenticularSettings* settings);
    void RenderSideBySideView(int& error, RenderDrawBuffer* buffer,
                              const KivLenticularSettings* settings, unsigned char* out);
    // Eye i of a side-by-side frame drawn into the view buffer (false on a failure, error
    // set), where the composition placed it.
    bool DrawSideBySideEye(int& error, const KivLenticularSettings& settings,
                           const KivSideBySideSpan& span, int i, int width, int height);
    // Column interlace of n views: output column x of view v = x + padding left = v (mod n)
    // in the padded tile, the mean of that view's n pixels of the column group.
    void RenderLenticular(int& error, RenderDrawBuffer* buffer,
                          const KivLenticularSettings* settings, unsigned char* out);
    // One view of the interlace drawn into view from its eye position.
    void DrawLenticularView(int& error, const KivLenticularSettings& settings,
                            const KivLenticularViewPlace& place, unsigned char* view);
    // What the lenticular renderer reads of the frame: the view being rendered and the
    // frame's analysis bits.
    MultiViewState* CurrentMultiViewState() const { return fMultiView.State(); }
    uint32_t RenderAnalysisFlags() const { return fFrame.fAnalysis.fRenderAnalysisFlags; }

    // ----- Depth of field (KivGLEngineDepthOfField.cpp, the stage KivGLDepthOfField.h) -----
    // The view drawn blurred through the depth-of-field stage; nothing without a GL renderer.
    void RenderDOF(int& err, const boost::shared_ptr<TulCamera>& camera,
                   const KivLenticularSettings* lenticular);

    // ----- Volume entry (KivGLEngineVolume.cpp) --------------------------------------------
    // A volume view through the volume renderer; rendererFlag goes to KivGLRenderer::
    // RenderVolume. err is the volume renderer's failure (KivGLVolumeRenderer::TakeFrameError),
    // or 1 when no volume renderer can be made; volumes asked for in a scene without them
    // leave the frame cleared with no error.
    void RenderVolume(int& err, const boost::shared_ptr<TulCamera>& camera, bool rendererFlag,
                      bool surfaceAsVolume);

    // ----- Multi-pass graph (KivGLEngineMultiPass.cpp) -------------------------------------
    // The sketch (0x100000000) and cartoon (0x2000) styles through the graph of the named
    // host resource, kept with its master renderer while the name stays: tiles of 488 pixels
    // at final quality, one tile scaled to 488 pixels at interactive low quality; then the
    // scene's depth for the overlays. err is the first tile's failure, 2 when the graph
    // cannot be read.
    void RenderXMLMultiPass(int& err, const char* graphName);
    // The scene through the graph of its style, or plainly through the GL scene renderer.
    void SceneRendererDispatcher(int& err);
    // Made on first use with the shader-source provider.
    KivMasterRenderer* GetMultiPassRenderer();
    // The graph's programs, the renderer's targets and framebuffer; both objects stay.
    void ReleaseMultiPassGPUResources();
    // GL objects first, then both objects.
    void DestroyMultiPassGraph();
    // What the master renderer asks of the engine (KivIMultiPassEngine).
    RenderRecord* MultiPassRenderRecord() const override;
    boost::shared_ptr<TulCamera> MultiPassCenterCamera() const override;
    void MultiPassRenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera) override;
    bool MultiPassNeedsInvisibleShadowCatchers() const override;
    void SetMultiPassShadowCatcherSwitch(bool on) override;
    void MultiPassResetTextureState() override;
    uint32_t MultiPassSketchPatternTexture() override;
    void MultiPassRenderAlioscopyMixer(uint32_t texture,
                                       const RenderDrawBuffer* destination) override;
    uint32_t MultiPassAlphaFlags() const override;
    uint32_t MultiPassRenderPassFlags() const override;
    void MultiPassEvaluationScope(bool entering) override;

    // ----- Render-mode tables (KivGLEngineRenderModes.cpp) ---------------------------------
    // Copies the tier's table into the bound record once per record.
    void ReportRenderModes();
    // Frees the arrays and texts reported into the bound record and nulls its pointers.
    void ReleaseRenderModes();

    // ----- Resources, texture updates and release (KivGLEngineResources.cpp) ---------------
    void UpdateTexture(int& error, const KivMarvaneTextureKey& key) override;
    void UpdateTextureGL(int& error, const KivMarvaneTextureKey& key);
    void UpdateTextureRaytracer(int& error, const KivMarvaneTextureKey& key);
    // The in-between views made from the edited host texture go, for GL and ray-traced frames.
    void DropInterpolatedViewsOf(const KivMarvaneTextureKey& key);
    void UpdateRenderMode() override;
    void UpdateCrossSection(int& error) override;
    void DoSynchronizeOpenGLRenderer();
    // The centre camera's point and line scale for the bound frame: 1, or the settings'
    // illumination value up to 2 for an offscreen interactive frame of quality 1.
    float FramePointScale() const;
    void DoInitialResourceCaching(int& error);
    void UpdateHardwareCapabilityFlag() override;
    void UpdateGroundPlaneShadowCatcher(int& error);
    void ReleaseGPUResources() override;
    void PartialReleaseGPUResources(unsigned long long mask);
    // The overlay renderer's own image-based light refreshed for a host texture update.
    void UpdateTextureGLOverlays(int& error, const KivMarvaneTextureKey& key);
    // The caching pass's transparency step on its own: the transparent-triangle list
    // rebuilt when the cacher marked it dirty, outside picture in picture and UV passes.
    void RebuildTransparencyDataStructureIfNecessary();
    // The GL name of the active light cacher's image-based-light texture, or 47789.
    uint32_t GetCachedIBLTextureID();

    // ----- On-canvas controls (KivGLEngineOverlay.cpp) -------------------------------------
    // The overlay layer's steps (KivGLOverlayLayer.h) with the engine's renderer and frame.
    // The overlay renderer made once, with its marker switches and the axis-widget renderer;
    // nothing without a GL scene renderer. Throws std::bad_alloc when memory runs out.
    void InitializeOverlayRenderer();
    // The axis-widget renderer made once (Initialize), lent to the overlay renderer.
    void InitializeAxisWidgetRenderer();
    void ReleaseOverlayGLObjects();
    // The overlay's projection zeroed at the start of every render call.
    void ResetOverlayStateForFrame();
    // The overlay layer of the record: the controls over the scene's depth, the
    // canvas-control-state array handed to the host and, in the face-ID style, the settings
    // block the pass wrote copied back. False without an overlay renderer.
    bool RenderOverlayLayer();
    // The scene and its controls in one frame; the primary face style is Solid afterwards.
    void RenderOverlayComposite(int& err);
    // The ground plane of a picture-in-picture frame, after the scene.
    void DrawPictureInPictureGround();
    // The bones overlay after a camera view, when the record asks for it.
    void DrawBonesAfterCameraView();
    // The texture-space cross hair at the record's point.
    void DrawUVCrossHair();
    // The record's axis-widget block drawn by the axis-widget renderer under the GL matrices.
    void DrawAxisWidgetAlone();
    // What the light widgets ask for their small scenes: the extra buffer (below), its size,
    // the cached image-based-light texture, the render state and the two scene draws through
    // the widgets' private scene renderers.
    bool ReusableExtraBufferSize(int32_t& width, int32_t& height) const override;
    uint32_t CachedIBLTextureID() const override;
    const RenderState* EngineRenderState() const override { return fFrame.fState; }
    // What a widget scene draw borrows of the engine.
    KivWidgetSceneEngine WidgetSceneEngine();
    void DrawInfiniteLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
                                      const boost::shared_ptr<TulCamera>& camera,
                                      RenderState& state, KivDisplayList* displayList,
                                      const boost::shared_ptr<TulISceneDataSource>& scene) override;
    void DrawImageBasedLightWidgetScene(
        std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
        const boost::shared_ptr<TulCamera>& camera, const gml::Matrix4f& extraModel,
        KivDisplayList* displayList, const boost::shared_ptr<TulISceneDataSource>& scene) override;

    // ----- The reusable extra buffer (KivGLEngineExtraBuffer.cpp) ---------------------------
    // One colour target of the persistent screen depth buffer's size, lent to one user at a
    // time (the face-ID pass, planar reflections, the light widgets); made on its first
    // acquisition and kept until a full release or the engine's end.
    Texture2D* GetReusableExtraBuffer() const { return fExtraBuffer.GetReusableExtraBuffer(); }
    // Null while lent out, or when it cannot be made (no depth buffer of at least 1 x 1).
    Texture2D* AcquireReusableExtraBuffer();
    void ReleaseReusableExtraBuffer() { fExtraBuffer.ReleaseReusableExtraBuffer(); }
    // Binds framebuffer (made when it is 47789) with the extra buffer as colour and the
    // persistent depth texture as depth, and answers the buffer's texture; 47789, with the
    // buffer left free, on any failure. The deactivation puts back the render target,
    // viewport and matrices that the activation found and frees the buffer.
    uint32_t ActivateTheReusableExtraBuffer(int32_t& framebuffer) override;
    void DeactivateTheReusableExtraBuffer() override;
    // What the GL renderers the engine binds ask of it.
    KivIGLRendererEngine* RendererServices() { return fRenderers.Services(); }
    // The context manager's persistent depth texture, made when needed; 47789 without one.
    uint32_t PersistentDepthTextureID() const;
    // The display list holds a ground plane.
    bool HasGroundPlane() const;

  protected:
    // ----- Members, in the order of the engine's record ------------------------------------
    boost::weak_ptr<TulISceneDataSource> fSceneDataSource;
    OperationMode fOperationMode = kOperationModeIdle;
    KivLogPrefix fLogPrefix;
    // Created by the first BindRenderRecord; holds the capability record.
    std::unique_ptr<KivGLContextManager> fGLContextManager;
    // Shadows: the shadow manager and what tells it the maps are stale.
    KivGLShadowStage fShadows;
    // The frame in hand: the bound record, what was bound from it, the draw buffer and the
    // cameras; handed to every stage.
    KivGLFrameContext fFrame;
    // The GL scene renderers with their passes, cache and companions, answered by the
    // engine's renderer services.
    KivGLSceneRenderers fRenderers{std::make_unique<KivGLEngineRendererServices>(*this)};
    // The overlay layer: the overlay renderer, made by the first frame that needs it, and the
    // axis-widget renderer, made by Initialize (KivGLOverlayLayer.h).
    KivGLOverlayLayer fOverlayLayer;
    // The multi-pass driver: the sketch and cartoon graphs with their master renderer, made by
    // the first multi-pass frame (KivGLEngineMultiPass.cpp).
    KivGLMultiPassDriver fMultiPass{*this};
    // The ray-trace fallback and blend: both bridges, the default lights, the ray-traced
    // pixels of a GL frame and what outlives a frame of them (KivGLRaytraceStage.h).
    KivGLRaytraceStage fRaytrace;
    // The render-mode rows reported, the host's video memory and the refused-frames mark.
    KivGLEngineLedger fLedger;
    // Extra buffer: the colour target lent to one user at a time (KivGLExtraBufferLender.h).
    KivGLExtraBufferLender fExtraBuffer;
    KivGLEngineSwitches fSwitches;

    // ----- Members added by the sections' own source files ---------------------------------
    // Readback: the frame target of the offscreen frames, the whole-view tiles and the count
    // of frames read back (KivGLReadback.h).
    KivGLReadback fReadback;
    // Stereo: the multi-view composition with its work buffers, kept eye and the eight-view
    // screen's renderer (KivGLMultiViewComposition.h).
    KivGLMultiViewComposition fMultiView;
    // Depth of field: its offscreen target, textures and blur program.
    KivGLDepthOfField fDepthOfField;

  private:
    friend class KivGLEngineOperationModeSetter;

    // ----- Multi-pass steps (KivGLEngineMultiPass.cpp) -------------------------------------
    void LayMultiPassDepthForOverlays();

    // ----- Lifecycle steps (KivGLEngine.cpp) -----------------------------------------------
    bool JustRaytraceModeInitialize(int& error);
    void PrepareGLComponents(int& error);
    void DeclareGLInitializationFailed();
    void ReadMarkerFileSwitches();
    // False when the camera is absent and cannot be made.
    bool CreateCenterCameraIfAbsent();
    int BindRendererAndUpdateClipPlane();
    void ReportGPUCapabilities();
    void FinishInitializationLog();

    // ----- Camera steps (KivGLEngineCamera.cpp) ---------------------------------------------
    void ClearFrameTarget(const RenderDrawBuffer* buffer, int& width, int& height);
    // The host view's depth set just off the near end under the axis widget's viewport.
    void ResetScreenDepthBehindTheWidget();

    // ----- Readback steps (KivGLEngineReadback.cpp) ----------------------------------------
    // What the readback stage reads for this frame: where the frame lies in the frame
    // target, the kept left eye to combine (its mark taken), the dump switch.
    KivGLReadRequest ReadRequestForFrame(const KivRenderSettings& primary);
    KivVPoint FrameReadOrigin() const;
    // The left eye that this frame kept for the readback to combine, or null.
    unsigned char* KeptStereoEye();

    // ----- Stereo steps (KivGLEngineStereo.cpp) ---------------------------------------------
    // height rows of width pixels of the ray-trace buffer, packed into out.
    void CopyTracedRows(int width, int height, unsigned char* out) const;

    // ----- Depth-of-field steps (KivGLEngineDepthOfField.cpp) ------------------------------
    // The view as a section draws it: the multi-pass graphs of the sketch and cartoon styles,
    // else the scene renderer.
    void DrawViewForDepthOfField(int& err);

    // ----- Release steps (KivGLEngineResources.cpp) ----------------------------------------
    // The GL objects of the components, the extra buffer and last the context manager's,
    // with a context current.
    void ReleaseGLObjects();
};

// Resets the texture units before a pass: every shader unit released, the 2D and rectangle
// bindings of the first (at most 8) units cleared, unit 0 active, the default program current.
void ZeroGLState();

// Stores its mode into a non-null engine for its lifetime, then sets the engine idle.
class KivGLEngineOperationModeSetter {
  public:
    KivGLEngineOperationModeSetter(KivGLEngine* engine, OperationMode mode);
    ~KivGLEngineOperationModeSetter();
    KivGLEngineOperationModeSetter(const KivGLEngineOperationModeSetter&) = delete;
    KivGLEngineOperationModeSetter& operator=(const KivGLEngineOperationModeSetter&) = delete;

  private:
    KivGLEngine* fEngine;
};
