#pragma once
// The scene part of a shader signature: switches that do not depend on the material or
// the lights. Five flag bytes (0 or 1), the simple-environment byte in the first of three
// bytes that are otherwise zero, and the bone count the skinning shader is sized for.

#include <cstddef>
#include <cstdint>
#include <string>

struct KivSceneSignature {
    uint8_t alphaPremultiply = 0;  // output colour premultiplied by alpha
    uint8_t volumeBumpNoise = 0;   // procedural 3D noise bump
    uint8_t secondBumpLayer = 0;
    uint8_t forceDiffuseNoShadows = 0;  // the geometry preview's plain diffuse shading
    uint8_t gpuSkinning = 0;            // vertices skinned on the GPU
    // Plain environment mapping: no roughness, no image-based specular levels, no refraction,
    // and the environment reflected unscaled (the image-based light widget's own shaders). Hashed
    // only when set, so every other signature hashes as the five flags and three zero bytes.
    uint8_t simpleEnvironmentMapping = 0;
    uint8_t reserved6[2] = {};
    int32_t maximumBones = 0;

    // MD5 of the 12-byte image: the five flags, the simple-environment byte, two zero bytes,
    // the maximum bones (32-bit little-endian); 32 upper-case hexadecimal digits.
    std::string ComputeHash() const;
};
static_assert(sizeof(KivSceneSignature) == 12);
static_assert(offsetof(KivSceneSignature, simpleEnvironmentMapping) == 5);
static_assert(offsetof(KivSceneSignature, maximumBones) == 8);
