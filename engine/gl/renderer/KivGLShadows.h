#pragma once
// The shadow manager: renders the shadow maps of every shadow-casting light into one square
// depth texture, the shadow atlas, and writes into each light's KivCachedShadowParameters
// what the surface shaders need to look the shadow up (atlas texture, per-face matrices,
// tile rectangle, atlas size).
//
// Spot and infinite lights get one shadow buffer each, a point light six (a cube, faces 0 to
// 5). Buffer i of a pass sits in column i mod g, row i / g of a g × g grid of tiles, g =
// ceil(sqrt(buffer count)); the layout is observable through the matrices and fixed. At
// most kKivShadowMaxBuffers buffers share the atlas, and only the first kKivShadowMaxLights
// lights of a list are looked at: the ones after them cast no shadow.
//
// The engine owns one manager for its life: it creates the GL objects when it checks shadow
// support, asks ShadowBuffersDirty every frame, and when the maps are stale attaches the main
// camera and the light cacher's list and calls RenderShadowMap. The manager borrows both
// weakly and keeps its own copies of the lights taken at the last render.
//
// Matrices are gml matrices acting on column vectors; depth in light space is the view-space
// z divided by w, negative in front of the light. Host calling thread only, with the engine's
// GL context current; nothing locks. GL failures while creating the objects switch GL
// shadows off for the manager's life (SupportBroken).

#include <array>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivValueTypes.h"
#include "engine/gl/cache/KivCachedLightParameters.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "scene/source/KivLight.h"

class KivIShadowPassRenderer;
class TulCamera;

// Lights of a list that the manager copies; the lights after them cast no shadow.
inline constexpr int kKivShadowMaxLights = 64;
// Shadow buffers one atlas holds (six per point light, one per spot or infinite light).
inline constexpr int kKivShadowMaxBuffers = 62;
// Room for cascade splits in the box arrays; one split is used.
inline constexpr int kKivShadowMaxSplits = 4;
// Depth textures the manager has names for; only the first, the atlas, is made.
inline constexpr int kKivShadowMaxDepthTextures = 64;
// Edge of the shadow noise texture in texels.
inline constexpr int kKivShadowNoiseSize = 256;
// The atlas edge before the first valid quality: cards that need a colour attachment, others.
inline constexpr int32_t kKivShadowDefaultAtlasWithColor = 1024;
inline constexpr int32_t kKivShadowDefaultAtlasWithoutColor = 4096;
// The depth range the shadow buffers are drawn with; the surface shaders undo it.
inline constexpr double kKivShadowDepthRangeNear = 0.0009;

// The atlas edge of a shadow quality level 1 to 5 (256 to 4096 texels); 0 for any other.
int32_t KivShadowAtlasSizeForQuality(int32_t quality);

// True when the light is not image-based, its casts-shadows switch is on, it is switched on
// and its intensity is above 0.
bool LightCastsGLShadow(const KivLight& light);

// One shadow buffer of a pass.
struct KivShadowBufferDescriptor {
    uint32_t lightIndex = 0;                    // position of the light in the attached list
    KivCachedLightParameters* light = nullptr;  // the manager's copy of that light
    int32_t face = -1;                          // 0; 0 to 5 for a point light; -1: no buffer
};

class KivGLShadowManager {
  public:
    // needsColorAttachment: the shadow FBO gets a colour texture beside the depth atlas.
    explicit KivGLShadowManager(bool needsColorAttachment);
    // Does not touch GL: the owner calls DestroyGLObjects first.
    ~KivGLShadowManager();
    KivGLShadowManager(const KivGLShadowManager&) = delete;
    KivGLShadowManager& operator=(const KivGLShadowManager&) = delete;

    // ----- GL objects and state (KivGLShadows.cpp) ------------------------------------------
    // Creates what is missing of FBO, noise texture, colour texture and atlas for the
    // quality; a new quality first destroys them. Clears the suspended flag. A GL failure
    // destroys everything and sets SupportBroken.
    void InitializeGLObjects(int32_t quality);
    // Deletes every GL object that exists and clears the suspended flag; the stored quality
    // and the descriptor and light arrays stay.
    void DestroyGLObjects();
    // Stores the quality, sizes the atlas from it (a quality outside 1 to 5 keeps the size and
    // logs an error), makes the colour texture when needed and the depth texture of index
    // when it does not exist. Returns true; GL failures throw.
    bool InitializeShadowDepthTexture(int32_t index, int32_t quality);
    // Attaches depth texture index (and the colour texture) to the bound render target;
    // true when the target is complete.
    bool AttachShadowDepthTextureToCurrentFBO(int32_t index);

    // Whether the maps must be rendered again for this list and quality: never drawn, another
    // quality or list size, or a light whose shadow changed (or lost its shadow data) and that
    // casts or cast a shadow. False when the list is gone.
    bool ShadowBuffersDirty(const boost::weak_ptr<KivCachedLightList>& lights,
                            int32_t quality) const;
    void AttachLightData(const boost::weak_ptr<KivCachedLightList>& lights) { fLightList = lights; }
    void AttachKivCamera(const boost::weak_ptr<TulCamera>& camera) { fCamera = camera; }
    // Resets the shadow part of every listed record, copies the first kKivShadowMaxLights
    // lights and lays out their buffers. Returns the buffer count, or -1 when the list is gone,
    // holds an empty entry or needs more than kKivShadowMaxBuffers buffers.
    int32_t CacheLightDataIntoShadowBufferDescriptors();
    // Copies the shadow part of each cached light back into the light cacher's record.
    void UpdateExternalLightCacheWithShadowData();

    // ----- The pass (KivGLShadowsRenderPass.cpp) --------------------------------------------
    // Renders every buffer into its atlas tile and fills the lights' shadow data; stops early
    // (and writes nothing back) without casters, receivers, camera or lights.
    void RenderShadowMap(KivIShadowPassRenderer& renderer);
    // Draws the atlas as grey (depth) into the viewport rect (left, top, width, height taken
    // from its edges), for looking at it while debugging.
    void DoTestDisplayShadowMap(const KivVRect& rect) const;

    // ----- Light views and projections (KivGLShadowsLightViews.cpp) -------------------------
    // Both boxes from the attached camera; false when there is no camera or either box is not
    // valid (nothing casts, or nothing in view receives).
    bool UpdateFrustumCulledBBoxes(KivSSEBoundingBox& casters, KivSSEBoundingBox& receivers) const;
    // The buffer's light view; not written for a light kind without one.
    void CalculateLightModelViewMatrix(gml::Matrix4f& result,
                                       const KivShadowBufferDescriptor& descriptor) const;
    // The light-space (near, far) of the split-0 boxes under view into light's depth range;
    // false, nothing stored, when the receivers lie wholly behind the light.
    bool CalculateZRangesForTheLight(KivCachedLightParameters& light,
                                     const gml::Matrix4f& view) const;
    // One depth range per point light, over the faces that see receivers.
    void CalculateZRangesForPointLights();
    // The projection fitted to what casts and receives; cropScale (for infinite lights) gets
    // the crop's x and y scale. False when the receivers lie behind a spot light or point-light
    // face, or a perspective cannot be built.
    bool CalculateCroppedProjectionMatrix(gml::Matrix4f& result, const KivSSEBoundingBox& casters,
                                          const KivSSEBoundingBox& receivers,
                                          const gml::Matrix4f& view, const KivLight& light,
                                          float* cropScale, KivCachedLightParameters& copy) const;

    // ----- State ----------------------------------------------------------------------------
    int32_t BufferCount() const { return fBufferCount; }
    // Buffers that the last complete pass drew.
    int32_t RenderedBufferCount() const { return fRenderedBufferCount; }
    int32_t AtlasSize() const { return fAtlasSize; }
    int32_t ShadowQuality() const { return fShadowQuality; }
    bool SupportBroken() const { return fSupportBroken; }
    bool ShadowsSuspended() const { return fShadowsSuspended; }
    void SetShadowsSuspended(bool suspended) { fShadowsSuspended = suspended; }
    bool NeedsColorAttachment() const { return fNeedsColorAttachment; }
    uint32_t ShadowFBO() const { return fShadowFBO; }
    uint32_t AtlasTexture() const { return fDepthTextures[0]; }
    uint32_t ColorTexture() const { return fColorTexture; }
    uint32_t NoiseTexture() const { return fNoiseTexture; }
    int32_t CachedLightCount() const { return fCachedLightCount; }
    // Null before the first render.
    const KivShadowBufferDescriptor* Descriptors() const { return fDescriptors.get(); }
    const KivCachedLightParameters* CachedLights() const { return fCachedLights.get(); }
    const KivSSEBoundingBox& CastersBox() const { return fCastersBoxes[0]; }
    const KivSSEBoundingBox& ReceiversBox() const { return fReceiversBoxes[0]; }

  private:
    // The steps of the pass.
    // The atlas cleared to depth 1; the bound target is left as it was.
    bool PrepareAtlas();
    void RenderBuffers(KivIShadowPassRenderer& renderer);
    void RenderOneBuffer(KivIShadowPassRenderer& renderer, int32_t index, int32_t grid,
                         int32_t tile);
    void GiveAtlasToLightsWithoutShadows();
    // The light-space (near, far) of the split-0 boxes; false when the receivers lie behind.
    bool LightDepthRange(const gml::Matrix4f& view, float& nearDepth, float& farDepth) const;
    // The depth under view below which no point of the casters' box can lie inside a frustum
    // whose corner rays make cornerCosine with its axis; 0 with the light inside the box.
    static float NearestCasterDepth(const KivSSEBoundingBox& casters, const gml::Matrix4f& view,
                                    float cornerCosine);
    void CreateNoiseTexture();
    bool EnsureArrays();

    boost::weak_ptr<KivCachedLightList> fLightList;
    boost::weak_ptr<TulCamera> fCamera;
    uint32_t fShadowFBO = kKivNoShadowTexture;
    int32_t fAtlasSize = kKivShadowDefaultAtlasWithColor;
    uint32_t fNoiseTexture = kKivNoShadowTexture;
    std::array<KivSSEBoundingBox, kKivShadowMaxSplits> fCastersBoxes{};
    std::array<KivSSEBoundingBox, kKivShadowMaxSplits> fReceiversBoxes{};
    std::array<uint32_t, kKivShadowMaxDepthTextures> fDepthTextures{};
    uint32_t fColorTexture = kKivNoShadowTexture;
    bool fNeedsColorAttachment = false;
    int32_t fSplitCount = 1;
    mutable uint32_t fDisplayProgram = kKivNoShadowTexture;
    int32_t fBufferCount = 0;
    int32_t fRenderedBufferCount = 0;
    std::unique_ptr<KivShadowBufferDescriptor[]> fDescriptors;
    std::unique_ptr<KivCachedLightParameters[]> fCachedLights;
    int32_t fCachedLightCount = 0;
    int32_t fShadowQuality = -1;
    bool fSupportBroken = false;
    bool fShadowsSuspended = false;
};
