#pragma once
// The image interpolator: the views of a multi-view image sequence (N views of one scene
// from N evenly spaced horizontal camera positions, side by side in one host image) loaded
// from the host at a level of detail and bit depth, and the view at any normalised
// horizontal offset between 0 (first view) and 1 (last view). View i of N sits at
// i / (N - 1); offsets within 1 / 1025 are one view. Every view produced is cached by
// offset, level and bit depth.
//
// A view at a source view's offset is a copy of it; an offset between two source views is
// synthesised by the optical-flow solver from the pair around it (one solver per level,
// kept while the pair and depth stay, so a further view of the pair costs one warp). An
// 8-bit result gets a GL texture for the GL background. Views of one level and depth share
// one size: a view of another width is fitted to the width of the views loaded before it,
// one of another height is refused. A GPU blend of exactly two views through the custom
// kernel "stereo_v.glsl" / "stereo_f.glsl" is offered too; no frame path uses it.
//
// The engine owns one interpolator and publishes it with KivPublishImageInterpolator; the ray
// tracer's in-between-view textures reach it through KivPublishedImageInterpolator. It reads the
// engine's current render state through the slot it is given, on every recache, to notice a new
// sequence.
//
// Threads: no lock. The engine calls it on the host's thread, the ray tracer's tile loads
// on worker threads one at a time under the ray tracer's texture cache lock, while the
// host's thread waits for the pass. Pixels handed out (views, tiles) stay valid until the
// next tile request, SourceImagesChanged or ReleaseGPUResources. GL textures of results are
// deleted on the thread that made them (the one with the engine's context): a drop on a
// worker thread leaves them to the next GL-thread call. The GPU blend, its preparation and
// ReleaseGPUResources run on the host's thread with the GL context current.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/imageinterpolator/KivIISourceImage.h"
#include "engine/imageinterpolator/KivImageInterpolationResourcePool.h"
#include "engine/imageinterpolator/KivInterpolatedTextureKey.h"
#include "engine/multipassgraph/KivKernel.h"
#include "engine/multipassgraph/KivMultiPassRecords.h"
#include "kronos/stereokronoslibrary/KronosStereoInterpolateProblem.h"
#include "state/source/RenderDrawBuffer.h"

class KivMasterRenderer;
struct RenderState;

class KivImageInterpolator {
  public:
    static constexpr int kLevelCount = 12;  // levels of detail 0..11

    // currentRenderState: the engine's slot of its current render state (may hold null).
    explicit KivImageInterpolator(RenderState* const* currentRenderState);
    // Gives back all memory still held.
    ~KivImageInterpolator();
    KivImageInterpolator(const KivImageInterpolator&) = delete;
    KivImageInterpolator& operator=(const KivImageInterpolator&) = delete;

    // Loads the views of the key missing at its level and this depth (8 or 32). Throws the
    // int -1 for a view slot without a key. False when a load fails.
    bool RecacheSourceImagesIfNeeded(const KivInterpolatedTextureKey* key, int bits);
    // The view at the offset: a cached result or a copy of the source view there, cached.
    bool InterpolateBetweenImages(KivIISourceImage& out, float offset, int16_t bits, int level);
    // Fills a tile request of the ray tracer: the tile's pixel pointer becomes the
    // interpolator's tile buffer holding the tile rectangle of the view at the key's offset,
    // rows top first, and its row bytes become the rectangle's width in pixels.
    bool RequestInterpolatedPixels(const KivInterpolatedTextureKey* key, RenderDrawBuffer* tile);
    // Drops views, results and all memory.
    void SourceImagesChanged();
    // Drops the GPU blend's GL objects, results and all memory; the source views dangle
    // until SourceImagesChanged, which must follow at once.
    void ReleaseGPUResources();

    // The GPU blend of exactly two source views at an offset inside their range into the
    // blend's render target; texture receives its colour texture. False when there are not
    // two views, the offset is outside, or the views, target or program cannot be prepared.
    bool InterpolateBetweenImagesGPU(unsigned int* texture, float offset);
    bool PrepareGPURenderTargets();
    bool PrepareGPUShaders(float offset);
    // Where the engine's multi-pass renderer is asked for at each use of the GPU blend (it
    // may be made and destroyed between uses).
    void SetMultiPassRendererSource(std::function<KivMasterRenderer*()> source) {
        fMasterSource = std::move(source);
    }

    // Appends a loaded view unless an equal one is there (which takes the new view's pixels
    // when its replace flag is set); false when nothing was added.
    bool AddImageToSourceSequence(const KivIISourceImage& view);
    void RecalcImageRange();
    bool IsTextureInSourceSequenceCache(const TulAbstractTextureKey& key) const;
    bool IsTextureLODInSourceSequenceCache(const TulAbstractTextureKey& key, int16_t level,
                                           int16_t bits) const;
    bool SearchInInterpolationResultsCache(KivIISourceImage& out, float offset, int16_t bits,
                                           int level) const;

    const std::vector<KivIISourceImage>& SourceSequence() const { return fSourceSequence; }
    const std::vector<KivIISourceImage>& ResultsCache() const { return fResultsCache; }
    float MinimumOffset() const { return fMinimumOffset; }
    float MaximumOffset() const { return fMaximumOffset; }
    const KivMasterImageInterpolationResourcePool& Pool() const { return fPool; }
    const KivGLRenderTarget& BlendRenderTarget() const { return fBlendTarget; }
    int32_t BlendFramebuffer() const { return fBlendFramebuffer; }
    // The pool that views made for this interpolator draw their pixels from.
    KivMasterImageInterpolationResourcePool& Pool() { return fPool; }

  private:
    void WatchRenderState();
    bool LoadView(const KivInterpolatedTextureKey& key, size_t index, int bits,
                  KivImageInterpolationCustomScratchBuffer& scratch, int32_t& referenceWidth);
    const KivIISourceImage* FindResult(float offset, int16_t bits, int level) const;
    // Synthesises the view between source views a and b into result.
    bool Solve(const KivIISourceImage& a, const KivIISourceImage& b, float offset, int level,
               KivIISourceImage& result);
    void DeleteSolvers();
    void DropResultsAndMemory();

    using Solver8 = KronosStereoInterpolateProblemInterleavedRGBA8;
    using SolverFloat = KronosStereoInterpolateProblemInterleavedRGBA32F;
    // The pair and depth a level's solver was made for.
    struct SolverRecord {
        float left = 0.0f;
        float right = 0.0f;
        int bits = 0;
    };

    KivMasterImageInterpolationResourcePool fPool;
    RenderState* const* fCurrentRenderState = nullptr;
    std::vector<KivIISourceImage> fSourceSequence;
    std::vector<KivIISourceImage> fResultsCache;
    float fMinimumOffset = 1e10f;
    float fMaximumOffset = -1e10f;
    uint8_t* fTileBuffer = nullptr;
    uint64_t fTileBufferBytes = 0;
    int32_t fWatchedBackgroundType = 0;
    int32_t fWatchedBackgroundCount = 0;
    float fWatchedViewOffsetPercentage = 0.0f;
    std::unique_ptr<Solver8> f8BitSolvers[kLevelCount];
    std::unique_ptr<SolverFloat> fFloatSolvers[kLevelCount];
    SolverRecord fSolverRecords[kLevelCount];
    std::function<KivMasterRenderer*()> fMasterSource;
    int32_t fBlendFramebuffer = static_cast<int32_t>(kKivMPNoGLName);
    KivGLRenderTarget fBlendTarget;
    KivKernel fBlendKernel;
};

// The tile from the published interpolator; false when there is none.
bool GetInterpolatedTile(const KivInterpolatedTextureKey* key, RenderDrawBuffer* tile);

// The process's one published interpolator: that of the last engine that asked for its own,
// null while there is none. An interpolator withdraws itself when it is destroyed; with
// several engines alive the last one to publish wins.
KivImageInterpolator* KivPublishedImageInterpolator();
void KivPublishImageInterpolator(KivImageInterpolator* interpolator);
