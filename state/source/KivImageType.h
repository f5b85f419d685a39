#pragma once
// The kind of image that the host puts behind the scene, as the render state carries it
// (a 32-bit value). A regular image is a flat picture pinned to the rendered frame; a sphere
// is an environment looked up by direction. The GL side draws type 2 flat like a regular
// image; the types up to kKivImageTypeCount - 1 have a background shader slot each, the
// others none.

#include <cstdint>

enum class KivImageType : int32_t {
    Regular = 0,
    Sphere = 1,
};

inline constexpr int32_t kKivImageTypeCount = 10;
