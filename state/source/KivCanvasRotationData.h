#pragma once
// The canvas rotation handed to the camera: the viewport's width and height, then the
// host's three rotation values from the render state (the angle in degrees first). The
// camera keeps a copy and uses only the angle. Five 32-bit fields.

#include <cstddef>
#include <cstdint>

struct KivCanvasRotationData {
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float angle = 0.0f;       // degrees; 0: no rotation
    float hostValue1 = 0.0f;  // handed on unchanged
    float hostValue2 = 0.0f;  // handed on unchanged
};
static_assert(sizeof(KivCanvasRotationData) == 20);
static_assert(offsetof(KivCanvasRotationData, viewportWidth) == 0);
static_assert(offsetof(KivCanvasRotationData, viewportHeight) == 4);
static_assert(offsetof(KivCanvasRotationData, angle) == 8);
static_assert(offsetof(KivCanvasRotationData, hostValue1) == 12);
static_assert(offsetof(KivCanvasRotationData, hostValue2) == 16);
