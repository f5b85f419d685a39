#pragma once
// The header of the canvas-control-state array that the overlays hand back to the host
// after each face-ID pass (the render state's slot points to it). The entries, one per
// draggable control, are the overlays' records; the header and entries are engine-owned
// and stay valid until the next face-ID pass.

#include <cstddef>
#include <cstdint>

struct KivCanvasControlState;

struct KivCanvasControlStateArray {
    KivCanvasControlState* entries = nullptr;
    uint64_t capacity = 0;  // entries
    uint64_t count = 0;
};
static_assert(sizeof(KivCanvasControlStateArray) == 24);
static_assert(offsetof(KivCanvasControlStateArray, entries) == 0);
static_assert(offsetof(KivCanvasControlStateArray, capacity) == 8);
static_assert(offsetof(KivCanvasControlStateArray, count) == 16);
