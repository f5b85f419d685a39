#pragma once
// The colours in which faces show the repair that made them (mesh-repair display of the GL
// renderer and the ray tracer): one RGBA colour per repair type, with built-in defaults
// that the "mesh_repair" element of "oncanvascontrols.xml" may override, one child per
// type named as kKivMeshRepairTypeKeys lists them.

#include <array>

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"

enum class KivMeshRepairType : int {
    Original,
    Implicit,
    GeometryRepair,
    HoleFill,
    ThinShell,
    MinWallThickness,
};
inline constexpr int kKivMeshRepairTypeCount = 6;
// The document keys, in the order of KivMeshRepairType.
inline constexpr const char* kKivMeshRepairTypeKeys[kKivMeshRepairTypeCount] = {
    "Original", "Implicit", "GeometryRepair", "HoleFill", "ThinShell", "MinWallThickness"};
inline constexpr const char* kKivMeshRepairSchemeElement = "mesh_repair";

class MeshRepairTypeColorScheme : public KivWidgetColorScheme {
  public:
    // Applies the defaults.
    explicit MeshRepairTypeColorScheme(KivXMLDocProvider* provider);

    void InitializeDefaultScheme() override;
    // The colours of the document's "mesh_repair" element; a missing or malformed colour
    // keeps its value. False when the element is missing.
    bool LoadScheme(const char* documentName) override;
    // The bare "mesh_repair" element.
    TiXmlElement CreateXMLElement() const override;

    const gml::Vector4f& GetColor(KivMeshRepairType type) const {
        return mColors[static_cast<int>(type)];
    }
    // All six, in the order of KivMeshRepairType.
    const std::array<gml::Vector4f, kKivMeshRepairTypeCount>& GetColors() const { return mColors; }

  private:
    std::array<gml::Vector4f, kKivMeshRepairTypeCount> mColors;
};
