/*
 * Maps a texture purpose number to its name through a table indexed by the enum value.
 */
#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"

namespace {

// The order must follow KivTextureMapPurpose: entry 13 is KivUnknownMap3 and entry 31 is
// KivUnknownMap21. A missing entry would still compile, shifting the later names and leaving a
// null at the end.
constexpr const char* kPurposeNames[kKivTextureMapPurposeCount] = {
    "KivDiffuseMap",
    "KivSphereEnvironmentMap",
    "KivBumpMap",
    "KivSpecularColorMap",
    "KivOpacityMap",
    "KivSpecularExponentMap",
    "KivSelfIlluminationMap",
    "KivReflectivityMap",
    "KivNormalMap",
    "KivImageBasedLightingMap",
    "KivRoughnessMap",
    "KivDepthMap",
    "KivLightMap",
    "KivUnknownMap3",
    "KivUnknownMap4",
    "KivUnknownMap5",
    "KivUnknownMap6",
    "KivUnknownMap7",
    "KivUnknownMap8",
    "KivUnknownMap9",
    "KivUnknownMap10",
    "KivUnknownMap11",
    "KivUnknownMap12",
    "KivUnknownMap13",
    "KivUnknownMap14",
    "KivUnknownMap15",
    "KivUnknownMap16",
    "KivUnknownMap17",
    "KivUnknownMap18",
    "KivUnknownMap19",
    "KivUnknownMap20",
    "KivUnknownMap21",
};

}  // namespace

const char* KivTextureMapPurposeName(int purpose) {
    // The count itself, 32, is already outside the table.
    if (purpose < 0 || purpose >= kKivTextureMapPurposeCount) return nullptr;
    return kPurposeNames[purpose];
}
