#pragma once
// The OpenGL scene renderer: everything one scene pass needs (render state, camera,
// capability record, GPU resource cacher, the render mode or pass sequence to draw, the
// cross-section clip plane) and the drawing itself: material switching with the surface
// shaders, the special-purpose shaders, the GL state of a render mode, the scene pass with
// its walks over the cached geometry, and mesh drawing with the face-ID list filter.
//
// The engine creates one when it initialises and binds fresh state into it before every
// frame and section; the light widgets create private ones for their own scenes. Binding is
// plain stores and borrows: the render state, cross-section record, boxes, print settings
// and canvas block belong to the host's record, the capability record to the context
// manager, the cacher and the companions to the engine. The renderer owns its parts by
// value, each in its own header: the view binding (render state, camera, capabilities,
// cacher), the cross-section inputs with the clip plane, the bound passes, the shadow-catcher
// state, the current mesh, the sorted transparency, the mesh-repair colours, the reflection
// inputs, the noise texture, the reverse-projection state, the background views and a light
// widget's shading overrides. Never copied; host thread only, with the engine's context
// current.
//
// Failures: missing materials, shaders, cached materials or vertex buffers end an operation
// quietly; GL errors are logged and never stop drawing; material switching catches what its
// steps throw.

#include <array>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/KivValueTypes.h"
#include "engine/gl/renderer/KivGLBackgroundViews.h"
#include "engine/gl/renderer/KivGLBoundPasses.h"
#include "engine/gl/renderer/KivGLCrossSectionInputs.h"
#include "engine/gl/renderer/KivGLCurrentMesh.h"
#include "engine/gl/renderer/KivGLMeshRepairColors.h"
#include "engine/gl/renderer/KivGLNoiseTexture.h"
#include "engine/gl/renderer/KivGLReflectionInputs.h"
#include "engine/gl/renderer/KivGLReverseProjectionState.h"
#include "engine/gl/renderer/KivGLShadowCatcherState.h"
#include "engine/gl/renderer/KivGLTransparencySorting.h"
#include "engine/gl/renderer/KivGLViewBinding.h"
#include "engine/gl/renderer/KivGLWidgetShading.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

class KivCgSurfaceShader;
class KivGLCachedImageBasedLight;
class KivGLCachedMaterial;
class KivGLCacher;
class KivGLMarvaneMaterialSwitcher;
class KivGLPlanarReflectionRenderer;
class KivIGLRendererEngine;
class KivIGLRendererPassParts;
class KivITextureSpaceRenderer;
class KivIVolumeMeshRenderer;
class KivImageInterpolator;
class KivSceneDataSourceAdapterImplementation;
class KivSimpleRasterizer;
class TulCamera;
class TulColorLookupTable;
class TulGLCachedTexture;
class TulVertexBuffer;
struct KivCrossSection;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivMaterial;
struct KivMesh;
struct KivOverlayRenderSettings;
struct KivPosition;
struct KivPrintSettings;
struct MultiViewState;
struct RenderDrawBuffer;
struct RenderState;

// Render-analysis flag: the output keeps its transparency (store-transparency blending).
inline constexpr uint32_t kKivAnalysisKeepsTransparency = 1;

// The largest extent (x, y or z) of the bounding box of the last mesh that any renderer drew
// through RenderMesh: the process-wide gMeshMaxDim, 0 before the first.
float KivLastMeshMaxDim();

class KivGLRenderer {
  public:
    KivGLRenderer();
    ~KivGLRenderer();
    KivGLRenderer(const KivGLRenderer&) = delete;
    KivGLRenderer& operator=(const KivGLRenderer&) = delete;

    // ----- Object, binding and GL state (KivGLRenderer.cpp) ---------------------------------
    // ReleaseGPUResources, then drops the reflection matrix, the mesh-repair scheme and the
    // reverse-projection buffer. The engine calls it before deleting the renderer.
    void Shutdown();
    // Deletes the interpolated background, has the texture-space renderer release its GPU
    // resources, deletes the noise texture and the sorted-transparency data. Repeatable; the
    // renderer stays usable and makes them again on demand.
    void ReleaseGPUResources();

    // The camera reference replaces the previous one.
    void BindEngineInfo(const boost::shared_ptr<TulCamera>& camera, RenderState* renderState,
                        const KivHardwareSupportFlags* supports);
    void SetCamera(const boost::shared_ptr<TulCamera>& camera) { fView.fCamera = camera; }
    void BindShaderTextureCacher(KivGLCacher* cacher) { fView.fCacher = cacher; }
    // Copies mode and sets the copy's single-mode flag: the next scene pass is a short one.
    void BindRenderMode(const KivRenderMode& mode);
    // Faces, edges and vertices passes, each may be null; clears the bound copy's
    // single-mode flag so that the scene pass binds each pass's mode itself.
    void BindRenderPassSequence(const KivRenderPass* faces, const KivRenderPass* edges,
                                const KivRenderPass* vertices);
    void SetTileDimensions(int32_t width, int32_t height);
    void BindPaintRasterizer(KivSimpleRasterizer* rasterizer) {
        fReverseProjection.fPaintRasterizer = rasterizer;
    }
    // The narrow interfaces of the engine and of the companion drawing code; null unbinds.
    void BindEngine(KivIGLRendererEngine* engine) { fEngine = engine; }
    void BindPassParts(KivIGLRendererPassParts* parts) { fPassParts = parts; }
    // The cross section and the two boxes the clip plane is computed over: the render state's
    // box (plane box) and the scene's (scene box, null without a scene).
    void BindCrossSectionInputs(KivCrossSection* crossSection, const KivBoundingBox* renderStateBox,
                                const KivBoundingBox* sceneBox);
    // Recomputes the clip plane from the bound cross section; error is always 0. Nothing
    // happens while the lighting-effects tool runs, without the record or a box, or when the
    // record is unusable.
    void UpdateClipPlane(int& error);

    KivRenderMode& CurrentRenderMode() { return fRenderMode; }
    const KivRenderMode& CurrentRenderMode() const { return fRenderMode; }
    KivClipPlane& GetClipPlane() { return fCrossSectionInputs.fClipPlane; }
    const KivClipPlane& GetClipPlane() const { return fCrossSectionInputs.fClipPlane; }
    RenderState* GetRenderStatePtr() const { return fView.fRenderState; }
    const KivHardwareSupportFlags* EngineSupports() const { return fView.fHardwareSupportFlags; }
    int32_t CurrentTransparencyHandlingMode() const {
        return fTransparency.fTransparencyHandlingMode;
    }
    const boost::shared_ptr<TulCamera>& GetGLCamera() const { return fView.fCamera; }
    KivGLCacher* Cacher() const { return fView.fCacher; }
    void SetUseVertexBufferObjects(bool use) { fUseVertexBufferObjects = use; }
    bool UsesVertexBufferObjects() const { return fUseVertexBufferObjects; }

    // The scene material of index: null without a cacher, an active light cacher or a live
    // material list, and out of range.
    const KivMaterial* GetMaterial(int index) const;
    boost::shared_ptr<const KivGLCachedMaterial> GetCachedMaterial(int index) const;
    // The cacher's own record of index, borrowed for the length of one switch; null when
    // there is none. Material switches use it: a switch copies nothing.
    const KivGLCachedMaterial* CachedMaterialRecord(int index) const;

    // Store-transparency blending while the output keeps its transparency, else
    // add-opacities blending: the document blend mode.
    void SetDefaultBlendModeForMarvaneDocumentRendering() const;
    // Identity matrices and the camera's; the face-ID cursor back to 0. Nothing while GL is
    // not usable.
    void SetGLMatrices();
    // The bound line width within the context's aliased line-width range.
    float GetCurrentLineWidth() const;
    void SetLineWidthForWireframeRendering() const;
    // The bound line width times the camera's point scale, within the point-size range.
    void SetPointSizeForPointRendering() const;
    // OpenGL is on and the render state does not ask for ray tracing alone.
    bool GLUsable() const;

    // ----- Material switching (KivGLRendererMaterialSwitch.cpp) -----------------------------
    // Errors while switching are logged and the group draws on, except running out of
    // memory: that throws std::bad_alloc, for the frame to fail whole.
    void SwitchMaterial(int materialIndex);
    // The material's shader for the style, built on the slot's first use; empty when the slot
    // is empty or expired, or the material has no shader set. Throws std::bad_alloc when
    // memory runs out while building it.
    boost::shared_ptr<KivCgSurfaceShader> SelectPrimaryShader(int materialIndex, bool noShadows,
                                                              uint64_t style);

    // ----- Special-purpose shading (KivGLRendererSpecialShading.cpp) ------------------------
    void ActivateConstantColorShader(const float (&rgba)[4]);
    void UpdateConstantColorShaderMatricesIfNeeded();
    void ActivateMainFaceIDShader();
    void UpdateMainFaceIDShaderMatricesIfNeeded();
    void Activate3DScanPreviewShader();
    void SwitchMaterialForRenderNormals(int materialIndex);
    void SwitchMaterialForMaterialPreviewOverlay(int materialIndex);
    void PassGeometryPreviewMaterialParameters(const boost::shared_ptr<KivCgSurfaceShader>& shader,
                                               const KivMaterial* material, bool monochrome,
                                               bool geometryPreview);
    void InitializeMeshRepairColorScheme();
    int GetGroundPlaneMaterialIndex() const;
    const boost::shared_ptr<TulColorLookupTable>& MeshRepairColors() const {
        return fMeshRepair.Colors();
    }

    // ----- GL state of a render mode (KivGLRendererModeState.cpp) ---------------------------
    void SetGLFaceCulling(const KivMaterial* material);
    void SetFillAndDepthMode();
    void ActivateSingleShaderIfNeeded();

    // ----- Scene pass and walks (KivGLRendererScenePass.cpp) --------------------------------
    // The engine's entry; returns 0. err is cleared, and set only by the texture-space
    // projection.
    int RenderScene(int& err);
    void IterateMeshes();
    void FullRenderPass();
    void WalkDisplayListTreeStreamGeometry();
    void WalkDisplayListTreeSimpleRender();
    void WalkDisplayListTreeNonTriangleStreamingRender(bool lines, bool boundingBoxes, bool points);
    void RenderVolume(bool depthOnly);
    void WalkDisplayListTreeVolumeRender(bool depthOnly);
    void InfiniteLightWidgetWalkDisplayListTree(KivDisplayListNode* root, bool transparentPass);
    // Through the texture-space renderer; nothing without one.
    void SetUVProjection(int& err);
    bool RenderSceneInUVModeIfNeeded(int& err);
    // Reverse texture projection through the bound paint rasterizer
    // (KivGLRendererReverseProjection.cpp); returns 0, error is 0.
    int RenderSceneReverseProjection(int& error);
    // Through the companions; without them a full pass draws no section geometry, and the
    // stream walk leaves invisible catchers out.
    bool NeedToSkipInvisibleShadowCatchers() const;
    void RenderInvisibleShadowCatchingObjects();
    void DrawSectionGeometry(bool solid, const KivRenderMode& mode);

    // ----- Mesh drawing (KivGLRendererMeshes.cpp) -------------------------------------------
    // The caller has multiplied the node's matrix into the model-view; matrix is unused.
    void RenderMesh(KivMesh* mesh, const float (&matrix)[4][4], int faceIdBase,
                    KivDisplayListNode* node);
    bool ValidateMesh(const KivMesh* mesh, int faceIdBase) const;
    int GetStartingFaceID(int faceIdBase) const;
    // The mesh-relative face to draw next; -1 when there is none, -2 when the listed face
    // has another material than the filter.
    int ValidateFaceID(const KivMesh* mesh, int face, int faceIdBase);
    void RenderVerticesAsGLPoints(const KivMesh* mesh, int, int, const KivDisplayListNode* node);
    void RenderColoredPointCloud(const KivMesh* mesh, const KivDisplayListNode* node);
    void IterateMeshVertexBufferOLD(const KivMesh* mesh, int faceIdBase,
                                    const KivDisplayListNode* node);
    boost::shared_ptr<TulVertexBuffer> CacheVertexBufferIfNeededOLD(const KivMesh* mesh,
                                                                    int faceIdBase,
                                                                    const KivDisplayListNode* node);
    void DebugDrawPointOverlay(const KivPosition& position);
    void DebugCalculateProjectedBoundingBoxUsingMVPMatrix(const float* mvp, const KivMesh* mesh,
                                                          KivBoundingBox& box);
    void DebugRenderGroundPlaneMesh() {}

    // ----- Clip plane and cross-section order (KivGLRendererClipPlane.cpp) -----------------
    // The clip plane's eye-space equation from modelview (the current emulated one when
    // null), unless GL is not usable or a section render keeps it. The flag is unused.
    void ActivateClipPlane(const float (*modelview)[4][4], bool unused);
    void FlipClipPlane() { fCrossSectionInputs.fClipPlane.Flip(); }
    // The avatar (with the opacity's square root when asked) and, when asked, the
    // intersection outline, under the camera's matrices; nothing for internal passes, in
    // texture space, without GL or with the cross section off. The first flag is unused.
    void DrawClipPlaneAvatar(bool unused, bool withOutline, bool squareRootOpacity);
    void DrawClipPlaneIntersection();

    // ----- Environment background (KivGLRendererBackground.cpp) -----------------------------
    // The image-based light's texture or the background view to show; empty for none.
    boost::shared_ptr<TulGLCachedTexture> GetCurrentBackroundTexture();
    // A new record copying sequence's first view, with the GL texture and size of the
    // in-between view for view of viewCount.
    boost::shared_ptr<TulGLCachedTexture> GetInterpolatedBackground(
        int view, int viewCount,
        const std::vector<boost::shared_ptr<TulGLCachedTexture>>& sequence);
    // The level of detail to interpolate background views at; -1 on failure.
    int CalculateTargetLODLevelForImageInterpolation(
        const boost::weak_ptr<const TulGLCachedTexture>& texture) const;
    // The GL texture of the in-between view at offset; kKivRendererNoTexture without an
    // interpolator. size, when given, receives its height and width. Throws the int -1 for a
    // sequence longer than the interpolated key can name.
    uint32_t InterpolateMultiViewSequence(
        const std::vector<boost::shared_ptr<TulGLCachedTexture>>& sequence, float offset, int level,
        KivVPoint* size);
    // Depth, colour and blend state of a background; returns opacity.
    float SetBackgroundDepthAndBlendModes(bool depthTest, float opacity);
    void ActivateAndParameterizeBackgroundShader(float opacity, uint32_t texture);
    void DeactivateBackgroundShaderTexture();
    // One quad just in front of the far plane with this tile's part of the background.
    void DrawEnvironmentBackground(const boost::shared_ptr<TulCamera>& camera, bool depthTest,
                                   float opacity);

    // ----- Fields ---------------------------------------------------------------------------
    // Set by the engine and the companions in the order the frame runs; see the setters.
    boost::weak_ptr<KivSceneDataSourceAdapterImplementation> fSceneDataSource;
    KivGLViewBinding fView;
    KivGLCrossSectionInputs fCrossSectionInputs;
    KivGLBoundPasses fBound;
    bool fIncludeInvisibleCatchers = false;
    KivGLShadowCatcherState fCatchers;
    KivGLCurrentMesh fMesh;
    KivRenderMode fRenderMode;
    KivGLTransparencySorting fTransparency;
    KivGLMeshRepairColors fMeshRepair;
    // The engine's re-sort-pending byte; null until the engine sets it, and then read as
    // false.
    uint8_t* fVisibilitySortPending = nullptr;
    uint32_t fRenderAnalysisFlags = 0;
    bool fBlendOverRaytrace = false;
    bool fUseVertexBufferObjects = false;
    KivGLReflectionInputs fReflection;
    KivGLNoiseTexture fNoise;
    KivPrintSettings* fPrintSettings = nullptr;
    RenderDrawBuffer* fDrawBuffer = nullptr;
    boost::weak_ptr<KivITextureSpaceRenderer> fUVRenderer;
    const KivOverlayRenderSettings* fCanvasState = nullptr;
    KivGLPlanarReflectionRenderer* fReflectionRenderer = nullptr;
    KivIVolumeMeshRenderer* fVolumeRenderer = nullptr;
    KivDisplayList* fVolumeDisplayList = nullptr;
    KivReverseProjectionState fReverseProjection;
    KivGLBackgroundViews fBackground;
    boost::weak_ptr<const MultiViewState> fMultiViewState;
    KivImageInterpolator* fImageInterpolator = nullptr;
    KivIGLRendererEngine* fEngine = nullptr;
    KivIGLRendererPassParts* fPassParts = nullptr;
    KivGLWidgetShading fWidgetShading;

  private:
    // The primary settings' texture-space mode is not the camera view.
    bool InTextureSpace() const;
    // The depth of the mode's walk resets the face-ID cursor and sets up the GL camera.
    void LoadCameraMatrices();
    // The clip plane's eye-space equation from the current model-view, unless GL is not
    // usable or a section render asked to keep it.
    void UpdateEyeSpaceClipPlane();
    boost::shared_ptr<KivGLMarvaneMaterialSwitcher> MakeMaterialSwitcher();
    // Steps of SetFillAndDepthMode: the mode kind's rasterization and colour, then the
    // style's shader and masks.
    void SetRasterizationForModeKind(float (&colour)[4]);
    void SetShaderForModeStyle(const float (&colour)[4], bool cameraView);
    void SetRenderNormalsShader(bool cameraView);
    // Steps of SwitchMaterial.
    bool SwitchMaterialSpecialStyles(int materialIndex, uint64_t style);
    void SwitchMaterialCore(int materialIndex, uint64_t style);
    void PassSurfaceShaderInputs(KivCgSurfaceShader& shader, const KivMaterial& material,
                                 const KivGLCachedMaterial& cached, uint64_t style,
                                 bool printPreview);
    void FillSurfaceShaderInputs(KivCgSurfaceShader& shader, const KivMaterial& material,
                                 uint64_t style, bool printPreview);
    void PassVertexBaseSwitch(KivCgSurfaceShader& shader, uint64_t style, bool printPreview);
    void PassSurfaceMatrices(KivCgSurfaceShader& shader, const KivMaterial& material,
                             const KivGLCachedMaterial& cached, bool hasImageBasedLight,
                             const boost::weak_ptr<const TulGLCachedTexture>& imageBasedTexture);
    void PassSurfaceNoise(KivCgSurfaceShader& shader, const KivGLCachedMaterial& cached);
    // Only with print-preview settings.
    void PassPrintPreviewBump(KivCgSurfaceShader& shader, const KivGLCachedMaterial& cached);
    // Environment and shininess textures, for every style but the shadow buffer.
    void PassSurfaceEnvironment(KivCgSurfaceShader& shader, const KivGLCachedMaterial& cached,
                                const KivGLCachedImageBasedLight* imageBased,
                                const boost::weak_ptr<const TulGLCachedTexture>& imageBasedTexture,
                                bool imageBasedLightOff);
    void BindMaterialTextures(KivCgSurfaceShader* shader, const KivMaterial& material,
                              const KivGLCachedMaterial& cached, uint64_t style);
    // Camera, bones and (for activations) the clip plane of the special-purpose shaders.
    void PassSpecialShaderMatrices(KivCgSurfaceShader& shader, bool clipPlane);
    void PassSpecialShaderClipPlane(KivCgSurfaceShader& shader);
};
