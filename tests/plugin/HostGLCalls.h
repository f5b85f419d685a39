#pragma once
// The few GL calls that a test's host makes on its own view, taken from the process's OpenGL
// library by name, as the host's own are (the plug-in tests do not link GL). GL's own values.

#include <dlfcn.h>

struct HostGL {
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using BindFramebuffer = void (*)(unsigned, unsigned);
    static constexpr unsigned kColorBufferBit = 0x4000;
    static constexpr unsigned kRGBA = 0x1908;
    static constexpr unsigned kUnsignedByte = 0x1401;
    static constexpr unsigned kFramebuffer = 0x8D40;

    static const HostGL& Get() {
        static const HostGL gl;
        return gl;
    }
    bool Loaded() const {
        return clearColor != nullptr && clear != nullptr && readPixels != nullptr &&
               bindFramebuffer != nullptr;
    }
    ClearColor clearColor = nullptr;
    Clear clear = nullptr;
    ReadPixels readPixels = nullptr;
    BindFramebuffer bindFramebuffer = nullptr;

  private:
    HostGL() {
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        clearColor = reinterpret_cast<ClearColor>(dlsym(library, "glClearColor"));
        clear = reinterpret_cast<Clear>(dlsym(library, "glClear"));
        readPixels = reinterpret_cast<ReadPixels>(dlsym(library, "glReadPixels"));
        bindFramebuffer = reinterpret_cast<BindFramebuffer>(dlsym(library, "glBindFramebuffer"));
    }
};
