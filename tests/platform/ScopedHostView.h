#pragma once
// The host's own view in tests: a pbuffer context of a square size, current while it lives,
// as an editor's window is while it calls the engine. The engine's own context shares its
// objects; a test makes the view current again to clear or read it.

#include "platform/os/PlatformGLContext.h"

class ScopedHostView {
  public:
    explicit ScopedHostView(int side) {
        PlatformGLContextRequest request;
        request.width = request.height = side;
        mContext = PlatformCreateOffscreenGLContext(request);
        if (mContext != nullptr) CGLSetCurrentContext(mContext);
    }
    ~ScopedHostView() {
        CGLSetCurrentContext(nullptr);
        PlatformDestroyGLContext(mContext);
    }
    ScopedHostView(const ScopedHostView&) = delete;
    ScopedHostView& operator=(const ScopedHostView&) = delete;

    bool Usable() const { return mContext != nullptr; }
    void MakeCurrent() const { CGLSetCurrentContext(mContext); }

  private:
    CGLContextObj mContext = nullptr;
};
