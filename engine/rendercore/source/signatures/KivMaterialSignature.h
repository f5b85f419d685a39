#pragma once
// The material part of a shader signature: which texture maps feed shading. A plain record
// of 33 bytes, hashed as it lies in memory; every flag is 0 or 1.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"

struct KivMaterialSignature {
    // One flag per texture purpose: the material has a texture of that purpose that
    // contributes to shading.
    uint8_t textureMaps[kKivTextureMapPurposeCount] = {};
    // The opacity map is read from a texture's alpha channel.
    uint8_t useAlphaForOpacity = 0;

    // MD5 of the 33 bytes, 32 upper-case hexadecimal digits.
    std::string ComputeHash() const;
};
static_assert(sizeof(KivMaterialSignature) == 33);
static_assert(offsetof(KivMaterialSignature, useAlphaForOpacity) == 32);
