#pragma once
// The engine's own offscreen OpenGL context, for documents whose frames are not drawn
// into the host's view: one 2048 x 2048 pbuffer context per process, with RGBA8 colour,
// a 24-bit depth buffer and framebuffer 0 as its drawable. Frames are read back from it.
//
// Every document's engine that needs it calls KivInitCocoaOpenGLOffscreenContext and,
// when done, KivDestroyCocoaOpenGLOffscreenContext once. The context is counted: the
// first call creates it, later calls return the same context, and it is destroyed with
// its last user, so one document never destroys the context another still draws with.
// Creation does not make the context current.
//
// Threads: the host's calling thread only; the count is not locked.

#include <cstdint>
#include <memory>

#include "platform/PlatformGLContext.h"

class KivCocoaOpenGLOffscreenContext {
  public:
    static constexpr int32_t kPixels = 2048;
    static constexpr int32_t kSmallestPixels = 16;

    // Null when a side is below kSmallestPixels, when sharing is asked for and the
    // calling thread has no current context, or when the pbuffer context cannot be made.
    // With share set, GL objects are shared with the calling thread's current context.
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

// The one offscreen context, null when none exists.
extern std::unique_ptr<KivCocoaOpenGLOffscreenContext> gCocoaGLContext;

// Creates the context on first use (sharing with the calling thread's current context
// when asked) or counts one more user of the existing one, whose sharing was fixed when
// it was created. Null when creation failed; nothing is kept or counted then.
CGLContextObj KivInitCocoaOpenGLOffscreenContext(bool shareWithCurrentContext);
// One user fewer; the last one destroys the context. Without a context, nothing.
void KivDestroyCocoaOpenGLOffscreenContext();
// How many users hold the context (0 when none exists).
int32_t KivCocoaOpenGLOffscreenContextUsers();
