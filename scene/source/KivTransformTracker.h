#pragma once
// An object transformation kept as three separate 3-vectors (scale, translation and
// rotation angles in degrees, in the Euler convention of KivPosition) instead of a matrix,
// so that interactive edits change one part at a time and two states can be blended. The
// render state holds one for the view's object transform, so the layout is host format.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct KivTransformTracker {
    float scale[3] = {1.0f, 1.0f, 1.0f};        // per axis; also the document's scale
    float translation[3] = {0.0f, 0.0f, 0.0f};  // added after scale and rotation
    float rotation[3] = {0.0f, 0.0f, 0.0f};     // degrees about x, y and z
    uint8_t padding36[4] = {};                  // copied by blending
    uint64_t hostWord = 0;                      // cleared by blending and stuffing
};
static_assert(std::is_trivially_copyable_v<KivTransformTracker>);  // copied as bytes
static_assert(sizeof(KivTransformTracker) == 48);
static_assert(offsetof(KivTransformTracker, scale) == 0);
static_assert(offsetof(KivTransformTracker, translation) == 12);
static_assert(offsetof(KivTransformTracker, rotation) == 24);
static_assert(offsetof(KivTransformTracker, padding36) == 36);
static_assert(offsetof(KivTransformTracker, hostWord) == 40);
