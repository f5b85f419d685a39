#pragma once
// Default placements of scene lights: the lighting-effects defaults for a flat scene box
// (a point light a quarter of the box across above the box, a spot light looking down at
// it), aiming an infinite light at a box, and placing a light between a camera and the
// scene. Each rebuilds the light's orientation matrix after moving it.
//
// Boxes carry per-axis minimum, maximum and centre; angles are degrees. Plain calls on the
// calling thread.

#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"

// Hotspot and cone of the lighting-effects default spot light on a flat box.
inline constexpr float kKivNimboSpotHotspot = 2.0f;
inline constexpr float kKivNimboSpotCone = 90.0f;

// The default point-light position for a box flat (extent below 1e-12) in x, y or z,
// tested in that order. False, out untouched, for a null box or one flat in no axis.
bool AttemptToCalculateDefaultPointLightPositionForNimbo(float* out, const KivBoundingBox* box);
// Places a spot light for a box flat (exactly) in x, y or z, tested in that order, with
// hotspot 2 and cone 90; for any other box at (1, 1, 1) aimed at the origin, its angles
// kept. Either way it switches the falloff power on at 3. Nothing without a box or for a
// light that is not a spot light.
void KivModifySpotLightToCreateDefaultNimboSpotlight(KivLight* light, const KivBoundingBox* box);
// A light above the plane z = 0 aimed at a point of that plane in the same vertical
// half-plane, from the placement values (a, b, c, d); (a, b) must not both be 0.
void KivComputeSpotLightPosAndTarget90D(float& px, float& py, float& pz, float& tx, float& ty,
                                        float& tz, float a, float b, float c, float d);
// Aims an infinite light along (dx, dy, dz) at the box centre, placing it half the scaled
// box diagonal back from it; a null scale counts as (1, 1, 1). A direction shorter than
// 1e-10 changes nothing.
void KivSetTargetAndPositionOfInfiniteLight(KivLight* light, float dx, float dy, float dz,
                                            const float* scale, const KivBoundingBox& box);
// Places the light part of the way from the camera's eye towards second's centre (relative
// to first's) and aims it there. Nothing for an image-based light or when second is flat in
// any axis.
void KivSetDefaultPositionAndOrientationOfLight(KivLight* light, const KivPosition& camera,
                                                const KivBoundingBox& first,
                                                const KivBoundingBox& second);
