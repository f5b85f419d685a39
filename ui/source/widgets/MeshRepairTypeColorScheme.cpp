/*
 * Holds one colour per repair type in an array indexed by the enum's value, filled from built-in
 * defaults at construction and overridden entry by entry when a document is loaded.
 */
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

namespace {

// Half-transparent, so that the mesh's own shading shows through.
constexpr std::array<gml::Vector4f, kKivMeshRepairTypeCount> kDefaultColors = {
    gml::Vector4f(1.0f, 0.0f, 0.0f, 0.5f),  // Original
    gml::Vector4f(0.0f, 1.0f, 0.0f, 0.5f),  // Implicit
    gml::Vector4f(0.0f, 0.0f, 1.0f, 0.5f),  // GeometryRepair
    gml::Vector4f(1.0f, 1.0f, 1.0f, 0.5f),  // HoleFill
    gml::Vector4f(0.0f, 1.0f, 1.0f, 0.5f),  // ThinShell
    gml::Vector4f(1.0f, 0.0f, 1.0f, 0.5f),  // MinWallThickness
};

}  // namespace

MeshRepairTypeColorScheme::MeshRepairTypeColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    InitializeDefaultScheme();
}

void MeshRepairTypeColorScheme::InitializeDefaultScheme() {
    mColors = kDefaultColors;
}

// Loading doesn't restore the defaults first, so a colour absent from this document keeps what an
// earlier load gave it.
bool MeshRepairTypeColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group = GetParamGroupXMLElement(kKivMeshRepairSchemeElement, documentName);
    if (group == nullptr) return false;
    // One index picks both the colour and its key, so the enum, the key list and kDefaultColors
    // must share the same order; type 3 reads "HoleFill" into the HoleFill colour.
    for (int type = 0; type < kKivMeshRepairTypeCount; ++type)
        GetColorFromXMLElement(mColors[type], kKivMeshRepairTypeKeys[type], group);
    return true;
}

TiXmlElement MeshRepairTypeColorScheme::CreateXMLElement() const {
    return TiXmlElement(kKivMeshRepairSchemeElement);
}
