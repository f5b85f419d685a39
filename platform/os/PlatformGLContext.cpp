/*
 * Creates, finds, switches and destroys EGL contexts, each represented by a record listed in one
 * mutex-guarded registry. Creation goes from the shared display through a configuration, a pbuffer
 * and a context to a listed record, and undoes the earlier steps when a later one fails. Looking
 * up the current context either finds its record or adopts the context with a new one. Making a
 * context current first checks the handle against the registry, so a record must be listed for as
 * long as its handle is to be usable.
 */
#include "platform/os/PlatformGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every record handed out: the created ones (owned by their creators) and the adopted
// ones (owned here). Never destroyed, so that contexts destroyed by other static objects
// at exit still find it.
struct Registry {
    // Guards both vectors; the helpers whose names end in Locked expect the caller to hold it, and
    // it is not recursive.
    std::mutex mutex;
    std::vector<PlatformGLContext*> records;
    // Growing this vector moves the unique_ptrs but not the records they own, so the raw pointers
    // in records stay valid.
    std::vector<std::unique_ptr<PlatformGLContext>> adopted;
};

Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

EGLDisplay SurfacelessDisplay() {
    // Runs once, on first use, and a failure is remembered too: later calls get EGL_NO_DISPLAY
    // without another try.
    static const EGLDisplay display = [] {
        // This is an extension function, so its address is asked for at run time instead of being
        // linked.
        const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        // The display stays initialised until the process ends: contexts that other code
        // created on it would die with an eglTerminate.
        if (eglInitialize(d, &major, &minor) != EGL_TRUE) return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

// A failed query reads as 0.
EGLint ConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// RGBA8 with alpha, exactly 24 depth bits and no samples; without stencil if there is one.
EGLConfig ChooseConfig(EGLDisplay display) {
    // EGL treats the colour and depth sizes as minimums, so the result may include deeper formats,
    // such as 10-bit colour or 32-bit depth. The loop below therefore checks the sizes again for
    // equality.
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             24,
                             EGL_SAMPLE_BUFFERS,
                             0,
                             EGL_SAMPLES,
                             0,
                             EGL_NONE};
    EGLint count = 0;
    // With a null array the call only reports how many configurations match, which sizes the
    // vector for the second call.
    if (eglChooseConfig(display, wanted, nullptr, 0, &count) != EGL_TRUE || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (eglChooseConfig(display, wanted, configs.data(), count, &count) != EGL_TRUE) return nullptr;
    configs.resize(static_cast<size_t>(count));
    EGLConfig best = nullptr;
    for (EGLConfig c : configs) {
        const bool exact = ConfigAttrib(display, c, EGL_RED_SIZE) == 8 &&
                           ConfigAttrib(display, c, EGL_GREEN_SIZE) == 8 &&
                           ConfigAttrib(display, c, EGL_BLUE_SIZE) == 8 &&
                           ConfigAttrib(display, c, EGL_ALPHA_SIZE) == 8 &&
                           ConfigAttrib(display, c, EGL_DEPTH_SIZE) == 24 &&
                           ConfigAttrib(display, c, EGL_SAMPLES) == 0;
        if (!exact) continue;
        // A configuration without stencil ends the search at once; otherwise the first exact one
        // is kept. Stencil sizes 8, 8, 0 give the third, while 8, 8 give the first.
        if (ConfigAttrib(display, c, EGL_STENCIL_SIZE) == 0) return c;
        if (best == nullptr) best = c;
    }
    return best;
}

EGLContext CreateCompatibilityContext(EGLDisplay display, EGLConfig config, EGLContext share) {
    // The bound API is per-thread state that starts as OpenGL ES, so without this call a new
    // thread would not get a desktop OpenGL context.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, share, compatibility);
    if (context == EGL_NO_CONTEXT)  // EGL below 1.5 knows no profile mask
        context = eglCreateContext(display, config, share, nullptr);
    return context;
}

PlatformGLContext* FindRecordLocked(EGLContext context) {
    const auto it = std::find_if(TheRegistry().records.begin(), TheRegistry().records.end(),
                                 [&](PlatformGLContext* r) { return r->context == context; });
    return it == TheRegistry().records.end() ? nullptr : *it;
}

// Must run on the thread where the context is current, because display and surface are read from
// that thread's EGL state. The record keeps owned false, which makes PlatformDestroyGLContext
// leave it alone.
PlatformGLContext* AdoptCurrentLocked(EGLContext context) {
    auto record = std::make_unique<PlatformGLContext>();
    record->display = eglGetCurrentDisplay();
    record->context = context;
    record->surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint id = 0;
    // A context reveals its configuration only as an id. Choosing by EGL_CONFIG_ID ignores other
    // attributes and turns the id back into a handle; if that fails, config stays null and
    // PlatformGetGLContextFormat returns false.
    eglQueryContext(record->display, context, EGL_CONFIG_ID, &id);
    const EGLint byId[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(record->display, byId, &config, 1, &count) == EGL_TRUE && count == 1)
        record->config = config;
    // A context can be current without a surface; its width and height then stay 0.
    if (record->surface != EGL_NO_SURFACE) {
        EGLint w = 0, h = 0;
        eglQuerySurface(record->display, record->surface, EGL_WIDTH, &w);
        eglQuerySurface(record->display, record->surface, EGL_HEIGHT, &h);
        record->width = w;
        record->height = h;
    }
    PlatformGLContext* raw = record.get();
    // Ownership is settled before the raw pointer is listed, so if the second push_back throws,
    // records holds no pointer to a freed record.
    TheRegistry().adopted.push_back(std::move(record));
    TheRegistry().records.push_back(raw);
    return raw;
}

}  // namespace

CGLContextObj PlatformCreateOffscreenGLContext(const PlatformGLContextRequest& request) {
    if (request.width < 1 || request.height < 1) return nullptr;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return nullptr;
    EGLConfig config = ChooseConfig(display);
    if (config == nullptr) return nullptr;
    EGLContext share = EGL_NO_CONTEXT;
    if (request.shareWith != nullptr) {
        // EGL shares objects only between contexts of one display, so an adopted context from
        // another display is refused before anything is created.
        if (request.shareWith->display != display) return nullptr;
        share = request.shareWith->context;
    }
    const EGLint size[] = {EGL_WIDTH, request.width, EGL_HEIGHT, request.height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE) return nullptr;
    EGLContext context = CreateCompatibilityContext(display, config, share);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(display, surface);
        return nullptr;
    }
    // A record that cannot be kept takes its context and pbuffer with it.
    try {
        auto record = std::make_unique<PlatformGLContext>(PlatformGLContext{
            display, context, surface, config, request.width, request.height, true});
        // Declared after the record, the lock is released before the record would be freed if
        // push_back throws.
        const std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        TheRegistry().records.push_back(record.get());
        // The unique_ptr gives up the record only once it is listed; until then an exception frees
        // it, and the handler below destroys the EGL objects.
        return record.release();
    } catch (...) {
        eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
        throw;
    }
}

int32_t PlatformLiveGLContexts() {
    const std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    const auto& records = TheRegistry().records;
    // Adopted records sit in the same list, so they are filtered out here.
    return static_cast<int32_t>(std::count_if(records.begin(), records.end(),
                                              [](const PlatformGLContext* r) { return r->owned; }));
}

void PlatformDestroyGLContext(CGLContextObj context) {
    // The record is read before the registry is consulted, so the handle must still be alive:
    // destroying the same one twice is not allowed.
    if (context == nullptr || !context->owned) return;
    eglBindAPI(EGL_OPENGL_API);
    // This releases the context on the calling thread only. If it is current on another thread,
    // EGL puts off the real destruction until it is released there.
    if (eglGetCurrentContext() == context->context)
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context->display, context->context);
    eglDestroySurface(context->display, context->surface);
    {
        // The record leaves the list before it is deleted, so a search in CGLSetCurrentContext
        // cannot match a freed record.
        const std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        TheRegistry().records.erase(
            std::remove(TheRegistry().records.begin(), TheRegistry().records.end(), context),
            TheRegistry().records.end());
    }
    delete context;
}

CGLContextObj CGLGetCurrentContext() {
    // eglGetCurrentContext answers for the API bound on this thread, so OpenGL has to be bound
    // first.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT) return nullptr;
    // One lock covers both the search and the adoption, since both helpers use the registry.
    const std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    if (PlatformGLContext* known = FindRecordLocked(current)) return known;
    return AdoptCurrentLocked(current);
}

CGLError CGLSetCurrentContext(CGLContextObj context) {
    eglBindAPI(EGL_OPENGL_API);
    if (context == nullptr) {
        EGLDisplay display = eglGetCurrentDisplay();
        // Without a current display no context is current, so there is nothing to release and the
        // call succeeds.
        if (display == EGL_NO_DISPLAY) return kCGLNoError;
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE
                   ? kCGLNoError
                   : kCGLBadDisplay;
    }
    // A handle destroyed since it was noted (state guards restore what was current when
    // they began) is refused without being read.
    PlatformGLContext record;
    {
        const std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        const auto& records = TheRegistry().records;
        // Only pointer values are compared here; the handle is dereferenced after a match.
        if (std::find(records.begin(), records.end(), context) == records.end())
            return kCGLBadContext;
        // The copy is taken under the lock so that eglMakeCurrent can run after it is released,
        // without touching a record that another thread may delete meanwhile.
        record = *context;
    }
    return eglMakeCurrent(record.display, record.surface, record.surface, record.context) ==
                   EGL_TRUE
               ? kCGLNoError
               : kCGLBadContext;
}

CGLContextObj PlatformCurrentSharableGLContext() {
    return CGLGetCurrentContext();
}

bool PlatformGetGLContextFormat(CGLContextObj context, PlatformGLContextFormat& format) {
    // An adopted context whose configuration could not be found also ends here, with format left
    // unchanged.
    if (context == nullptr || context->config == nullptr) return false;
    EGLDisplay d = context->display;
    EGLConfig c = context->config;
    format.redBits = ConfigAttrib(d, c, EGL_RED_SIZE);
    format.greenBits = ConfigAttrib(d, c, EGL_GREEN_SIZE);
    format.blueBits = ConfigAttrib(d, c, EGL_BLUE_SIZE);
    format.alphaBits = ConfigAttrib(d, c, EGL_ALPHA_SIZE);
    format.depthBits = ConfigAttrib(d, c, EGL_DEPTH_SIZE);
    format.stencilBits = ConfigAttrib(d, c, EGL_STENCIL_SIZE);
    format.samples = ConfigAttrib(d, c, EGL_SAMPLES);
    return true;
}
