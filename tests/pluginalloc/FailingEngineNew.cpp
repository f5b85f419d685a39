// The test program's global operator new and delete: every form, refusing what
// failing_new::Refuse names. Kept apart from the code that calls new, so that no call site
// sees the allocation and the release as a malloc and free pair.

#include "tests/pluginalloc/FailingEngineNew.h"

#include <cstdlib>
#include <new>

#define FAILING_NEW_BODY(alignment)                                               \
    if (failing_new::Refuse(__builtin_return_address(0))) throw std::bad_alloc(); \
    if (void* block = failing_new::Take(size, alignment)) return block;           \
    throw std::bad_alloc()
#define FAILING_NEW_NOTHROW_BODY(alignment)                               \
    if (failing_new::Refuse(__builtin_return_address(0))) return nullptr; \
    return failing_new::Take(size, alignment)

void* operator new(std::size_t size) {
    FAILING_NEW_BODY(0);
}
void* operator new[](std::size_t size) {
    FAILING_NEW_BODY(0);
}
void* operator new(std::size_t size, std::align_val_t a) {
    FAILING_NEW_BODY(static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    FAILING_NEW_BODY(static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    FAILING_NEW_NOTHROW_BODY(0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    FAILING_NEW_NOTHROW_BODY(0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    FAILING_NEW_NOTHROW_BODY(static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    FAILING_NEW_NOTHROW_BODY(static_cast<std::size_t>(a));
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

#undef FAILING_NEW_BODY
#undef FAILING_NEW_NOTHROW_BODY
