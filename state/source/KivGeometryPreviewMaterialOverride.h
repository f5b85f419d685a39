#pragma once
// One entry of the render state's geometry-preview override table: the material that the
// host wants shown, in a geometry preview, in place of a display-list material.

#include <cstddef>
#include <cstdint>

struct KivMaterial;

struct KivGeometryPreviewMaterialOverride {
    int32_t materialIndex = 0;  // into the display list's materials
    uint8_t hostData4[4] = {};
    KivMaterial* material = nullptr;  // the host's
};
static_assert(sizeof(KivGeometryPreviewMaterialOverride) == 16);
static_assert(offsetof(KivGeometryPreviewMaterialOverride, materialIndex) == 0);
static_assert(offsetof(KivGeometryPreviewMaterialOverride, hostData4) == 4);
static_assert(offsetof(KivGeometryPreviewMaterialOverride, material) == 8);
