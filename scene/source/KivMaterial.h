#pragma once
// A material of the scene, a flat 94,520-byte record from the engine allocator. The scene
// and the display list keep vectors of KivMaterial*; a face's material index indexes them.
// Colours are (r, g, b); the opacity that shaders receive is 1 - transparency. The default
// constructor gives a fresh material (the state KivInitializeDefaultMaterial writes).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivDynamicTextureProp.h"
#include "scene/source/KivPreservation.h"
#include "scene/source/KivTextureMatProp.h"
#include "scene/source/KivTexturePurpose.h"

inline constexpr float kKivDefaultDiffuse = 205.0f / 255.0f;

struct KivMaterial {
    char name[256] = {};  // lists compare the first 255 characters
    KivColor ambient = {0.0f, 0.0f, 0.0f};
    KivColor diffuse = {kKivDefaultDiffuse, kKivDefaultDiffuse, kKivDefaultDiffuse};
    KivColor specular = {0.2f, 0.2f, 0.2f};
    KivColor emissive = {0.0f, 0.0f, 0.0f};
    float shininess = 0.2f;     // 0 to 1
    float roughness = 0.0f;     // interface units, 0 to 1
    float transparency = 0.0f;  // 0 opaque to 1 clear
    float reflectivity = 0.0f;  // the ground-plane material's reflection strength
    int32_t hostValue320 = 0;   // compared only
    int32_t hostValue324 = 4;   // compared only
    KivTextureMatProp maps[KivTexturePurpose::SlotCount];  // indexed by texture purpose
    uint8_t twoSided = 1;       // 0: the GL renderer may cull this material's faces
    uint8_t hostFlag93641 = 0;  // compared only
    uint8_t hostFlag93642 = 0;  // compared only
    uint8_t reserved93643 = 0;
    float hostValue93644 = 0.0f;     // compared only
    int32_t hostValue93648 = 0;      // compared only
    float indexOfRefraction = 1.0f;  // the ray tracer uses it only inside [1, 3]
    KivPreservation* preservation = nullptr;
    char uniqueID[40] = {};  // the 36 characters of a KivZUID; lists compare 36
    KivDynamicTextureProp mapUVs[KivTexturePurpose::SlotCount];  // per map
    int32_t hostValue94472 = -1;                                 // not read
    KivDynamicTextureProp materialUVs;  // material-wide UV flags and ranges
    // Read by the surface shader only while the host's lighting-effects tool runs.
    float lightingEffectsA = 100.0f;
    float lightingEffectsB = 100.0f;
    float lightingEffectsC = 0.0f;
    float lightingEffectsD = 1400.0f;
    uint8_t groundPlane = 0;  // the material of the generated ground plane
    uint8_t selected = 0;     // the overlay highlights meshes of selected materials
    uint8_t reserved94518[2] = {};
};
static_assert(std::is_trivially_copyable_v<KivMaterial>);  // copied as bytes
static_assert(sizeof(KivMaterial) == 94520);
static_assert(offsetof(KivMaterial, name) == 0);
static_assert(offsetof(KivMaterial, ambient) == 256);
static_assert(offsetof(KivMaterial, diffuse) == 268);
static_assert(offsetof(KivMaterial, specular) == 280);
static_assert(offsetof(KivMaterial, emissive) == 292);
static_assert(offsetof(KivMaterial, shininess) == 304);
static_assert(offsetof(KivMaterial, roughness) == 308);
static_assert(offsetof(KivMaterial, transparency) == 312);
static_assert(offsetof(KivMaterial, reflectivity) == 316);
static_assert(offsetof(KivMaterial, hostValue320) == 320);
static_assert(offsetof(KivMaterial, hostValue324) == 324);
static_assert(offsetof(KivMaterial, maps) == 328);
static_assert(offsetof(KivMaterial, twoSided) == 93640);
static_assert(offsetof(KivMaterial, hostFlag93641) == 93641);
static_assert(offsetof(KivMaterial, hostFlag93642) == 93642);
static_assert(offsetof(KivMaterial, reserved93643) == 93643);
static_assert(offsetof(KivMaterial, hostValue93644) == 93644);
static_assert(offsetof(KivMaterial, hostValue93648) == 93648);
static_assert(offsetof(KivMaterial, indexOfRefraction) == 93652);
static_assert(offsetof(KivMaterial, preservation) == 93656);
static_assert(offsetof(KivMaterial, uniqueID) == 93664);
static_assert(offsetof(KivMaterial, mapUVs) == 93704);
static_assert(offsetof(KivMaterial, hostValue94472) == 94472);
static_assert(offsetof(KivMaterial, materialUVs) == 94476);
static_assert(offsetof(KivMaterial, lightingEffectsA) == 94500);
static_assert(offsetof(KivMaterial, lightingEffectsB) == 94504);
static_assert(offsetof(KivMaterial, lightingEffectsC) == 94508);
static_assert(offsetof(KivMaterial, lightingEffectsD) == 94512);
static_assert(offsetof(KivMaterial, groundPlane) == 94516);
static_assert(offsetof(KivMaterial, selected) == 94517);
static_assert(offsetof(KivMaterial, reserved94518) == 94518);
