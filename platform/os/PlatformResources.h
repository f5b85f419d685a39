#pragma once
// Typed, numbered resources in the manner of the classic resource manager, where the host's
// plug-in kit and the string utilities expect them: "STR " strings (a length byte, then the
// characters) and dialog descriptions, each found by its four-character type and 16-bit id.
//
// Here the resources live in one process-wide table that the bundle's start-up or the host
// fills with PlatformAddResource. PlatformGetResource hands out a fresh handle holding a
// copy of the resource's bytes; PlatformReleaseResource disposes of it. The table is not
// locked: fill and read it on the host's calling thread. Every call records its outcome
// for PlatformResError on the calling thread.

#include <cstdint>

#include "platform/os/PlatformHandles.h"

using PlatformResType = uint32_t;

// The type code of four characters, the first in the highest byte.
constexpr PlatformResType PlatformFourCharCode(const char (&code)[5]) {
    return (static_cast<PlatformResType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<PlatformResType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<PlatformResType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<PlatformResType>(static_cast<unsigned char>(code[3]));
}

inline constexpr PlatformResType kPlatformStringResource = PlatformFourCharCode("STR ");

inline constexpr int16_t kPlatformResNotFound = -192;

// Adds or replaces the resource with a copy of size bytes; false without memory or for a
// negative size (null data with size 0 gives an empty resource).
bool PlatformAddResource(PlatformResType type, int16_t id, const void* data, int64_t size);
// False when there was none.
bool PlatformRemoveResource(PlatformResType type, int16_t id);
// A new handle holding the resource's bytes; null (kPlatformResNotFound, or
// kPlatformMemFullErr) when there is none or no memory.
PlatformHandle PlatformGetResource(PlatformResType type, int16_t id);
void PlatformReleaseResource(PlatformHandle resource);
int16_t PlatformResError();
