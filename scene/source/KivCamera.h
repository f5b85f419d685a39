#pragma once
// A scene camera: an element of the scene's camera list (so it begins with the KivList
// header), 704 bytes from the engine allocator. Angles are in degrees.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scene/source/KivList.h"
#include "scene/source/KivPreservation.h"

struct KivCamera {
    KivList list;               // name and next camera
    float eye[3] = {};          // eye position
    float target[3] = {};       // target point
    float roll = 0.0f;          // about the view direction
    float fieldOfView = 42.0f;  // vertical
    uint8_t projection = 0;     // as in the render state: 0 perspective
    uint8_t reserved297[3] = {};
    float fovScale = 1.0f;    // applied when the field of view goes to or from the render state
    float viewLength = 1.0f;  // scaling a scene multiplies it by the scale factor
    uint8_t reserved308[4] = {};
    KivPreservation* preservation = nullptr;
    char uniqueID[37] = {};         // 36 characters and a NUL; lists compare the first 36
    uint8_t hostData357[347] = {};  // the host's; not read
};
static_assert(std::is_trivially_copyable_v<KivCamera>);  // copied as bytes
static_assert(sizeof(KivCamera) == 704);
static_assert(offsetof(KivCamera, list) == 0);
static_assert(offsetof(KivCamera, eye) == 264);
static_assert(offsetof(KivCamera, target) == 276);
static_assert(offsetof(KivCamera, roll) == 288);
static_assert(offsetof(KivCamera, fieldOfView) == 292);
static_assert(offsetof(KivCamera, projection) == 296);
static_assert(offsetof(KivCamera, reserved297) == 297);
static_assert(offsetof(KivCamera, fovScale) == 300);
static_assert(offsetof(KivCamera, viewLength) == 304);
static_assert(offsetof(KivCamera, reserved308) == 308);
static_assert(offsetof(KivCamera, preservation) == 312);
static_assert(offsetof(KivCamera, uniqueID) == 320);
static_assert(offsetof(KivCamera, hostData357) == 357);
