#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivPixelPostProcessing.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivDrawBufferGeometry.h"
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

// The side-by-side assembly's mode word: bit 8 all three, bit 1 cross-eyed, bit 2 mirror.
int32_t SideBySideMode(KivStereoType kind) {
    switch (kind) {
        case KivStereoType::SideBySideParallel:
            return kSideBySideAllBit;
        case KivStereoType::SideBySideCrossEyed:
            return kSideBySideAllBit | kSideBySideCrossEyedBit;
        case KivStereoType::SideBySideMirrorSplit:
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
    if (!std::isfinite(quotient) || quotient < kMinimumViewCount) return kMinimumViewCount;
    if (quotient >= kSideBySideCameraMatrixCount) return kSideBySideCameraMatrixCount;
    return static_cast<int>(quotient);
}

}  // namespace

int KivGLEngine::GetLenticularCount() const {
    if (fFrame.fState == nullptr) return kMinimumViewCount;
    const KivRenderSettings& settings = fFrame.fState->settings;
    if (settings.stereoType == KivStereoType::Alioscopy) return kAlioscopyViewCount;
    return LensViewCount(*fFrame.fState);
}

void KivGLEngine::CalculateLenticularSettings(const RenderDrawBuffer* buffer,
                                              KivLenticularSettings* settings, int& width,
                                              int& height) {
    (void)height;
    if (settings == nullptr) return;
    *settings = KivLenticularSettings{};
    if (fFrame.fState == nullptr) return;
    const KivRenderSettings& primary = fFrame.fState->settings;
    const KivStereoType kind = primary.stereoType;
    const int n = GetLenticularCount();
    const bool alioscopy = kind == KivStereoType::Alioscopy;
    const bool sideBySide = KivIsSideBySideStereo(kind);
    const bool hasPixels = buffer != nullptr && buffer->pixels != nullptr;

    const bool multiView = primary.stereoOn && !IsInternalFaceStyle(primary) &&
                           (kind == KivStereoType::VerticalInterlaced || sideBySide || alioscopy) &&
                           fFrame.fState->targetKind == KivTargetKind::OrdinaryFrame &&
                           (hasPixels || alioscopy);

    if (multiView && primary.singleStereoView == 0 && !alioscopy && buffer != nullptr) {
        // Line the tile's edges up with the view pattern, which repeats every n columns.
        const int32_t left = buffer->tileRect.left;
        const int32_t right = buffer->tileRect.right;
        const int32_t remainderLeft = std::abs(left % n);
        const int32_t remainderRight = std::abs(right % n);
        if (remainderLeft > 0)
            settings->fPadding.left = left > 0 ? remainderLeft : n - remainderLeft;
        if (remainderRight > 0) {
            settings->fPadding.right = right > 0 ? n - remainderRight : remainderRight;
        }
        settings->fHasPadding = remainderLeft > 0 || remainderRight > 0;
        width += settings->fPadding.left + settings->fPadding.right;
        writelog("\n-- Lenticular rendering mode ON!..\n");
    }

    settings->fMultiViewOn = multiView;
    settings->fViewCount = sideBySide ? kMinimumViewCount : n;
    settings->fQuality = static_cast<int16_t>(fFrame.fState->renderQuality);
    settings->fSideBySide = sideBySide;
    settings->fSideBySideMode = SideBySideMode(kind);
    settings->fAlioscopy = alioscopy;
}

// ----- Views and work buffers ------------------------------------------------------------------

namespace {

// One view or one assembled image of at most 2048 x 2048 pixels at 4 bytes, the size of the
// engine's offscreen context.
inline constexpr uint64_t kWorkBufferBytes = 16777216;
inline constexpr int kBytesPerPixel = 4;

bool FitsWorkBuffer(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel <=
               kWorkBufferBytes;
}

void LogMemoryError(const char* file, int line) {
    writelog("KIV_ERROR_MEMORY set at %s:%d\n", file, line);
}
#define KIV_STEREO_MEMORY_ERROR(error)      \
    do {                                    \
        (error) = kKivErrOutOfMemory;       \
        LogMemoryError(__FILE__, __LINE__); \
    } while (false)

// A zero-filled work buffer, allocated on first use; false when it cannot be.
bool EnsureWorkBuffer(KivOwnedPixels& buffer) {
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
    if (buffer != nullptr && held >= bytes) return true;
    const uint64_t size = std::max(bytes, kWorkBufferBytes);
    auto* block = static_cast<unsigned char*>(KIV_ALLOC(size, false));
    if (block == nullptr) return false;
    std::memset(block, 0, size);
    buffer.reset(block);
    held = size;
    return true;
}

// The view being rendered, in the record that the renderer and the ray tracer read; all
// zero again when the view is done, also when it throws.
class ViewInProgress {
  public:
    ViewInProgress(MultiViewState* state, int view, int count) : fState(state) {
        if (fState != nullptr) *fState = MultiViewState{true, view, count};
    }
    ~ViewInProgress() {
        if (fState != nullptr) *fState = MultiViewState{false, 0, 0};
    }
    ViewInProgress(const ViewInProgress&) = delete;
    ViewInProgress& operator=(const ViewInProgress&) = delete;

  private:
    MultiViewState* fState;
};

// The eye position of view v of n: +1 for the first view, -1 for the last.
float EyePosition(int view, int count) {
    return 1.0f - 2.0f * static_cast<float>(view) / static_cast<float>(count - 1);
}

int TileWidthOf(const RenderDrawBuffer& b) {
    return b.tileRect.right - b.tileRect.left;
}
int TileHeightOf(const RenderDrawBuffer& b) {
    return b.tileRect.bottom - b.tileRect.top;
}

}  // namespace

bool KivGLEngine::TakeKeptStereoEye() {
    const bool kept = fStereoEyeKept;
    fStereoEyeKept = false;
    return kept;
}

void KivGLEngine::UpdateStereoCameras() {
    if (fFrame.fCameras.fLeftEye == nullptr)
        fFrame.fCameras.fLeftEye = boost::make_shared<TulCamera>();
    if (fFrame.fCameras.fRightEye == nullptr)
        fFrame.fCameras.fRightEye = boost::make_shared<TulCamera>();
    if (fFrame.fCameras.fCenter == nullptr || fFrame.fState == nullptr) return;
    const KivRenderSettings& s = fFrame.fState->settings;
    const bool redBlue = s.stereoType == KivStereoType::RedBlue;
    fFrame.fCameras.fCenter->CreateEyeCameraForStereo(
        fFrame.fCameras.fRightEye, 1.0f, s.stereoConvergence, s.stereoSeparation, redBlue, 1.0f);
    fFrame.fCameras.fCenter->CreateEyeCameraForStereo(
        fFrame.fCameras.fLeftEye, -1.0f, s.stereoConvergence, s.stereoSeparation, redBlue, 1.0f);
}

bool KivGLEngine::FrameIsRaytracedOnly() const {
    if (fFrame.fState == nullptr) return false;
    bool needsGL = false;
    bool needsRaytrace = false;
    KivRenderStateNeedsGLAndRaytraceBlending(*fFrame.fState, &needsGL, &needsRaytrace);
    return !needsGL && needsRaytrace;
}

bool KivGLEngine::FrameHasGLPart() const {
    return (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_RENDER_NEEDS_OPENGL) != 0;
}

void KivGLEngine::ClearViewTarget() {
    const float alpha =
        (fFrame.fAnalysis.fRenderAnalysisFlags & KIV_POSTPROCESS_INVERT_ALPHA) != 0 ? 1.0f : 0.0f;
    RCONTEXT()->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, alpha);
    RCONTEXT()->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
}

void KivGLEngine::RenderStereo(int& error, int width, int height) {
    error = kKivNoError;
    fStereoEyeKept = false;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    // The ray tracer makes an anaglyph from the centre camera itself, but no interlaced rows:
    // those take the two eyes' passes below.
    const KivStereoType kind = fFrame.fState->settings.stereoType;
    if (FrameIsRaytracedOnly() && kind != KivStereoType::HorizontalInterlaced) {
        RenderCameraView(error, fFrame.fCameras.fCenter, nullptr);
        return;
    }
    if (!PrepareKeptEyeBuffer(error, width, height)) return;
    UpdateStereoCameras();
    writelog(">> STEREO Rendering LEFT view %d x %d\n", width, height);
    if (FrameHasGLPart()) {
        RenderStereoEyesWithGL(error, width, height);
    } else {
        RenderStereoEyesRaytraced(error, width, height, kind);
    }
}

bool KivGLEngine::PrepareKeptEyeBuffer(int& error, int width, int height) {
    RenderDrawBuffer& output = fFrame.fRecord->destination;
    if (output.bitsPerChannel > 8 && output.bitsPerChannel != 32) {
        writelog("More than 8 BPP requested for stereo & GL, bailing!\n");
        KIV_STEREO_MEMORY_ERROR(error);
        return false;
    }
    // The kept eye holds a whole tile, however large: a large tile is drawn whole, as a mono
    // frame is. The frame's checks bound the tile's pixels.
    if (!FitsWorkBuffer(width, height))
        writelog("WARNING: stereo view %d x %d is larger than the engine's context\n", width,
                 height);
    const uint64_t eyeBytes = static_cast<uint64_t>(std::max(width, 0)) *
                              static_cast<uint64_t>(std::max(height, 0)) * kBytesPerPixel;
    if (!EnsureWorkBuffer(fPixelBuffers.fStereoTempBuffer, fPixelBuffers.fStereoTempBufferBytes,
                          eyeBytes)) {
        KIV_STEREO_MEMORY_ERROR(error);
        return false;
    }
    if (output.bitsPerChannel == 32) {
        // The eyes are combined in 8 bits; the host re-reads the description.
        output.bitsPerChannel = 8;
        output.rowBytes /= 4;
    }
    return true;
}

void KivGLEngine::RenderStereoEyesWithGL(int& error, int width, int height) {
    unsigned char* kept = fPixelBuffers.fStereoTempBuffer.get();
    {
        const ViewInProgress left(fMultiViewState.get(), 1, 2);
        ClearViewTarget();
        RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEye, nullptr, width, height,
                                         kept);
        if (error == kKivNoError) {
            ClearViewTarget();
            writelog("\n>> STEREO Rendering RIGHT view %d x %d\n", width, height);
            if (fMultiViewState != nullptr) fMultiViewState->fView = 2;
            RenderCameraView(error, fFrame.fCameras.fRightEye, nullptr);
        }
    }
    // The readback combines the kept eye with the one in the frame.
    fStereoEyeKept = error == kKivNoError && width > 0 && height > 0;
}

// Both eyes ray traced: the left into the engine's ray-trace buffer, the right into the
// output, combined here. Each pass names its eye as the current stereo view (1 left, 2
// right), from which the ray tracer picks the eye's background view.
void KivGLEngine::RenderStereoEyesRaytraced(int& error, int width, int height, KivStereoType kind) {
    RenderDrawBuffer& output = fFrame.fRecord->destination;
    unsigned char* kept = fPixelBuffers.fStereoTempBuffer.get();
    AssignTemporaryRaytracingBufferToCopyBuffer(error, fFrame.fDrawBuffer, nullptr);
    if (error != kKivNoError) return;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fDrawBuffer;
    // A later progressive pass refines each eye's earlier passes, which the combined frame
    // holds in that eye's rows.
    if (fFrame.fState->progressivePass > 0 && output.pixels != nullptr) {
        const uint64_t stride = static_cast<uint64_t>(std::abs(int64_t{output.rowBytes}));
        std::memcpy(
            traced.pixels, output.pixels,
            std::min(fRaytrace.TracedPixels().fBytes, stride * static_cast<uint64_t>(height)));
    }
    int32_t& currentView = fFrame.fState->settings.singleStereoView;
    {
        const KivScopedValue current(fFrame.fDrawBuffer, &traced);
        const KivScopedValue leftEye(currentView, int32_t{1});
        RenderCameraView(error, fFrame.fCameras.fLeftEye, nullptr);
    }
    fFrame.fDrawBuffer = &output;
    if (error != kKivNoError) return;
    CopyTracedRows(width, height, kept);
    {
        const KivScopedValue rightEye(currentView, int32_t{2});
        RenderCameraView(error, fFrame.fCameras.fRightEye, nullptr);
    }
    if (error != kKivNoError) return;
    CombineStereoBuffers(kept, output.pixels, width, height, static_cast<unsigned int>(kind));
}

void KivGLEngine::CopyTracedRows(int width, int height, unsigned char* out) const {
    const RenderDrawBuffer& traced = fRaytrace.TracedPixels().fDrawBuffer;
    if (traced.pixels == nullptr || out == nullptr || width <= 0 || height <= 0) return;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * kBytesPerPixel;
    const auto stride = static_cast<uint64_t>(std::abs(int64_t{traced.rowBytes}));
    // Rows that the ray tracer's buffer does not hold whole stay as they are.
    for (int y = 0; y < height; ++y) {
        const uint64_t start = static_cast<uint64_t>(y) * stride;
        if (start + rowBytes > fRaytrace.TracedPixels().fBytes) break;
        std::memcpy(out + y * rowBytes, traced.pixels + start, rowBytes);
    }
}

void KivGLEngine::RenderSingleStereoView(int& error, const KivLenticularSettings* settings) {
    error = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fCameras.fCenter == nullptr) return;
    const KivRenderSettings& s = fFrame.fState->settings;
    const int n =
        s.stereoType == KivStereoType::RedBlue ? kMinimumViewCount : LensViewCount(*fFrame.fState);
    const int k = s.singleStereoView;
    if (k < 1 || k > n) return;
    UpdateStereoCameras();
    fFrame.fCameras.fCenter->CreateEyeCameraForStereo(
        fFrame.fCameras.fLeftEye, EyePosition(k - 1, n), s.stereoConvergence, s.stereoSeparation,
        s.stereoType == KivStereoType::RedBlue, 1.0f);
    RenderCameraView(error, fFrame.fCameras.fLeftEye, settings);
    if (!OpenGLUnavailable()) RCONTEXT()->DisableFaceCull();
}

void KivGLEngine::RenderMultiView(int& error, RenderDrawBuffer* buffer,
                                  const KivLenticularSettings* settings) {
    error = kKivNoError;
    if (fFrame.fState == nullptr) return;
    if (FrameIsRaytracedOnly()) {
        // The ray tracer assembles the views itself.
        RenderCameraView(error, fFrame.fCameras.fCenter, settings);
        return;
    }
    if (buffer == nullptr || settings == nullptr) {
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    if (buffer->bitsPerChannel > 8) {
        // The views are assembled in 8 bits: refused, as the two-eye kinds refuse it.
        writelog("More than 8 BPP requested for lenticular, bailing!\n");
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    const int width = TileWidthOf(*buffer);
    const int height = TileHeightOf(*buffer);
    // The views and the assembled image grow their work buffers to the tile: a large tile is
    // drawn whole, as a mono frame is.
    if (!settings->fAlioscopy && !FitsWorkBuffer(width, height))
        writelog("WARNING: multi-view image %d x %d is larger than the engine's context\n", width,
                 height);
    const size_t imageBytes = static_cast<size_t>(std::max(width, 0)) *
                              static_cast<size_t>(std::max(height, 0)) * kBytesPerPixel;
    // The assembled image goes into the host's rows as one block of rows of 4 x width bytes,
    // which rows of fewer (or bottom-up) bytes cannot hold.
    const bool hostRowsHold =
        buffer->pixels != nullptr && int64_t{buffer->rowBytes} >= int64_t{kBytesPerPixel} * width;
    if (buffer->pixels != nullptr && !hostRowsHold)
        writelog("Multi-view rows of %d bytes cannot hold the tile: no pixels written\n",
                 buffer->rowBytes);
    // The assembled views are copied over the whole tile once they are all drawn, so that a
    // frame that fails leaves the host's rows as they were.

    if (fPixelBuffers.fStereoTempBuffer == nullptr) {
        if (!EnsureWorkBuffer(fPixelBuffers.fStereoTempBuffer)) {
            KIV_STEREO_MEMORY_ERROR(error);
            return;
        }
        fFrame.fCameras.fLeftEye = boost::make_shared<TulCamera>();
    }
    if (fFrame.fCameras.fLeftEye == nullptr)
        fFrame.fCameras.fLeftEye = boost::make_shared<TulCamera>();
    if (!EnsureWorkBuffer(fPixelBuffers.fTemporaryLenticularResultBuffer,
                          fPixelBuffers.fTemporaryLenticularResultBufferBytes, imageBytes)) {
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    unsigned char* result = fPixelBuffers.fTemporaryLenticularResultBuffer.get();
    if (settings->fSideBySide) {
        RenderSideBySideView(error, buffer, settings, result);
    } else if (settings->fAlioscopy) {
        if (fLenticularRenderer != nullptr)
            fLenticularRenderer->RenderLenticularGPUAssembly(error, buffer, settings);
        // The screen's assembly on the GPU draws over white; the readback then takes the tile.
        if (hostRowsHold && error == kKivNoError) std::memset(buffer->pixels, 255, imageBytes);
        return;
    } else {
        RenderLenticular(error, buffer, settings, result);
    }
    if (hostRowsHold && error == kKivNoError) std::memcpy(buffer->pixels, result, imageBytes);
}

void KivGLEngine::RenderLenticular(int& error, RenderDrawBuffer* buffer,
                                   const KivLenticularSettings* settings, unsigned char* out) {
    error = kKivNoError;
    if (buffer == nullptr || settings == nullptr || out == nullptr ||
        fFrame.fCameras.fCenter == nullptr || fFrame.fState == nullptr)
        return;
    const int n = std::max(settings->fViewCount, kMinimumViewCount);
    const int width = TileWidthOf(*buffer);
    const int height = TileHeightOf(*buffer);
    const int padLeft = settings->fHasPadding ? settings->fPadding.left : 0;
    const int padRight = settings->fHasPadding ? settings->fPadding.right : 0;
    const int rendered = padLeft + width + padRight;
    const int columnOffset = padLeft % n;
    if (width <= 0 || height <= 0) return;
    if (!EnsureWorkBuffer(
            fPixelBuffers.fStereoTempBuffer, fPixelBuffers.fStereoTempBufferBytes,
            static_cast<uint64_t>(rendered) * static_cast<uint64_t>(height) * kBytesPerPixel)) {
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    unsigned char* view = fPixelBuffers.fStereoTempBuffer.get();
    if (view == nullptr) return;
    const KivRenderSettings& s = fFrame.fState->settings;
    const uint32_t flags = fFrame.fAnalysis.fRenderAnalysisFlags;
    for (int v = 0; v < n; ++v) {
        {
            const ViewInProgress current(fMultiViewState.get(), v + 1, n);
            fFrame.fCameras.fCenter->CreateEyeCameraForStereo(
                fFrame.fCameras.fLeftEye, EyePosition(v, n), s.stereoConvergence,
                s.stereoSeparation, false, 1.0f);
            if (settings->fHasPadding) {
                writelog(
                    "Lenticular padding (Camera %d/%d): %d to the left, %d  (to the right, old "
                    "width %d, new padded width %d, columnTilingOffset %d\n",
                    v + 1, n, padLeft, padRight, width, rendered, columnOffset);
            }
            if (FrameHasGLPart()) {
                ClearViewTarget();
                RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEye, settings,
                                                 rendered, height, view);
            } else {
                RenderIntoTemporaryBufferUsingRaytrace(error, fFrame.fCameras.fLeftEye, settings,
                                                       rendered, height, view);
            }
        }
        if (error != kKivNoError) return;
        buffer->rowBytes = width * kBytesPerPixel;
        // Output column x of this view takes the mean of the n view pixels of its group j.
        for (int y = 0; y < height; ++y) {
            unsigned char* viewRow = view + static_cast<size_t>(y) * rendered * kBytesPerPixel;
            unsigned char* outRow = out + static_cast<size_t>(y) * width * kBytesPerPixel;
            for (int j = 0;; ++j) {
                const int x = v - columnOffset + j * n;
                if (x >= width) break;
                if (x < 0) continue;
                unsigned int sum[kBytesPerPixel] = {};
                for (int k = 0; k < n; ++k) {
                    const int column = std::min(j * n + k, rendered - 1);
                    unsigned char* pixel = viewRow + static_cast<size_t>(column) * kBytesPerPixel;
                    unsigned char processed[kBytesPerPixel];
                    std::memcpy(processed, pixel, kBytesPerPixel);
                    KivPostProcessRGBAUnsignedByteQuad(processed, flags);
                    for (int c = 0; c < kBytesPerPixel; ++c)
                        sum[c] += processed[c];
                }
                for (int c = 0; c < kBytesPerPixel; ++c)
                    outRow[static_cast<size_t>(x) * kBytesPerPixel + c] =
                        static_cast<unsigned char>(sum[c] / static_cast<unsigned int>(n));
            }
        }
    }
}

// Where one eye of a side-by-side frame lands: output columns [fDestinationBegin,
// fDestinationEnd) of the unpadded tile take the eye's view columns [fSourceBegin,
// fSourceEnd), mirrored or not.
struct KivSideBySideSpan {
    bool fValid = false;
    bool fMirrored = false;
    int fDestinationBegin = 0;
    int fDestinationEnd = 0;
    int fSourceBegin = 0;
    int fSourceEnd = 0;
};

void KivGLEngine::RenderSideBySideView(int& error, RenderDrawBuffer* buffer,
                                       const KivLenticularSettings* settings, unsigned char* out) {
    error = kKivNoError;
    if (buffer == nullptr || settings == nullptr || out == nullptr ||
        fFrame.fCameras.fCenter == nullptr || fFrame.fState == nullptr)
        return;
    const int width = TileWidthOf(*buffer);
    const int height = TileHeightOf(*buffer);
    if (width <= 0 || height <= 0) return;
    std::memset(out, 0, static_cast<size_t>(width) * height * kBytesPerPixel);
    if (fPixelBuffers.fStereoTempBuffer == nullptr) return;
    for (int i = 0; i < kMinimumViewCount; ++i) {
        const KivSideBySideSpan span = PlaceSideBySideEye(*buffer, *settings, i);
        if (!span.fValid) continue;
        if (!DrawSideBySideEye(error, *settings, span, i, width, height)) return;
        buffer->rowBytes = width * kBytesPerPixel;
        CopySideBySideEye(span, width, height, out);
    }
}

KivSideBySideSpan KivGLEngine::PlaceSideBySideEye(const RenderDrawBuffer& buffer,
                                                  const KivLenticularSettings& settings, int i) {
    const int n = kMinimumViewCount;
    const int32_t m = settings.fSideBySideMode;
    const KivRenderSettings& s = fFrame.fState->settings;
    const float documentWidth =
        static_cast<float>(buffer.documentRect.right - buffer.documentRect.left);
    const float gap = s.sideBySideGap;
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    const float eye = (m & kSideBySideCrossEyedBit) != 0 ? 1.0f - 2.0f * t : 2.0f * t - 1.0f;
    const bool odd = (i % 2) == 1;
    const bool swapped = (m & kSideBySideMirrorSecondBit) != 0;
    KivSideBySideSpan span;
    span.fMirrored = (m & kSideBySideMirrorBit) != 0 && (odd == swapped);
    const float widthScale = (m & kSideBySideAllBit) != 0 ? 1.0f : static_cast<float>(n);
    fFrame.fCameras.fCenter->CreateEyeCameraForStereo(
        fFrame.fCameras.fLeftEye, eye, s.stereoConvergence, s.stereoSeparation, false, widthScale);
    int viewWidth = 0;
    float scale = 0.0f;
    int gapPixels = 0;
    if (gap > 0.0f) {
        viewWidth = static_cast<int>(KivRoundF(documentWidth / n - gap / 2.0f));
        scale = documentWidth > 0.0f ? static_cast<float>(viewWidth) / documentWidth : 0.0f;
        gapPixels = static_cast<int>(KivRoundF(gap));
    } else {
        viewWidth = static_cast<int>(KivRoundF(documentWidth / n));
        scale = 1.0f / n;
    }
    int place[4] = {};
    if (!fFrame.fCameras.fLeftEye->AdjustCameraViewportForMultiview(
            i, span.fMirrored, scale, viewWidth, gapPixels, 0, buffer.documentRect, place))
        return span;
    // The span counts from the camera's tile, which the padding widened on the left; the
    // output is the unpadded tile.
    const int padLeft = settings.fHasPadding ? settings.fPadding.left : 0;
    span.fDestinationBegin = place[0] - padLeft;
    span.fDestinationEnd = place[1] - padLeft;
    span.fSourceBegin = place[2];
    span.fSourceEnd = place[3];
    span.fValid =
        span.fSourceEnd - span.fSourceBegin > 0 && span.fDestinationEnd > span.fDestinationBegin;
    return span;
}

bool KivGLEngine::DrawSideBySideEye(int& error, const KivLenticularSettings& settings,
                                    const KivSideBySideSpan& span, int i, int width, int height) {
    const int n = kMinimumViewCount;
    const int sourceWidth = span.fSourceEnd - span.fSourceBegin;
    if (!EnsureWorkBuffer(
            fPixelBuffers.fStereoTempBuffer, fPixelBuffers.fStereoTempBufferBytes,
            static_cast<uint64_t>(sourceWidth) * static_cast<uint64_t>(height) * kBytesPerPixel)) {
        KIV_STEREO_MEMORY_ERROR(error);
        return false;
    }
    unsigned char* view = fPixelBuffers.fStereoTempBuffer.get();
    if (settings.fHasPadding) {
        writelog(
            "Lenticular padding (Camera %d/%d): %d to the left, %d  (to the right, old width "
            "%d, new padded width %d, columnTilingOffset %d\n",
            i + 1, n, settings.fPadding.left, settings.fPadding.right, width,
            settings.fPadding.left + width + settings.fPadding.right, settings.fPadding.left % n);
    }
    {
        const ViewInProgress current(fMultiViewState.get(), i + 1, n);
        if (FrameHasGLPart()) {
            ClearViewTarget();
            RCONTEXT()->SetViewport(0, 0, sourceWidth, height);
            RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEye, &settings,
                                             sourceWidth, height, view);
        } else {
            // The ray-traced view arrives in rows of the view's own width.
            RenderIntoTemporaryBufferUsingRaytrace(error, fFrame.fCameras.fLeftEye, &settings,
                                                   sourceWidth, height, view);
        }
    }
    return error == kKivNoError;
}

void KivGLEngine::CopySideBySideEye(const KivSideBySideSpan& span, int width, int height,
                                    unsigned char* out) const {
    const unsigned char* view = fPixelBuffers.fStereoTempBuffer.get();
    const uint32_t flags = fFrame.fAnalysis.fRenderAnalysisFlags;
    const int d0 = span.fDestinationBegin;
    const int d1 = span.fDestinationEnd;
    const int s0 = span.fSourceBegin;
    const int s1 = span.fSourceEnd;
    const int sourceWidth = s1 - s0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* viewRow = view + static_cast<size_t>(y) * sourceWidth * kBytesPerPixel;
        unsigned char* outRow = out + static_cast<size_t>(y) * width * kBytesPerPixel;
        for (int x = std::max(d0, 0); x < std::min(d1, width); ++x) {
            float u = static_cast<float>(x - d0) / static_cast<float>(d1 - d0);
            if (span.fMirrored) u = 1.0f - u;
            int source = static_cast<int>(KivRoundF(s0 + sourceWidth * u));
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

void KivGLEngine::RenderIntoTemporaryBufferUsingGL(int& error,
                                                   const boost::shared_ptr<TulCamera>& camera,
                                                   const KivLenticularSettings* settings, int width,
                                                   int height, unsigned char* out) {
    error = kKivNoError;
    if (width < 1 || height < 1) {
        writelog("RenderIntoTemporaryBufferUsingGL() Cannot render W x H = [%d %d]\n", width,
                 height);
        return;
    }
    RenderCameraView(error, camera, settings);
    if (error != kKivNoError || out == nullptr) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    writelog("<< GL-READBACK %d %d %d %d ", 0, 0, width, height);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    KIV_CHECK_GL();
    writelog(" OK >>\n");
}

void KivGLEngine::AssignTemporaryRaytracingBufferToCopyBuffer(
    int& error, RenderDrawBuffer* source, const KivLenticularSettings* settings) {
    error = kKivNoError;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fDrawBuffer;
    if (source == nullptr) {
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    uint8_t* const own = traced.pixels;
    traced = *source;
    traced.pixels = own;
    const bool padded = settings != nullptr && settings->fHasPadding;
    const int64_t width =
        KivTileWidth(*source) + (padded ? settings->fPadding.left + settings->fPadding.right : 0);
    const int64_t height = KivTileHeight(*source);
    if (width <= 0 || height <= 0) {
        error = kKivErrInvalidCamera;
        return;
    }
    const auto bytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel;
    uint64_t& capacity = fRaytrace.TracedPixels().fBytes;
    if (traced.pixels == nullptr || bytes > capacity) {
        fRaytrace.ReleaseTracedPixels();
        traced.pixels = static_cast<uint8_t*>(KIV_ALLOC(bytes, false));
        if (traced.pixels == nullptr) {
            KIV_STEREO_MEMORY_ERROR(error);
            return;
        }
        capacity = bytes;
    }
    std::memset(traced.pixels, 0, capacity);
    if (traced.rowBytes == 0) traced.rowBytes = static_cast<int32_t>(KivTileWidth(*source) * 4);
}

void KivGLEngine::RenderIntoTemporaryBufferUsingRaytrace(int& error,
                                                         const boost::shared_ptr<TulCamera>& camera,
                                                         const KivLenticularSettings* settings,
                                                         int width, int height,
                                                         unsigned char* out) {
    error = kKivNoError;
    if (fFrame.fRecord == nullptr) return;
    AssignTemporaryRaytracingBufferToCopyBuffer(error, fFrame.fDrawBuffer, settings);
    if (error != kKivNoError) return;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fDrawBuffer;
    if (settings != nullptr && settings->fHasPadding) {
        traced.tileRect.left -= settings->fPadding.left;
        traced.tileRect.right += settings->fPadding.right;
    }
    {
        const KivScopedValue current(fFrame.fDrawBuffer, &traced);
        RenderCameraView(error, camera, nullptr);
    }
    fFrame.fDrawBuffer = &fFrame.fRecord->destination;
    if (error != kKivNoError) return;
    CopyTracedRows(width, std::min(height, static_cast<int>(KivTileHeight(traced))), out);
}
