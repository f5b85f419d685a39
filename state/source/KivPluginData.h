#pragma once
// The plug-in's per-instance data block: 16 bytes that the plug-in allocates zero-filled
// through the host's handle procedures on the first call and that the host keeps in its
// data handle between calls. It holds the current call's parameter block and a copy of the
// call's 16-bit result code. The plug-in owns the content; the host only stores the handle.

#include <cstddef>
#include <cstdint>

struct KivPluginParameterBlock;

struct KivPluginData {
    KivPluginParameterBlock* parameters = nullptr;
    int16_t result = 0;
    uint8_t reserved10[6] = {};
};
static_assert(sizeof(KivPluginData) == 16);
static_assert(offsetof(KivPluginData, parameters) == 0);
static_assert(offsetof(KivPluginData, result) == 8);
static_assert(offsetof(KivPluginData, reserved10) == 10);
