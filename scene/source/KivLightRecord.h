#pragma once
// Creation of scene lights (KivLight): the plain constructor, the "add" family, which names
// a light after the count of its kind in a list and appends it, and the "create" family,
// which takes the number for the name from the caller and can place point and spot lights
// for a flat scene box (the lighting-effects defaults of KivLightDefaultPlacement.h).
//
// Every light comes from the engine allocator without the throw flag (null when memory runs
// out; an "add" then leaves the list as it was) and is released with KivMemoryFree. The
// flag argument of the creation functions is stored as the light's host flag and nothing
// else. Colours are (r, g, b); angles are full cone angles in degrees. Plain calls on the
// calling thread.

#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"

inline constexpr float kKivDefaultLightColor = 0.6f;
inline constexpr float kKivDefaultHotspotAngle = 31.5f;
inline constexpr float kKivDefaultConeAngle = 45.0f;
inline constexpr float kKivSpotFalloffPower = 3.0f;

// Kind Unset, the defaults of KivLight, an identity matrix and an empty name.
KivLight* KivCreateLight();
// Clears the attenuation-on byte, the attenuation data and both distances. Null does
// nothing.
void KivInitializeLightAttenuationState(KivLight* light);
// Copies each vector that is given into the position or the target, then rebuilds the
// orientation matrix.
void KivSetLightLegacyPositionAndTarget(KivLight* light, const float* position,
                                        const float* target);

// Gives a light without a unique id one that no light of list holds. The GL caches key lights
// by id, so lights that the engine adds together must not share one. A light that has an id
// keeps it.
void KivGiveLightUnusedID(const KivLight* list, KivLight* light);

// The "add" family appends the new light with an id of KivGiveLightUnusedID.

// An infinite light from the origin towards (dx, dy, dz), named "Infinite Light n" with n
// one more than the infinite lights already in the list, appended at its tail.
KivLight* KivAddInfiniteLight(KivLight** list, float dx, float dy, float dz, float r, float g,
                              float b, bool flag, float intensity, float softness);
// A point light at (x, y, z) aimed at the origin, intensity 1, "Point Light n", appended.
KivLight* KivAddPointLight(KivLight** list, float x, float y, float z, float r, float g, float b,
                           bool flag);
// A spot light at (x, y, z) aimed at the origin, intensity 1, hotspot 31.5, cone 45, its
// falloff power unset, "Spot Light n", appended.
KivLight* KivAddSpotLight(KivLight** list, float x, float y, float z, float r, float g, float b,
                          bool flag);

// As the add variant with intensity 1 and softness 0, named with n, in no list.
KivLight* KivCreateInfiniteLight(float dx, float dy, float dz, float r, float g, float b, bool flag,
                                 int n);
// "Image Based Light n" at the origin with target (1, 1, 1), oriented by the turn from a
// Z-up world to the up direction.
KivLight* KivCreateImageBasedLight(KivUpDirection up, float r, float g, float b, bool flag, int n);
// "Point Light n" aimed at the origin, at the lighting-effects default for box when one
// applies, else at (x, y, z).
KivLight* KivCreatePointLight(float x, float y, float z, float r, float g, float b, bool flag,
                              int n, const KivBoundingBox* box);
// "Spot Light n" with falloff power 3. Without a box at (x, y, z) aimed at the origin with
// the power not in use; with a box placed by KivModifySpotLightToCreateDefaultNimboSpotlight.
KivLight* KivCreateSpotLight(float x, float y, float z, float r, float g, float b, bool flag, int n,
                             const KivBoundingBox* box);
