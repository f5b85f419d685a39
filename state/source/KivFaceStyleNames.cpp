/*
 * Finds a style's text by linear search of a constant table; the whole 64-bit value must equal an
 * entry, otherwise a hexadecimal fallback is printed.
 */
#include "state/source/KivFaceStyleNames.h"

#include <array>
#include <cstdio>

#include "state/source/KivRenderStyle.h"

namespace {

struct NamedStyle {
    uint64_t style;
    const char* name;
};

// The first match wins, so a second entry with the same style would never be reached.
constexpr std::array kNamedStyles{
    NamedStyle{KivFaceStyle::Flat, "k3DStyleFlat"},
    NamedStyle{KivFaceStyle::Smooth, "k3DStyleSmooth"},
    NamedStyle{KivFaceStyle::BoundingBox, "k3DStyleBoundingBox"},
    NamedStyle{KivFaceStyle::RayTraced, "k3DStyleRaytraced"},
    NamedStyle{KivFaceStyle::UnlitTexture, "k3DStyleUnlitTexture"},
    NamedStyle{KivFaceStyle::FaceIDs, "k3DStyleFaceIDs"},
    NamedStyle{KivFaceStyle::DepthMap, "k3DStyleDepth"},
    NamedStyle{KivFaceStyle::Normals, "k3DStyleNormals"},
    NamedStyle{KivFaceStyle::PaintMask, "k3DStylePaintMask"},
    NamedStyle{KivFaceStyle::Sketch, "k3DStyleSketched"},
    NamedStyle{KivFaceStyle::ProjectScreenCoords, "k3DProjectScreenCoords"},
    NamedStyle{KivFaceStyle::MaterialPreview, "k3DRenderMaterialPreview"},
};

}  // namespace

void KivGetFaceStyleString(uint64_t style, char* buffer, unsigned int bufferSize) {
    // snprintf accepts a null buffer only with size 0, so this test must precede both calls.
    if (buffer == nullptr || bufferSize == 0) return;
    for (const NamedStyle& named : kNamedStyles) {
        if (named.style == style) {
            std::snprintf(buffer, bufferSize, "%s", named.name);
            return;
        }
    }
    // %X takes an unsigned int, hence the cast: an unnamed 0x100000002 prints as 0x2.
    std::snprintf(buffer, bufferSize, "k3DStyleUnknown - 0x%X", static_cast<uint32_t>(style));
}
