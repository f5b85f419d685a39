#pragma once
// The texture purposes (a material's 32 map slots) by the names that the generated shader
// defines use verbatim: purpose 0 switches on ENABLE_KivDiffuseMap.

enum KivTextureMapPurpose : int {
    KivDiffuseMap = 0,
    KivSphereEnvironmentMap = 1,
    KivBumpMap = 2,
    KivSpecularColorMap = 3,
    KivOpacityMap = 4,
    KivSpecularExponentMap = 5,
    KivSelfIlluminationMap = 6,
    KivReflectivityMap = 7,
    KivNormalMap = 8,
    KivImageBasedLightingMap = 9,
    KivRoughnessMap = 10,
    KivDepthMap = 11,
    KivLightMap = 12,
    KivUnknownMap3 = 13,  // KivUnknownMap3 to KivUnknownMap21 name slots 13 to 31
    kKivTextureMapPurposeCount = 32,
};

// "KivDiffuseMap" ... "KivUnknownMap21"; null outside 0 to 31.
const char* KivTextureMapPurposeName(int purpose);
