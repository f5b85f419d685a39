/*
 * Keeps one offscreen GL context shared by counted users: the first request creates it, later ones
 * reuse it, and the last release destroys it.
 */
#include "platform/KivCocoaOpenGLOffscreenContext.h"

std::unique_ptr<KivCocoaOpenGLOffscreenContext> gCocoaGLContext;

namespace {
int32_t gCocoaGLContextUsers = 0;
}

std::unique_ptr<KivCocoaOpenGLOffscreenContext>
KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(bool share, int32_t pixelsWide,
                                                          int32_t pixelsHigh) {
    if (pixelsWide < kSmallestPixels || pixelsHigh < kSmallestPixels) return nullptr;
    PlatformGLContextRequest request;
    request.width = pixelsWide;
    request.height = pixelsHigh;
    if (share) {
        request.shareWith = PlatformCurrentSharableGLContext();
        // A request to share fails when there is nothing to share with, instead of yielding an
        // unshared context.
        if (request.shareWith == nullptr) return nullptr;
    }
    CGLContextObj context = PlatformCreateOffscreenGLContext(request);
    if (context == nullptr) return nullptr;
    return std::unique_ptr<KivCocoaOpenGLOffscreenContext>(
        new KivCocoaOpenGLOffscreenContext(context));
}

KivCocoaOpenGLOffscreenContext::~KivCocoaOpenGLOffscreenContext() {
    PlatformDestroyGLContext(mContext);
}

// The sharing flag matters only when this call creates the context; later callers get the existing
// one whatever they pass. A failed creation returns null and counts no user.
CGLContextObj KivInitCocoaOpenGLOffscreenContext(bool shareWithCurrentContext) {
    if (gCocoaGLContext == nullptr) {
        gCocoaGLContext = KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(
            shareWithCurrentContext, KivCocoaOpenGLOffscreenContext::kPixels,
            KivCocoaOpenGLOffscreenContext::kPixels);
        if (gCocoaGLContext == nullptr) return nullptr;
        gCocoaGLContextUsers = 0;
    }
    ++gCocoaGLContextUsers;
    return gCocoaGLContext->getCGLContext();
}

void KivDestroyCocoaOpenGLOffscreenContext() {
    if (gCocoaGLContext == nullptr) return;
    // After two requests the count is 2: the first release leaves 1 and returns, the second
    // reaches 0 and goes on to destroy the context.
    if (--gCocoaGLContextUsers > 0) return;
    gCocoaGLContextUsers = 0;
    gCocoaGLContext.reset();
}

int32_t KivCocoaOpenGLOffscreenContextUsers() {
    return gCocoaGLContext == nullptr ? 0 : gCocoaGLContextUsers;
}
