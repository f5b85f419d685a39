#pragma once
// OpenGL contexts of this platform, over EGL, and the two CGL calls the engine makes on
// them. A context draws into its own offscreen pbuffer, so it needs no display server:
// the display is Mesa's surfaceless platform. The pbuffer is the context's framebuffer 0
// (single-buffered, RGBA8 with alpha, 24-bit depth, no multisampling: face ids are read
// back from it and must not be blended by samples).
//
// A CGLContextObj is a borrowed pointer to a PlatformGLContext record, which carries the
// EGL display, context and surface. Records of contexts this layer created are owned by
// whoever created them (PlatformDestroyGLContext). A context made current by other code
// on the same display is adopted on the first CGLGetCurrentContext that meets it; such a
// record stays valid for the life of the process and is never destroyed by this layer.
//
// Threads: a context is current on at most one thread, as EGL rules. The record registry
// is locked, so any thread may create, query and destroy.

#include <cstdint>

struct PlatformGLContext {
    void* display = nullptr;  // EGLDisplay
    void* context = nullptr;  // EGLContext
    void* surface = nullptr;  // EGLSurface, the pbuffer
    void* config = nullptr;   // EGLConfig of context and surface
    int32_t width = 0;
    int32_t height = 0;
    bool owned = false;  // created here, not adopted
};

using CGLContextObj = PlatformGLContext*;

enum CGLError : int32_t {
    kCGLNoError = 0,
    kCGLBadContext = 10006,
    kCGLBadDisplay = 10004,
};

struct PlatformGLContextRequest {
    int32_t width = 2048;
    int32_t height = 2048;
    // Objects (textures, buffers, programs) are shared with this context; null for none.
    CGLContextObj shareWith = nullptr;
};

// A compatibility-profile context with its pbuffer, not made current; null when EGL,
// the surfaceless display, a fitting configuration, the surface or the context could not
// be had (nothing is kept then). Throws std::bad_alloc when its record cannot be made, and
// keeps nothing then either.
CGLContextObj PlatformCreateOffscreenGLContext(const PlatformGLContextRequest& request);
// How many contexts created here are not yet destroyed.
int32_t PlatformLiveGLContexts();
// Releases the context from the calling thread if it is current there, then destroys
// context, surface and record. Null or an adopted record does nothing.
void PlatformDestroyGLContext(CGLContextObj context);

// The calling thread's current context, or null.
CGLContextObj CGLGetCurrentContext();
// Makes the context current on the calling thread; null releases the current one. A handle
// that this layer does not know (destroyed, or never made) is refused with kCGLBadContext
// and the current context stays.
CGLError CGLSetCurrentContext(CGLContextObj context);

// The context of the calling thread that a new context may share with: the stand-in for
// the current window-system (AppKit) context, which here is the current context itself.
CGLContextObj PlatformCurrentSharableGLContext();

// The chosen configuration's sizes, for checks and logs; false for a null context.
struct PlatformGLContextFormat {
    int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int32_t depthBits = 0, stencilBits = 0, samples = 0;
};
bool PlatformGetGLContextFormat(CGLContextObj context, PlatformGLContextFormat& format);
