#pragma once
// A scene light: an element of the scene's light list (so it begins with the KivList
// header), 520 bytes from the engine allocator, copied whole by the light widgets, the
// canvas-control states and the ray tracer bridge. Angles are full cone angles in
// degrees. The default state is the one every creation function writes before the
// kind-specific values: an unset kind with an identity orientation matrix.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivList.h"
#include "scene/source/KivPreservation.h"

enum class KivLightKind : int32_t {
    Spot = 1,
    Point = 2,
    Infinite = 3,  // directional
    Unset = 4,     // a freshly constructed light
    ImageBased = 5,
};

struct KivLight {
    KivList list;  // name and next light
    KivLightKind kind = KivLightKind::Unset;
    float position[3] = {};
    float target[3] = {};  // the light shines from the position towards it
    float color[3] = {0.6f, 0.6f, 0.6f};
    float hotspotAngle = 31.5f;  // spot lights
    float coneAngle = 45.0f;     // spot lights; the falloff cone
    int32_t castsShadows = 1;    // non-zero lets the light cast shadows
    uint8_t attenuationOn = 0;   // 1: use the inner and outer distances
    uint8_t reserved317[3] = {};
    uint8_t attenuationData[16] = {};  // cleared with the attenuation state; not read
    float attenuationOuter = 0.0f;     // where the light has faded out
    float attenuationInner = 0.0f;     // where fading starts
    float intensity = 1.0f;            // 0 or less lights nothing and casts no shadow
    uint8_t hostFlag = 0;              // the flag argument of the creation functions
    uint8_t on = 1;                    // 0 switches the light off
    uint8_t reserved350[2] = {};
    float shadowSoftness = 0.0f;  // above 0 asks for soft shadows
    uint8_t reserved356[4] = {};
    KivPreservation* preservation = nullptr;
    char uniqueID[37] = {};  // 36 characters and a NUL
    uint8_t reserved405[3] = {};
    // Legacy row-vector matrix; the scene adapter writes the matrix of the light's node.
    KivLegacyMatrix orientation = {{1.0f, 0.0f, 0.0f, 0.0f},
                                   {0.0f, 1.0f, 0.0f, 0.0f},
                                   {0.0f, 0.0f, 1.0f, 0.0f},
                                   {0.0f, 0.0f, 0.0f, 1.0f}};
    uint8_t falloffPowerOn = 0;  // spot lights
    uint8_t reserved473[3] = {};
    float falloffPower = 0.0f;    // angular falloff power of spot lights
    uint8_t savedEuler[36] = {};  // zeroed by KivKillSavedEulerPositions
    uint8_t hostData516[4] = {};
};
static_assert(std::is_trivially_copyable_v<KivLight>);  // copied as bytes
static_assert(sizeof(KivLight) == 520);
static_assert(offsetof(KivLight, list) == 0);
static_assert(offsetof(KivLight, kind) == 264);
static_assert(offsetof(KivLight, position) == 268);
static_assert(offsetof(KivLight, target) == 280);
static_assert(offsetof(KivLight, color) == 292);
static_assert(offsetof(KivLight, hotspotAngle) == 304);
static_assert(offsetof(KivLight, coneAngle) == 308);
static_assert(offsetof(KivLight, castsShadows) == 312);
static_assert(offsetof(KivLight, attenuationOn) == 316);
static_assert(offsetof(KivLight, reserved317) == 317);
static_assert(offsetof(KivLight, attenuationData) == 320);
static_assert(offsetof(KivLight, attenuationOuter) == 336);
static_assert(offsetof(KivLight, attenuationInner) == 340);
static_assert(offsetof(KivLight, intensity) == 344);
static_assert(offsetof(KivLight, hostFlag) == 348);
static_assert(offsetof(KivLight, on) == 349);
static_assert(offsetof(KivLight, reserved350) == 350);
static_assert(offsetof(KivLight, shadowSoftness) == 352);
static_assert(offsetof(KivLight, reserved356) == 356);
static_assert(offsetof(KivLight, preservation) == 360);
static_assert(offsetof(KivLight, uniqueID) == 368);
static_assert(offsetof(KivLight, reserved405) == 405);
static_assert(offsetof(KivLight, orientation) == 408);
static_assert(offsetof(KivLight, falloffPowerOn) == 472);
static_assert(offsetof(KivLight, reserved473) == 473);
static_assert(offsetof(KivLight, falloffPower) == 476);
static_assert(offsetof(KivLight, savedEuler) == 480);
static_assert(offsetof(KivLight, hostData516) == 516);
