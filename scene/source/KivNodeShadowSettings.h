#pragma once
// The shadow role of a display-list placement. Without this record the same four values
// come from the mesh (catchesShadows, castsShadows, invisible, shadowOpacity).

#include <cstddef>
#include <cstdint>

struct KivNodeShadowSettings {
    uint8_t catchesShadows = 0;
    uint8_t castsShadows = 0;
    uint8_t invisible = 0;  // the surface is not drawn; only its shadow role remains
    uint8_t reserved3 = 0;
    float shadowOpacity = 0.0f;
};
static_assert(sizeof(KivNodeShadowSettings) == 8);
static_assert(offsetof(KivNodeShadowSettings, catchesShadows) == 0);
static_assert(offsetof(KivNodeShadowSettings, castsShadows) == 1);
static_assert(offsetof(KivNodeShadowSettings, invisible) == 2);
static_assert(offsetof(KivNodeShadowSettings, reserved3) == 3);
static_assert(offsetof(KivNodeShadowSettings, shadowOpacity) == 4);
