#pragma once
// The mesh cage's colours: eleven named colours (edges, buffer zones, faces and the
// extrusion handles, each with a highlighted twin, and the inactive box colour) and the 43
// part colours that the cage draws with, refilled from the named ones. The overlay renderer
// writes hover highlights or face-ID colours into a per-frame copy's part colours before the
// cage builds its geometry. Its element in the overlays' style document is "mesh_cage".

#include <array>

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"

inline constexpr const char* kKivMeshCageSchemeElement = "mesh_cage";

// Part numbers of the cage; the face-ID type of part k is kKivMeshCageFirstFaceIDType + k.
inline constexpr int kKivMeshCagePartCount = 43;
inline constexpr int kKivMeshCageFirstFaceIDType = 80;
inline constexpr int kKivMeshCageFirstFacePart = 0;            // faces 0 to 5
inline constexpr int kKivMeshCageFirstBufferZonePart = 6;      // buffer zones of edges 0 to 11
inline constexpr int kKivMeshCageFirstEdgePart = 18;           // edges 0 to 11
inline constexpr int kKivMeshCageFirstRotatorPart = 30;        // corner rotators, or handles 0-8
inline constexpr int kKivMeshCageFirstHandleOutlinePart = 39;  // outlines of handles 0, 2, 6, 8

class MeshCageWidgetColorScheme : public KivWidgetColorScheme {
  public:
    explicit MeshCageWidgetColorScheme(KivXMLDocProvider* provider = nullptr);

    // The eleven defaults, then the part colours.
    void InitializeDefaultScheme() override;
    // The named colours of "mesh_cage" (a missing or malformed one keeps its value), the
    // highlighted fill's alpha times 1.8 whether or not it was given, then the part colours.
    // False, nothing changed, without the element.
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;
    // Refills the part colours from the named ones; their number.
    int CopyDefaultColors();

    gml::Vector4f mEdgeBufferZoneColor;
    gml::Vector4f mEdgeColor;
    gml::Vector4f mEdgeBufferZoneColorHighlighted;
    gml::Vector4f mEdgeColorHighlighted;
    gml::Vector4f mFilledColorOpacity;
    gml::Vector4f mFilledColorOpacityHighlighted;
    gml::Vector4f mEmbovaQuadColorOpacity;
    gml::Vector4f mEmbovaQuadColorOpacityHighlighted;
    gml::Vector4f mEmbovaQuadOutlineColorOpacity;
    gml::Vector4f mEmbovaQuadOutlineColorOpacityHighlighted;
    gml::Vector4f mEmbovaInactiveMeshBBoxColorOpacity;
    std::array<gml::Vector4f, kKivMeshCagePartCount> mPartColors;
};
