#pragma once
// Every form of the global operator new and delete, for a test program that replaces them
// to refuse chosen requests. Include this in exactly one source file of the program, after
// that file defines, in namespace replaced_new,
//   bool Refuse(std::size_t size, void* caller);           // whether to refuse this request
//   void* Take(std::size_t size, std::size_t alignment);   // serve it; null when none is left
// A refused request throws std::bad_alloc, or answers null in the nothrow forms. An unserved
// one is handled as the standard library does when memory is gone: the new handler, where one
// is set, is called until the request is served or it throws. Blocks are released with
// std::free.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace replaced_new {

inline void* TakeOrHandle(std::size_t size, std::size_t alignment) {
    for (;;) {
        if (void* block = Take(size, alignment)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

inline void* TakeOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return TakeOrHandle(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace replaced_new

#define REPLACED_NEW_BODY(alignment)                                                     \
    if (replaced_new::Refuse(size, __builtin_return_address(0))) throw std::bad_alloc(); \
    return replaced_new::TakeOrHandle(size, alignment)
#define REPLACED_NEW_NOTHROW_BODY(alignment)                                     \
    if (replaced_new::Refuse(size, __builtin_return_address(0))) return nullptr; \
    return replaced_new::TakeOrNull(size, alignment)

void* operator new(std::size_t size) {
    REPLACED_NEW_BODY(0);
}
void* operator new[](std::size_t size) {
    REPLACED_NEW_BODY(0);
}
void* operator new(std::size_t size, std::align_val_t a) {
    REPLACED_NEW_BODY(static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    REPLACED_NEW_BODY(static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    REPLACED_NEW_NOTHROW_BODY(0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    REPLACED_NEW_NOTHROW_BODY(0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    REPLACED_NEW_NOTHROW_BODY(static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    REPLACED_NEW_NOTHROW_BODY(static_cast<std::size_t>(a));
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

#undef REPLACED_NEW_BODY
#undef REPLACED_NEW_NOTHROW_BODY
