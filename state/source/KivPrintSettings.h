#pragma once
// The host's 3D-print settings, inside the render record: the printer, its build volume in
// millimetres (along the printer's x, y and z; z vertical), its extruders, the printer
// materials and the tool-path extents. The tool-path preview copies the record whole. Print
// preview is on when the build-volume width is above 0; display-list caching reads the same
// value as the print-preview cutoff. The size of the record and the places of the fields
// marked "placed here" are ours; the host's other bytes are not read.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "state/source/KivPrinterMaterial.h"

inline constexpr int kKivPrinterNameBytes = 256;
inline constexpr int kKivMaxExtruders = 16;
inline constexpr int kKivPrinterMaterialTableEntries = 256;
inline constexpr int kKivToolPathExtentEntries = 16;

// One extruder colour: red, green, blue, 0 to 255.
struct KivExtruderColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
static_assert(sizeof(KivExtruderColor) == 3);

struct KivPrintSettings {
    uint8_t hostData0[4] = {};
    float buildVolumeWidth = 0.0f;   // mm along x; above 0: print preview
    float buildVolumeDepth = 0.0f;   // mm along y
    float buildVolumeHeight = 0.0f;  // mm along z, vertical
    uint8_t showBuildVolume = 0;     // placed here: the build-volume display flag
    uint8_t hostData11[23] = {};
    char printerName[kKivPrinterNameBytes] = {};  // length placed here
    uint8_t hostData128[5280] = {};
    KivPrinterMaterial* printerMaterials = nullptr;  // record 0x141c0
    int32_t printerMaterialCount = 0;                // record 0x141c8
    // Placed here: the printer material in use; outside the list means entry 0.
    int32_t currentPrinterMaterial = 0;
    uint8_t hostData15D8[2880] = {};
    int32_t extruderCount = 0;
    uint8_t hostData211C[4] = {};
    int32_t moveTypeMaterial[3] = {};                   // material indices of move types 1, 2 and 3
    KivExtruderColor extruderColors[kKivMaxExtruders];  // placed here
    uint8_t hostData215C[480] = {};
    // Record 0x14f34: the first entry in [0, count) names the printer material in use.
    int32_t printerMaterialTable[kKivPrinterMaterialTableEntries] = {};
    uint8_t hostData273C[4] = {};
    uint8_t twoTone = 0;
    uint8_t flatShadingSwitch = 0;  // flat-shaded preview materials take refractionValue
    uint8_t hostData2742[2] = {};
    // The second bump layer of preview materials: [0] at 10052, [1] at 10056, each divided
    // by the print-unit scale.
    float secondBumpScale[2] = {};
    float refractionValue = 0.0f;  // the first refraction input of flat-shaded preview materials
    // Placed here: the tool-path extents, thousandths of a millimetre, chosen by the index.
    int32_t extentSelection = 0;
    uint32_t firstExtents[kKivToolPathExtentEntries] = {};
    uint32_t secondExtents[kKivToolPathExtentEntries] = {};
    uint8_t hostData27D4[4] = {};
};
static_assert(std::is_trivially_copyable_v<KivPrintSettings>);  // copied as bytes
static_assert(sizeof(KivPrintSettings) == 0x27d8);
static_assert(offsetof(KivPrintSettings, hostData0) == 0x0);
static_assert(offsetof(KivPrintSettings, buildVolumeWidth) == 0x4);
static_assert(offsetof(KivPrintSettings, buildVolumeDepth) == 0x8);
static_assert(offsetof(KivPrintSettings, buildVolumeHeight) == 0xc);
static_assert(offsetof(KivPrintSettings, showBuildVolume) == 0x10);
static_assert(offsetof(KivPrintSettings, hostData11) == 0x11);
static_assert(offsetof(KivPrintSettings, printerName) == 0x28);
static_assert(offsetof(KivPrintSettings, hostData128) == 0x128);
static_assert(offsetof(KivPrintSettings, printerMaterials) == 0x15c8);
static_assert(offsetof(KivPrintSettings, printerMaterialCount) == 0x15d0);
static_assert(offsetof(KivPrintSettings, currentPrinterMaterial) == 0x15d4);
static_assert(offsetof(KivPrintSettings, hostData15D8) == 0x15d8);
static_assert(offsetof(KivPrintSettings, extruderCount) == 0x2118);
static_assert(offsetof(KivPrintSettings, hostData211C) == 0x211c);
static_assert(offsetof(KivPrintSettings, moveTypeMaterial) == 0x2120);
static_assert(offsetof(KivPrintSettings, extruderColors) == 0x212c);
static_assert(offsetof(KivPrintSettings, hostData215C) == 0x215c);
static_assert(offsetof(KivPrintSettings, printerMaterialTable) == 0x233c);
static_assert(offsetof(KivPrintSettings, hostData273C) == 0x273c);
static_assert(offsetof(KivPrintSettings, twoTone) == 0x2740);
static_assert(offsetof(KivPrintSettings, flatShadingSwitch) == 0x2741);
static_assert(offsetof(KivPrintSettings, hostData2742) == 0x2742);
static_assert(offsetof(KivPrintSettings, secondBumpScale) == 0x2744);
static_assert(offsetof(KivPrintSettings, refractionValue) == 0x274c);
static_assert(offsetof(KivPrintSettings, extentSelection) == 0x2750);
static_assert(offsetof(KivPrintSettings, firstExtents) == 0x2754);
static_assert(offsetof(KivPrintSettings, secondExtents) == 0x2794);
static_assert(offsetof(KivPrintSettings, hostData27D4) == 0x27d4);
