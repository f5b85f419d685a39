/*
 * Loads the views of a multi-view image into a source sequence and serves tiles of the view at a
 * requested offset, synthesising views that lie between loaded ones. A tile request first brings
 * the source sequence up to date, then takes the view from the results cache, a copy of a source
 * view or a solver run, and last cuts its rectangle into one reused tile buffer. Views, results
 * and the tile buffer draw on one pool, so releasing the pool has to go together with clearing
 * what points into it. Solvers are kept per level and belong to one pair of source views at one
 * depth.
 */
#include "engine/imageinterpolator/KivImageInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/source/KivLog.h"
#include "engine/rendercore/source/texturekeys/KivTextureRequests.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/RenderState.h"

namespace {

// Not an owning pointer: the interpolator it names clears it in its destructor.
KivImageInterpolator* gImageInterpolator = nullptr;

}  // namespace

KivImageInterpolator* KivPublishedImageInterpolator() {
    return gImageInterpolator;
}

void KivPublishImageInterpolator(KivImageInterpolator* interpolator) {
    gImageInterpolator = interpolator;
}

namespace {

// Capacity reserved up front for source views and for results; both vectors can still grow beyond
// it.
constexpr size_t kViewRoom = 256;
// Host loads above this size go through the call's scratch block.
constexpr int64_t kLargestDirectLoadBytes = 4194304;
constexpr uint64_t kScratchMargin = 1024;
// A change of the view offset percentage above this counts as a new sequence and drops everything;
// a smaller one keeps the caches.
constexpr float kViewOffsetPercentageTolerance = 1e-5f;
constexpr int kFloatBits = 32;
constexpr int kEightBits = 8;

// Guards the per-level solver arrays, which have kLevelCount entries: levels 0 to 11 pass, 12 and
// -1 do not.
bool LevelInRange(int level) {
    return level >= 0 && level < KivImageInterpolator::kLevelCount;
}

// Copies a loaded buffer into a view's block, top row first, fitted to the view's width:
// a wider buffer loses its last columns, a narrower one has its last pixel repeated. The
// host writes a buffer with negative row bytes from the bottom row on.
void FitRowsInto(const RenderDrawBuffer& loaded, int32_t oldColumns, KivIISourceImage& view) {
    // Sizes are in bytes from here on, and 64-bit so that the row products cannot overflow an int.
    const int32_t pixelBytes = view.PixelBytes();
    const int32_t rows = view.Height();
    const int64_t newRowBytes = int64_t{view.Width()} * pixelBytes;
    const int64_t oldRowBytes = int64_t{oldColumns} * pixelBytes;
    // Row bytes of 0 mean tightly packed rows. A negative value gives only the direction, so its
    // absolute value is the step between rows.
    const int64_t stride = loaded.rowBytes != 0 ? std::abs(int64_t{loaded.rowBytes}) : oldRowBytes;
    // The smallest of the three keeps the copy inside both the source row and the view's row. With
    // 4-byte pixels, 5 loaded columns and a view 4 wide, 16 of 20 bytes are kept and the last
    // column is lost.
    const int64_t kept = std::min({stride, oldRowBytes, newRowBytes});
    for (int32_t y = 0; y < rows; ++y) {
        // With 3 rows and negative row bytes, view row 0 is taken from stored row 2, row 1 from
        // row 1 and row 2 from row 0.
        const int32_t sourceRow = loaded.rowBytes < 0 ? rows - 1 - y : y;
        const uint8_t* from = loaded.pixels + sourceRow * stride;
        uint8_t* to = view.fDrawBuffer.pixels + y * newRowBytes;
        std::memcpy(to, from, static_cast<size_t>(kept));
        // Without one whole pixel there is nothing to repeat, and the source of the copy below
        // would start before the row.
        if (kept < pixelBytes) continue;
        // With 4-byte pixels, 3 loaded columns and a view 4 wide, kept is 12 and the row 16 bytes:
        // one step copies bytes 8 to 11 to bytes 12 to 15.
        for (int64_t x = kept; x + pixelBytes <= newRowBytes; x += pixelBytes)
            std::memcpy(to + x, to + kept - pixelBytes, static_cast<size_t>(pixelBytes));
    }
    // The view's rows are now packed and top first, whatever the loaded layout was. Solve relies
    // on this when it computes its stride from the width alone.
    view.fDrawBuffer.rowBytes = static_cast<int32_t>(newRowBytes);
}

}  // namespace

// Keeps the address of the slot, not the state in it, so a state put there later is seen by
// WatchRenderState. The blend kernel is only described here; PrepareGPUShaders has it prepared at
// use. The closing SourceImagesChanged reserves the vectors and sets the empty offset range.
KivImageInterpolator::KivImageInterpolator(RenderState* const* currentRenderState)
    : fCurrentRenderState(currentRenderState) {
    fBlendTarget.slots = -1;
    std::snprintf(fBlendKernel.name, sizeof fBlendKernel.name, "StereoInterpolationKernel");
    fBlendKernel.kind = kKivKernelCustom;
    std::snprintf(fBlendKernel.vertexFileName, sizeof fBlendKernel.vertexFileName, "stereo_v.glsl");
    std::snprintf(fBlendKernel.fragmentFileName, sizeof fBlendKernel.fragmentFileName,
                  "stereo_f.glsl");
    std::snprintf(fBlendKernel.vertexShaderName, sizeof fBlendKernel.vertexShaderName, "main");
    std::snprintf(fBlendKernel.fragmentShaderName, sizeof fBlendKernel.fragmentShaderName, "main");
    fBlendKernel.api = kKivShadingGLSL;
    SourceImagesChanged();
}

// Views and results go before the pool whose memory they use. The published pointer is cleared
// only if it still names this object: if A and then B were published, destroying A leaves B in
// place.
KivImageInterpolator::~KivImageInterpolator() {
    fSourceSequence.clear();
    fResultsCache.clear();
    fPool.ReleaseResources();
    if (gImageInterpolator == this) gImageInterpolator = nullptr;
}

// Compares the current render state with the values seen at the last call and drops everything
// when the background type, its image count or the view offset percentage differs. With no state
// to read, the caches and the remembered values stay as they are.
void KivImageInterpolator::WatchRenderState() {
    const RenderState* state = fCurrentRenderState != nullptr ? *fCurrentRenderState : nullptr;
    if (state == nullptr) return;
    const float percentage = state->settings.viewOffsetPercent;
    if (state->backgroundImageType != fWatchedBackgroundType ||
        state->backgroundImageCount != fWatchedBackgroundCount ||
        std::fabs(percentage - fWatchedViewOffsetPercentage) > kViewOffsetPercentageTolerance) {
        writelog("INTERPOLATOR: Signaling SourceImagesChanged() . \n");
        SourceImagesChanged();
    }
    fWatchedBackgroundType = state->backgroundImageType;
    fWatchedBackgroundCount = state->backgroundImageCount;
    fWatchedViewOffsetPercentage = percentage;
}

// Makes sure each view of the key is in the source sequence at the key's level and this depth,
// loading those that are not. Views loaded before a failure stay, so the next call resumes at the
// one that failed. Stopping at the first failure also keeps a key's views in rising offset order,
// which the search for neighbours in InterpolateBetweenImages depends on.
bool KivImageInterpolator::RecacheSourceImagesIfNeeded(const KivInterpolatedTextureKey* key,
                                                       int bits) {
    writelog("INTERPOLATOR: RecacheSourceImagesIfNeeded() started. \n");
    // Has to come before the cache lookups below, since it may empty the source sequence;
    // otherwise views of the previous sequence could be found and kept.
    WatchRenderState();
    if (key == nullptr) return false;
    const size_t n = key->fViews.size();
    writelog("INTERPOLATOR: Cache check, found %d source images. \n", static_cast<int>(n));
    // A key without views has nothing to load and counts as success; the request goes on with the
    // views already held.
    if (n < 1) return true;
    // One scratch block per call, shared by its large loads and given back when it ends.
    KivImageInterpolationCustomScratchBuffer scratch(&fPool);
    // The views of one level and depth share one size: later views are fitted to those
    // loaded before, in this call or an earlier one, so that the solver never reads past one.
    int32_t referenceWidth = -1;
    for (const KivIISourceImage& loaded : fSourceSequence)
        if (loaded.fLevel == key->fLevel && loaded.BitsPerChannel() == bits) {
            referenceWidth = loaded.Width();
            break;
        }
    for (size_t i = 0; i < n; ++i) {
        // Not caught here or in RequestInterpolatedPixels, so it reaches the caller of the tile
        // request.
        if (key->fViews[i] == nullptr) throw -1;
        // The lookup includes level and depth: a view held at level 0 in 8 bits is loaded again
        // for level 1 or for 32 bits.
        if (IsTextureLODInSourceSequenceCache(*key->fViews[i], key->fLevel,
                                              static_cast<int16_t>(bits)))
            continue;
        if (!LoadView(*key, i, bits, scratch, referenceWidth)) return false;
    }
    return true;
}

// Loads one view from the host, fits it to the common width and appends it with its offset. The
// first view loaded at a level and depth sets referenceWidth for those after it. The pixels are
// copied into the view's own block before returning, because the scratch block is shared with the
// next large load.
bool KivImageInterpolator::LoadView(const KivInterpolatedTextureKey& key, size_t index, int bits,
                                    KivImageInterpolationCustomScratchBuffer& scratch,
                                    int32_t& referenceWidth) {
    const TulAbstractTextureKey& viewKey = *key.fViews[index];
    const auto depth = static_cast<int16_t>(bits);
    KivIISourceImage view(&fPool);
    RenderDrawBuffer loaded{};
    loaded.bitsPerChannel = bits;
    if (bits == kFloatBits) writelog("Raytracer requesting 32-bit pixels...\n");
    try {
        const int64_t need = CalculateMemoryNeededForFullTextureCache(viewKey, depth, key.fLevel);
        bool delivered = false;
        // A need of exactly 4194304 bytes still loads directly; one byte more uses the scratch
        // block.
        if (need <= kLargestDirectLoadBytes) {
            delivered = LoadFullTextureFromMarvane(loaded, viewKey, depth, key.fLevel);
        } else {
            void* block =
                scratch.GetScratchSpacePointerForSize(static_cast<uint64_t>(need) + kScratchMargin);
            if (block == nullptr) return false;
            // The loan covers only the load and ends with this branch. The block itself belongs to
            // the caller's scratch object, so it is still there when the rows are copied below.
            const StOverrideTextureRequestScratchMemory lend(block);
            delivered = LoadFullTextureFromMarvane(loaded, viewKey, depth, key.fLevel);
        }
        // A load that reports success without pixels has nothing to copy.
        if (!delivered || loaded.pixels == nullptr) return false;
    } catch (...) {
        // Any exception from sizing, scratch allocation or loading becomes a plain failure, and
        // the source sequence is left unchanged.
        return false;
    }

    const int32_t width = loaded.tileRect.right - loaded.tileRect.left;
    // Only widths are fitted. Solve needs equal heights too, so a view with a different row count
    // must not enter the sequence.
    for (const KivIISourceImage& other : fSourceSequence)
        if (other.fLevel == key.fLevel && other.BitsPerChannel() == bits &&
            other.Height() != loaded.imageHeight) {
            writelog("INTERPOLATOR: a view of %d rows where the others have %d: refused\n",
                     loaded.imageHeight, other.Height());
            return false;
        }
    if (referenceWidth < 0) referenceWidth = width;
    // For a reference of 500 and a loaded width of 498, diff is 2 and both width fields grow by 2;
    // for 503 it is -3 and they shrink. The old column count is kept apart because FitRowsInto
    // needs it to know where the loaded pixels end.
    const int32_t diff = referenceWidth - width;
    const int32_t oldColumns = loaded.imageWidth;
    RenderDrawBuffer fitted = loaded;
    fitted.imageWidth += diff;
    fitted.tileRect.right += diff;
    // Leaves fitted as a pure description of the size; the pixels are written by FitRowsInto once
    // the block exists.
    fitted.pixels = nullptr;
    if (!view.AllocateForCopyOf(fitted, false)) return false;
    FitRowsInto(loaded, oldColumns, view);

    const size_t n = key.fViews.size();
    // If an equal view is already in the sequence, AddImageToSourceSequence then keeps that one
    // and its pixels. The result of that call is not needed: either way the view is present.
    view.fReplace = false;
    // A sequence of one view sits at 0, not at 0 / 0.
    view.fOffset = n > 1 ? static_cast<float>(index) / static_cast<float>(n - 1) : 0.0f;
    view.fTextureKey = viewKey;
    view.fLevel = key.fLevel;
    AddImageToSourceSequence(view);
    return true;
}

// Equality is decided by KivIISourceImage. False covers both an equal view that was kept and one
// that was replaced; only a real addition updates the offset range.
bool KivImageInterpolator::AddImageToSourceSequence(const KivIISourceImage& view) {
    for (KivIISourceImage& source : fSourceSequence) {
        if (!(source == view)) continue;
        if (view.fReplace) source = view;
        return false;
    }
    KivIISourceImage& added = fSourceSequence.emplace_back(view);
    added.fReplace = true;
    RecalcImageRange();
    return true;
}

// Spans the source views of all levels and depths together. An empty sequence gives a minimum of
// 1e10 and a maximum of -1e10, so no offset passes the range test.
void KivImageInterpolator::RecalcImageRange() {
    fMinimumOffset = 1e10f;
    fMaximumOffset = -1e10f;
    for (const KivIISourceImage& source : fSourceSequence) {
        fMinimumOffset = std::min(fMinimumOffset, source.fOffset);
        fMaximumOffset = std::max(fMaximumOffset, source.fOffset);
    }
}

// Matches the key alone, at whatever level and depth the view was loaded.
bool KivImageInterpolator::IsTextureInSourceSequenceCache(const TulAbstractTextureKey& key) const {
    return std::any_of(fSourceSequence.begin(), fSourceSequence.end(),
                       [&](const KivIISourceImage& v) { return v.MatchesTextureKey(key); });
}

bool KivImageInterpolator::IsTextureLODInSourceSequenceCache(const TulAbstractTextureKey& key,
                                                             int16_t level, int16_t bits) const {
    return std::any_of(fSourceSequence.begin(), fSourceSequence.end(),
                       [&](const KivIISourceImage& v) {
                           return v.MatchesTextureKeyAndLODLevel(key, level, bits);
                       });
}

// The pointer leads into fResultsCache and holds only until that vector changes, so callers copy
// the view out at once.
const KivIISourceImage* KivImageInterpolator::FindResult(float offset, int16_t bits,
                                                         int level) const {
    for (const KivIISourceImage& result : fResultsCache) {
        if (result.SameHorizontalOffsetf(offset) && result.BitsPerChannel() == bits &&
            result.fLevel == level)
            return &result;
    }
    return nullptr;
}

bool KivImageInterpolator::SearchInInterpolationResultsCache(KivIISourceImage& out, float offset,
                                                             int16_t bits, int level) const {
    const KivIISourceImage* found = FindResult(offset, bits, level);
    if (found == nullptr) return false;
    out = *found;
    return true;
}

// Tries the cheapest source first: a cached result, then a source view at the offset, then the
// solver on the two neighbours. Each newly made view is cached under its offset, level and depth.
// False leaves the sequence and the cache as they were.
bool KivImageInterpolator::InterpolateBetweenImages(KivIISourceImage& out, float offset,
                                                    int16_t bits, int level) {
    if (!LevelInRange(level) || fSourceSequence.size() < 2) return false;
    // This range takes in views of other levels and depths, so passing it does not prove that a
    // pair exists; the neighbour search below decides that.
    if (offset < fMinimumOffset || offset > fMaximumOffset) return false;
    if (SearchInInterpolationResultsCache(out, offset, bits, level)) {
        writelog("Image found in interpolation results cache! Size is %d %d\n", out.Width(),
                 out.Height());
        return true;
    }
    const auto exact = std::find_if(fSourceSequence.begin(), fSourceSequence.end(),
                                    [&](const KivIISourceImage& v) {
                                        return v.SameHorizontalOffsetf(offset) &&
                                               v.BitsPerChannel() == bits && v.fLevel == level;
                                    });
    KivIISourceImage result(&fPool);
    if (exact != fSourceSequence.end()) {
        if (!result.AllocateForCopyOf(*exact, true)) {
            writelog("ERROR: Error in output buffer allocation!\n");
            return false;
        }
    } else {
        std::vector<size_t> candidates;
        // The sequence mixes levels and depths, so neighbours are looked for among the matching
        // views only, in the order they were loaded.
        for (size_t i = 0; i < fSourceSequence.size(); ++i)
            if (fSourceSequence[i].BitsPerChannel() == bits && fSourceSequence[i].fLevel == level)
                candidates.push_back(i);
        if (candidates.size() < 2) return false;
        const KivIISourceImage* a = nullptr;
        const KivIISourceImage* b = nullptr;
        for (size_t k = 0; k + 1 < candidates.size() && a == nullptr; ++k) {
            const KivIISourceImage& left = fSourceSequence[candidates[k]];
            const KivIISourceImage& right = fSourceSequence[candidates[k + 1]];
            // With views at 0, 0.25, 0.5, 0.75 and 1, an offset of 0.3 picks the pair 0.25 and
            // 0.5.
            if (left.fOffset <= offset && offset <= right.fOffset) {
                a = &left;
                b = &right;
            }
        }
        if (a == nullptr) return false;
        if (!Solve(*a, *b, offset, level, result)) return false;
    }
    // Stored as requested, so that the next request for this offset finds the result in the cache.
    result.fOffset = offset;
    // The GL background draws 8-bit results; the ray tracer asks for 32 bits, which get no
    // texture. A failed upload leaves the result without one.
    result.PushToTheGPU();
    writelog("Image interpolated, pushed to GPU and interpolation results cache! Size is %d %d\n",
             result.Width(), result.Height());
    fResultsCache.push_back(result);
    writelog("Interpolation cache size: %d images!\n", static_cast<int>(fResultsCache.size()));
    out = result;
    return true;
}

// The pixels handed out lie in the single tile buffer, so the next request overwrites or replaces
// them. On failure the tile's pixel pointer is left as it was.
bool KivImageInterpolator::RequestInterpolatedPixels(const KivInterpolatedTextureKey* key,
                                                     RenderDrawBuffer* tile) {
    if (key == nullptr || tile == nullptr) return false;
    const KivVRect& rect = tile->tileRect;
    writelog("\tRequestInterpolatedPixels- BEGIN\n");
    writelog("\tRequestInterpolatedPixels- Normalized Offset is %f\n",
             static_cast<double>(key->fOffset));
    writelog("\tRequestInterpolatedPixels- LOD %d\n", key->fLevel);
    writelog("\tRequestInterpolatedPixels- tileRect is [%d %d]x[%d %d]\n", rect.left, rect.right,
             rect.top, rect.bottom);
    writelog("\tRequestInterpolatedPixels- BPP is [%d]\n", tile->bitsPerChannel);
    if (tile->bitsPerChannel == kFloatBits)
        writelog("\ttRequestInterpolatedPixels - Raytracer requesting pixels!\n");

    const auto bits = static_cast<int16_t>(tile->bitsPerChannel);
    // Comes before the view is fetched, because a changed sequence releases the pool's memory and
    // with it the pixels of any view taken earlier.
    if (!RecacheSourceImagesIfNeeded(key, bits)) return false;
    KivIISourceImage view(&fPool);
    if (!SearchInInterpolationResultsCache(view, key->fOffset, bits, key->fLevel) &&
        !InterpolateBetweenImages(view, key->fOffset, bits, key->fLevel))
        return false;
    // The row count serves as the check that the request and the view mean the same level of
    // detail.
    if (tile->imageHeight != view.Height()) {
        writelog("Error: wrong LOD?!\n");
        return false;
    }
    if (tile->bitsPerChannel != view.BitsPerChannel()) {
        writelog("Error: Discrepancy in pixel bit depth!\n");
        return false;
    }

    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    if (w < 1 || h < 1) return false;
    const int32_t pixelBytes = view.PixelBytes();
    const int64_t tileRowBytes = int64_t{pixelBytes} * w;
    const auto wanted = static_cast<uint64_t>(2 * tileRowBytes * h);
    // The buffer only grows; smaller tiles reuse it. A 64 by 64 tile with 4-byte pixels has rows
    // of 256 bytes and asks for 2 * 256 * 64 = 32768 bytes.
    if (wanted > fTileBufferBytes) {
        fPool.DeallocateMemoryBuffer(fTileBuffer);
        fTileBuffer = static_cast<uint8_t*>(fPool.AllocateMemoryBuffer(wanted));
        // A size of 0 after a failed allocation makes the next request try again instead of using
        // a null buffer.
        fTileBufferBytes = fTileBuffer != nullptr ? wanted : 0;
        if (fTileBuffer == nullptr) return false;
    }
    tile->rowBytes = static_cast<int32_t>(tileRowBytes);

    // Only the part of the rectangle inside the view is read; the rest of the tile is 0.
    const int64_t viewRowBytes = view.fDrawBuffer.rowBytes;
    // For columns -8 to 56 of a view 500 wide with 4-byte pixels, the clamped range is 0 to 56: 32
    // bytes are skipped and 224 copied, filling the 256-byte row.
    const int32_t firstColumn = std::clamp(rect.left, 0, view.Width());
    const int32_t lastColumn = std::clamp(rect.right, 0, view.Width());
    const int64_t skipped = int64_t{firstColumn - rect.left} * pixelBytes;
    const int64_t copied = int64_t{lastColumn - firstColumn} * pixelBytes;
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* to = fTileBuffer + r * tileRowBytes;
        std::memset(to, 0, static_cast<size_t>(tileRowBytes));
        const int32_t viewRow = rect.top + r;
        // Has to precede the copy: for a rectangle wholly right of the view, both columns clamp to
        // the width, copied is 0 and skipped is negative.
        if (viewRow < 0 || viewRow >= view.Height() || copied <= 0) continue;
        const uint8_t* from =
            view.fDrawBuffer.pixels + viewRow * viewRowBytes + int64_t{firstColumn} * pixelBytes;
        std::memcpy(to + skipped, from, static_cast<size_t>(copied));
    }
    tile->pixels = fTileBuffer;
    writelog("\tRequestInterpolatedPixels- END!\n");
    return true;
}

// The level must already be checked, as it indexes the solver arrays directly.
// InterpolateBetweenImages does that and also guarantees that the offset lies between a and b.
bool KivImageInterpolator::Solve(const KivIISourceImage& a, const KivIISourceImage& b, float offset,
                                 int level, KivIISourceImage& result) {
    // The pair loaded at one level and depth shares one size; anything else would make the
    // solver read past the smaller view.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.fDrawBuffer.pixels == nullptr ||
        b.fDrawBuffer.pixels == nullptr)
        return false;
    RenderDrawBuffer description = a.fDrawBuffer;
    description.pixels = nullptr;
    if (!result.AllocateForCopyOf(description, false)) {
        writelog("ERROR: Error in output buffer allocation!\n");
        return false;
    }
    result.fLevel = a.fLevel;
    writelog("Launching KRONOS interpolators...\n");
    const int bits = a.BitsPerChannel();
    SolverRecord& record = fSolverRecords[level];
    // An exact comparison is enough, since the offsets come from the stored views. A fresh record
    // has 0 bits and so never matches a supported depth. Both solver kinds are dropped because the
    // depth may be what changed.
    if (record.left != a.fOffset || record.right != b.fOffset || record.bits != bits) {
        f8BitSolvers[level].reset();
        fFloatSolvers[level].reset();
        record = SolverRecord{a.fOffset, b.fOffset, bits};
    }
    if (bits != kEightBits && bits != kFloatBits) return false;
    const int stride = a.Width() * a.PixelBytes();
    // Position inside the pair, from 0 at a to 1 at b: offset 0.3 between 0.25 and 0.5 gives 0.2.
    // Two views at the same offset do not get here, because that offset is already taken by the
    // exact match.
    const double t = (offset - a.fOffset) / (b.fOffset - a.fOffset);
    bool solved = false;
    try {
        if (bits == kEightBits) {
            // Made on the first use of the pair; further offsets between the same two views go
            // straight to GetInterpolatedImage.
            if (f8BitSolvers[level] == nullptr)
                f8BitSolvers[level] =
                    std::make_unique<Solver8>(a.Height(), a.Width(), a.fDrawBuffer.pixels, stride,
                                              b.fDrawBuffer.pixels, stride, nullptr, 0, nullptr, 0);
            solved =
                f8BitSolvers[level]->GetInterpolatedImage(t, result.fDrawBuffer.pixels, stride);
        } else {
            const auto pixels = [](const KivIISourceImage& v) {
                return reinterpret_cast<float*>(v.fDrawBuffer.pixels);
            };
            if (fFloatSolvers[level] == nullptr)
                fFloatSolvers[level] =
                    std::make_unique<SolverFloat>(a.Height(), a.Width(), pixels(a), stride,
                                                  pixels(b), stride, nullptr, 0, nullptr, 0);
            solved = fFloatSolvers[level]->GetInterpolatedImage(t, pixels(result), stride);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory fails this one view. If construction threw, the solver slot is
        // still empty and the next request tries again; other exceptions pass through.
        solved = false;
    }
    writelog("KRONOS interpolators are done.\n");
    return solved;
}

// Records are reset with the solvers. A new sequence usually has the same offsets, so an old
// solver left in place would match its record and be used for the wrong images.
void KivImageInterpolator::DeleteSolvers() {
    for (int level = 0; level < kLevelCount; ++level) {
        f8BitSolvers[level].reset();
        fFloatSolvers[level].reset();
        fSolverRecords[level] = SolverRecord{};
    }
}

// Results are cleared before the pool frees their pixels. The tile buffer also comes from the
// pool, so its pointer and size are reset; otherwise the next tile would be written to released
// memory. Source views are not touched here, which is why SourceImagesChanged clears them first.
void KivImageInterpolator::DropResultsAndMemory() {
    fResultsCache.clear();
    fPool.ReleaseResources();
    fTileBuffer = nullptr;
    fTileBufferBytes = 0;
}

// Order matters: views and solvers go first, then the results and the pool's memory, and the range
// is recalculated last, on the empty sequence. Afterwards the next recache loads every view again.
void KivImageInterpolator::SourceImagesChanged() {
    writelog("INTERPOLATOR: Smashing everything, deleting all the allocated memory\n");
    fSourceSequence.clear();
    DeleteSolvers();
    if (fSourceSequence.capacity() < kViewRoom) fSourceSequence.reserve(kViewRoom);
    if (fResultsCache.capacity() < kViewRoom) fResultsCache.reserve(kViewRoom);
    DropResultsAndMemory();
    RecalcImageRange();
    writelog("INTERPOLATOR: Deallocation complete\n");
}

void KivImageInterpolator::ReleaseGPUResources() {
    if (fBlendFramebuffer != static_cast<int32_t>(kKivMPNoGLName))
        RCONTEXT()->DeleteRenderTarget(fBlendFramebuffer);
    fBlendTarget.ReleaseGPUResources();
    fBlendKernel.ReleaseGPUResources();
    DropResultsAndMemory();
}

// The tile is left untouched when no interpolator is published; a null key or tile is turned away
// by RequestInterpolatedPixels.
bool GetInterpolatedTile(const KivInterpolatedTextureKey* key, RenderDrawBuffer* tile) {
    if (gImageInterpolator == nullptr) return false;
    return gImageInterpolator->RequestInterpolatedPixels(key, tile);
}
