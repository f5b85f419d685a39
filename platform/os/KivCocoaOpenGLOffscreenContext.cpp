/*
 * Creates offscreen GL contexts and keeps them in one process-wide list that owns them, while
 * callers hold only raw handles. Init builds an owner object, stores it in the list and returns
 * its handle; Destroy looks that handle up and erases the entry, whose destructor tears the
 * context down. A handle is therefore valid only while its entry is in the list.
 */
#include "platform/os/KivCocoaOpenGLOffscreenContext.h"

#include <algorithm>
#include <vector>

namespace {

using LiveContexts = std::vector<std::unique_ptr<KivCocoaOpenGLOffscreenContext>>;

// Never destroyed, so that contexts still alive at exit are not torn down behind the EGL
// display's back by static destruction.
LiveContexts& TheLiveContexts() {
    static LiveContexts* const live = new LiveContexts;
    return *live;
}

}  // namespace

std::unique_ptr<KivCocoaOpenGLOffscreenContext>
KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(bool share, int32_t pixelsWide,
                                                          int32_t pixelsHigh) {
    if (pixelsWide < kSmallestPixels || pixelsHigh < kSmallestPixels) return nullptr;
    PlatformGLContextRequest request;
    request.width = pixelsWide;
    request.height = pixelsHigh;
    // A request to share fails outright when there is nothing to share with, rather than yielding
    // an unshared context.
    if (share) {
        request.shareWith = PlatformCurrentSharableGLContext();
        if (request.shareWith == nullptr) return nullptr;
    }
    CGLContextObj context = PlatformCreateOffscreenGLContext(request);
    if (context == nullptr) return nullptr;
    // The context is destroyed again when its owner cannot be made.
    try {
        return std::unique_ptr<KivCocoaOpenGLOffscreenContext>(
            new KivCocoaOpenGLOffscreenContext(context));
    } catch (...) {
        PlatformDestroyGLContext(context);
        throw;
    }
}

KivCocoaOpenGLOffscreenContext::~KivCocoaOpenGLOffscreenContext() {
    // mContext is not null here, because the factory returns before constructing an owner for a
    // failed context.
    PlatformDestroyGLContext(mContext);
}

CGLContextObj KivInitCocoaOpenGLOffscreenContext(bool shareWithCurrentContext) {
    auto made = KivCocoaOpenGLOffscreenContext::InitializeNSOpenGLContext(
        shareWithCurrentContext, KivCocoaOpenGLOffscreenContext::kPixels,
        KivCocoaOpenGLOffscreenContext::kPixels);
    if (made == nullptr) return nullptr;
    const CGLContextObj handle = made->getCGLContext();
    // If the list cannot grow, push_back throws before taking the pointer, so made still owns the
    // context and destroys it on unwinding.
    TheLiveContexts().push_back(std::move(made));
    return handle;
}

void KivDestroyCocoaOpenGLOffscreenContext(CGLContextObj context) {
    if (context == nullptr) return;
    LiveContexts& live = TheLiveContexts();
    const auto it = std::find_if(live.begin(), live.end(),
                                 [&](const auto& c) { return c->getCGLContext() == context; });
    // Erasing runs the owner's destructor; a handle not in the list leaves everything untouched,
    // so destroying twice is harmless unless a newer context has reused the same handle value.
    if (it != live.end()) live.erase(it);
}

int32_t KivLiveCocoaOpenGLOffscreenContexts() {
    return static_cast<int32_t>(TheLiveContexts().size());
}
