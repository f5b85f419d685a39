#pragma once
// The engine's own offscreen OpenGL contexts, for documents whose frames are not drawn into
// the host's view: a 2048 x 2048 pbuffer context with RGBA8 colour, a 24-bit depth buffer and
// framebuffer 0 as its drawable. Frames are read back from it.
//
// Every caller of KivInitCocoaOpenGLOffscreenContext gets a context of its own and destroys
// exactly that handle with KivDestroyCocoaOpenGLOffscreenContext, so one document never
// destroys the context that another still draws with. The contexts are owned here until
// they are destroyed. Creation does not make a context current.
//
// Threads: the host's calling thread only; the list of live contexts is not locked.

#include <cstdint>
#include <memory>

#include "platform/os/PlatformGLContext.h"

class KivCocoaOpenGLOffscreenContext {
  public:
    static constexpr int32_t kPixels = 2048;
    static constexpr int32_t kSmallestPixels = 16;

    // Null when a side is below kSmallestPixels, when sharing is asked for and the
    // calling thread has no current context, or when the pbuffer context cannot be made.
    // With share set, GL objects are shared with the calling thread's current context.
    // Throws std::bad_alloc when memory runs out; no context is left behind then.
    static std::unique_ptr<KivCocoaOpenGLOffscreenContext> InitializeNSOpenGLContext(
        bool share, int32_t pixelsWide, int32_t pixelsHigh);

    // Releases the context from the calling thread when it is current there, then
    // destroys it and its pbuffer.
    ~KivCocoaOpenGLOffscreenContext();
    KivCocoaOpenGLOffscreenContext(const KivCocoaOpenGLOffscreenContext&) = delete;
    KivCocoaOpenGLOffscreenContext& operator=(const KivCocoaOpenGLOffscreenContext&) = delete;

    CGLContextObj getCGLContext() const { return mContext; }

  private:
    explicit KivCocoaOpenGLOffscreenContext(CGLContextObj context) : mContext(context) {}

    CGLContextObj mContext;
};

// A new offscreen context of kPixels a side, sharing objects with the calling thread's
// current context when asked. Null when creation failed; std::bad_alloc when memory ran
// out. Nothing is kept then.
CGLContextObj KivInitCocoaOpenGLOffscreenContext(bool shareWithCurrentContext);
// Destroys the context that KivInitCocoaOpenGLOffscreenContext returned; null, a handle
// destroyed before or one made elsewhere does nothing.
void KivDestroyCocoaOpenGLOffscreenContext(CGLContextObj context);
// How many offscreen contexts made here are alive.
int32_t KivLiveCocoaOpenGLOffscreenContexts();
