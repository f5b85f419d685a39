/*
 * Composes stereo and lens-screen images from views drawn one after another.
 * CalculateLenticularSettings decides whether a frame is multi-view and pads its width;
 * PrepareMultiViewBuffers and ViewBuffer supply the memory. For side-by-side output,
 * PlaceSideBySideEye sets up one eye's camera and span, and CopySideBySideEye resamples the drawn
 * view into the image; InterlaceLenticularView instead spreads a view over every n-th column. Both
 * read the view from fStereoTempBuffer, which also holds the kept eye, so a view must be consumed
 * before the next one is drawn there.
 */
#include "engine/gl/engine/KivGLMultiViewComposition.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivPixelPostProcessing.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

inline constexpr int kAlioscopyViewCount = 8;
inline constexpr int kMinimumViewCount = 2;

// Bits of the side-by-side mode word.
inline constexpr int32_t kSideBySideCrossEyedBit = 1;
inline constexpr int32_t kSideBySideMirrorBit = 2;        // one view of the pair is mirrored
inline constexpr int32_t kSideBySideMirrorSecondBit = 4;  // the second view, not the first
inline constexpr int32_t kSideBySideAllBit = 8;           // set in all three modes

// One view or one assembled image of at most 2048 x 2048 pixels at 4 bytes, the size of the
// engine's offscreen context.
inline constexpr uint64_t kWorkBufferBytes = 16777216;
inline constexpr int kBytesPerPixel = 4;

// The side-by-side assembly's mode word: bit 8 all three, bit 1 cross-eyed, bit 2 mirror.
int32_t SideBySideMode(KivStereoType kind) {
    switch (kind) {
        case KivStereoType::SideBySideParallel:
            return kSideBySideAllBit;
        case KivStereoType::SideBySideCrossEyed:
            return kSideBySideAllBit | kSideBySideCrossEyedBit;
        case KivStereoType::SideBySideMirrorSplit:
            // Gives 8 + 2 = 10. With bit 4 clear, PlaceSideBySideEye mirrors view 0 and leaves
            // view 1 as drawn.
            return kSideBySideAllBit | kSideBySideMirrorBit;
        default:
            return 0;
    }
}

// The face styles that are the host's picking and painting passes, never multi-view.
bool IsInternalFaceStyle(const KivRenderSettings& settings) {
    return settings.faceStyle == KivFaceStyle::FaceIDs ||
           (settings.faceStyle == KivFaceStyle::UnlitTexture && !settings.unlitTextureVisible);
}

// The truncated quotient of lenticular width and lens pitch, as a view count. A lens pitch of
// 0 (or a missing width) gives no finite quotient: the fewest views. The upper bound is the
// side-by-side matrix table, and keeps the conversion defined.
int LensViewCount(const RenderState& state) {
    const float quotient = state.printResolution / state.settings.lensPitch;
    // Tested as a float, before the cast, because converting an infinite or out-of-range float to
    // int is undefined. For example, 300 / 70 = 4.28 gives 4 views, while 300 / 0 is infinite and
    // gives 2.
    if (!std::isfinite(quotient) || quotient < kMinimumViewCount) return kMinimumViewCount;
    if (quotient >= kSideBySideCameraMatrixCount) return kSideBySideCameraMatrixCount;
    return static_cast<int>(quotient);
}

void SetMemoryError(int& error, const char* file, int line) {
    error = kKivErrOutOfMemory;
    writelog("KIV_ERROR_MEMORY set at %s:%d\n", file, line);
}

// A zero-filled work buffer, allocated on first use; false when it cannot be.
bool EnsureWorkBuffer(KivOwnedPixels& buffer) {
    // Accepts a block of whatever size is already there and records no byte count; callers that
    // need a given size use the overload below.
    if (buffer != nullptr) return true;
    auto* block = static_cast<unsigned char*>(KIV_ALLOC(kWorkBufferBytes, false));
    if (block == nullptr) return false;
    std::memset(block, 0, kWorkBufferBytes);
    buffer.reset(block);
    return true;
}

// The work buffer grown to hold at least bytes (and never less than a work buffer's size);
// held tracks its size while it has pixels. False, with the buffer as it was, when memory
// runs out.
bool EnsureWorkBuffer(KivOwnedPixels& buffer, uint64_t& held, uint64_t bytes) {
    // A block whose recorded size is 0 counts as too small, so the first request for more than 0
    // bytes replaces it.
    if (buffer != nullptr && held >= bytes) return true;
    // A 1000 x 1000 view needs 4000000 bytes but still gets 16777216; a 3000 x 2000 view gets its
    // full 24000000.
    const uint64_t size = std::max(bytes, kWorkBufferBytes);
    auto* block = static_cast<unsigned char*>(KIV_ALLOC(size, false));
    if (block == nullptr) return false;
    std::memset(block, 0, size);
    // The old block is replaced only once the new one exists, which is what keeps it intact on
    // failure. Growing does not carry the pixels over, and pointers handed out earlier are no
    // longer valid.
    buffer.reset(block);
    held = size;
    return true;
}

// The left and right padding that lines a tile's edges up with the view pattern, which
// repeats every n columns.
void PadTileToViewPattern(const RenderDrawBuffer& buffer, int n, KivLenticularSettings& settings,
                          int& width) {
    const int32_t left = buffer.tileRect.left;
    const int32_t right = buffer.tileRect.right;
    const int32_t remainderLeft = std::abs(left % n);
    const int32_t remainderRight = std::abs(right % n);
    // Moves the left edge down to a multiple of n. With n = 5, left = 12 has remainder 2 and is
    // padded by 2 to start at 10; left = -3 has remainder 3 and is padded by 5 - 3 = 2 to start at
    // -5.
    if (remainderLeft > 0) settings.fPadding.left = left > 0 ? remainderLeft : n - remainderLeft;
    if (remainderRight > 0) {
        // Moves the right edge up to a multiple of n: with n = 5, right = 23 gets 5 - 3 = 2
        // columns and ends at 25, while right = -3 gets 3 and ends at 0.
        settings.fPadding.right = right > 0 ? n - remainderRight : remainderRight;
    }
    settings.fHasPadding = remainderLeft > 0 || remainderRight > 0;
    // The padded width is a whole number of patterns: the tile from 12 to 23 grows from 11 to 15
    // columns, three groups of 5.
    width += settings.fPadding.left + settings.fPadding.right;
    writelog("\n-- Lenticular rendering mode ON!..\n");
}

}  // namespace

KivGLMultiViewComposition::KivGLMultiViewComposition()
    : fMultiViewState(boost::make_shared<MultiViewState>()) {}

KivGLMultiViewComposition::~KivGLMultiViewComposition() = default;

// ----- The frame's multi-view settings -----------------------------------------------------------

int KivGLMultiViewComposition::GetLenticularCount(const KivGLFrameContext& frame) {
    if (frame.fState == nullptr) return kMinimumViewCount;
    const KivRenderSettings& settings = frame.fState->settings;
    if (settings.stereoType == KivStereoType::Alioscopy) return kAlioscopyViewCount;
    return LensViewCount(*frame.fState);
}

int KivGLMultiViewComposition::SingleViewCount(const KivGLFrameContext& frame) {
    // Red-blue is a pair whatever the lens values say; every other type takes the lens quotient.
    // The frame's state must be present here, unlike in GetLenticularCount.
    return frame.fState->settings.stereoType == KivStereoType::RedBlue
               ? kMinimumViewCount
               : LensViewCount(*frame.fState);
}

void KivGLMultiViewComposition::CalculateLenticularSettings(const KivGLFrameContext& frame,
                                                            const RenderDrawBuffer* buffer,
                                                            KivLenticularSettings* settings,
                                                            int& width) {
    if (settings == nullptr) return;
    *settings = KivLenticularSettings{};
    if (frame.fState == nullptr) return;
    const KivRenderSettings& primary = frame.fState->settings;
    const KivStereoType kind = primary.stereoType;
    const int n = GetLenticularCount(frame);
    const bool alioscopy = kind == KivStereoType::Alioscopy;
    const bool sideBySide = KivIsSideBySideStereo(kind);
    const bool hasPixels = buffer != nullptr && buffer->pixels != nullptr;

    // Red-blue stereo is not among these types, so it leaves fMultiViewOn false. The eight-view
    // type qualifies without host pixels; the others need a pixel buffer to be assembled into.
    const bool multiView = primary.stereoOn && !IsInternalFaceStyle(primary) &&
                           (kind == KivStereoType::VerticalInterlaced || sideBySide || alioscopy) &&
                           frame.fState->targetKind == KivTargetKind::OrdinaryFrame &&
                           (hasPixels || alioscopy);

    // width changes here and nowhere else in this function. A single requested view and the
    // eight-view type keep the tile's own width.
    if (multiView && primary.singleStereoView == 0 && !alioscopy && buffer != nullptr)
        PadTileToViewPattern(*buffer, n, *settings, width);

    // The fields from here on are filled in even when multi-view is off, so a caller has to look
    // at fMultiViewOn before acting on the others.
    settings->fMultiViewOn = multiView;
    // A side-by-side image has two views, although the padding above was worked out with the lens
    // count n; PlaceSideBySideEye takes the left padding off again.
    settings->fViewCount = sideBySide ? kMinimumViewCount : n;
    settings->fQuality = static_cast<int16_t>(frame.fState->renderQuality);
    settings->fSideBySide = sideBySide;
    settings->fSideBySideMode = SideBySideMode(kind);
    settings->fAlioscopy = alioscopy;
}

float KivGLMultiViewComposition::EyePosition(int view, int count) {
    // Spreads the views evenly from 1 for view 0 down to -1 for the last: with 8 views, view 1
    // sits at 1 - 2 / 7, about 0.71. count must be at least 2, or the divisor is 0.
    return 1.0f - 2.0f * static_cast<float>(view) / static_cast<float>(count - 1);
}

void KivGLMultiViewComposition::UpdateStereoCameras(KivGLFrameContext& frame) {
    KivGLFrameCameras& cameras = frame.fCameras;
    // Both eye cameras are created before the early return, so they exist afterwards even when
    // there is no centre camera to derive them from.
    if (cameras.fLeftEyeCamera == nullptr) cameras.fLeftEyeCamera = boost::make_shared<TulCamera>();
    if (cameras.fRightEyeCamera == nullptr)
        cameras.fRightEyeCamera = boost::make_shared<TulCamera>();
    if (cameras.fCenterCamera == nullptr || frame.fState == nullptr) return;
    const KivRenderSettings& s = frame.fState->settings;
    const bool redBlue = s.stereoType == KivStereoType::RedBlue;
    // The right eye is at 1 and the left at -1, the two ends of the range that EyePosition covers.
    cameras.fCenterCamera->CreateEyeCameraForStereo(
        cameras.fRightEyeCamera, 1.0f, s.stereoConvergence, s.stereoSeparation, redBlue, 1.0f);
    cameras.fCenterCamera->CreateEyeCameraForStereo(
        cameras.fLeftEyeCamera, -1.0f, s.stereoConvergence, s.stereoSeparation, redBlue, 1.0f);
}

bool KivGLMultiViewComposition::FrameIsRaytracedOnly(const KivGLFrameContext& frame) {
    if (frame.fState == nullptr) return false;
    bool needsGL = false;
    bool needsRaytrace = false;
    KivRenderStateNeedsGLAndRaytraceBlending(*frame.fState, &needsGL, &needsRaytrace);
    // A frame that needs neither kind of drawing answers false, not true.
    return !needsGL && needsRaytrace;
}

bool KivGLMultiViewComposition::FrameHasGLPart(const KivGLFrameContext& frame) {
    return (frame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) != 0;
}

void KivGLMultiViewComposition::ClearViewTarget(const KivGLFrameContext& frame) {
    // Pixels that no drawing touches keep this alpha: 1 when the frame's flags ask for inverted
    // alpha, 0 otherwise.
    const float alpha =
        (frame.fAnalysis.fRenderAnalysisFlags & KIV_POSTPROCESS_INVERT_ALPHA) != 0 ? 1.0f : 0.0f;
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, alpha);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
}

bool KivGLMultiViewComposition::FitsWorkBuffer(int64_t width, int64_t height) {
    // The signs are checked first because a negative size would turn into a huge unsigned one. The
    // limit is inclusive: 2048 x 2048 fits exactly, 2049 x 2048 does not.
    return width >= 0 && height >= 0 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel <=
               kWorkBufferBytes;
}

// ----- The view being drawn ----------------------------------------------------------------------

KivGLMultiViewComposition::ViewInProgress::ViewInProgress(MultiViewState* state, int view,
                                                          int count)
    : fState(state) {
    // Publishes the view through the shared state for as long as this object lives.
    if (fState != nullptr) *fState = MultiViewState{true, view, count};
}

KivGLMultiViewComposition::ViewInProgress::~ViewInProgress() {
    // Resets to "no view" and does not restore an earlier value, so these objects must not be
    // nested on one state. Running in the destructor, it also clears the state when drawing the
    // view throws.
    if (fState != nullptr) *fState = MultiViewState{false, 0, 0};
}

// ----- The kept eye ------------------------------------------------------------------------------

bool KivGLMultiViewComposition::PrepareKeptEye(KivGLFrameContext& frame, int& error, int width,
                                               int height) {
    RenderDrawBuffer& output = frame.fRecord->destination;
    // Accepts up to 8 bits per channel, or 32, which is turned into 8 below. A depth in between,
    // such as 16, is refused with the out-of-memory code.
    if (output.bitsPerChannel > 8 && output.bitsPerChannel != 32) {
        writelog("More than 8 BPP requested for stereo & GL, bailing!\n");
        SetMemoryError(error, __FILE__, __LINE__);
        return false;
    }
    // The kept eye holds a whole tile, however large: a large tile is drawn whole, as a mono
    // frame is. The frame's checks bound the tile's pixels.
    if (!FitsWorkBuffer(width, height))
        writelog("WARNING: stereo view %d x %d is larger than the engine's context\n", width,
                 height);
    // Negative sizes count as 0, and the factors are widened before multiplying: 40000 x 40000 x 4
    // is 6400000000, more than 32 bits can hold.
    const uint64_t eyeBytes = static_cast<uint64_t>(std::max(width, 0)) *
                              static_cast<uint64_t>(std::max(height, 0)) * kBytesPerPixel;
    if (!EnsureWorkBuffer(fStereoTempBuffer, fStereoTempBufferBytes, eyeBytes)) {
        SetMemoryError(error, __FILE__, __LINE__);
        return false;
    }
    // Rewrites the record's own destination, so later readers of the frame see an 8-bit buffer:
    // 1024 pixels at 16 bytes, 16384 per row, become 4096. It comes after the checks and the
    // allocation so that a failure leaves the description as it was.
    if (output.bitsPerChannel == 32) {
        output.bitsPerChannel = 8;
        output.rowBytes /= 4;
    }
    return true;
}

bool KivGLMultiViewComposition::TakeKeptEye() {
    const bool kept = fEyeKept;
    // Reading the flag uses it up: a second call answers false until an eye is kept again.
    fEyeKept = false;
    return kept;
}

// ----- Side-by-side and lenticular assembly ------------------------------------------------------

unsigned char* KivGLMultiViewComposition::PrepareMultiViewBuffers(KivGLFrameContext& frame,
                                                                  int& error, size_t imageBytes) {
    if (fStereoTempBuffer == nullptr) {
        if (!EnsureWorkBuffer(fStereoTempBuffer)) {
            SetMemoryError(error, __FILE__, __LINE__);
            return nullptr;
        }
        frame.fCameras.fLeftEyeCamera = boost::make_shared<TulCamera>();
    }
    // The buffer belongs to this object but the camera to the frame, so a frame can arrive without
    // a camera while the buffer is already there.
    if (frame.fCameras.fLeftEyeCamera == nullptr)
        frame.fCameras.fLeftEyeCamera = boost::make_shared<TulCamera>();
    // A reused result buffer still holds the previous image; it is zeroed only when newly
    // allocated.
    if (!EnsureWorkBuffer(fTemporaryLenticularResultBuffer, fTemporaryLenticularResultBufferBytes,
                          imageBytes)) {
        SetMemoryError(error, __FILE__, __LINE__);
        return nullptr;
    }
    return fTemporaryLenticularResultBuffer.get();
}

unsigned char* KivGLMultiViewComposition::ViewBuffer(int& error, uint64_t bytes) {
    if (!EnsureWorkBuffer(fStereoTempBuffer, fStereoTempBufferBytes, bytes)) {
        SetMemoryError(error, __FILE__, __LINE__);
        return nullptr;
    }
    // The pointer holds until a larger request replaces the block or DeleteWorkBuffers drops it.
    return fStereoTempBuffer.get();
}

KivSideBySideSpan KivGLMultiViewComposition::PlaceSideBySideEye(
    KivGLFrameContext& frame, const RenderDrawBuffer& buffer, const KivLenticularSettings& settings,
    int i) {
    const int n = kMinimumViewCount;
    const int32_t m = settings.fSideBySideMode;
    const KivRenderSettings& s = frame.fState->settings;
    const float documentWidth =
        static_cast<float>(buffer.documentRect.right - buffer.documentRect.left);
    const float gap = s.sideBySideGap;
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    // With two views t equals i, so view 0 is drawn from -1 and view 1 from 1; the cross-eyed bit
    // swaps them.
    const float eye = (m & kSideBySideCrossEyedBit) != 0 ? 1.0f - 2.0f * t : 2.0f * t - 1.0f;
    const bool odd = (i % 2) == 1;
    const bool swapped = (m & kSideBySideMirrorSecondBit) != 0;
    KivSideBySideSpan span;
    // Picks one view of the pair: with the second-view bit clear, view 0 matches (odd and swapped
    // both false); with it set, view 1 does.
    span.fMirrored = (m & kSideBySideMirrorBit) != 0 && (odd == swapped);
    const float widthScale = (m & kSideBySideAllBit) != 0 ? 1.0f : static_cast<float>(n);
    // fLeftEyeCamera serves as the working camera for both views, so view i must be drawn before
    // the next view is placed.
    frame.fCameras.fCenterCamera->CreateEyeCameraForStereo(frame.fCameras.fLeftEyeCamera, eye,
                                                           s.stereoConvergence, s.stereoSeparation,
                                                           false, widthScale);
    int viewWidth = 0;
    float scale = 0.0f;
    int gapPixels = 0;
    if (gap > 0.0f) {
        // Each view gives up half the gap. A document 1000 wide with a gap of 20 gives 500 - 10 =
        // 490 pixels per view, and 490 + 20 + 490 fills the 1000 again. The scale is then 0.49
        // instead of 0.5.
        viewWidth = static_cast<int>(KivRoundF(documentWidth / n - gap / 2.0f));
        scale = documentWidth > 0.0f ? static_cast<float>(viewWidth) / documentWidth : 0.0f;
        gapPixels = static_cast<int>(KivRoundF(gap));
    } else {
        viewWidth = static_cast<int>(KivRoundF(documentWidth / n));
        scale = 1.0f / n;
    }
    int place[4] = {};
    // When the camera reports nothing to place, the span goes back with just fMirrored filled in.
    if (!frame.fCameras.fLeftEyeCamera->AdjustCameraViewportForMultiview(
            i, span.fMirrored, scale, viewWidth, gapPixels, 0, buffer.documentRect, place))
        return span;
    // The span counts from the camera's tile, which the padding widened on the left; the
    // output is the unpadded tile.
    const int padLeft = settings.fHasPadding ? settings.fPadding.left : 0;
    // May turn negative when the view begins inside the padding; CopySideBySideEye clips such
    // columns.
    span.fDestinationBegin = place[0] - padLeft;
    span.fDestinationEnd = place[1] - padLeft;
    span.fSourceBegin = place[2];
    span.fSourceEnd = place[3];
    // CopySideBySideEye relies on both conditions: it divides by the destination width and clamps
    // to the last source column.
    span.fValid =
        span.fSourceEnd - span.fSourceBegin > 0 && span.fDestinationEnd > span.fDestinationBegin;
    return span;
}

void KivGLMultiViewComposition::CopySideBySideEye(const KivGLFrameContext& frame,
                                                  const KivSideBySideSpan& span, int width,
                                                  int height, unsigned char* out) const {
    const unsigned char* view = fStereoTempBuffer.get();
    const uint32_t flags = frame.fAnalysis.fRenderAnalysisFlags;
    const int d0 = span.fDestinationBegin;
    const int d1 = span.fDestinationEnd;
    const int s0 = span.fSourceBegin;
    const int s1 = span.fSourceEnd;
    const int sourceWidth = s1 - s0;
    for (int y = 0; y < height; ++y) {
        // The drawn view holds just the columns s0 to s1 - 1, tightly packed, so a row is
        // sourceWidth pixels long and s0 is its first pixel.
        const unsigned char* viewRow = view + static_cast<size_t>(y) * sourceWidth * kBytesPerPixel;
        unsigned char* outRow = out + static_cast<size_t>(y) * width * kBytesPerPixel;
        // Clips to the image, while u below is still measured from the unclipped d0, so cutting
        // off the left part does not shift the picture.
        for (int x = std::max(d0, 0); x < std::min(d1, width); ++x) {
            float u = static_cast<float>(x - d0) / static_cast<float>(d1 - d0);
            if (span.fMirrored) u = 1.0f - u;
            int source = static_cast<int>(KivRoundF(s0 + sourceWidth * u));
            // The right end would otherwise read one column too far. With 8 source columns over 4
            // output columns, x = 1 gives u = 0.25 and column 2; mirrored, x = 0 gives u = 1 and
            // column 8, pulled back to 7.
            source = std::clamp(source, s0, s1 - 1);
            // Post-processed as a copy: a view pixel may feed several output pixels.
            unsigned char pixel[kBytesPerPixel];
            std::memcpy(pixel, viewRow + static_cast<size_t>(source - s0) * kBytesPerPixel,
                        kBytesPerPixel);
            KivPostProcessRGBAUnsignedByteQuad(pixel, flags);
            std::memcpy(outRow + static_cast<size_t>(x) * kBytesPerPixel, pixel, kBytesPerPixel);
        }
    }
}

void KivGLMultiViewComposition::InterlaceLenticularView(const KivGLFrameContext& frame,
                                                        const KivLenticularViewPlace& place,
                                                        unsigned char* out) const {
    const unsigned char* view = fStereoTempBuffer.get();
    const uint32_t flags = frame.fAnalysis.fRenderAnalysisFlags;
    const int n = place.fCount;
    // Output column 0 lies this far into the lens pattern, because the padding was drawn but is
    // not part of the output.
    const int columnOffset = place.fPadLeft % n;
    for (int y = 0; y < place.fHeight; ++y) {
        const unsigned char* viewRow =
            view + static_cast<size_t>(y) * place.fRendered * kBytesPerPixel;
        unsigned char* outRow = out + static_cast<size_t>(y) * place.fWidth * kBytesPerPixel;
        for (int j = 0;; ++j) {
            // View v owns the columns where (x + columnOffset) % n equals v, so the views never
            // overwrite one another and one call for each fills the image. With n = 5 and a left
            // padding of 2, view 0 goes to columns 3, 8, 13 and so on.
            const int x = place.fView - columnOffset + j * n;
            // x grows with j, so the first column past the right edge ends the row. This is the
            // loop's only exit and needs n above 0.
            if (x >= place.fWidth) break;
            // Happens at most for j = 0, where the column falls into the left padding.
            if (x < 0) continue;
            unsigned int sum[kBytesPerPixel] = {};
            for (int k = 0; k < n; ++k) {
                // Averages the n drawn columns of group j into one output pixel. Near the right
                // edge the last column repeats: with 13 drawn columns and n = 5, group 2 reads 10,
                // 11, 12, 12, 12.
                const int column = std::min(j * n + k, place.fRendered - 1);
                unsigned char processed[kBytesPerPixel];
                std::memcpy(processed, viewRow + static_cast<size_t>(column) * kBytesPerPixel,
                            kBytesPerPixel);
                // Each pixel is processed before it is summed, so the average is taken over final
                // values. It works on a copy and leaves the drawn view unchanged.
                KivPostProcessRGBAUnsignedByteQuad(processed, flags);
                for (int c = 0; c < kBytesPerPixel; ++c)
                    sum[c] += processed[c];
            }
            // Integer division drops the fraction: a sum of 1022 over 5 columns gives 204. The
            // average never exceeds 255, so the cast loses nothing.
            for (int c = 0; c < kBytesPerPixel; ++c)
                outRow[static_cast<size_t>(x) * kBytesPerPixel + c] =
                    static_cast<unsigned char>(sum[c] / static_cast<unsigned int>(n));
        }
    }
}

// ----- The eight-view screen's renderer and release ---------------------------------------------

void KivGLMultiViewComposition::ReleaseGLObjects() {
    // The renderer object stays and can make its objects again for a later frame. This has to run
    // before DeleteLenticularRenderer, while the GL context is still current.
    if (fLenticularRenderer != nullptr) fLenticularRenderer->DeleteLenticularGLObjects();
}

void KivGLMultiViewComposition::DeleteLenticularRenderer() {
    writelog("Deleting Lenticular Renderer... \n");
    fLenticularRenderer.reset();
}

void KivGLMultiViewComposition::DeleteWorkBuffers() {
    writelog("Deleting fStereoTempBuffer...\n");
    fStereoTempBuffer.reset();
    // The byte count goes to 0 together with its pointer, so it never describes a block that is
    // gone.
    fStereoTempBufferBytes = 0;
    writelog("Deleting fTemporaryLenticularResultBuffer...\n");
    fTemporaryLenticularResultBuffer.reset();
    fTemporaryLenticularResultBufferBytes = 0;
}
