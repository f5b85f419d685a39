#pragma once
// The texture-map slots of a material, indexed by purpose; also the purpose of cached
// textures and host texture requests. Slots 13 to 31 have no fixed purpose and are logged
// as "Custom Map Type %d" with the slot minus 13.

#include <cstdint>

struct KivTexturePurpose {
    static constexpr int32_t None = -1;
    static constexpr int32_t Diffuse = 0;
    static constexpr int32_t SphereEnvironment =
        1;  // the background image on the ground-plane material
    static constexpr int32_t Bump = 2;
    static constexpr int32_t Specular = 3;
    static constexpr int32_t Opacity = 4;
    static constexpr int32_t Shininess = 5;
    static constexpr int32_t SelfIllumination = 6;
    static constexpr int32_t Reflectivity = 7;
    static constexpr int32_t Normal = 8;
    static constexpr int32_t IBL =
        9;  // the image-based light's texture on the ground-plane material
    static constexpr int32_t Roughness = 10;
    static constexpr int32_t Depth = 11;
    static constexpr int32_t Light = 12;
    static constexpr int32_t FixedCount = 13;  // purposes with a name
    static constexpr int32_t SlotCount = 32;   // map slots of a material
};
