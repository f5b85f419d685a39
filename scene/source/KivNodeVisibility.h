#pragma once
// A visibility override of a display-list placement: either one switch for the whole node,
// or a bit field over the mesh's faces (face n is bit n mod 8 of byte n / 8).

#include <cstddef>
#include <cstdint>

enum class KivNodeVisibilityMode : uint32_t {
    NodeSwitch = 1,    // visible decides for the whole node
    FaceBitField = 2,  // faceBits decides per face
};

struct KivNodeVisibility {
    KivNodeVisibilityMode mode = static_cast<KivNodeVisibilityMode>(0);  // 0: neither
    uint8_t visible = 0;  // in node-switch mode 0 hides the node
    uint8_t reserved5[3] = {};
    uint8_t* faceBits = nullptr;  // face-bit-field mode
};
static_assert(sizeof(KivNodeVisibility) == 16);
static_assert(offsetof(KivNodeVisibility, mode) == 0);
static_assert(offsetof(KivNodeVisibility, visible) == 4);
static_assert(offsetof(KivNodeVisibility, reserved5) == 5);
static_assert(offsetof(KivNodeVisibility, faceBits) == 8);
