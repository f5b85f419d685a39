#pragma once
// Stereo and multi-view composition: what a frame of several views is composed in, and the
// steps of that composition that need nothing but the frame. The two-eye kinds (anaglyph,
// horizontal interlace) keep their left eye here for the readback to combine with the right
// one; the side-by-side and lenticular kinds draw each view into the view buffer and
// assemble the views in the result buffer; the eight-view screen's views are mixed on the GPU
// by the lenticular renderer held here. The engine draws each view (GL or ray traced) and
// hands the frame (KivGLFrameContext.h) to every call; nothing of it is kept past the call.
//
// Ownership: the two work buffers come from KivMemoryAlloc, zero-filled, rows of 4 x width
// bytes; they grow to what a frame needs, never shrink, and go when the stage ends or
// DeleteWorkBuffers runs. The lenticular renderer is made by the engine's first frame that
// needs it and borrows the engine and its GL renderer; its GL objects go with
// ReleaseGLObjects, with the engine's context current. The multi-view state (the view being
// drawn, all zero outside a view) is made with the stage and shared with the GL scene
// renderer, which holds it weakly.
//
// Errors are the engine's codes through int& arguments: kKivErrOutOfMemory for a work
// buffer that cannot be allocated or a depth that cannot be composed in 8 bits. Nothing here
// throws but what GL's checks throw. Host thread only.

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/gl/engine/KivGLEnginePixelBuffers.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivGLLenticularRenderer.h"
#include "engine/shared/KivMultiViewRecords.h"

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

// One view of a lenticular interlace: view fView of fCount, drawn fRendered pixels wide
// (the tile padded by fPadLeft on the left), into output rows of fWidth pixels; output
// column x takes this view where x + fPadLeft = fView (mod fCount).
struct KivLenticularViewPlace {
    int fView = 0;
    int fCount = 0;
    int fWidth = 0;
    int fHeight = 0;
    int fRendered = 0;
    int fPadLeft = 0;
};

class KivGLMultiViewComposition {
  public:
    // Makes the multi-view state; no pixel memory, no GL object.
    KivGLMultiViewComposition();
    ~KivGLMultiViewComposition();
    KivGLMultiViewComposition(const KivGLMultiViewComposition&) = delete;
    KivGLMultiViewComposition& operator=(const KivGLMultiViewComposition&) = delete;

    // ----- The frame's multi-view settings -----------------------------------------------------
    // 8 for the eight-view screen, else the truncated quotient of lenticular width and lens
    // pitch; a lens pitch of 0 (no finite quotient) gives the fewest views, 2, and no error.
    static int GetLenticularCount(const KivGLFrameContext& frame);
    // The frame's settings for buffer's tile; width grows by the padding that lines the tile
    // up with the view pattern.
    static void CalculateLenticularSettings(const KivGLFrameContext& frame,
                                            const RenderDrawBuffer* buffer,
                                            KivLenticularSettings* settings, int& width);
    // The view count of a single view k of n that the host asks for alone.
    static int SingleViewCount(const KivGLFrameContext& frame);
    // The eye position of view v of n: +1 for the first view, -1 for the last.
    static float EyePosition(int view, int count);
    // The right eye (+1) and the left eye (-1) built from the centre camera; the eye cameras
    // made when absent.
    static void UpdateStereoCameras(KivGLFrameContext& frame);
    // Only the ray tracer draws the frame: it makes its own stereo and multi-view images.
    static bool FrameIsRaytracedOnly(const KivGLFrameContext& frame);
    static bool FrameHasGLPart(const KivGLFrameContext& frame);
    // Colour (0, 0, 0, 1 when alpha is inverted, else 0) and depth of the current target.
    static void ClearViewTarget(const KivGLFrameContext& frame);
    // A view or image of width x height fits a work buffer of the size of the engine's
    // offscreen context (2048 x 2048); a larger one still grows the buffer, with a warning.
    static bool FitsWorkBuffer(int64_t width, int64_t height);

    // ----- The view being drawn --------------------------------------------------------------
    // View view of count named in the multi-view state while the scope lives; all zero
    // again at its end, also when drawing throws.
    class ViewInProgress {
      public:
        ViewInProgress(MultiViewState* state, int view, int count);
        ~ViewInProgress();
        ViewInProgress(const ViewInProgress&) = delete;
        ViewInProgress& operator=(const ViewInProgress&) = delete;

      private:
        MultiViewState* fState;
    };
    [[nodiscard]] ViewInProgress DrawingView(int view, int count) const {
        return ViewInProgress(fMultiViewState.get(), view, count);
    }
    MultiViewState* State() const { return fMultiViewState.get(); }
    const boost::shared_ptr<MultiViewState>& SharedState() const { return fMultiViewState; }
    // No view in progress.
    void EndView() { *fMultiViewState = MultiViewState{false, 0, 0}; }

    // ----- The kept eye of a two-eye frame ---------------------------------------------------
    // The view buffer grown to hold an eye of width x height, the output's 32-bit depth
    // described as 8 bits (the eyes are combined in 8 bits; the host re-reads the
    // description). False, error set, for another depth above 8 bits or no memory.
    bool PrepareKeptEye(KivGLFrameContext& frame, int& error, int width, int height);
    unsigned char* KeptEye() const { return fStereoTempBuffer.get(); }
    void MarkEyeKept(bool kept) { fEyeKept = kept; }
    // True once for the frame whose two-eye render kept its left eye and drew the right eye;
    // the readback combines the eyes only then. Clears the mark.
    bool TakeKeptEye();

    // ----- Side-by-side and lenticular assembly ------------------------------------------------
    // The work buffers for a multi-view frame: the view buffer made when absent (the left
    // eye camera with it), the result buffer grown to imageBytes. Null, error set, when
    // memory runs out.
    unsigned char* PrepareMultiViewBuffers(KivGLFrameContext& frame, int& error, size_t imageBytes);
    bool HasViewBuffer() const { return fStereoTempBuffer != nullptr; }
    // The view buffer grown to bytes; null, error set, when memory runs out.
    unsigned char* ViewBuffer(int& error, uint64_t bytes);
    // Eye i's camera (the frame's left-eye camera) and where it lands; invalid when it lands
    // nowhere.
    static KivSideBySideSpan PlaceSideBySideEye(KivGLFrameContext& frame,
                                                const RenderDrawBuffer& buffer,
                                                const KivLenticularSettings& settings, int i);
    // The eye's view columns copied, post-processed, into out (rows of width pixels).
    void CopySideBySideEye(const KivGLFrameContext& frame, const KivSideBySideSpan& span, int width,
                           int height, unsigned char* out) const;
    // Output column x of the view takes the mean of the view buffer's n pixels of its column
    // group, post-processed.
    void InterlaceLenticularView(const KivGLFrameContext& frame,
                                 const KivLenticularViewPlace& place, unsigned char* out) const;

    // ----- The eight-view screen's renderer ----------------------------------------------------
    KivGLLenticularRenderer* Lenticular() const { return fLenticularRenderer.get(); }
    void AdoptLenticularRenderer(std::unique_ptr<KivGLLenticularRenderer> renderer) {
        fLenticularRenderer = std::move(renderer);
    }
    // The lenticular renderer's GL objects, in the current context.
    void ReleaseGLObjects();
    void DeleteLenticularRenderer();
    void DeleteWorkBuffers();

  private:
    boost::shared_ptr<MultiViewState> fMultiViewState;
    // The kept eye of a two-eye frame, or one view of a multi-view frame.
    KivOwnedPixels fStereoTempBuffer;
    // Its allocated size while it holds pixels.
    uint64_t fStereoTempBufferBytes = 0;
    // The assembled image of a multi-view frame, which a side-by-side frame grows to the tile.
    KivOwnedPixels fTemporaryLenticularResultBuffer;
    uint64_t fTemporaryLenticularResultBufferBytes = 0;
    std::unique_ptr<KivGLLenticularRenderer> fLenticularRenderer;
    bool fEyeKept = false;
};
