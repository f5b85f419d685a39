#pragma once
// One texture map of a material, 2,916 bytes; a material holds 32 of them, indexed by
// texture purpose. A non-empty path means the map is present. The host texture that the
// map names is the key (layerID, textureName). The defaults are those of a fresh material.

#include <cstddef>
#include <cstdint>

struct KivTextureMatProp {
    char hostString[256] = {};       // not read
    char path[2048] = {};            // non-empty: the map is present
    float strength = 1.0f;           // for the bump map, the ray tracer's bump strength
    float scale[2] = {1.0f, 1.0f};   // u, v
    float offset[2] = {0.0f, 0.0f};  // u, v
    float transformValue = 0.0f;     // compared and synchronised with the transformation
    float range[2] = {0.0f, 1.0f};   // low, high
    int32_t hostValue2336 = 16;      // compared only
    uint8_t hostFlag2340 = 0;        // compared only
    uint8_t reserved2341[3] = {};
    int32_t layerID = -1;  // the host layer id of the texture, the id of its key; -1 none
    uint8_t hostData2348[256] = {};
    char textureName[256] = {};  // the name of its key
    uint8_t reserved2860[4] = {};
    int32_t hostValues2864[4] = {1, 1, 1, 1};  // not read
    uint8_t hostData2880[12] = {};
    uint8_t hostFlag2892 = 0;  // not read
    uint8_t reserved2893[3] = {};
    // Compared by material equality; for the opacity map a first value of
    // kKivOpacitySharesDiffuseTexture marks diffuse and opacity as one texture.
    float hostValues2896[4] = {};
    uint8_t reserved2912[4] = {};
};
static_assert(sizeof(KivTextureMatProp) == 2916);
static_assert(offsetof(KivTextureMatProp, hostString) == 0);
static_assert(offsetof(KivTextureMatProp, path) == 256);
static_assert(offsetof(KivTextureMatProp, strength) == 2304);
static_assert(offsetof(KivTextureMatProp, scale) == 2308);
static_assert(offsetof(KivTextureMatProp, offset) == 2316);
static_assert(offsetof(KivTextureMatProp, transformValue) == 2324);
static_assert(offsetof(KivTextureMatProp, range) == 2328);
static_assert(offsetof(KivTextureMatProp, hostValue2336) == 2336);
static_assert(offsetof(KivTextureMatProp, hostFlag2340) == 2340);
static_assert(offsetof(KivTextureMatProp, reserved2341) == 2341);
static_assert(offsetof(KivTextureMatProp, layerID) == 2344);
static_assert(offsetof(KivTextureMatProp, hostData2348) == 2348);
static_assert(offsetof(KivTextureMatProp, textureName) == 2604);
static_assert(offsetof(KivTextureMatProp, reserved2860) == 2860);
static_assert(offsetof(KivTextureMatProp, hostValues2864) == 2864);
static_assert(offsetof(KivTextureMatProp, hostData2880) == 2880);
static_assert(offsetof(KivTextureMatProp, hostFlag2892) == 2892);
static_assert(offsetof(KivTextureMatProp, reserved2893) == 2893);
static_assert(offsetof(KivTextureMatProp, hostValues2896) == 2896);
static_assert(offsetof(KivTextureMatProp, reserved2912) == 2912);

inline constexpr float kKivOpacitySharesDiffuseTexture = 20000.0f;
