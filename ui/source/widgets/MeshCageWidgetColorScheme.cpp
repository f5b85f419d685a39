/*
 * Keeps the cage's named colours and the per-part colours derived from them in step. One table
 * pairs document keys with member pointers, and both loading and saving walk it, so the two
 * directions agree on keys and order. Construction sets the defaults, and LoadScheme then
 * overwrites whichever named colours the document supplies. Both paths end in CopyDefaultColors,
 * because the part colours hold copies and don't follow later changes to a named colour.
 */
#include "ui/source/widgets/MeshCageWidgetColorScheme.h"

#include <iterator>

namespace {

// The highlighted fill is drawn this much more opaque than the document says.
constexpr float kHighlightedFillAlphaFactor = 1.8f;

using Field = gml::Vector4f MeshCageWidgetColorScheme::*;
// The member pointer is bound to an object only at use, through this->*field, so one constant
// table serves every instance.
struct NamedColor {
    const char* key;
    Field field;
};
// In the order they are read and written.
constexpr NamedColor kNamedColors[] = {
    {"edge_buffer_zone_color", &MeshCageWidgetColorScheme::mEdgeBufferZoneColor},
    {"edge_buffer_zone_color_highlighted",
     &MeshCageWidgetColorScheme::mEdgeBufferZoneColorHighlighted},
    {"edge_color", &MeshCageWidgetColorScheme::mEdgeColor},
    {"edge_color_highlighted", &MeshCageWidgetColorScheme::mEdgeColorHighlighted},
    {"filled_color_opacity", &MeshCageWidgetColorScheme::mFilledColorOpacity},
    {"filled_color_opacity_highlighted",
     &MeshCageWidgetColorScheme::mFilledColorOpacityHighlighted},
    {"embova_quad_color_opacity", &MeshCageWidgetColorScheme::mEmbovaQuadColorOpacity},
    {"embova_quad_color_opacity_highlighted",
     &MeshCageWidgetColorScheme::mEmbovaQuadColorOpacityHighlighted},
    {"embova_quad_outline_color_opacity",
     &MeshCageWidgetColorScheme::mEmbovaQuadOutlineColorOpacity},
    {"embova_quad_outline_color_opacity_highlighted",
     &MeshCageWidgetColorScheme::mEmbovaQuadOutlineColorOpacityHighlighted},
    {"embova_inactive_mesh_bbox_color_opacity",
     &MeshCageWidgetColorScheme::mEmbovaInactiveMeshBBoxColorOpacity},
};
// Position of "filled_color_opacity_highlighted" in kNamedColors, counted from 0. Inserting or
// reordering entries before it means changing this number too, or LoadScheme scales the alpha
// after the wrong entry.
constexpr std::size_t kHighlightedFillIndex = 5;

}  // namespace

MeshCageWidgetColorScheme::MeshCageWidgetColorScheme(KivXMLDocProvider* provider)
    : KivWidgetColorScheme(provider) {
    // A virtual call made in a constructor runs this class's version, and the base constructor
    // could not have reached it.
    InitializeDefaultScheme();
}

void MeshCageWidgetColorScheme::InitializeDefaultScheme() {
    mEdgeBufferZoneColor = gml::Vector4f(1, 0, 0, 1);
    mEdgeColor = gml::Vector4f(1, 1, 0, 1);
    mEdgeBufferZoneColorHighlighted = gml::Vector4f(0.8f, 0.8f, 0.8f, 1);
    mEdgeColorHighlighted = gml::Vector4f(0.8f, 0.8f, 0, 1);
    mFilledColorOpacity = gml::Vector4f(0, 0, 0.8f, 0.05f);
    mFilledColorOpacityHighlighted = gml::Vector4f(0, 0, 0.8f, 0.3f);
    mEmbovaQuadColorOpacity = gml::Vector4f(0, 1, 0, 0.3f);
    mEmbovaQuadColorOpacityHighlighted = gml::Vector4f(0, 1, 0, 0.9f);
    mEmbovaQuadOutlineColorOpacity = gml::Vector4f(0, 0, 0.4f, 0.6f);
    mEmbovaQuadOutlineColorOpacityHighlighted = gml::Vector4f(0, 0, 0.4f, 0.95f);
    mEmbovaInactiveMeshBBoxColorOpacity = gml::Vector4f(0.2f, 0.2f, 0.2f, 1);
    CopyDefaultColors();
}

// The tests rely on the first-part constants ascending, since each branch takes what the earlier
// ones left: parts 0-5 are fill, 6-17 buffer zone, 18-29 edge, 30-38 quad and 39-42 outline. Part
// 20, for example, fails the tests against 6 and 18, passes the one against 30 and gets
// mEdgeColor. Highlighted colours and the inactive box colour are not copied, and anything written
// into mPartColors beforehand is lost.
int MeshCageWidgetColorScheme::CopyDefaultColors() {
    for (int part = 0; part < kKivMeshCagePartCount; ++part) {
        if (part < kKivMeshCageFirstBufferZonePart)
            mPartColors[part] = mFilledColorOpacity;
        else if (part < kKivMeshCageFirstEdgePart)
            mPartColors[part] = mEdgeBufferZoneColor;
        else if (part < kKivMeshCageFirstRotatorPart)
            mPartColors[part] = mEdgeColor;
        else if (part < kKivMeshCageFirstHandleOutlinePart)
            mPartColors[part] = mEmbovaQuadColorOpacity;
        else
            mPartColors[part] = mEmbovaQuadOutlineColorOpacity;
    }
    return kKivMeshCagePartCount;
}

bool MeshCageWidgetColorScheme::LoadScheme(const char* documentName) {
    const TiXmlElement* group = GetParamGroupXMLElement(kKivMeshCageSchemeElement, documentName);
    if (group == nullptr) return false;
    for (std::size_t i = 0; i < std::size(kNamedColors); ++i) {
        GetColorFromXMLElement(this->*kNamedColors[i].field, kNamedColors[i].key, group);
        // Scaling has to follow the read of this entry, which would otherwise overwrite the
        // result. A document alpha of 0.5 becomes 0.9; the default 0.3 becomes 0.54 when the key
        // is absent. The product is not clamped here.
        if (i == kHighlightedFillIndex)
            mFilledColorOpacityHighlighted.w() *= kHighlightedFillAlphaFactor;
    }
    CopyDefaultColors();
    return true;
}

TiXmlElement MeshCageWidgetColorScheme::CreateXMLElement() const {
    TiXmlElement group(kKivMeshCageSchemeElement);
    for (const NamedColor& named : kNamedColors)
        AddColorValueToXMLParentNode(this->*named.field, named.key, &group);
    return group;
}
