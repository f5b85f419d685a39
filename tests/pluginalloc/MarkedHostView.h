#pragma once
// The host's own view in the allocation sweep: a pbuffer context of a square size, current
// while it lives (ScopedHostView), that a test fills with one byte value before a frame and
// reads back after it, to tell whether the frame drew into the view. The few GL calls come
// from the process's OpenGL library by name, as the host's own do.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/ScopedHostView.h"

class MarkedHostView : public ScopedHostView {
  public:
    explicit MarkedHostView(int side) : ScopedHostView(side), mSide(side) {}

    bool Usable() const {
        const GL& gl = GL::Get();
        return ScopedHostView::Usable() && gl.clearColor != nullptr && gl.clear != nullptr &&
               gl.readPixels != nullptr && gl.bindFramebuffer != nullptr;
    }
    // Fills every byte of the view's window buffer with mark, and leaves the view current.
    void Mark(uint8_t mark) const {
        MakeCurrent();
        const GL& gl = GL::Get();
        gl.bindFramebuffer(GL::kFramebuffer, 0);
        const float value = mark / 255.0f;
        gl.clearColor(value, value, value, value);
        gl.clear(GL::kColorBufferBit);
    }
    // Whether every byte of the view's window buffer still holds mark; leaves the view current.
    bool Holds(uint8_t mark) const {
        MakeCurrent();
        const GL& gl = GL::Get();
        gl.bindFramebuffer(GL::kFramebuffer, 0);
        std::vector<uint8_t> rgba(static_cast<size_t>(mSide) * mSide * 4);
        gl.readPixels(0, 0, mSide, mSide, GL::kRGBA, GL::kUnsignedByte, rgba.data());
        return std::all_of(rgba.begin(), rgba.end(), [mark](uint8_t b) { return b == mark; });
    }

  private:
    // GL's own values and entry points.
    struct GL {
        using ClearColor = void (*)(float, float, float, float);
        using Clear = void (*)(unsigned);
        using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
        using BindFramebuffer = void (*)(unsigned, unsigned);
        static constexpr unsigned kColorBufferBit = 0x4000;
        static constexpr unsigned kRGBA = 0x1908;
        static constexpr unsigned kUnsignedByte = 0x1401;
        static constexpr unsigned kFramebuffer = 0x8D40;

        static const GL& Get() {
            static const GL gl;
            return gl;
        }
        ClearColor clearColor = nullptr;
        Clear clear = nullptr;
        ReadPixels readPixels = nullptr;
        BindFramebuffer bindFramebuffer = nullptr;

      private:
        GL() {
            void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return;
            clearColor = reinterpret_cast<ClearColor>(dlsym(library, "glClearColor"));
            clear = reinterpret_cast<Clear>(dlsym(library, "glClear"));
            readPixels = reinterpret_cast<ReadPixels>(dlsym(library, "glReadPixels"));
            bindFramebuffer =
                reinterpret_cast<BindFramebuffer>(dlsym(library, "glBindFramebuffer"));
        }
    };

    int mSide;
};
