/*
 * Holds what a render worker needs for its tiles and carries packets of four camera rays from cast
 * to colour. prepareRender must succeed before tiles are placed, since it stores the region, the
 * tile counts and the borrowed scene pointers that the other steps read. A packet then passes
 * through preparePacketRays, traceRayPacket and shadeRayPacket in that order: the first sets
 * directions and ranges, the second turns them into hits, the third turns hits into results. The
 * jitter pair and the nested-media list belong to the context, not to a ray, so lanes are shaded
 * one after another.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"

#include <xmmintrin.h>

#include <algorithm>
#include <new>

#include "engine/quor/src/Math/QuorConvexPolygon.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderTile.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedVolumeGeometryList.h"

namespace Quor {

namespace {

constexpr float kSmallDirection = 1e-16f;
constexpr float kNoHit = 1e16f;
constexpr int kLanes = RayPacketQueryContext::kLanes;

int TileCountFor(int pixels) {
    // Rounds up so that a partly filled last tile counts: 16 pixels give 1 tile, 17 give (17 + 15)
    // / 16 = 2.
    return pixels > 0 ? (pixels + RenderContext::kTileSize - 1) / RenderContext::kTileSize : 0;
}

}  // namespace

RenderContext::RenderContext() {
    void* block = GlobalPlaceAligned(sizeof(ConvexPolygon), alignof(ConvexPolygon));
    if (block == nullptr) throw std::bad_alloc();
    try {
        // If this constructor throws, the destructor of the context does not run, so the block has
        // to be released here before the exception goes on.
        mpClipPolygon = new (block) ConvexPolygon(kClipPolygonCapacity);
    } catch (...) {
        GlobalReleaseAligned(block);
        throw;
    }
}

RenderContext::~RenderContext() {
    if (mpClipPolygon != nullptr) {
        // The polygon was built by placement new in an aligned block, so it is destroyed by hand
        // and its block goes back through the matching release call; a plain delete would not fit.
        mpClipPolygon->~ConvexPolygon();
        GlobalReleaseAligned(mpClipPolygon);
    }
}

void RenderContext::initialize(ProgressiveIntegrator2D* i0, ProgressiveIntegrator2D* i1,
                               ProgressiveIntegrator2D* i2, ProgressiveIntegrator2D* i3,
                               ProgressiveIntegrator2D* i4) {
    // The integrators stay the caller's; the destructor leaves them alone.
    mpIntegrators[0] = i0;
    mpIntegrators[1] = i1;
    mpIntegrators[2] = i2;
    mpIntegrators[3] = i3;
    mpIntegrators[4] = i4;
}

// On a false return the background and camera pointers are already those of the new scene, while
// region, tile counts and frame buffer are still those of the previous call. The context must not
// render until a later call returns true.
bool RenderContext::prepareRender(int fbX, int fbY, int width, int height, int imageX, int imageY,
                                  int imageWidth, int imageHeight, Scene* scene,
                                  Framebuffer* framebuffer, bool useStackForRecursion,
                                  bool showAdaptiveTiling, float noiseThreshold,
                                  int maximumSamples) {
    mfJitterU = mfJitterV = 0.0f;
    mbUseStackForRecursion = useStackForRecursion;

    mpEyeBackground = scene->getEyeBackgroundShaderPtr();
    mpGlobalEnvironment = scene->getGlobalEnvironmentShaderPtr();
    mpIBLBackground = scene->getIBLShaderPtr();
    mpCamera = scene->getCameraPtr();

    // Stays null for a scene without base geometry, which is not an error: traceRayPacket then
    // skips the triangle tree and tests the primitive collection alone.
    mpRayQueryStruct = nullptr;
    if (scene->getBaseGeometryInst()) {
        mpRayQueryStruct = scene->getRayQueryStruct();
        if (mpRayQueryStruct == nullptr) {
            QUOR_KIV_REPORT("[ false ]",
                            "Geometry is present, but Acceleration Structure Is Missing!");
            return false;
        }
    }

    mpPrimitiveCollection = scene->getPrimitiveCollectionRawPtr();
    mpFramebuffer = framebuffer;
    mbBackfaceCulling = scene->isEnabled(RENDER_MODE_BACKFACE_CULLING);
    mpClipper = scene->isClipperEnabled() ? scene->getClipperPtr() : nullptr;

    // Tiles are counted over the region, while the tile records below are laid out for the whole
    // image. A region of 40 × 20 pixels has 3 × 2 tiles, whatever the size of the image.
    mnTilesAcross = TileCountFor(width);
    mnTilesDown = TileCountFor(height);

    quorlog("\tQUORLOG: Total tiles in frame: %d x %d, initializing framebuffer tiles' stats...\n",
            TileCountFor(imageWidth), TileCountFor(imageHeight));
    quorlog(mpClipper != nullptr ? "\tQUORLOG: RenderContext::mpClipper is enabled.\n"
                                 : "\tQUORLOG: RenderContext::mpClipper is disabled.\n");
    // Without records the tiles simply keep no statistics.
    if (mpFramebuffer != nullptr &&
        !mpFramebuffer->prepareTileGrid(imageWidth, imageHeight, imageX, imageY))
        quorlog("\tQUORLOG: ERROR: no memory for the frame buffer's tile records.\n");

    mnFramebufferX = fbX;
    mnFramebufferY = fbY;
    mnImageX = imageX;
    mnImageY = imageY;
    mnWidth = width;
    mnHeight = height;
    // Clears a cancel left over from an earlier render, which would otherwise stop this one at its
    // first quad.
    mbAbort.store(false, std::memory_order_relaxed);
    mbShowAdaptiveTiling = showAdaptiveTiling;
    mfNoiseThreshold = noiseThreshold;
    mnMaximumSamples = maximumSamples;
    mfRayEpsilon = scene->getRayEpsilon();
    mdSecondRayEpsilon = scene->getSecondEpsilon();
    return true;
}

// Cuts tiles at the right and bottom edges down to the region. With 40 × 20 pixels, 3 tiles across
// and tile 5: ty = 1, tx = 2, first pixel (32, 16), width min(16, 8) = 8 and height min(16, 4) =
// 4.
bool RenderContext::placeTile(int tile, const IRect2D& clip, TilePlacement& place) const {
    // Must come before the division, as a region of no width has 0 tiles across. On false, place
    // is left untouched.
    if (tile < 0 || mnTilesAcross <= 0 || tile >= getTileCount()) return false;
    place.ty = tile / mnTilesAcross;
    place.tx = tile - place.ty * mnTilesAcross;
    const int x0 = kTileSize * place.tx;
    const int y0 = kTileSize * place.ty;
    place.width = std::min(kTileSize, mnWidth - x0);
    place.height = std::min(kTileSize, mnHeight - y0);
    place.imageX = mnImageX + x0;
    place.imageY = mnImageY + y0;
    place.bufferX = mnFramebufferX + x0;
    place.bufferY = mnFramebufferY + y0;
    place.record = mpFramebuffer->getTileRecordIndex(place.tx, place.ty);
    // Only the position moves, the size stays: with the image origin at 100 and the frame-buffer
    // origin at 5, a clip that starts at x = 110 starts at 15 here.
    place.writeRect =
        IRect2D(clip.getX() - mnImageX + mnFramebufferX, clip.getY() - mnImageY + mnFramebufferY,
                clip.getWidth(), clip.getHeight());
    return true;
}

void RenderContext::markInactiveTile(const TilePlacement& place) {
    const int x = place.bufferX, y = place.bufferY, w = place.width, h = place.height;
    // The fill comes first, as it covers the border pixels too and would wipe out an outline drawn
    // earlier. The edges follow the tile's cut-down size, so a partial tile is still framed.
    mpFramebuffer->fillRect(x, y, w, h, place.writeRect, kInactiveTileFill);
    mpFramebuffer->fillRect(x, y, 1, h, place.writeRect, kInactiveTileOutline);
    mpFramebuffer->fillRect(x + w - 1, y, 1, h, place.writeRect, kInactiveTileOutline);
    mpFramebuffer->fillRect(x, y, w, 1, place.writeRect, kInactiveTileOutline);
    mpFramebuffer->fillRect(x, y + h - 1, w, 1, place.writeRect, kInactiveTileOutline);
}

void RenderContext::preparePacketRays(RayPacketQueryContext& packet) {
    const __m128 small = _mm_set1_ps(kSmallDirection);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    for (int axis = 0; axis < 3; ++axis) {
        __m128 d = _mm_load_ps(packet.mvDirection[axis].data());
        // Clearing the sign bit gives the magnitude, so one comparison catches small values of
        // both signs. A NaN compares false and passes through unchanged.
        const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(signMask, d), small);
        // ±1e-16 by the sign of a negative value; zero and −0 give +1e-16.
        const __m128 negative = _mm_cmplt_ps(d, _mm_setzero_ps());
        const __m128 replacement = _mm_or_ps(small, _mm_and_ps(negative, signMask));
        // Selects per lane without a branch: the replacement where the mask is set, the old value
        // elsewhere. For (0.5, −1e-20, 0, −2) the result is (0.5, −1e-16, 1e-16, −2).
        d = _mm_or_ps(_mm_and_ps(tiny, replacement), _mm_andnot_ps(tiny, d));
        _mm_store_ps(packet.mvDirection[axis].data(), d);
        // Taken from the replaced direction, so that it is finite for a former zero and belongs to
        // the direction just stored.
        const __m128 r = _mm_rcp_ps(d);
        _mm_store_ps(packet.mvInvDirection[axis].data(),
                     _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(d, r))));
    }
    for (int k = 0; k < kLanes; ++k) {
        packet.mvHitMask[k] = 0;
        packet.mvActive[k] = 0;
        packet.mpHits[k] = nullptr;
    }
    // Resets any range narrowed earlier, so clipping has to come after this call. mvTNear is not
    // set here; traceRayPacket writes it for all lanes.
    packet.mvTMin = float4::Splat(0.0f);
    packet.mvTMax = float4::Splat(kNoHit);
    packet.mvTHit = float4::Splat(kNoHit);
}

// The stride is in bytes, hence the walk over byte pointers. Colour and eye 1 stay unchanged.
// Alphas 0.4 and 0.4 give 0.6, 1 and 0 give 0.75, and 1 and 1 give 1.5, cut to 1.
void RenderContext::mergeStereoAlpha(float4* eye0, const float4* eye1, int stride, int width,
                                     int height) {
    auto* row0 = reinterpret_cast<unsigned char*>(eye0);
    auto* row1 = reinterpret_cast<const unsigned char*>(eye1);
    for (int y = 0; y < height; ++y, row0 += stride, row1 += stride) {
        auto* a = reinterpret_cast<float4*>(row0);
        const auto* b = reinterpret_cast<const float4*>(row1);
        for (int x = 0; x < width; ++x)
            a[x][3] = std::min(1.0f, (a[x][3] + b[x][3]) * kStereoAlphaMergeFactor);
    }
}

// The tree's answer for all four lanes is copied into the packet first; the primitive collection
// then replaces it lane by lane where it finds something nearer. The packet needs its directions,
// reciprocals and ranges set beforehand.
void RenderContext::traceRayPacket(RayPacketQueryContext& packet, bool cullBackFaces) {
    alignas(16) TrianglePacket lanes;
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < kLanes; ++k) {
            lanes.mvOrigin[axis][k] = packet.mvStart[axis][k];
            lanes.mvDirection[axis][k] = packet.mvDirection[axis][k];
            lanes.mvInvDirection[axis][k] = packet.mvInvDirection[axis][k];
        }
    for (int k = 0; k < kLanes; ++k) {
        // Near and far start as the lane's own range, so without a tree the copy below still reads
        // meaningful values: a miss over the whole range.
        lanes.mvTMin[k] = lanes.mvTNear[k] = packet.mvTMin[k];
        lanes.mvTMax[k] = lanes.mvTHit[k] = packet.mvTMax[k];
        lanes.mpHits[k] = nullptr;
    }
    lanes.mnHitMask = 0;
    if (mpRayQueryStruct != nullptr)
        findNearestTriangleHits(*mpRayQueryStruct, lanes, cullBackFaces);

    for (int k = 0; k < kLanes; ++k) {
        // Bit k belongs to lane k: a mask of 5 means that lanes 0 and 2 hit.
        const bool hit = (lanes.mnHitMask >> k & 1) != 0;
        packet.mvTNear[k] = lanes.mvTNear[k];
        packet.mvTHit[k] = lanes.mvTHit[k];
        // An entry beyond the far end means an empty search and leaves the lane inactive; so does
        // a NaN in either value.
        packet.mvActive[k] = lanes.mvTNear[k] <= lanes.mvTHit[k] ? kLaneMaskSet : 0;
        packet.mvHitMask[k] = hit ? kLaneMaskSet : 0;
        packet.mpHits[k] = hit ? lanes.mpHits[k] : nullptr;
        // Row 0 is not written, as shadeRayPacket works out the first weight from u and v.
        packet.mvBarycentric[1][k] = hit ? lanes.mvU[k] : 0.0f;
        packet.mvBarycentric[2][k] = hit ? lanes.mvV[k] : 0.0f;
    }

    if (mpPrimitiveCollection == nullptr || !mpPrimitiveCollection->hasPrimitives()) return;
    // Each lane searches its own range, up to the tree's hit: primitives may lie outside the
    // tree's bounds.
    for (int k = 0; k < kLanes; ++k) {
        const float tmin = packet.mvTMin[k];
        // With a triangle hit at 7 the search ends at 7, so a primitive behind the triangle cannot
        // replace it. After a miss the full range applies again.
        const float tmax = packet.mpHits[k] != nullptr ? packet.mvTHit[k] : packet.mvTMax[k];
        // Written as a negation so that a NaN bound skips the lane as well as an empty range does.
        if (!(tmin <= tmax)) continue;
        RayQueryContext query;
        query.mvOrigin =
            float4(packet.mvStart[0][k], packet.mvStart[1][k], packet.mvStart[2][k], 1.0f);
        query.setDirection(float4(packet.mvDirection[0][k], packet.mvDirection[1][k],
                                  packet.mvDirection[2][k], 0.0f));
        query.mfTMin = tmin;
        query.mfTMax = tmax;
        Primitive* nearer =
            mbUseStackForRecursion
                ? mpPrimitiveCollection->intersects(query, *this, cullBackFaces)
                : mpPrimitiveCollection->intersectsWithStack(query, *this, cullBackFaces);
        if (nearer == nullptr) continue;
        packet.mvTHit[k] = query.mfTMax;
        // The primitive may lie in front of the tree's bounds: with entry at 5 and a primitive hit
        // at 3, keeping 5 would put the near end behind the hit. It falls back to the start of the
        // lane's range.
        packet.mvTNear[k] = std::min(packet.mvTNear[k], tmin);
        packet.mvActive[k] = kLaneMaskSet;
        packet.mvHitMask[k] = kLaneMaskSet;
        packet.mpHits[k] = nearer;
        // Clears the u and v of a triangle that the primitive has just displaced; shading then
        // sees the weights (1, 0, 0, 0).
        packet.mvBarycentric[1][k] = 0.0f;
        packet.mvBarycentric[2][k] = 0.0f;
    }
}

// Needs the masks, distances and hits of traceRayPacket. Every lane gets a result: mvActive is not
// consulted, so an inactive lane without a hit takes the background like any other miss. Lanes
// draw from one random generator, so their order affects the numbers they get.
void RenderContext::shadeRayPacket(RayPacketQueryContext& packet, BackgroundShader* eyeBackground,
                                   float sampleWeight) {
    for (int k = 0; k < kLanes; ++k) {
        packet.mnKindBits[k] = 0;
        RayQueryContext query;
        query.mvOrigin =
            float4(packet.mvStart[0][k], packet.mvStart[1][k], packet.mvStart[2][k], 1.0f);
        query.setDirection(float4(packet.mvDirection[0][k], packet.mvDirection[1][k],
                                  packet.mvDirection[2][k], 0.0f));
        const float u = packet.mvBarycentric[1][k], v = packet.mvBarycentric[2][k];
        // For u = 0.2 and v = 0.3 the weights are (0.5, 0.2, 0.3, 0).
        query.mvBarycentric = float4(1.0f - (u + v), u, v, 0.0f);
        query.mvSamplePos = float4(packet.mvSampleX[k], packet.mvSampleY[k], 0.0f, 0.0f);
        query.mnViewCount = packet.mnViewCount;
        query.mnViewIndex = packet.mnViewIndex[k];
        query.mfWeight = sampleWeight;
        query.mnDepth = 0;
        query.mfWavelength = packet.mvWavelength[k];
        query.mfTMin = packet.mvTNear[k];
        // After a hit this is the hit distance, from which initChildRay derives the footprint of a
        // child ray.
        query.mfTMax = packet.mvTHit[k];
        query.mnLane = k;
        query.mnSampleIndex = packet.mnSampleIndex;
        query.mnPass = packet.mnPass;
        query.mnPixelX = packet.mnPixelX;
        query.mnPixelY = packet.mnPixelY;
        query.mpHit = packet.mvHitMask[k] != 0 ? packet.mpHits[k] : nullptr;
        query.mfFootprint = packet.mvFootprintStart[k];
        query.mfFootprintSpread = packet.mvFootprintSlope[k];
        query.mnKindBits = packet.mnKindBits[k];

        if (packet.mvHitMask[k] == 0) {
            // Drawn before the background is tested for null, so a miss uses up two random numbers
            // either way.
            drawJitter();
            packet.mResults[k] =
                eyeBackground != nullptr ? eyeBackground->shade(query, *this) : ColorPCA{};
            continue;
        }
        // The ray may start inside volumes. Its set has to be filled before shading, because child
        // rays inherit it and only add or remove what the parent entered or left.
        TransformedVolumeGeometryList::addAllTransformedVolumeGeometriesForThisRay(query.mvOrigin,
                                                                                   query.mVolumes);
        // The list is shared by all rays of this context, so media left in it by the previous lane
        // must not carry over into this one.
        mIORList.reset(1.0f);
        if (query.mpHit == nullptr) {
            // A hit without a primitive: shown red so that it stands out.
            ColorPCA red;
            red.color = float4(1.0f, 0.0f, 0.0f, 0.0f);
            red.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
            packet.mResults[k] = red;
            continue;
        }
        shadeRayQuery(*this, query, nullptr);
        packet.mResults[k] = query.mResult;
    }
}

}  // namespace Quor
