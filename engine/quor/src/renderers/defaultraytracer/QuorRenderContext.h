#pragma once
// Quor::RenderContext: the working state of one render worker. The renderer owns one per
// worker thread, prepares every one of them before a render (prepareRender, on the calling
// thread, in thread order), and worker t then renders its tiles through context t only. Every
// shading operation receives it: the thread's random generator and jitter pair, the five
// progressive integrators, the scene's camera, acceleration structure, backgrounds, clipper
// and primitive collection (all borrowed, valid from prepareRender to the end of that
// render), the frame buffer, the region being rendered, the adaptive-tiling settings and the
// nested-media list.
//
// Three pixel spaces meet in a tile: region space ((0, 0) at the region's first pixel), image
// space (region plus the region's origin in the full image; cameras and film filters work
// here) and frame-buffer space (region plus the region's origin in the frame buffer; tiles are
// written here).
//
// The queries that shaders and lights call while they shade (irradiance, occlusion, shadows,
// transparency) are declared here too; they cast their rays through QuorRayCasting.h.
//
// Threads: only worker t touches context t during a render. The abort flag is the one field
// another thread writes (the caller's, on cancel); it is a relaxed atomic, read before every
// quad. Random numbers continue across renders: the generator is seeded once, with 0.

#include <atomic>
#include <cstdint>

#include "engine/quor/src/Core/QuorMersenneTwister.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIOROrderedList.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"

namespace Quor {

class BackgroundShader;
class Camera;
class Clipper;
class ConvexPolygon;
class Framebuffer;
class PrimitiveCollection;
class ProgressiveIntegrator2D;
class RayQueryStruct;
class IRect2D;
class Scene;
struct RayPacketQueryContext;
struct TilePlacement;
struct RayQueryContext;

class RenderContext {
  public:
    static constexpr int kTileSize = 16;
    static constexpr int kIntegratorCount = 5;
    // The integrators' roles.
    static constexpr int kDiffuseIntegrator = 0;
    static constexpr int kPhongIntegrator = 1;
    static constexpr int kContinuationIntegrator = 2;
    static constexpr int kWavelengthIntegrator = 3;
    static constexpr int kClipPolygonCapacity = 10;

    // Empty: nothing borrowed, the nested-media list at (no medium, 1.000293), the generator
    // seeded with 0, a clip polygon of 10 vertices. Throws std::bad_alloc without memory.
    RenderContext();
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Stores the renderer's five integrators, shared by all contexts, in their roles' order.
    void initialize(ProgressiveIntegrator2D* i0, ProgressiveIntegrator2D* i1,
                    ProgressiveIntegrator2D* i2, ProgressiveIntegrator2D* i3,
                    ProgressiveIntegrator2D* i4);

    // Prepares the context for one render of the region width × height whose first pixel lies
    // at (fbX, fbY) of the frame buffer and at (imageX, imageY) of an image of
    // imageWidth × imageHeight pixels. Sets up the frame buffer's tile records for that image.
    // False only when the scene has geometry but no acceleration structure could be had.
    bool prepareRender(int fbX, int fbY, int width, int height, int imageX, int imageY,
                       int imageWidth, int imageHeight, Scene* scene, Framebuffer* framebuffer,
                       bool useStackForRecursion, bool showAdaptiveTiling, float noiseThreshold,
                       int maximumSamples);

    // Renders tile number `tile` of the prepared region (tiles numbered along rows of
    // getTilesAcross()) with this thread's film filter and the scene's camera. Defined in
    // QuorRenderTile.h; instantiated by the renderer's loop bodies.
    template <class Filter, class CameraType>
    void renderTile(int tile, Filter& filter, const CameraType& camera);

    // The nearest hit of each lane of a camera packet within [mvTMin, mvTMax]: the triangle
    // tree, then the primitive collection over the lane's own range up to the tree's hit.
    // Writes mvTNear, mvTHit, mvActive, mvHitMask, mvBarycentric rows 1 and 2 and mpHits.
    void traceRayPacket(RayPacketQueryContext& packet, bool cullBackFaces);
    // What the tile loop does to a camera's packet before casting it: direction components
    // below 1e-16 in magnitude become −1e-16 when negative, else +1e-16 (so 0 and −0 give
    // +1e-16); the reciprocals follow (estimate and one Newton step); ranges [0, 1e16]; no hits.
    static void preparePacketRays(RayPacketQueryContext& packet);
    // Shades the four lanes into mResults: the eye background for a miss (all zero without
    // one), the hit's pre-shader and shader for a hit.
    void shadeRayPacket(RayPacketQueryContext& packet, BackgroundShader* eyeBackground,
                        float sampleWeight);

    // Irradiance and occlusion (inter-reflection). The many-ray estimate over n azimuth and
    // m polar strata (m = (int)(n·π + 0.5) when not given): the mean colour of the surfaces
    // hit, cosine-weighted, escaping rays adding nothing.
    float4 irradiance(const RayQueryContext& ray, int n, const float4& point, const float4& normal);
    float4 irradiance(const RayQueryContext& ray, int n, int m, const float4& point,
                      const float4& normal);
    // One cosine-weighted direction about normal from the diffuse integrator.
    float4 diffuseIrradianceDirection(const RayQueryContext& ray, const float4& normal);
    // One direction of a Phong lobe of exponent about axis, kept above the surface of normal.
    float4 phongIrradianceDirection(const RayQueryContext& ray, const float4& axis,
                                    const float4& normal, float exponent);
    // One-ray diffuse estimate.
    float4 irradiance1(const RayQueryContext& ray, const float4& point, const float4& normal,
                       const float4& geometricNormal, bool unoccludedOnly, bool skipOcclusionTest);
    // One-ray Phong-lobe estimate.
    float4 irradiancePhong1(const RayQueryContext& ray, const float4& point, const float4& normal,
                            const float4& axis, float exponent, bool skipOcclusionTest);
    // Any hit within the ray's range; leaves the ray with the range a following cast uses.
    bool isOccluded(RayQueryContext& ray);
    // False only for an image-based-light background that is constant and dark.
    bool hasIBL() const;
    bool evaluateShadowIBL(RayQueryContext& ray, float4& transmission);

    // Shadow rays and transparency. The fraction of light that reaches the ray's origin from
    // its far end, per channel, through every occluder in between.
    void inShadow(RayQueryContext& ray, float4& transmission);
    // Front-to-back composite of everything seen from origin along direction, as a child of
    // ray, stopping when the coverage reaches 0.99.
    void evaluateTransparencies(const RayQueryContext& ray, const float4& origin,
                                const float4& direction, ColorPCA& result);
    // (1 − t·a·(1 − r), 1 − t·a·(1 − g), 1 − t·a·(1 − b), 1 − t·a) for rgba = (r, g, b, a).
    static float4 generateAlphaBetaGammaTFromRGBA(const float4& rgba, float strength);

    // Raised by the renderer when the run is cancelled, on the caller's thread.
    void abort() { mbAbort.store(true, std::memory_order_relaxed); }
    bool isAborted() const { return mbAbort.load(std::memory_order_relaxed); }

    // The borrowed scene pointers of the current render; null when absent.
    Camera* getCamera() const { return mpCamera; }
    RayQueryStruct* getRayQueryStruct() const { return mpRayQueryStruct; }
    Framebuffer* getFramebuffer() const { return mpFramebuffer; }
    BackgroundShader* getEyeBackground() const { return mpEyeBackground; }
    BackgroundShader* getGlobalEnvironment() const { return mpGlobalEnvironment; }
    BackgroundShader* getIBLBackground() const { return mpIBLBackground; }
    Clipper* getClipper() const { return mpClipper; }
    PrimitiveCollection* getPrimitiveCollection() const { return mpPrimitiveCollection; }

    bool isBackfaceCulling() const { return mbBackfaceCulling; }
    // True selects the primitive collection's recursive walks, false its explicit-stack ones.
    bool getUseStackForRecursion() const { return mbUseStackForRecursion; }
    bool getShowAdaptiveTiling() const { return mbShowAdaptiveTiling; }
    float getNoiseThreshold() const { return mfNoiseThreshold; }
    int getMaximumSamples() const { return mnMaximumSamples; }
    float getRayEpsilon() const { return mfRayEpsilon; }
    double getSecondRayEpsilon() const { return mdSecondRayEpsilon; }

    // Null outside 0 … 4.
    ProgressiveIntegrator2D* getIntegrator(int i) const {
        return i >= 0 && i < kIntegratorCount ? mpIntegrators[i] : nullptr;
    }

    MersenneTwister& getRandom() { return mRandom; }
    // (next word >> 8) / 16777215, in [0, 1].
    float nextRandomFloat() { return mRandom.nextFloat(); }
    float getJitterU() const { return mfJitterU; }
    float getJitterV() const { return mfJitterV; }
    void setJitter(float u, float v) {
        mfJitterU = u;
        mfJitterV = v;
    }
    // Two fresh numbers from the generator into the jitter pair, u first.
    void drawJitter() {
        mfJitterU = nextRandomFloat();
        mfJitterV = nextRandomFloat();
    }

    IOROrderedList& getIORList() { return mIORList; }
    ConvexPolygon* getClipPolygon() const { return mpClipPolygon; }

    int getFramebufferX() const { return mnFramebufferX; }
    int getFramebufferY() const { return mnFramebufferY; }
    int getImageX() const { return mnImageX; }
    int getImageY() const { return mnImageY; }
    int getWidth() const { return mnWidth; }
    int getHeight() const { return mnHeight; }
    int getTilesAcross() const { return mnTilesAcross; }
    int getTilesDown() const { return mnTilesDown; }
    int getTileCount() const { return mnTilesAcross * mnTilesDown; }

  private:
    // Steps of renderTile. placeTile: where tile `tile` lies and which record it has, with the
    // clipping rectangle clip (image space) moved to frame-buffer space; false for an index
    // outside the region.
    bool placeTile(int tile, const IRect2D& clip, TilePlacement& place) const;
    // Paints a tile that the adaptive decision skipped: fill, then a one-pixel outline.
    void markInactiveTile(const TilePlacement& place);
    // One eye pass of a placed tile: skipped by the adaptive decision, rendered and written,
    // or cancelled (its finished row pairs written).
    enum class TilePassOutcome { Skipped, Rendered, Cancelled };
    template <class Filter, class CameraType>
    TilePassOutcome renderTilePass(Filter& filter, const CameraType& camera,
                                   const TilePlacement& place, RayPacketQueryContext& packet,
                                   int pass);
    // Casts, shades and accumulates the filter's quads of the pass until the last or a cancel,
    // counting the finished ones; true when cancelled with quads left.
    template <class Filter, class CameraType>
    bool castTileQuads(Filter& filter, const CameraType& camera, RayPacketQueryContext& packet,
                       int pass, float sampleWeight, int& finishedQuads);
    // Eye 0's alpha becomes min(1, 0.75 × (alpha 0 + alpha 1)) over width × height cells.
    static void mergeStereoAlpha(float4* eye0, const float4* eye1, int stride, int width,
                                 int height);

    Camera* mpCamera = nullptr;
    RayQueryStruct* mpRayQueryStruct = nullptr;
    Framebuffer* mpFramebuffer = nullptr;
    BackgroundShader* mpEyeBackground = nullptr;
    BackgroundShader* mpGlobalEnvironment = nullptr;
    BackgroundShader* mpIBLBackground = nullptr;
    Clipper* mpClipper = nullptr;
    IOROrderedList mIORList;
    int32_t mnFramebufferX = 0;
    int32_t mnFramebufferY = 0;
    int32_t mnImageX = 0;
    int32_t mnImageY = 0;
    int32_t mnWidth = 0;
    int32_t mnHeight = 0;
    int32_t mnTilesAcross = 0;
    int32_t mnTilesDown = 0;
    bool mbBackfaceCulling = false;
    std::atomic<bool> mbAbort{false};
    bool mbShowAdaptiveTiling = false;
    bool mbUseStackForRecursion = false;
    float mfNoiseThreshold = 0.0f;
    int32_t mnMaximumSamples = 1;
    float mfRayEpsilon = 0.0f;
    double mdSecondRayEpsilon = 0.0;
    ProgressiveIntegrator2D* mpIntegrators[kIntegratorCount] = {};
    MersenneTwister mRandom{0};
    float mfJitterU = 0.0f;
    float mfJitterV = 0.0f;
    ConvexPolygon* mpClipPolygon = nullptr;  // owned
    PrimitiveCollection* mpPrimitiveCollection = nullptr;
};

}  // namespace Quor
