#pragma once
// The framebuffer that the engine's offscreen frames draw into and are read back from: an
// RGBA8 colour and a 24-bit depth renderbuffer. The engine's own contexts have no window, so
// a frame never relies on a context's default framebuffer.
//
// Made in the current context on first use and grown, never shrunk, to the largest frame
// asked for: repeated frames of one size clear and read back only their own pixels, and
// nothing is reallocated while the size stays. The context it was made in must be current
// whenever it is bound or released; Release deletes its GL objects and must run before that
// context is destroyed. Host thread only.

#include <cstdint>
#include <memory>

class Framebuffer;
class Renderbuffer;

class KivGLFrameTarget {
  public:
    KivGLFrameTarget();
    ~KivGLFrameTarget();
    KivGLFrameTarget(const KivGLFrameTarget&) = delete;
    KivGLFrameTarget& operator=(const KivGLFrameTarget&) = delete;

    // Binds the target as the render target, first making or growing it to hold at least
    // width x height pixels. Throws ExceptionOGL when GL cannot give a complete framebuffer
    // of that size (beyond its limits, out of GPU memory), std::bad_alloc when the host's
    // memory runs out; nothing is bound or kept then.
    void Bind(int32_t width, int32_t height);
    // Binds the target as it stands; false, with nothing bound, when there is none.
    bool BindExisting();
    // Deletes the GL objects in the current context; the next Bind makes them again.
    void Release();

    bool Exists() const { return fFramebuffer != nullptr; }
    // The GL name of the framebuffer, 47789 when there is none.
    int32_t Name() const;
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }

  private:
    void Make(int32_t width, int32_t height);

    std::unique_ptr<Framebuffer> fFramebuffer;
    std::unique_ptr<Renderbuffer> fColour;
    std::unique_ptr<Renderbuffer> fDepth;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};
