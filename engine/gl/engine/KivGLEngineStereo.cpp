/*
 * Draws a frame as several camera views and combines them: two eyes for stereo, one chosen view,
 * or a set of views interlaced or placed side by side. Each path draws with GL or with the ray
 * tracer, depending on whether the frame has a GL part. A drawn view goes into a work buffer as
 * rows of four bytes per pixel and is then merged into the final image. The paths share the
 * frame's cameras and current draw buffer, the multi-view work buffers and a single ray-trace
 * buffer, so each view must be copied out before the next one reuses them.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivScopedValue.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

// Serves both as the lower limit for a lenticular view count and as the exact number of eyes in
// the side-by-side layout, so raising it would change both.
inline constexpr int kMinimumViewCount = 2;
// Matches the GL_BGRA, GL_UNSIGNED_BYTE readback below: four channels of one byte.
inline constexpr int kBytesPerPixel = 4;

void LogMemoryError(const char* file, int line) {
    writelog("KIV_ERROR_MEMORY set at %s:%d\n", file, line);
}
// A macro rather than a function so that __FILE__ and __LINE__ name the place that failed. The
// same code also reports missing arguments and a refused bit depth, so it does not prove that an
// allocation failed.
#define KIV_STEREO_MEMORY_ERROR(error)      \
    do {                                    \
        (error) = kKivErrOutOfMemory;       \
        LogMemoryError(__FILE__, __LINE__); \
    } while (false)

// Zero or negative for an empty or inverted rectangle, so callers check or clamp the result before
// using it as a size. A tile from 100 to 740 is 640 wide.
int TileWidthOf(const RenderDrawBuffer& b) {
    return b.tileRect.right - b.tileRect.left;
}
int TileHeightOf(const RenderDrawBuffer& b) {
    return b.tileRect.bottom - b.tileRect.top;
}

}  // namespace

void KivGLEngine::CalculateLenticularSettings(const RenderDrawBuffer* buffer,
                                              KivLenticularSettings* settings, int& width,
                                              int& height) {
    (void)height;
    KivGLMultiViewComposition::CalculateLenticularSettings(fFrame, buffer, settings, width);
}

// Picks one of three ways to draw the two eyes: the ray tracer's own anaglyph, GL for both eyes,
// or ray tracing for both. A missing state or record ends the call with no error and nothing
// drawn.
void KivGLEngine::RenderStereo(int& error, int width, int height) {
    error = kKivNoError;
    // Cleared ahead of every early return, so a frame that stops halfway does not leave the
    // previous frame's eye marked as ready to combine.
    fMultiView.MarkEyeKept(false);
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    // The ray tracer makes an anaglyph from the centre camera itself, but no interlaced rows:
    // those take the two eyes' passes below.
    const KivStereoType kind = fFrame.fState->settings.stereoType;
    if (KivGLMultiViewComposition::FrameIsRaytracedOnly(fFrame) &&
        kind != KivStereoType::HorizontalInterlaced) {
        RenderCameraView(error, fFrame.fCameras.fCenterCamera, nullptr);
        return;
    }
    // Has to succeed before either eye method runs, since both fetch the kept-eye pointer and
    // write the left eye through it.
    if (!fMultiView.PrepareKeptEye(fFrame, error, width, height)) return;
    KivGLMultiViewComposition::UpdateStereoCameras(fFrame);
    writelog(">> STEREO Rendering LEFT view %d x %d\n", width, height);
    if (KivGLMultiViewComposition::FrameHasGLPart(fFrame)) {
        RenderStereoEyesWithGL(error, width, height);
    } else {
        RenderStereoEyesRaytraced(error, width, height, kind);
    }
}

// The left eye is drawn and read back into the kept buffer, then the right eye is drawn and left
// in the GL target. Nothing is combined here; the mark set at the end tells the readback that both
// halves exist.
void KivGLEngine::RenderStereoEyesWithGL(int& error, int width, int height) {
    unsigned char* kept = fMultiView.KeptEye();
    {
        // Lives to the end of the inner block and so spans both eyes; the switch to the right eye
        // changes the view number in the state instead of opening a second scope.
        const auto left = fMultiView.DrawingView(1, 2);
        KivGLMultiViewComposition::ClearViewTarget(fFrame);
        RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEyeCamera, nullptr, width,
                                         height, kept);
        if (error == kKivNoError) {
            // The left eye is already in the kept buffer, so its picture can be wiped from the
            // target that the right eye is about to use.
            KivGLMultiViewComposition::ClearViewTarget(fFrame);
            writelog("\n>> STEREO Rendering RIGHT view %d x %d\n", width, height);
            fMultiView.State()->fView = 2;
            RenderCameraView(error, fFrame.fCameras.fRightEyeCamera, nullptr);
        }
    }
    // The readback combines the kept eye with the one in the frame.
    fMultiView.MarkEyeKept(error == kKivNoError && width > 0 && height > 0);
}

// Both eyes ray traced: the left into the engine's ray-trace buffer, the right into the
// output, combined here. Each pass names its eye as the current stereo view (1 left, 2
// right), from which the ray tracer picks the eye's background view.
void KivGLEngine::RenderStereoEyesRaytraced(int& error, int width, int height, KivStereoType kind) {
    RenderDrawBuffer& output = fFrame.fRecord->destination;
    unsigned char* kept = fMultiView.KeptEye();
    // Gives the ray-trace buffer the current draw buffer's geometry and zeroes it, so this must
    // come before the earlier passes are copied in.
    AssignTemporaryRaytracingBufferToCopyBuffer(error, fFrame.fCurrentDrawBuffer, nullptr);
    if (error != kKivNoError) return;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fTemporaryRaytraceDrawBuffer;
    // A later progressive pass refines each eye's earlier passes, which the combined frame
    // holds in that eye's rows.
    if (fFrame.fState->progressivePass > 0 && output.pixels != nullptr) {
        // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
        // positive counterpart.
        const uint64_t stride = static_cast<uint64_t>(std::abs(int64_t{output.rowBytes}));
        // Bounded by the smaller of the two sizes. With rows of 2560 bytes and a height of 480, at
        // most 1,228,800 bytes are copied, even if an earlier frame left the ray-trace buffer
        // larger.
        std::memcpy(traced.pixels, output.pixels,
                    std::min(fRaytrace.TracedPixels().fTemporaryRaytraceBufferBytes,
                             stride * static_cast<uint64_t>(height)));
    }
    // A reference into the frame's live settings: the ray tracer sees the eye number set through
    // it during each pass.
    int32_t& currentView = fFrame.fState->settings.singleStereoView;
    {
        const KivScopedValue current(fFrame.fCurrentDrawBuffer, &traced);
        const KivScopedValue leftEye(currentView, int32_t{1});
        RenderCameraView(error, fFrame.fCameras.fLeftEyeCamera, nullptr);
    }
    // Set before the error test, so that a failed left pass also leaves the frame pointing at the
    // real output and not at the ray-trace buffer.
    fFrame.fCurrentDrawBuffer = &output;
    if (error != kKivNoError) return;
    // Packs the left eye into the kept buffer without row padding, the form in which the combining
    // step receives it.
    CopyTracedRows(width, height, kept);
    {
        const KivScopedValue rightEye(currentView, int32_t{2});
        RenderCameraView(error, fFrame.fCameras.fRightEyeCamera, nullptr);
    }
    if (error != kKivNoError) return;
    CombineStereoBuffers(kept, output.pixels, width, height, static_cast<unsigned int>(kind));
}

// Converts from the ray tracer's row stride to tightly packed rows. With width 640 and a stride of
// 2816, row 2 is read from byte 5632 and written at byte 5120. Missing buffers or an empty size
// copy nothing and report nothing.
void KivGLEngine::CopyTracedRows(int width, int height, unsigned char* out) const {
    const RenderDrawBuffer& traced = fRaytrace.TracedPixels().fTemporaryRaytraceDrawBuffer;
    if (traced.pixels == nullptr || out == nullptr || width <= 0 || height <= 0) return;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * kBytesPerPixel;
    const auto stride = static_cast<uint64_t>(std::abs(int64_t{traced.rowBytes}));
    // Rows that the ray tracer's buffer does not hold whole stay as they are.
    for (int y = 0; y < height; ++y) {
        const uint64_t start = static_cast<uint64_t>(y) * stride;
        // Tests the end of the row, not its start. With 400-byte rows and a 1000-byte buffer, rows
        // 0 and 1 are copied, while row 2 would end at 1200 and stops the loop.
        if (start + rowBytes > fRaytrace.TracedPixels().fTemporaryRaytraceBufferBytes) break;
        std::memcpy(out + y * rowBytes, traced.pixels + start, rowBytes);
    }
}

// Draws one view out of the set, chosen by the one-based singleStereoView setting. A number
// outside 1 to n draws nothing and leaves error at success.
void KivGLEngine::RenderSingleStereoView(int& error, const KivLenticularSettings* settings) {
    error = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fCameras.fCenterCamera == nullptr) return;
    const KivRenderSettings& s = fFrame.fState->settings;
    const int n = KivGLMultiViewComposition::SingleViewCount(fFrame);
    const int k = s.singleStereoView;
    if (k < 1 || k > n) return;
    KivGLMultiViewComposition::UpdateStereoCameras(fFrame);
    // The left-eye camera is the working camera for whichever view was chosen. EyePosition counts
    // from zero, so view 3 of 5 asks for position 2.
    fFrame.fCameras.fCenterCamera->CreateEyeCameraForStereo(
        fFrame.fCameras.fLeftEyeCamera, KivGLMultiViewComposition::EyePosition(k - 1, n),
        s.stereoConvergence, s.stereoSeparation, s.stereoType == KivStereoType::RedBlue, 1.0f);
    RenderCameraView(error, fFrame.fCameras.fLeftEyeCamera, settings);
    if (!OpenGLUnavailable()) RCONTEXT()->DisableFaceCull();
}

// Checks the request, has the views assembled in an internal image, and copies that image to the
// host at the end. Frames that are purely ray traced leave before the checks on buffer and
// settings, so those may be null there.
void KivGLEngine::RenderMultiView(int& error, RenderDrawBuffer* buffer,
                                  const KivLenticularSettings* settings) {
    error = kKivNoError;
    if (fFrame.fState == nullptr) return;
    if (KivGLMultiViewComposition::FrameIsRaytracedOnly(fFrame)) {
        // The ray tracer assembles the views itself.
        RenderCameraView(error, fFrame.fCameras.fCenterCamera, settings);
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
    if (!settings->fAlioscopy && !KivGLMultiViewComposition::FitsWorkBuffer(width, height))
        writelog("WARNING: multi-view image %d x %d is larger than the engine's context\n", width,
                 height);
    // Negative sides are clamped to zero first; converted directly to size_t they would become
    // enormous sizes. A 640 x 480 tile needs 1,228,800 bytes.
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
    unsigned char* result = fMultiView.PrepareMultiViewBuffers(fFrame, error, imageBytes);
    if (result == nullptr) return;
    // Tested first, so side by side wins if the Alioscopy flag is set as well.
    if (settings->fSideBySide) {
        RenderSideBySideView(error, buffer, settings, result);
    } else if (settings->fAlioscopy) {
        if (fMultiView.Lenticular() != nullptr)
            fMultiView.Lenticular()->RenderLenticularGPUAssembly(error, buffer, settings);
        // The screen's assembly on the GPU draws over white; the readback then takes the tile.
        if (hostRowsHold && error == kKivNoError) std::memset(buffer->pixels, 255, imageBytes);
        return;
    } else {
        RenderLenticular(error, buffer, settings, result);
    }
    // The layouts may stop after some views have been merged into result; the error test keeps
    // such a partial image away from the host.
    if (hostRowsHold && error == kKivNoError) std::memcpy(buffer->pixels, result, imageBytes);
}

// Draws the views one after another into a single shared view buffer and merges each into out
// before the next overwrites it. On an error it returns at once, with the earlier views already
// merged.
void KivGLEngine::RenderLenticular(int& error, RenderDrawBuffer* buffer,
                                   const KivLenticularSettings* settings, unsigned char* out) {
    error = kKivNoError;
    if (buffer == nullptr || settings == nullptr || out == nullptr ||
        fFrame.fCameras.fCenterCamera == nullptr || fFrame.fState == nullptr)
        return;
    KivLenticularViewPlace place;
    place.fCount = std::max(settings->fViewCount, kMinimumViewCount);
    place.fWidth = TileWidthOf(*buffer);
    place.fHeight = TileHeightOf(*buffer);
    place.fPadLeft = settings->fHasPadding ? settings->fPadding.left : 0;
    const int padRight = settings->fHasPadding ? settings->fPadding.right : 0;
    // Views are drawn wider than the tile when padded: 8 left + 640 + 8 right gives 656 columns,
    // and the view buffer is sized for that width, not for the tile's.
    place.fRendered = place.fPadLeft + place.fWidth + padRight;
    if (place.fWidth <= 0 || place.fHeight <= 0) return;
    unsigned char* view =
        fMultiView.ViewBuffer(error, static_cast<uint64_t>(place.fRendered) *
                                         static_cast<uint64_t>(place.fHeight) * kBytesPerPixel);
    if (view == nullptr) return;
    for (place.fView = 0; place.fView < place.fCount; ++place.fView) {
        if (settings->fHasPadding) {
            writelog(
                "Lenticular padding (Camera %d/%d): %d to the left, %d  (to the right, old "
                "width %d, new padded width %d, columnTilingOffset %d\n",
                place.fView + 1, place.fCount, place.fPadLeft, padRight, place.fWidth,
                place.fRendered, place.fPadLeft % place.fCount);
        }
        DrawLenticularView(error, *settings, place, view);
        if (error != kKivNoError) return;
        // The assembled image is packed, so the host's stride is changed to match: 640 pixels give
        // 2560 bytes. RenderMultiView has tested the host's original stride by this point.
        buffer->rowBytes = place.fWidth * kBytesPerPixel;
        fMultiView.InterlaceLenticularView(fFrame, place, out);
    }
}

// Draws one view and leaves its pixels in view. The caller must have checked the state and centre
// camera, which are used here without a test.
void KivGLEngine::DrawLenticularView(int& error, const KivLenticularSettings& settings,
                                     const KivLenticularViewPlace& place, unsigned char* view) {
    const KivRenderSettings& s = fFrame.fState->settings;
    // View numbers start at 1 here but at 0 for EyePosition: the first of 8 views is
    // DrawingView(1, 8) and EyePosition(0, 8). The object lives until the method returns, so it
    // covers both drawing and readback.
    const auto current = fMultiView.DrawingView(place.fView + 1, place.fCount);
    fFrame.fCameras.fCenterCamera->CreateEyeCameraForStereo(
        fFrame.fCameras.fLeftEyeCamera,
        KivGLMultiViewComposition::EyePosition(place.fView, place.fCount), s.stereoConvergence,
        s.stereoSeparation, false, 1.0f);
    if (KivGLMultiViewComposition::FrameHasGLPart(fFrame)) {
        KivGLMultiViewComposition::ClearViewTarget(fFrame);
        RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEyeCamera, &settings,
                                         place.fRendered, place.fHeight, view);
    } else {
        RenderIntoTemporaryBufferUsingRaytrace(error, fFrame.fCameras.fLeftEyeCamera, &settings,
                                               place.fRendered, place.fHeight, view);
    }
}

// Places two eyes in one tile-sized image, each drawn separately and then copied to the place its
// span gives.
void KivGLEngine::RenderSideBySideView(int& error, RenderDrawBuffer* buffer,
                                       const KivLenticularSettings* settings, unsigned char* out) {
    error = kKivNoError;
    if (buffer == nullptr || settings == nullptr || out == nullptr ||
        fFrame.fCameras.fCenterCamera == nullptr || fFrame.fState == nullptr)
        return;
    const int width = TileWidthOf(*buffer);
    const int height = TileHeightOf(*buffer);
    if (width <= 0 || height <= 0) return;
    // Areas that no eye covers, including that of an eye skipped for an invalid span, stay zero
    // instead of showing old work-buffer contents.
    std::memset(out, 0, static_cast<size_t>(width) * height * kBytesPerPixel);
    if (!fMultiView.HasViewBuffer()) return;
    for (int i = 0; i < kMinimumViewCount; ++i) {
        const KivSideBySideSpan span =
            KivGLMultiViewComposition::PlaceSideBySideEye(fFrame, *buffer, *settings, i);
        if (!span.fValid) continue;
        // DrawSideBySideEye sets up no camera and uses whatever the left-eye camera holds, so the
        // eye has to be placed before this call.
        if (!DrawSideBySideEye(error, *settings, span, i, width, height)) return;
        buffer->rowBytes = width * kBytesPerPixel;
        fMultiView.CopySideBySideEye(fFrame, span, width, height, out);
    }
}

// Draws the span's source columns into the view buffer; a span from 100 to 740 needs rows of 640
// pixels. Returns false if the buffer is unavailable or the drawing failed, which ends the
// caller's loop.
bool KivGLEngine::DrawSideBySideEye(int& error, const KivLenticularSettings& settings,
                                    const KivSideBySideSpan& span, int i, int width, int height) {
    const int n = kMinimumViewCount;
    const int sourceWidth = span.fSourceEnd - span.fSourceBegin;
    unsigned char* view = fMultiView.ViewBuffer(
        error, static_cast<uint64_t>(sourceWidth) * static_cast<uint64_t>(height) * kBytesPerPixel);
    if (view == nullptr) return false;
    if (settings.fHasPadding) {
        writelog(
            "Lenticular padding (Camera %d/%d): %d to the left, %d  (to the right, old width "
            "%d, new padded width %d, columnTilingOffset %d\n",
            i + 1, n, settings.fPadding.left, settings.fPadding.right, width,
            settings.fPadding.left + width + settings.fPadding.right, settings.fPadding.left % n);
    }
    {
        const auto current = fMultiView.DrawingView(i + 1, n);
        if (KivGLMultiViewComposition::FrameHasGLPart(fFrame)) {
            KivGLMultiViewComposition::ClearViewTarget(fFrame);
            // The viewport starts at the origin with the view's own size, because the readback
            // takes exactly that rectangle.
            RCONTEXT()->SetViewport(0, 0, sourceWidth, height);
            RenderIntoTemporaryBufferUsingGL(error, fFrame.fCameras.fLeftEyeCamera, &settings,
                                             sourceWidth, height, view);
        } else {
            // The ray-traced view arrives in rows of the view's own width.
            RenderIntoTemporaryBufferUsingRaytrace(error, fFrame.fCameras.fLeftEyeCamera, &settings,
                                                   sourceWidth, height, view);
        }
    }
    return error == kKivNoError;
}

// Draws the camera's view in GL and, if out is given, reads it back; out must hold width x height
// x 4 bytes. A size below 1 is logged and skipped without an error, leaving out untouched.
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
    // Keeps GL from padding the rows it writes. Under an alignment of 8, a 641-pixel row of 2564
    // bytes would take 2568 and no longer fit the packed layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    writelog("<< GL-READBACK %d %d %d %d ", 0, 0, width, height);
    // GL counts rows from the bottom, so the first row in out is the lowest row of the
    // framebuffer.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    KIV_CHECK_GL();
    writelog(" OK >>\n");
}

// Makes the ray-trace buffer a copy of source's description with its own pixel memory, large
// enough for the padded tile and zeroed. Memory is kept between calls and replaced only when
// missing or too small. An empty tile gives kKivErrInvalidCamera.
void KivGLEngine::AssignTemporaryRaytracingBufferToCopyBuffer(
    int& error, RenderDrawBuffer* source, const KivLenticularSettings* settings) {
    error = kKivNoError;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fTemporaryRaytraceDrawBuffer;
    if (source == nullptr) {
        KIV_STEREO_MEMORY_ERROR(error);
        return;
    }
    // Held aside because the structure copy would replace it with the source's pixel pointer,
    // losing the engine's own memory and sending traced pixels into the source.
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
    uint64_t& capacity = fRaytrace.TracedPixels().fTemporaryRaytraceBufferBytes;
    if (traced.pixels == nullptr || bytes > capacity) {
        fRaytrace.ReleaseTracedPixels();
        traced.pixels = static_cast<uint8_t*>(KIV_ALLOC(bytes, false));
        if (traced.pixels == nullptr) {
            KIV_STEREO_MEMORY_ERROR(error);
            return;
        }
        capacity = bytes;
    }
    // Clears the full capacity, not just this frame's bytes, so nothing from an earlier, larger
    // frame survives behind the current one.
    std::memset(traced.pixels, 0, capacity);
    if (traced.rowBytes == 0) traced.rowBytes = static_cast<int32_t>(KivTileWidth(*source) * 4);
}

// The ray-traced counterpart of the GL method above: traces into the engine's buffer, then packs
// the rows into out. Here settings supply only the padding; the camera pass itself receives null.
void KivGLEngine::RenderIntoTemporaryBufferUsingRaytrace(int& error,
                                                         const boost::shared_ptr<TulCamera>& camera,
                                                         const KivLenticularSettings* settings,
                                                         int width, int height,
                                                         unsigned char* out) {
    error = kKivNoError;
    if (fFrame.fRecord == nullptr) return;
    AssignTemporaryRaytracingBufferToCopyBuffer(error, fFrame.fCurrentDrawBuffer, settings);
    if (error != kKivNoError) return;
    RenderDrawBuffer& traced = fRaytrace.TracedPixels().fTemporaryRaytraceDrawBuffer;
    if (settings != nullptr && settings->fHasPadding) {
        // Widens the traced area to the padded width: 0 to 640 with 8 on each side becomes -8 to
        // 648, or 656 columns. It does not add up over successive views, since the rectangle is
        // copied afresh from the source each time.
        traced.tileRect.left -= settings->fPadding.left;
        traced.tileRect.right += settings->fPadding.right;
    }
    {
        const KivScopedValue current(fFrame.fCurrentDrawBuffer, &traced);
        RenderCameraView(error, camera, nullptr);
    }
    // Done before the error test, so a failed trace does not leave later drawing aimed at the
    // ray-trace buffer.
    fFrame.fCurrentDrawBuffer = &fFrame.fRecord->destination;
    if (error != kKivNoError) return;
    // Takes no more rows than the traced tile has, even if the caller asks for a greater height.
    CopyTracedRows(width, std::min(height, static_cast<int>(KivTileHeight(traced))), out);
}
