#pragma once
// The engine object of one 3D layer: what the host's render record points to from the
// prepare selector to the finish selector. It owns the context manager, the GL scene
// renderer, the two ray tracer bridges (the document view's and the material preview's),
// the cameras and its own pixel buffers, and turns each host call into engine work.
//
// The object is thin: each section below belongs to the source file its heading names.
// Lifecycle, render-mode reporting and resource synchronisation keep the engine in step with
// the host; the frame driver, dispatch, sections, ray-trace integration, camera and readback
// make the frames.
//
// Tiers, fixed by Initialize: full OpenGL (the context manager made or adopted a context and
// the card passed detection), minimal OpenGL and no OpenGL (the context manager refused;
// every frame is ray traced), and ray tracing only (the render state's first byte is set: the
// engine sets the state's GL-off flag and makes no GL call at all). The GL scene renderer
// draws no scene yet, so frames in the GL modes take the fallback to the ray tracer in every
// tier; the GL components that the GL paths make (overlay, axis-widget, UV, planar-reflection,
// volume and multi-pass renderers, shadow manager) keep empty owners until then. Every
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

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivLog.h"
#include "engine/gl/KivGLContextManager.h"
#include "engine/gl/KivGLEnginePixelBuffers.h"
#include "engine/gl/KivGLFrameAnalysis.h"
#include "engine/gl/KivGLLenticularRenderer.h"
#include "engine/gl/KivOwnedComponent.h"
#include "engine/gl/KivRenderPass.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/renderer/KivGLRenderer.h"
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

class TulISceneDataSource;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivLight;
struct KivList;
struct KivMesh;
struct KivRenderSettings;
struct KivScene;
struct RenderRecord;
struct RenderState;

// GL components that the GL paths create; until they are built their members stay null.
class KivGLShadowManager;
class KivGLOverlayRenderer;
class KivGLAxisWidgetRenderer;
class KivAcceleratedUVRenderer;
class KivGLPlanarReflectionRenderer;
class KivGLVolumeRenderer;
class KivMasterRenderer;
class KivMultiPassGraph;
class KivGLCacher;
class KivSimpleRasterizer;
class Texture2D;
class TextureRECT;

// What the engine is doing; modes 3 and 4 make the engine never count as purely ray tracing.
enum OperationMode : int32_t {
    kOperationModeIdle = 0,
    kOperationModeRenderFrame = 2,
    kOperationModeUpdateTexture = 3,
    kOperationModeReleaseResources = 4,
};

// A whole list of lights, freed with KivListDelete.
struct KivLightListDelete {
    void operator()(KivList* list) const;
};
using KivOwnedLightList = std::unique_ptr<KivList, KivLightListDelete>;

// The id that names no GL object.
inline constexpr uint32_t kKivNoGLName = 47789;

// The engine is also what its GPU resource cache asks for the bound records, the capability
// record and the texture budget (KivIGLCacheEngine), so that the cache never includes it.
class KivGLEngine : public KivIGLEngine, public KivIGLCacheEngine, public KivIMultiPassEngine {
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
    boost::shared_ptr<TulCamera> GetCenterCamera() const { return fCenterCamera; }
    bool IsVolumeRendering() const;
    // OpenGL is out of use for this engine: the capability record says no OpenGL or the render
    // state's GL-off flag is set. Such frames are ray traced with no GL call.
    bool OpenGLUnavailable() const override;

    // ----- What the GPU resource cache reads (KivGLEngine.cpp) -----------------------------
    RenderRecord* BoundRenderRecord() const override { return fRenderRecordPtr; }
    RenderState* BoundRenderState() const override { return fRenderState; }
    KivDisplayList* BoundDisplayList() const override { return fDisplayList; }
    const KivHardwareSupportFlags* HardwareSupportFlags() const override;
    bool DoubleTextureShrinkFactors() override;
    bool GPUSkinningDisabled() const override { return fDisableGPUSkinning; }
    void ResetImageInterpolatorSourceImages() override;

    // ----- Frame driver (KivGLEngineFrame.cpp) ---------------------------------------------
    void BindRenderRecord(RenderRecord* record) override;
    void RenderToPixelBuffer(int& error, const float& unused) override;
    void DoBeginRender(int& error) override;
    void DoEndRender(int& error, bool readBack) override;
    bool PureRaytracing() const;
    bool CheckAndPrepareGLContext(int& error);
    void AnalyzeRenderSettings(int& error);
    void RenderPrepRaytraceOnly(int& error);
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
    void RenderPrep(int& error);
    // The frame makes no GL call: it is purely ray traced, or OpenGL is out of use.
    bool FrameNeedsNoGL() const;
    // The frame's target made current through the context manager; true at once for a purely
    // ray-traced frame. The deactivation puts back what the activation changed, once.
    bool ActivateCurrentGLContext();
    void DeactivateCurrentGLContext();
    // The screen-point projection request: the main camera, then the answers by kind.
    void ProjectScreenCoordinates(int& error);
    void LogPassDescription() const;

    // ----- Readback (KivGLEngineReadback.cpp) ----------------------------------------------
    // The row bytes of a buffer with pixels become 4 x its tile width; no pixel is written.
    void FillDrawBuffer(RenderDrawBuffer* buffer);
    // Brings the finished frame into buffer and sets the record's channel order. Always
    // leaves error 0; GL failures are remembered in fExceptionThrownPreviously.
    void DoGLReadback(int& error, RenderDrawBuffer* buffer);
    // Combines the kept eye with the current one in place in current (rows of 4 x width).
    void CombineStereoBuffers(unsigned char* kept, unsigned char* current, int width, int height,
                              unsigned int stereoKind);
    // The channel order of the pixels that the scene's bridge wrote in its last pass (the
    // pass-state word is its pixel format), when it wrote any; otherwise buffer is unchanged.
    void ReportRaytracedChannelOrder(RenderDrawBuffer& buffer) const;

    // ----- Render dispatch (KivGLEngineDispatch.cpp) ---------------------------------------
    bool DoSceneRender(int& err);
    void Render(int& err, RenderDrawBuffer* buffer, const KivLenticularSettings* lenticular);
    void RenderCameraView(int& err, const boost::shared_ptr<TulCamera>& camera,
                          const KivLenticularSettings* lenticular);
    bool InputCameraOK();
    KivImageInterpolator* GetImageInterpolator() const;

    // ----- Render sections and passes (KivGLEngineSections.cpp) ----------------------------
    void RenderSection(int& err, const boost::shared_ptr<TulCamera>& camera,
                       KivRenderSettings* settings, const KivLenticularSettings* lenticular,
                       bool bothSides);
    void CalculateRenderPasses(const KivRenderSettings* settings);
    void GetRenderModesFromRenderSettings(const KivRenderSettings& settings, KivRenderMode* modes,
                                          int& count) const;
    void InternalRenderModes(bool& primary, bool& second) const;
    bool InternalRenderMode() const;
    bool InternalRenderModeNoClip() const;
    void GetCurrentGroundPlaneData(gml::Vector<4, float>& point, gml::Vector<4, float>& normal,
                                   gml::Matrix<4, float>& matrix) const;
    bool NeedToRenderInvisibleShadowCatchersAndReflectors() const;
    // Faces drawn into depth only, so that edges or vertices hide behind them.
    bool DoesEngineNeedDepthOnlyPass(const KivRenderSettings* settings) const;

    // ----- Ray-trace integration (KivGLEngineRaytrace.cpp) ---------------------------------
    bool DoesEngineNeedRaytracerFallback(const KivRenderSettings* settings,
                                         int bitsPerChannel) const;
    void Raytrace(int& err, const boost::shared_ptr<const TulCamera>& camera,
                  const KivRenderSettings* settings, RenderDrawBuffer& buffer,
                  const KivLenticularSettings* lenticular, bool materialPreview, bool noClipping,
                  bool fallback);
    KivLight* GetDefaultLightList();
    KivLight* GetDefault3DPrintingPreviewLightList() override;
    // The model-view matrix of each view's eye camera into gSideBySideCameraMatrices.
    void StoreSideBySideCameraMatrices(const TulCamera& camera,
                                       const KivLenticularSettings& lenticular);

    // ----- Camera setup and screen projection (KivGLEngineCamera.cpp) ----------------------
    void SetupMainCamera(int& error, const RenderDrawBuffer* buffer,
                         const KivLenticularSettings* lenticular);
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

    // ----- Multi-view settings (KivGLEngineStereo.cpp) -------------------------------------
    int GetLenticularCount() const;
    void CalculateLenticularSettings(const RenderDrawBuffer* buffer,
                                     KivLenticularSettings* settings, int& width, int& height);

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
    void UpdateRenderMode() override;
    void UpdateCrossSection(int& error) override;
    void DoSynchronizeOpenGLRenderer();
    void DoInitialResourceCaching(int& error);
    void UpdateHardwareCapabilityFlag() override;
    void UpdateGroundPlaneShadowCatcher(int& error);
    void ReleaseGPUResources() override;
    void PartialReleaseGPUResources(unsigned long long mask);

    // ----- The reusable extra buffer (KivGLEngineExtraBuffer.cpp) ---------------------------
    // One colour target of the persistent screen depth buffer's size, lent to one user at a
    // time (the face-ID pass, planar reflections, the light widgets); made on its first
    // acquisition and kept until a full release or the engine's end.
    Texture2D* GetReusableExtraBuffer() const { return fReusableExtraBuffer.get(); }
    // Null while lent out, or when it cannot be made (no depth buffer of at least 1 x 1).
    Texture2D* AcquireReusableExtraBuffer();
    void ReleaseReusableExtraBuffer() { fReusableExtraBufferInUse = false; }
    // Binds framebuffer (made when it is 47789) with the extra buffer as colour and the
    // persistent depth texture as depth, saving the viewport, both matrices and the bound
    // framebuffer; the extra texture's name, or 47789 with the buffer left free on any failure.
    uint32_t ActivateTheReusableExtraBuffer(int32_t& framebuffer);
    // Puts back what the activation saved and frees the buffer.
    void DeactivateTheReusableExtraBuffer();

  protected:
    // ----- Members, in the order of the engine's record ------------------------------------
    boost::weak_ptr<TulISceneDataSource> fSceneDataSource;
    OperationMode fOperationMode = kOperationModeIdle;
    KivLogPrefix fLogPrefix;
    // Created by the first BindRenderRecord; holds the capability record.
    std::unique_ptr<KivGLContextManager> fGLContextManager;
    boost::shared_ptr<MultiViewState> fMultiViewState;
    // Made by the GL paths.
    std::unique_ptr<KivGLShadowManager> fShadowManager;
    bool fExceptionThrownPreviously = false;
    RenderRecord* fRenderRecordPtr = nullptr;
    KivScene* fScene = nullptr;
    RenderState* fRenderState = nullptr;
    KivDisplayList* fDisplayList = nullptr;
    KivMesh* fGroundPlaneMesh = nullptr;
    std::unique_ptr<KivRenderPass> fFilledRenderPass;
    std::unique_ptr<KivRenderPass> fWireframeRenderPass;
    std::unique_ptr<KivRenderPass> fPointRenderPass;
    std::unique_ptr<KivGLRenderer> fOpenGLRenderer;
    // The GL-path renderers, made by the GL paths. The overlay and axis-widget renderers have
    // no class in this build and stay empty; the multi-pass renderer and its graph are made
    // by the first multi-pass frame (KivGLEngineMultiPass.cpp).
    KivOwnedComponent<KivGLOverlayRenderer> fOverlayGLRenderer =
        KivNoComponent<KivGLOverlayRenderer>();
    KivOwnedComponent<KivGLAxisWidgetRenderer> fAxisWidgetGLRenderer =
        KivNoComponent<KivGLAxisWidgetRenderer>();
    boost::shared_ptr<KivAcceleratedUVRenderer> fUVRenderer;
    std::unique_ptr<KivGLPlanarReflectionRenderer> fPlanarReflectionGLRenderer;
    std::unique_ptr<KivGLVolumeRenderer> fVolumeRenderer;
    KivOwnedComponent<KivMasterRenderer> fMultiPassRenderer = KivNoComponent<KivMasterRenderer>();
    KivOwnedComponent<KivMultiPassGraph> fMultiPassGraph = KivNoComponent<KivMultiPassGraph>();
    // Made on first use by GetImageInterpolator and published in gImageInterpolator.
    mutable std::unique_ptr<KivImageInterpolator> fMainImageInterpolator;
    // The GPU resource cache, made by Initialize once the context check lets OpenGL in.
    std::unique_ptr<KivGLCacher> fShaderTextureCacher;
    // Made by the GL paths.
    std::unique_ptr<TextureRECT> fRaytraceResultTextureRectangle;
    bool fShadowBuffersNeedRefresh = true;
    bool fTransparencyStateChanged = false;
    // Made on first ray trace (the material preview's on first preview).
    std::unique_ptr<KivRayTracer> fRayTracer;
    std::unique_ptr<KivMaterialPreviewRayTracer> fMaterialPreviewRayTracer;
    // The record's output buffer after every bind; the stereo and ray-trace paths point it at
    // their own buffers during a frame.
    RenderDrawBuffer* fCurrentDrawBuffer = nullptr;
    // The ray-traced pixels for a GL frame, and the stereo and lenticular work buffers.
    KivGLEnginePixelBuffers fPixelBuffers;
    // Made by the GL paths; the software rasterizer has no class in this build.
    KivOwnedComponent<KivSimpleRasterizer> fPaintRasterizer = KivNoComponent<KivSimpleRasterizer>();
    // The cameras: the main (mono) one, made by Initialize; the ray-traced sections' one,
    // made on first ray trace; the stereo pair.
    boost::shared_ptr<TulCamera> fCenterCamera;
    boost::shared_ptr<TulCamera> fRaytraceCamera;
    boost::shared_ptr<TulCamera> fLeftEyeCamera;
    boost::shared_ptr<TulCamera> fRightEyeCamera;
    // The size of the depth-of-field buffers.
    int32_t fDOFBufferWidth = 1024;
    int32_t fDOFBufferHeight = 1024;
    bool fFrameInProgress = false;
    bool fFrameBegunByRender = false;
    int32_t fRenderModeCount = 0;
    KivGLFrameAnalysis fFrameAnalysis;
    int32_t fVideoRAMBytes = 0;
    std::unique_ptr<Texture2D> fReusableExtraBuffer;
    bool fReusableExtraBufferInUse = false;
    float fSavedProjectionMatrix[4][4] = {};
    float fSavedModelViewMatrix[4][4] = {};
    KivRViewportState fSavedViewport;
    int32_t fSavedRenderTarget = 0;
    bool fLogToFile = false;
    // Built on first use by the ray-trace integration.
    KivOwnedLightList fDefaultLightList;
    KivOwnedLightList fDefault3DPrintLightList;
    std::unique_ptr<KivGLLenticularRenderer> fLenticularRenderer;
    bool fDisableMaterialPreview = false;
    bool fDisableShadows = false;
    bool fDisableGeometryPreview = false;
    bool fDisableOverlays = false;
    bool fDisableGPUSkinning = false;
    bool fDumpGLResults = false;
    bool fDumpRaytraceResults = false;
    bool fRenderingPictureInPicture = false;
    // The image size of the progressive render's first pass; a later pass blends into its
    // pixels and must render the same image. Zero before any first pass.
    KivVPoint fProgressiveImageSize;
    KivColor fAmbientColor{};

    // ----- Members added by the sections' own source files ---------------------------------
    // Frame driver: the frame's context was activated and is not yet deactivated.
    bool fGLContextActivated = false;

  private:
    friend class KivGLEngineOperationModeSetter;

    // ----- Multi-pass steps (KivGLEngineMultiPass.cpp) -------------------------------------
    static constexpr size_t kMultiPassGraphNameLength = 255;
    void LoadMultiPassGraph();
    void EngageMultiPassTiles(int& err, const RenderDrawBuffer& buffer);
    void EngageMultiPassTile(int& err, const RenderDrawBuffer& buffer, const KivVRect& tile);
    void EngageMultiPassReduced(int& err, const RenderDrawBuffer& buffer);
    void LayMultiPassDepthForOverlays();
    // The name of the graph in fMultiPassGraph; empty before the first multi-pass frame.
    char fMultiPassGraphName[kMultiPassGraphNameLength + 1] = {};

    // ----- Lifecycle steps (KivGLEngine.cpp) -----------------------------------------------
    bool JustRaytraceModeInitialize(int& error);
    void PrepareGLComponents(int& error);
    void DeclareGLInitializationFailed();
    void ReadMarkerFileSwitches();
    void CreateCenterCameraIfAbsent();
    int BindRendererAndUpdateClipPlane();
    void ReportGPUCapabilities();
    void FinishInitializationLog();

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
