// The bridge's lifetime: the context and the long-lived ray-tracer objects it is built
// around, their logged teardown, and the allocator adapter that every context is given.

#include "engine/shared/KivRayTracer.h"

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/lights/QuorLightCollection.h"

namespace {

// Turns a null result into the out-of-memory error code, so that the constructor can chain
// creations without a check after each.
template <class T>
Quor::Ref<T> Required(Quor::Ref<T> object) {
    if (!object) throw kKivErrOutOfMemory;
    return object;
}

// The message is written before the release, so if the release crashes, the last log line names
// the member concerned.
template <class T>
void ReleaseLogged(Quor::Ref<T>& member, const char* announcement) {
    writelog("%s", announcement);
    member = nullptr;
}

}  // namespace

KivRayTracer::KivRayTracer(const KivIRayTracerViewServices& viewServices)
    : fViewServices(viewServices) {
    // Made before the context, so that its window covers every allocation the constructor causes.
    const QuorAllocationFailureWatch memory;
    // The context comes first because the other objects are made from it. A throw from here on
    // skips the destructor body, and the members set so far release themselves.
    mpContext = Required(Quor::CreateContext(&QuortoMarvaneAllocator::Instance()));
    mpFramebuffer = Required(mpContext->createFramebuffer());
    mpAllocedFramebuffer = Required(mpContext->createFramebuffer());
    mpLoResFilm = Required(mpContext->createFilm("FilmBoxFilter1x1"));
    mpHiResFilm = Required(mpContext->createFilm("FilmBoxFilter1x1Inc"));
    mpMitchellFilm = Required(mpContext->createFilm("FilmMitchellFilter8x"));
    mpRenderer = Required(mpContext->createRenderer("DefaultRayTracer"));
    mpLightCollection = Required(mpContext->createLightCollection());
    mpCameraTransformer = Required(Quor::DynamicRefCast<Quor::IConstTransformer>(
        mpContext->createTransformer("ConstTransformer")));
    mpContext->setTextureCacheSize(KivRayTracerTextureSet::kTextureCacheBytes);
    // An object made short of memory (a renderer with fewer per-thread contexts, say) would
    // stay short for the bridge's life.
    if (memory.Happened()) throw kKivErrOutOfMemory;
    // The ray tracer's messages follow the log as it stands now; switching the log on later
    // reaches them only with the next bridge.
    Quor::quorlog = writelog;
}

KivRayTracer::~KivRayTracer() {
    // An exception leaving a destructor would end the program, hence the catch-all. A throw midway
    // skips the remaining logged steps, and the members' own destructors then release what is
    // left.
    try {
        writelog("\tQUOR: ClearTexturesAndShaders() calling...\n");
        ClearTexturesAndShaders();
        ReleaseLogged(mpScene, "\tQUOR: mpScene release calling...\n");
        ReleaseLogged(mpFramebuffer, "\tQUOR: mpFramebuffer release calling...\n");
        ReleaseLogged(mpAllocedFramebuffer, "\tQUOR: mpAllocedFramebuffer release calling...\n");
        ReleaseLogged(mpRenderer, "\tQUOR: mpRenderer release calling...\n");
        ReleaseLogged(mpLoResFilm, "\tQUOR: mpLoResFilm release calling...\n");
        ReleaseLogged(mpHiResFilm, "\tQUOR: mpHiResFilm release calling...\n");
        ReleaseLogged(mpMitchellFilm, "\tQUOR: mpMitchellFilm release calling...\n");
        ReleaseLogged(mpLightCollection, "\tQUOR: mpLightCollection release calling...\n");
        ReleaseLogged(mpCameraTransformer, "\tQUOR: mpCameraTransformer release calling...\n");
        ReleaseLogged(mpClipper, "\tQUOR: mpClipper release calling...\n");
        writelog("\tQUOR: ClearMeshes calling...\n");
        // The mesh records are emptied while the context still exists; this bridge gives up its
        // reference to the context only afterwards.
        fQuorMeshes.Clear();
        ReleaseLogged(mpContext, "\tQUOR: Context release calling...\n");
        writelog("\tQUOR: Deallocating MeshRepairTypeColorScheme...\n");
        fMeshRepairColorScheme.reset();
    } catch (...) {
    }
    writelog("\tQUOR: Deallocate Done!\n");
}

bool KivRayTracer::LastPassFailed() const {
    return fLastPassFailed;
}

QuortoMarvaneAllocator& QuortoMarvaneAllocator::Instance() {
    // A function-local static is built on first use, and C++ makes that initialisation safe when
    // several threads arrive at once.
    static QuortoMarvaneAllocator allocator;
    return allocator;
}

void* QuortoMarvaneAllocator::allocate(size_t size) {
    // Starts as null so that an allocation that throws and one that returns null end in the same
    // result for the caller.
    void* block = nullptr;
    try {
        block = KivMemoryAllocLog(size, __FILE__, __LINE__, false);
    } catch (...) {
        writelog("\tQUOR: QuortoMarvaneAllocator, memory allocation failed, exception caught.\n");
    }
    // A null answer to a zero-size request loses nothing and is not counted, while a refused
    // request for 64 bytes raises the count by one. Relaxed order is enough because the counter
    // publishes no other data.
    if (block == nullptr && size > 0) mFailures.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Exceptions are logged and stopped here, so none travels into the ray tracer's calling code. A
// failed free leaves the failure count alone, which covers refused allocations only.
void QuortoMarvaneAllocator::free(void* block) {
    try {
        KivMemoryFree(block);
    } catch (...) {
        writelog("\tQUOR: QuortoMarvaneAllocator, memory free failed, exception caught.\n");
    }
}
