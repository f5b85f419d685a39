#pragma once
// The cross section of a view, as the host describes it in the render state: a plane given
// by an axis, a flip switch, two tilt angles and an offset; the look of its avatar (the
// translucent square where the plane lies) and of its intersection outline; and the render
// settings of the second side, drawn while the cross section is on. The clip plane of the
// GL side is computed from it. The record spans the state's whole cross-section block, the
// host's trailing bytes before the primary settings included (33,512 bytes), so that the
// block is saved and restored as one record.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivBlankRecord.h"
#include "state/source/KivRenderSettings.h"

enum class KivCrossSectionAxis : int16_t {
    X = 0,
    Y = 1,
    Z = 2,
};

inline constexpr float kKivDefaultAvatarOpacity = 0.5f;

struct KivCrossSection {
    // A blank block with the avatar defaults of a fresh render state; the second-side
    // settings stay blank until the host fills them.
    KivCrossSection() {
        avatarOpacity = kKivDefaultAvatarOpacity;
        showAvatar = 1;
    }
    explicit KivCrossSection(KivBlankRecord) {}

    KivColor avatarColor = {0.0f, 0.0f, 0.0f};
    KivColor outlineColor = {0.0f, 0.0f, 0.0f};
    float offset = 0.0f;         // moves the plane by offset / 100 × half the box diagonal
    float firstTilt = 0.0f;      // degrees
    float secondTilt = 0.0f;     // degrees
    float avatarOpacity = 0.0f;  // also tested by the blending rules of the render state
    KivCrossSectionAxis axis = KivCrossSectionAxis::X;
    uint8_t on = 0;           // the second side is drawn with secondSide
    uint8_t flip = 0;         // keep the other side
    uint8_t showAvatar = 0;   // also a switch of the blending rules
    uint8_t showOutline = 0;  // also a switch of the blending rules
    uint8_t reserved46[2] = {};
    KivRenderSettings secondSide{kKivBlankRecord};
    uint8_t hostData33000[512] = {};
};
static_assert(std::is_trivially_copyable_v<KivCrossSection>);  // copied as bytes
static_assert(sizeof(KivCrossSection) == 33512);
static_assert(offsetof(KivCrossSection, avatarColor) == 0);
static_assert(offsetof(KivCrossSection, outlineColor) == 12);
static_assert(offsetof(KivCrossSection, offset) == 24);
static_assert(offsetof(KivCrossSection, firstTilt) == 28);
static_assert(offsetof(KivCrossSection, secondTilt) == 32);
static_assert(offsetof(KivCrossSection, avatarOpacity) == 36);
static_assert(offsetof(KivCrossSection, axis) == 40);
static_assert(offsetof(KivCrossSection, on) == 42);
static_assert(offsetof(KivCrossSection, flip) == 43);
static_assert(offsetof(KivCrossSection, showAvatar) == 44);
static_assert(offsetof(KivCrossSection, showOutline) == 45);
static_assert(offsetof(KivCrossSection, reserved46) == 46);
static_assert(offsetof(KivCrossSection, secondSide) == 48);
static_assert(offsetof(KivCrossSection, hostData33000) == 33000);
