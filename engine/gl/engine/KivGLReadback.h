#pragma once
// Readback, the last stage of an offscreen frame: every offscreen frame draws into the frame
// target (KivGLFrameTarget.h) and is read from there into the host's buffer as BGRA rows,
// bottom row first (the tile's top row, by the flipped tile projection), post-processed for
// the frame's analysis; a depth-map frame as grey, a two-eye stereo frame combined with its
// kept left eye. The stage also holds the whole-view tiles (KivGLWholeViewTiles.h), whose
// drawings the frame driver keeps only once a readback has read them, and counts the frames
// it has read for that.
//
// Ownership: the stage owns the frame target (made in the engine's own context on first use,
// released with that context current) and the whole-view tiles' pixels. The frame context,
// the buffer and the kept eye are borrowed for one Read. Host thread only.
//
// Errors: a GL failure while reading (an ExceptionOGL, an InternalException or GL's own
// error code thrown by the checks) is logged and reported as the engine's failure (1); the
// frame is no success and the next one reads again. Binding the target throws what
// KivGLFrameTarget::Bind throws.

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivGLFrameTarget.h"
#include "engine/gl/engine/KivGLWholeViewTiles.h"
#include "state/source/RenderDrawBuffer.h"

// What the engine hands the readback of one frame: where the frame lies in the frame target
// (the bottom left, unless a pass drew a wider view around it), the left eye this frame kept
// to combine with the one in the target (null when there is none to combine), and whether an
// unlit texture-space frame is dumped to a raw file.
struct KivGLReadRequest {
    KivVPoint fOrigin{0, 0};
    unsigned char* fKeptEye = nullptr;
    bool fDumpUnlitFrames = false;
};

class KivGLReadback {
  public:
    KivGLReadback();
    ~KivGLReadback();
    KivGLReadback(const KivGLReadback&) = delete;
    KivGLReadback& operator=(const KivGLReadback&) = delete;

    // The frame target made or grown to hold width x height and bound as the render target.
    void BindTarget(int32_t width, int32_t height) { fTarget.Bind(width, height); }
    // The frame target's GL objects, with the context they were made in current.
    void Release() { fTarget.Release(); }

    // width x height pixels of the frame target into buffer's pixels (rows of buffer's
    // rowBytes, which a depth-map frame rewrites). Leaves error 0, or 1 when GL fails to read;
    // a read that succeeded is counted.
    void Read(const KivGLFrameContext& frame, RenderDrawBuffer& buffer, int width, int height,
              const KivGLReadRequest& request, int& error);
    uint64_t FramesReadBack() const { return fFramesReadBack; }

    KivGLWholeViewTiles& WholeViewTiles() { return fWholeViewTiles; }

    // Combines the kept eye with the current one in place in current (rows of 4 x width) for
    // the stereo kind, each pixel of the result post-processed once for flags (the frame's
    // analysis bits).
    static void CombineStereoEyes(unsigned char* kept, unsigned char* current, int width,
                                  int height, unsigned int stereoKind, uint32_t flags);

  private:
    // Throws what GL's checks throw.
    void ReadFrameInto(const KivGLFrameContext& frame, RenderDrawBuffer& buffer, int width,
                       int height, const KivGLReadRequest& request);
    static void RememberReadbackFailure(const char* what, const char* file, int line,
                                        const char* message, int& error);

    KivGLFrameTarget fTarget;
    KivGLWholeViewTiles fWholeViewTiles;
    uint64_t fFramesReadBack = 0;
};
