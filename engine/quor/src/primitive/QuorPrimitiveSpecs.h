#pragma once
// The records through which a client describes analytic primitives to a primitive collection: one
// polyline point (PrimitivePointSpec) for rounded cylinders and cones, one sphere (SphereSpec).
// Positions, normals and radii are in the collection's own frame. The records are passed by const
// reference and copied; the widths and the order of the fields are fixed.

#include <cstddef>
#include <cstdint>

namespace Quor {

struct PrimitivePointSpec {
    float position[3];
    float normal[3];  // explicit surface normal at the point, used when hasNormal
                      // is non-zero
    uint8_t hasNormal;
    float texCoord[2];
    float radius;        // tube radius at the point; must be finite
    float color[4];      // RGBA; the cylinder and cone generators do not use it
    uint8_t roundedEnd;  // cap flag; the cone generator sets it itself, the
                         // cylinder ignores it
};

static_assert(offsetof(PrimitivePointSpec, position) == 0);
static_assert(offsetof(PrimitivePointSpec, normal) == 12);
static_assert(offsetof(PrimitivePointSpec, hasNormal) == 24);
static_assert(offsetof(PrimitivePointSpec, texCoord) == 28);
static_assert(offsetof(PrimitivePointSpec, radius) == 36);
static_assert(offsetof(PrimitivePointSpec, color) == 40);
static_assert(offsetof(PrimitivePointSpec, roundedEnd) == 56);
static_assert(sizeof(PrimitivePointSpec) == 60);

// The point record without its cap flag: position is the centre, radius the sphere's radius and
// color is copied into the sphere.
struct SphereSpec {
    float position[3];
    float normal[3];
    uint8_t hasNormal;
    float texCoord[2];
    float radius;
    float color[4];
};

static_assert(offsetof(SphereSpec, position) == 0);
static_assert(offsetof(SphereSpec, normal) == 12);
static_assert(offsetof(SphereSpec, hasNormal) == 24);
static_assert(offsetof(SphereSpec, texCoord) == 28);
static_assert(offsetof(SphereSpec, radius) == 36);
static_assert(offsetof(SphereSpec, color) == 40);
static_assert(sizeof(SphereSpec) == 56);

}  // namespace Quor
