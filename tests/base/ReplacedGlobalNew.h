#pragma once
// Every form of the global operator new and delete, for a test program that replaces them
// to refuse chosen requests. Include this in exactly one source file of the program, after
// that file defines, in namespace replaced_new,
//   bool Refuse(std::size_t size, void* caller);           // whether to refuse this request
//   void* Take(std::size_t size, std::size_t alignment);   // serve it; null when none is left
// A refused or unserved request throws std::bad_alloc, or answers null in the nothrow forms,
// as the standard library does when memory is gone. Blocks are released with std::free.

#include <cstddef>
#include <cstdlib>
#include <new>

#define REPLACED_NEW_BODY(alignment)                                                     \
    if (replaced_new::Refuse(size, __builtin_return_address(0))) throw std::bad_alloc(); \
    if (void* block = replaced_new::Take(size, alignment)) return block;                 \
    throw std::bad_alloc()
#define REPLACED_NEW_NOTHROW_BODY(alignment)                                     \
    if (replaced_new::Refuse(size, __builtin_return_address(0))) return nullptr; \
    return replaced_new::Take(size, alignment)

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
