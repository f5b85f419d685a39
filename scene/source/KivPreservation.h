#pragma once
// Host data that travels with a mesh, material, light, camera or key frame. The engine
// keeps, copies and releases it but does not interpret it. The record and its seven strings
// come from the engine allocator; the owning object holds the one pointer to it. Any string
// may be null; copies duplicate only the non-empty ones.

#include <cstddef>
#include <cstdint>

struct KivPreservation {
    char* name = nullptr;           // owned 8-bit string
    char* secondName = nullptr;     // owned 8-bit string
    char16_t* nameUTF16 = nullptr;  // owned UTF-16 string
    char* text24 = nullptr;         // owned 8-bit string
    uint64_t value = 0;             // copied by value, never released
    char* text40 = nullptr;         // owned 8-bit string
    char* text48 = nullptr;         // owned 8-bit string
    char* text56 = nullptr;         // owned 8-bit string
};
static_assert(sizeof(KivPreservation) == 64);
static_assert(offsetof(KivPreservation, name) == 0);
static_assert(offsetof(KivPreservation, secondName) == 8);
static_assert(offsetof(KivPreservation, nameUTF16) == 16);
static_assert(offsetof(KivPreservation, text24) == 24);
static_assert(offsetof(KivPreservation, value) == 32);
static_assert(offsetof(KivPreservation, text40) == 40);
static_assert(offsetof(KivPreservation, text48) == 48);
static_assert(offsetof(KivPreservation, text56) == 56);
