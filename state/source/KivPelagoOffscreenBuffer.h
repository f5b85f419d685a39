#pragma once
// The host's reusable offscreen buffer, named in the overlay settings: a GL texture and
// framebuffer of the host's context that the widgets render into.

#include <cstddef>
#include <cstdint>

struct KivPelagoOffscreenBuffer {
    uint32_t texture = 0;      // GL texture name
    uint32_t framebuffer = 0;  // GL framebuffer name; 47789: none
    uint32_t hostValue8 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
static_assert(sizeof(KivPelagoOffscreenBuffer) == 20);
static_assert(offsetof(KivPelagoOffscreenBuffer, texture) == 0);
static_assert(offsetof(KivPelagoOffscreenBuffer, framebuffer) == 4);
static_assert(offsetof(KivPelagoOffscreenBuffer, hostValue8) == 8);
static_assert(offsetof(KivPelagoOffscreenBuffer, width) == 12);
static_assert(offsetof(KivPelagoOffscreenBuffer, height) == 16);
