/*
 * Translates a numeric render mode from 0 to 33 into a complete settings record. Each mode is a
 * row of a compile-time table whose index is the mode number, so rows must not be inserted,
 * removed or reordered. The record is first reset to the defaults with faces off, and then the row
 * switches on what it names. Whatever a row leaves out keeps its default, such as an edge width of
 * 1.
 */
#include "state/source/KivRenderSettingsLegacyModes.h"

#include <array>
#include <cstdint>
#include <optional>

#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStyle.h"

namespace {

// Face styles that only the legacy modes write: the red/blue mode 20 and the volume mode 25.
constexpr uint64_t kLegacyRedBlueFaceStyle = 0x4000;
constexpr uint64_t kLegacyVolumeMode25Style = KivFaceStyle::AllWhite;

// One table row. An empty optional means that the field is not written at all, which keeps it
// distinct from writing a style value of 0.
struct LegacyMode {
    std::optional<uint64_t> faces = std::nullopt;  // faces on with this style
    std::optional<uint64_t> edges = std::nullopt;  // edges on with this style
    bool vertices = false;                         // vertices on
    bool volumes = false;                          // volumes on
    // Written into the face style without switching faces on (vertex and volume modes).
    std::optional<uint64_t> styleOnly = std::nullopt;
    // CameraView doubles as "nothing to write", since the reset record already holds it.
    KivTextureSpaceMode textureSpace = KivTextureSpaceMode::CameraView;
    bool edgeSwitches = false;  // both edge switches set
    bool volumeShading = false;
};

constexpr LegacyMode Faces(uint64_t style) {
    return {.faces = style};
}
constexpr LegacyMode Edges(uint64_t style) {
    return {.edges = style};
}
constexpr LegacyMode FacesAndEdges(uint64_t faces, uint64_t edges) {
    return {.faces = faces, .edges = edges};
}
// The style goes to the face style, not the vertex style. Mode 5 thus ends with vertices on, faces
// off, E::Smooth in faceStyle, and vertexStyle still at its default, Constant.
constexpr LegacyMode Vertices(uint64_t style) {
    return {.vertices = true, .styleOnly = style};
}
constexpr LegacyMode Volumes(uint64_t style) {
    return {.volumes = true, .styleOnly = style};
}
// Works on its own copy of the row, so it can wrap any of the builders above.
constexpr LegacyMode InTextureSpace(LegacyMode mode, KivTextureSpaceMode space) {
    mode.textureSpace = space;
    return mode;
}

using F = KivFaceStyle;
using E = KivEdgeStyle;
using V = KivVolumeStyle;

// The explicit size makes a surplus row a compile error, but a missing one would not be: the last
// modes would then become empty rows that switch nothing on. Several modes deliberately share a
// result here, such as 0, 8, 9 and 30.
constexpr std::array<LegacyMode, 34> kLegacyModes{
    Faces(F::Smooth),                                                                  // 0
    Edges(E::BoundingBox),                                                             // 1
    Faces(F::BoundingBox),                                                             // 2
    FacesAndEdges(F::BoundingBox, E::BoundingBox),                                     // 3
    Vertices(E::Constant),                                                             // 4
    Vertices(E::Smooth),                                                               // 5
    Edges(E::Constant),                                                                // 6
    Edges(E::Smooth),                                                                  // 7
    Faces(F::Smooth),                                                                  // 8
    Faces(F::Smooth),                                                                  // 9
    FacesAndEdges(F::Smooth, E::Constant),                                             // 10
    FacesAndEdges(F::Smooth, E::Constant),                                             // 11
    FacesAndEdges(F::Constant, E::Legacy),                                             // 12
    FacesAndEdges(F::Smooth, E::Legacy),                                               // 13
    FacesAndEdges(F::Smooth, E::Legacy),                                               // 14
    FacesAndEdges(F::Constant, E::Constant),                                           // 15
    Vertices(E::Flat),                                                                 // 16
    Edges(E::Flat),                                                                    // 17
    Faces(F::Flat),                                                                    // 18
    LegacyMode{.edges = E::Constant, .edgeSwitches = true},                            // 19
    Faces(kLegacyRedBlueFaceStyle),                                                    // 20
    Faces(F::DepthMap),                                                                // 21
    Volumes(V::MaximumIntensity),                                                      // 22
    Volumes(V::AlphaBlended),                                                          // 23
    LegacyMode{.volumes = true, .styleOnly = V::AlphaBlended, .volumeShading = true},  // 24
    Volumes(kLegacyVolumeMode25Style),                                                 // 25
    InTextureSpace(Edges(E::Constant), KivTextureSpaceMode::TextureSpace),             // 26
    InTextureSpace(Faces(F::Smooth), KivTextureSpaceMode::TextureSpace),               // 27
    InTextureSpace(Faces(F::Normals), KivTextureSpaceMode::TextureSpace),              // 28
    Faces(F::LegacyMode29),                                                            // 29
    Faces(F::Smooth),                                                                  // 30
    Faces(F::UnlitTexture),                                                            // 31
    Faces(F::FaceIDs),                                                                 // 32
    InTextureSpace(Faces(F::Smooth), KivTextureSpaceMode::ReverseProjection),          // 33
};

// Only switches things on and never clears anything, so it relies on the caller having reset the
// record.
void Apply(const LegacyMode& mode, KivRenderSettings& settings) {
    if (mode.faces) {
        settings.facesOn = 1;
        settings.faceStyle = *mode.faces;
    }
    // Runs after the faces step and would win if a row gave both; no row does.
    if (mode.styleOnly) settings.faceStyle = *mode.styleOnly;
    if (mode.edges) {
        settings.edgesOn = 1;
        settings.edgeStyle = *mode.edges;
    }
    if (mode.vertices) settings.verticesOn = 1;
    if (mode.volumes) settings.volumesOn = 1;
    // Mode 19 differs from mode 6 only in edgeHostSwitch, because hideOccludedEdges is already 1
    // in the defaults.
    if (mode.edgeSwitches) {
        settings.edgeHostSwitch = 1;
        settings.hideOccludedEdges = 1;
    }
    if (mode.volumeShading) settings.volumeShading = 1;
    // Modes 27 and 28 end with faces alone in texture space, so ShadedUVRenderSettings accepts
    // them. Mode 26 has edges and no faces, so it does not.
    if (mode.textureSpace != KivTextureSpaceMode::CameraView) {
        settings.textureSpaceMode = mode.textureSpace;
    }
}

}  // namespace

void RenderSettingsFromRv3RenderMode(int mode, KivRenderSettings& settings) {
    InitializeRenderSettings(settings);
    // Belongs between the reset, which switches faces on, and Apply. Without it the edge, vertex
    // and volume modes would draw faces too.
    settings.facesOn = 0;
    // A mode such as -1 or 34 leaves a valid record with faces, edges, vertices and volumes all
    // off. The check also keeps a negative mode from turning into a huge index in the cast below.
    if (mode < 0 || mode >= static_cast<int>(kLegacyModes.size())) return;
    Apply(kLegacyModes[static_cast<std::size_t>(mode)], settings);
}
