#pragma once
// The axis-widget part of the overlay settings block: the host's widget models (small
// scenes with their display lists) for the axis widget and the infinite-light and
// image-based-light widgets, the handle state, and the vectors that the face-ID pass
// writes back for the host's dragging code. Window coordinates are in host canvas pixels.
//
// The block is 196 bytes and the field after it is 4-byte aligned, so the record is
// packed to 4 bytes; every 8-byte field still lies on an 8-byte offset. Copy its 8-byte
// fields by value rather than binding references to them.

#include <cstddef>
#include <cstdint>

struct KivDisplayList;
struct KivScene;

// Bits of KivAxisWidgetBlock::flags.
struct KivAxisWidgetFlags {
    static constexpr uint64_t Visible = 1;
    // Both together: the widget is drawn as three plain axis lines.
    static constexpr uint64_t PlainAxesA = 0x4;
    static constexpr uint64_t PlainAxesB = 0x80000;
};

#pragma pack(push, 4)
struct KivAxisWidgetBlock {
    KivDisplayList* infiniteLightWidgetList = nullptr;
    uint8_t hostData8[8] = {};
    KivDisplayList* imageBasedLightWidgetList = nullptr;
    KivDisplayList* axisWidgetList = nullptr;  // drawn only when it and its root are set
    KivScene* infiniteLightWidgetScene = nullptr;
    uint8_t hostData28[8] = {};
    KivScene* imageBasedLightWidgetScene = nullptr;
    KivScene* axisWidgetScene = nullptr;  // its box frames the widget's orthographic view
    uint8_t axisWidgetAlone = 0;  // draw the axis widget alone, without scene or display list
    uint8_t reserved41[3] = {};
    uint32_t activeHandle = 0;                // under the cursor or being dragged; 0: none
    uint64_t flags = 0;                       // KivAxisWidgetFlags
    float screenAxes[3][3] = {};              // written: x, y and z axis in screen space
    float rotationDragDirections[3][3] = {};  // written: X, Y and Z rotation handles
    uint8_t hostData98[4] = {};
    float originWindow[3] = {};  // written on the overlay road: window x, y and depth
    uint8_t hostDataA8[12] = {};
    float rotationAngles[3] = {};  // degrees, drawn as sectors on a highlighted ring
    uint32_t hiddenHandles = 0;    // bit h hides handle h
};
#pragma pack(pop)
static_assert(sizeof(KivAxisWidgetBlock) == 196);
static_assert(offsetof(KivAxisWidgetBlock, infiniteLightWidgetList) == 0x00);
static_assert(offsetof(KivAxisWidgetBlock, hostData8) == 0x08);
static_assert(offsetof(KivAxisWidgetBlock, imageBasedLightWidgetList) == 0x10);
static_assert(offsetof(KivAxisWidgetBlock, axisWidgetList) == 0x18);
static_assert(offsetof(KivAxisWidgetBlock, infiniteLightWidgetScene) == 0x20);
static_assert(offsetof(KivAxisWidgetBlock, hostData28) == 0x28);
static_assert(offsetof(KivAxisWidgetBlock, imageBasedLightWidgetScene) == 0x30);
static_assert(offsetof(KivAxisWidgetBlock, axisWidgetScene) == 0x38);
static_assert(offsetof(KivAxisWidgetBlock, axisWidgetAlone) == 0x40);
static_assert(offsetof(KivAxisWidgetBlock, reserved41) == 0x41);
static_assert(offsetof(KivAxisWidgetBlock, activeHandle) == 0x44);
static_assert(offsetof(KivAxisWidgetBlock, flags) == 0x48);
static_assert(offsetof(KivAxisWidgetBlock, screenAxes) == 0x50);
static_assert(offsetof(KivAxisWidgetBlock, rotationDragDirections) == 0x74);
static_assert(offsetof(KivAxisWidgetBlock, hostData98) == 0x98);
static_assert(offsetof(KivAxisWidgetBlock, originWindow) == 0x9c);
static_assert(offsetof(KivAxisWidgetBlock, hostDataA8) == 0xa8);
static_assert(offsetof(KivAxisWidgetBlock, rotationAngles) == 0xb4);
static_assert(offsetof(KivAxisWidgetBlock, hiddenHandles) == 0xc0);
