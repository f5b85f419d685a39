#pragma once
// The ray tracer bridge: the one object through which the engine renders with the ray
// tracer. It owns the ray tracer's context and the long-lived objects made from it (frame
// buffers, films, renderer, light collection, camera transformer, clipper, scene), the
// translated copies of the host's meshes, materials, textures and lights, and the state that
// lets one progressive pass reuse what the previous pass built.
//
// The engine keeps two: the main bridge of the document view and a material-preview bridge
// (KivMaterialPreviewRayTracer). Every operation runs on the host's calling thread; while a
// tile renders, the ray tracer's worker threads allocate through QuortoMarvaneAllocator and
// load texture tiles through the bridge's tile callbacks.
//
// Failures inside the bridge are thrown as the engine's error code 3 (a plain KivErrorCode
// value), the integer 1 (a broken pass) or the integer -1 (a missing entry); DoRaytrace
// catches them all, drops the translated scene and returns false. A pass in which the ray
// tracer was refused memory fails the same way, whatever the ray tracer made of the refusal,
// so that the next first pass builds the scene whole again.
//
// Owned parts with contracts of their own hold what the translation keeps between passes:
// the translated meshes' records (KivRayTracerMeshRecords), the material shaders
// (KivRayTracerMaterialShaders), the textures
// (KivRayTracerTextureSet), the environment state (KivRayTracerEnvironmentState), the view
// layout of side-by-side and multi-view passes (KivRayTracerViewLayout) and the print
// preview's state (KivRayTracerPrintPreviewState). Translators with contracts of their own
// turn parts of the scene into ray-tracer objects from what the bridge hands them for the
// call: the edges, vertices, scene box and tool path (KivRayTracerPrimitiveTranslator, which
// owns their shaders) and the lights (KivRayTracerLightTranslator). What the bridge asks of
// the widgets' layer goes through KivIRayTracerViewServices.
//
// Members are declared in the order in which the destructor releases them; each group
// belongs to the operations named in its heading, which are defined in the source file of
// the same name.

#include <array>
#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivZUID.h"
#include "engine/imageinterpolator/KivInterpolatedTextureKey.h"
#include "engine/quor/src/asset/QuorAllocator.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorICamera.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/quor/src/geometry/QuorIGeometryGroupInst.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/quor/src/textures/QuorITexture2D.h"
#include "engine/quor/src/transformers/QuorIClipper.h"
#include "engine/quor/src/transformers/QuorIConstTransformer.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "engine/shared/KivClipPlane.h"
#include "engine/shared/KivIRayTracerViewServices.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "engine/shared/KivRayTracerEnvironmentState.h"
#include "engine/shared/KivRayTracerLightTranslator.h"
#include "engine/shared/KivRayTracerMaterialShaders.h"
#include "engine/shared/KivRayTracerMeshRecords.h"
#include "engine/shared/KivRayTracerPrimitiveTranslator.h"
#include "engine/shared/KivRayTracerPrintPreviewState.h"
#include "engine/shared/KivRayTracerTextureSet.h"
#include "engine/shared/KivRayTracerViewLayout.h"
#include "engine/shared/QuorExtraShaderForPrimitives.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivVolumeNoiseParameters.h"

class TulISceneDataSource;
class TulITransformedMeshDataSource;
class TulITransformedMeshDataSourceList;
class TulGLCachedTexture;
class TulSkinTransformer;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivLight;
struct KivMesh;
struct KivPrintSettings;
struct KivScene;
struct KivTextureMatProp;
struct RenderDrawBuffer;
struct RenderState;

class KivRayTracer {
  public:
    // ----- Object and lifetime (KivRayTracer.cpp) ------------------------------------------
    // Creates the context and the long-lived ray-tracer objects; throws error code 3 when
    // any of them cannot be made. viewServices is borrowed and must outlive the bridge.
    explicit KivRayTracer(const KivIRayTracerViewServices& viewServices);
    // Releases everything in a fixed, logged order; never lets an exception out. Virtual, so
    // that the preview bridge may be deleted through a KivRayTracer pointer.
    virtual ~KivRayTracer();
    KivRayTracer(const KivRayTracer&) = delete;
    KivRayTracer& operator=(const KivRayTracer&) = delete;

    virtual bool IsMaterialPreview() const { return false; }

    // ----- Pass driver (KivRayTracerPass.cpp) ----------------------------------------------
    // One pass of the ray-traced view into one host tile. False when the user cancelled or
    // the pass failed (LastPassFailed tells the two apart; an unusable bridge fails every
    // pass); true otherwise.
    bool DoRaytrace(const boost::shared_ptr<const TulISceneDataSource>& sceneDataSource,
                    KivScene* scene, KivDisplayList* displayList,
                    const KivRenderSettings* renderSettings, RenderDrawBuffer& drawBuffer,
                    RenderState* renderState, const float (&cameraMatrix)[4][4],
                    const KivBoundingBox& sceneBox, const KivClipPlane& clipPlane,
                    bool cameraStereo, float eyeOffset, float focalDistance, bool anaglyph,
                    const KivLenticularSettings* lenticular, unsigned char (*progress)(int, int),
                    KivMesh* groundPlaneMesh, KivLight* previewLights,
                    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
                    const KivVolumeNoiseParameters* volumeNoise,
                    const KivPrintSettings* printSettings, const KivColor& ambientColour);
    // The rebuild analysis of every pass; throws error code 3 without render settings.
    void AnalyzeRenderSettingsAndTriggerRebuildIfNecessary(
        bool& groundMeshChanged, bool& forceInterreflection,
        const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
        const KivPrintSettings* printSettings, const KivRenderSettings* renderSettings,
        KivMesh* groundPlaneMesh);
    // The pixel format of the last frame buffer set up: 0 at the start of a pass, then the
    // ray tracer's format (5 or 6) of the pixels it wrote.
    int32_t GetPassStateWord() const { return fPassStateWord; }
    // The last DoRaytrace failed (setup, render or frame buffer), or the bridge is unusable;
    // a cancelled pass is no failure. Cleared at the start of every DoRaytrace.
    bool LastPassFailed() const;

    // ----- Tiles (KivRayTracerTiles.cpp) ---------------------------------------------------
    bool RenderDrawbufferTile(const RenderDrawBuffer& drawBuffer,
                              Quor::Ref<Quor::IProgressCallback> progress);
    bool DoRenderFaceIDs(RenderDrawBuffer& drawBuffer);
    // Writes the frame buffer's tile statistics and active-tile map into the render state;
    // a map that cannot be allocated fails the pass (LastPassFailed).
    void ReportQuorTileStatistics(const RenderDrawBuffer& drawBuffer,
                                  Quor::Ref<Quor::IFramebuffer> framebuffer);

    // ----- First render pass and scene loading (KivRayTracerScene.cpp) ---------------------
    void SetupFirstRenderPass(const RenderDrawBuffer& drawBuffer, const KivBoundingBox& sceneBox,
                              const KivClipPlane& clipPlane, bool cameraStereo, float eyeOffset,
                              float focalDistance, bool anaglyph,
                              const KivLenticularSettings* lenticular, KivLight* previewLights,
                              const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
                              bool groundMeshChanged, bool forceInterreflection,
                              const KivColor& ambientColour);
    void LoadSceneIntoContext(const float (&environment)[4][4]);
    void LoadMaterialsAndBackgroundShadersIntoContext(const float (&unused)[4][4]);
    void LoadMeshesIntoContext();
    void PushGeometryFromKivToQuor();
    void LoadVerticesIntoContext();
    void InitializeMeshRepairColorScheme();
    static void ComputeReflectionMatrix(const float (&in)[4][4], float (&out)[4][4]);

    // ----- Camera (KivRayTracerCamera.cpp) -------------------------------------------------
    // The scene's camera for the part of the view that drawBuffer's canvas rectangle covers;
    // matrix places the camera in the world (camera to world). A side-by-side view
    // (viewIndex 0 or more) passes the engine's per-view matrix as the engine stores it, a
    // model-view matrix, which is inverted here. Nothing without a scene; throws error
    // code 3 when no camera can be made.
    struct Kiv2QuorCameraParameters {
        float left = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        float top = 0.0f;
        float nearPlane = 0.001f;
        float focalBlur = 0.0f;
        float focusDistance = 0.0f;
        float parallax = 0.0f;
        float stereoFocusDistance = 0.0f;
        bool anaglyph = false;
        int32_t horizontalViews = 1;
        bool cameraStereo = false;
        int32_t currentView = -1;
    };
    void SetupCamera(const RenderDrawBuffer& drawBuffer, const float (&matrix)[4][4],
                     bool cameraStereo, float eyeOffset, float focalDistance, bool anaglyph,
                     int viewCount, int viewIndex, float viewScale);
    void PassPerspectiveCameraParameters(Quor::Ref<Quor::IPerspectiveCamera> camera,
                                         Kiv2QuorCameraParameters& parameters);
    float GetPixelRadiusAtPoint(const gml::Vector<4, float>& point, float unused);
    float GetPrimitiveWorldRadiusForScreenRadius(const gml::Vector<4, float>& point,
                                                 float screenRadius);

    // ----- Lights (KivRayTracerLights.cpp) -------------------------------------------------
    // The bound call's lights into the light collection (KivRayTracerLightTranslator).
    void AddLight(const KivLight& light, float sceneSize);
    void AddLightsFromKivLightList(const KivLight* lights, float sceneSize);
    KivRayTracerLightTranslator LightTranslator() const;

    // ----- Clip plane (KivRayTracerClipPlane.cpp) ------------------------------------------
    void UpdateClipPlane(const KivClipPlane& clipPlane);
    bool ClippingPlaneChanged(const KivClipPlane& clipPlane);

    // ----- Meshes (KivRayTracerMeshes.cpp) -------------------------------------------------
    // A translated mesh's record (KivRayTracerMeshRecords.h).
    using InternalQuorMesh = KivRayTracerMeshRecord;
    void WalkDisplayListandAdd(int mask, Quor::Ref<Quor::IGeometryGroupInst> group,
                               Quor::Ref<Quor::IPrimitiveCollection> primitives, float lightScale,
                               int& faceIDCounter);
    void AddMeshTrianglesFromGeometryNode(
        const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
        Quor::Ref<Quor::IGeometryGroupInst> group, int& faceIDCounter, bool secondMode);
    void AddMeshTriangles(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
                          Quor::Ref<Quor::IGeometryGroupInst> group, int faceIDBase,
                          Quor::Ref<Quor::IShader> shader, bool invisibleShadowCatcher,
                          bool secondMode);
    void AddInvisibleProxyMesh(const KivMesh& mesh, const float (&matrix)[4][4],
                               const KivDisplayListNode* node);
    bool SkinKivMesh(InternalQuorMesh* record,
                     const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh);
    void UpdateKivFacesAttributes(InternalQuorMesh* record, const KivMesh& mesh,
                                  const KivDisplayListNode* node, int flags, int faceIDBase,
                                  Quor::Ref<Quor::IShader> shader);
    bool CheckFaceVisibility(const KivMesh& mesh, int face, const KivDisplayListNode* node);
    void ClearMeshes();
    void UpdateMeshShadowOpacities();
    bool WalkDisplayListandCheckMeshTransformationsChanged();
    bool WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged();

    // ----- Materials (KivRayTracerMaterials.cpp) -------------------------------------------
    void AddMaterials(const std::vector<KivMaterial*>& materials, const float (&environment)[4][4]);
    void AddMaterial(const KivMaterial& material, const float (&environment)[4][4],
                     Quor::Ref<Quor::IShader> shader);
    void SynchronizeGeometryPreviewMaterialList();
    void SetShaderPropertiesFromMarvaneMaterial(Quor::Ref<Quor::IShader> shader,
                                                const KivMaterial& material,
                                                const KivColor& ambient, float reflectionW);
    void SetShaderPropertiesForTextureScaleAndOffset(Quor::Ref<Quor::IShader> shader,
                                                     const KivMaterial& material,
                                                     const char* scaleName, const char* offsetName,
                                                     const char* rangeName, int purpose);
    int GetTextureMask(const KivMaterial& material);
    void SetShaderPropertiesForRepairTypeVisualization(Quor::Ref<Quor::IShader> shader,
                                                       const gml::Vector<4, float>* colours);
    void UpdateShadersWithMaterialProperties(const std::vector<KivMaterial*>& materials,
                                             const KivColor& ambient);
    void UpdateMultiColor3DPrintShaderParameters(const KivColor& ambient);
    void UpdateConstantColorShaderParameters();
    // True when material shaders exist but were made for another number of display-list
    // materials (or a geometry-preview list of another size): faces would then take the
    // ground plane's or a neighbour's shader. The pass-0 rebuild triggers call it and
    // rebuild the whole translated scene.
    bool MaterialShadersOutOfStep() const;

    // ----- Textures (KivRayTracerTextures.cpp) ---------------------------------------------
    // The records of the texture set (KivRayTracerTextureSet.h).
    using MarvaneTexture = KivRayTracerTextureSet::HiddenTexture;
    using InternalQuorTexture = KivRayTracerTextureSet::MadeTexture;
    bool ShouldUseTexture(const KivTextureMatProp& map);
    Quor::Ref<Quor::ITexture2D> GetQuorTexture(const KivMarvaneTextureKey& key);
    Quor::Ref<Quor::ITexture2D> CreateQuorTextureHandlerForMarvaneTexture(
        const TulAbstractTextureKey& key, const KivInterpolatedTextureKey* interpolatedKey);
    Quor::Ref<Quor::ITexture2D> GetQuorInterpolatedTexture(const KivInterpolatedTextureKey& key);
    Quor::Ref<Quor::ITexture2D> CreateQuorTextureHandlerForMarvaneInterpolatedTexture(
        const KivInterpolatedTextureKey& key);
    void CreateQuorTextureFromMarvane(Quor::Ref<Quor::IShader> shader, const KivMaterial& material,
                                      int purpose, const char* parameterName);
    void ReleaseTextures();
    void ClearTexturesAndShaders();
    void TriggerTextureVisibilityChange();
    void UpdateTexture(const KivMarvaneTextureKey& key, KivVRect& changedRect,
                       RenderState* renderState, KivDisplayList* displayList);
    // Forgets the in-between views made from the host texture that key names (its own id),
    // so that the next first pass makes them again from the edited views. True when any went.
    bool DropInterpolatedTexturesOf(const KivMarvaneTextureKey& key);

    // ----- Environment and backgrounds (KivRayTracerEnvironment.cpp,
    //       KivRayTracerBackgrounds.cpp) ----------------------------------------------------
    void WalkDisplayListAndFindImageBasedLight(KivDisplayListNode* root);
    static void ComputeIBLTransformationMatrix(const KivLight* light, float out[4][4]);
    void InstallBackgroundShader();
    void InstallIBLShader();
    void InstallGlobalEnvironmentShader();
    void UpdateShadersWithEnvironmentTransform(const float materialTransform[4][4],
                                               const float backgroundTransform[4][4],
                                               const RenderDrawBuffer& buffer);
    void UpdateEnvironmentShaderWithGlobalAmbient(const KivColor& ambient);
    void UpdateShadersWithSphericalHarmonicsMatrices(
        const boost::weak_ptr<const TulGLCachedTexture>& iblTexture);
    int GetQuorBackgroundTextureSequence(Quor::Ref<Quor::ITexture2D>* out, int capacity,
                                         float* offsets, int offsetCount);
    Quor::Ref<Quor::ITexture2D> GetQuorBackgroundTexture();
    // The background-image step of the eye background, the end of the per-pass update.
    void UpdateEyeBackgroundImages(Quor::Ref<Quor::IBackgroundShader> eye,
                                   const RenderDrawBuffer& buffer);
    // The "Corner UVs" that pin a flat background image to the canvas.
    void PinBackgroundImageToCanvas(Quor::IBackgroundShader& eye, const Quor::ITexture2D& texture,
                                    const RenderDrawBuffer& buffer);
    bool IBLLightSwitchedOn() const { return fEnvironment.IBLLightSwitchedOn(); }

    // ----- Line and point primitives and the tool path (KivRayTracerScene.cpp) ------------
    // The edge and vertex collection of a first pass outside tool-path mode, handed to the
    // scene also when empty; in tool-path mode, in place of the meshes, the printer tool
    // path's collection when it drew anything (KivRayTracerPrimitiveTranslator). Both throw
    // error code 3 when the context makes no collection or shader.
    void LoadPrimitivesIntoContext();
    void LoadToolPath();

  protected:
    // ----- Object and lifetime --------------------------------------------------------------
    const KivIRayTracerViewServices& fViewServices;
    boost::weak_ptr<const TulITransformedMeshDataSourceList> fSceneGeometryList;
    boost::weak_ptr<const TulISceneDataSource> fSceneDataSource;
    Quor::Ref<Quor::IContext> mpContext;
    Quor::Ref<Quor::IScene> mpScene;
    Quor::Ref<Quor::IFramebuffer> mpFramebuffer;
    Quor::Ref<Quor::IFramebuffer> mpAllocedFramebuffer;
    Quor::Ref<Quor::IFilm> mpLoResFilm;
    Quor::Ref<Quor::IFilm> mpHiResFilm;
    Quor::Ref<Quor::IFilm> mpMitchellFilm;
    Quor::Ref<Quor::IRenderer> mpRenderer;
    Quor::Ref<Quor::ILightCollection> mpLightCollection;
    Quor::Ref<Quor::IConstTransformer> mpCameraTransformer;
    Quor::Ref<Quor::IClipper> mpClipper;
    KivMesh* fGroundPlaneMesh = nullptr;
    KivRayTracerEnvironmentState fEnvironment;
    KivScene* fScenePtr = nullptr;
    KivDisplayList* fDisplayListPtr = nullptr;
    RenderState* fRenderStatePtr = nullptr;
    KivRenderSettings fLastRenderSettings{};
    bool fProjectionChanged = false;
    KivRayTracerMeshRecords fQuorMeshes;
    KivRayTracerMaterialShaders fMaterials;
    KivRayTracerTextureSet fTextures{&fRenderStatePtr};
    bool fRecreateTexturesAndShaders = false;
    bool fClipPlaneEnabled = false;
    bool fClipPlaneFlipped = false;
    float fClipPlaneEquation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fUnusable = false;
    bool fFaceIDMode = false;
    bool fTexturesReleased = false;
    KivRayTracerViewLayout fViewLayout;
    KivVolumeNoiseParameters fVolumeNoiseParameters{};
    // The world-to-unit-box matrix of the bound scene in the graphics library's element
    // order, made on the first first pass and refreshed on every one.
    std::optional<std::array<float, 16>> fWorldToUnitBoxMatrix;
    // The mesh-repair colours, loaded once through the view services; empty until then.
    std::optional<KivRayTracerRepairColours> fMeshRepairColorScheme;
    KivRayTracerPrintPreviewState fPrintPreview;
    KivRayTracerPrimitiveTranslator fPrimitives;
    int32_t fPassStateWord = 0;
    // The steps of DoRaytrace (KivRayTracerPass.cpp).
    void BindCall(const boost::shared_ptr<const TulISceneDataSource>& sceneDataSource,
                  KivScene* scene, KivDisplayList* displayList, RenderState* renderState);
    void RefreshOverlayProjectionState(const KivRenderSettings* renderSettings,
                                       const RenderDrawBuffer& drawBuffer, KivScene* scene,
                                       RenderState* renderState);
    void KeepVolumeNoise(const KivVolumeNoiseParameters* volumeNoise);
    // Drops the translated scene after a failed pass; false, and fUnusable when even that fails.
    bool FailAndDropScene();
    void SetAdaptiveTilingThreshold();
    // Film, frame buffer, render under the progress function, pixels back to the host and
    // the tile statistics; false when cancelled or failed.
    bool RenderPassIntoHostBuffer(RenderDrawBuffer& drawBuffer,
                                  unsigned char (*progress)(int, int));
    void AttachFilmForPass();
    // The frame buffer that the pass renders into, set up and attached; null on failure.
    Quor::Ref<Quor::IFramebuffer> AttachFramebufferForPass(RenderDrawBuffer& drawBuffer);
    void CopyHostPixelsIntoFrame(const RenderDrawBuffer& drawBuffer,
                                 Quor::Ref<Quor::IFramebuffer> framebuffer);
    void CopyFramePixelsToHost(Quor::Ref<Quor::IFramebuffer> framebuffer,
                               RenderDrawBuffer& drawBuffer);

    // ----- Members added by the operations' own source files --------------------------------
    // Pass driver and tiles:
    bool fLastPassFailed = false;
    // Scene loading, camera, lights and clip plane:
    // The steps of SetupFirstRenderPass (KivRayTracerScene.cpp).
    void LoadOrRefreshScene(const float (&environment)[4][4], bool groundMeshChanged);
    void RefreshPerRenderShaderState(const RenderDrawBuffer& drawBuffer,
                                     const KivClipPlane& clipPlane,
                                     const float (&environment)[4][4],
                                     const float (&iblRotation)[4][4],
                                     const boost::weak_ptr<const TulGLCachedTexture>& iblTexture,
                                     bool forceInterreflection, const KivColor& ambientColour);
    void LoadLights(const KivBoundingBox& sceneBox, KivLight* previewLights);
    void RefreshWorldToUnitBox();
    // What the primitive translation reads of the bound call.
    KivRayTracerPrimitiveInputs PrimitiveInputs() const;
    // The projection of the current view, shared by every bridge of the process: the pass
    // driver fills the first on every call that shows edges or vertices and then copies it
    // whole into the second, whose world-to-clip matrix tells the next call whether the view
    // changed; the primitive measurements read the first.
    static inline KivRayTracerViewProjection fOverlayProjectionStateForTransformationMatrices;
    static inline KivRayTracerViewProjection fLastOverlayProjectionStateForTransformationMatrices;
    // Meshes:
    // The record of a placement seen for the first time, with its per-triangle arrays, skin
    // and snapshots; null, with an invisible proxy recorded, when the mesh cannot be drawn.
    std::unique_ptr<InternalQuorMesh> NewMeshRecord(
        const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh, const KivMesh& kivMesh,
        const KivDisplayListNode* node, const float (&matrix)[4][4], int faceIDBase,
        Quor::Ref<Quor::IShader> shader, uint32_t modeFlags);
    // Materials:
    Quor::Ref<Quor::IShader> CreateUberShader();
    void BindMaterialTextures(Quor::Ref<Quor::IShader> shader, const KivMaterial& material);
    void AddGroundPlaneShader();
    const KivMaterial& MaterialOfShader(size_t i, const std::vector<KivMaterial*>& materials) const;
    void SetUnlitTexture(Quor::IShader& shader, const KivMaterial& material);
    void FillRepairTypeColourTable(float (&table)[64]) const;
    // Textures:
    // The steps of UpdateTexture: a texture the host hid (own is its own key), and the
    // cached tiles of an edited texture.
    void HideTexture(const KivMarvaneTextureKey& own, bool groundEnvironment);
    void ClearChangedTextureTiles(const TulAbstractTextureKey& wrapped,
                                  const KivVRect& changedRect);
    void ForgetIBLHarmonics();
    // Environment and backgrounds:
    // The image-based light's texture into the IBL shader (ibl may be null); notes whether
    // one was bound.
    void BindIBLShaderTexture(Quor::Ref<Quor::IBackgroundShader> ibl);
};

// The one process-wide allocator through which every bridge's ray tracer gets its memory
// from the engine allocator (safe from the ray tracer's worker threads). It counts the
// requests it answers with null: the ray tracer takes many of them in its stride and goes on
// without what it could not build (a tree left empty, a texture without its tile tables), so
// only the count tells a bridge that an operation lost memory.
class QuortoMarvaneAllocator final : public Quor::IAllocator {
  public:
    // The ray tracer keeps the allocator it is given for the rest of the process, so there is
    // one, made on first use and never destroyed before the process ends.
    static QuortoMarvaneAllocator& Instance();

    void* allocate(size_t size) override;
    void free(void* block) override;
    uint64_t Failures() const { return mFailures.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> mFailures{0};
};

// Notes the allocator's failure count when made; Happened() tells whether the ray tracer has
// been refused memory since. Bridges run one at a time on the host's thread, so every
// failure in the window is the watched operation's.
class QuorAllocationFailureWatch {
  public:
    QuorAllocationFailureWatch() : mStart(QuortoMarvaneAllocator::Instance().Failures()) {}
    bool Happened() const { return QuortoMarvaneAllocator::Instance().Failures() != mStart; }

  private:
    uint64_t mStart;
};
