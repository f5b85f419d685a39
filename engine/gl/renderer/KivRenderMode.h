#pragma once
// One drawing mode of the GL scene renderer, and a pass: an enabled switch with a mode. The
// engine builds the modes of a section from its render settings and owns three passes
// (faces, edges, vertices) that the scene renderer draws in that order; the renderer keeps a
// copy of the mode it draws. Plain values, copied freely.
//
// Styles are single bits of the host's face, edge and vertex style words, compared by
// equality: the shadow-buffer style 0x88 contains the depth and bounding-box bits.

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "state/source/KivRenderStyle.h"

// The geometry a mode draws.
enum class KivRenderModeKind : int16_t {
    Vertices = 0,
    Edges = 1,
    Faces = 3,
    Volume = 5,
    None = -1,  // the engine's blank modes
};

// The style values the scene renderer tells apart, named after the render settings' own
// where they have one.
namespace KivRenderStyle {
inline constexpr uint64_t ConstantColor = KivFaceStyle::Constant;
inline constexpr uint64_t Flat = KivFaceStyle::Flat;
inline constexpr uint64_t Smooth = KivFaceStyle::Smooth;
inline constexpr uint64_t BoundingBox = KivFaceStyle::BoundingBox;
inline constexpr uint64_t UnlitTexture = KivFaceStyle::UnlitTexture;
inline constexpr uint64_t FaceIDs = KivFaceStyle::FaceIDs;
inline constexpr uint64_t Depth = KivFaceStyle::DepthMap;
// Shadow-buffer streaming: depth and bounding-box bits together, never a settings style.
inline constexpr uint64_t ShadowBuffer = KivFaceStyle::DepthMap | KivFaceStyle::BoundingBox;
inline constexpr uint64_t Normals = KivFaceStyle::Normals;
inline constexpr uint64_t Wireframe = KivEdgeStyle::Wireframe;
inline constexpr uint64_t IllustrativeLines = KivEdgeStyle::Legacy;
inline constexpr uint64_t AllWhite = KivFaceStyle::AllWhite;
inline constexpr uint64_t LightingOnly = KivFaceStyle::LightingOnly;
inline constexpr uint64_t NoPolygonOffset = KivFaceStyle::LegacyMode29;
inline constexpr uint64_t DepthNoColor = KivFaceStyle::DepthNoColor;
inline constexpr uint64_t PaintMask = KivFaceStyle::PaintMask;
inline constexpr uint64_t MaterialPreview = KivFaceStyle::MaterialPreview;
inline constexpr uint64_t GeometryPreview = KivFaceStyle::GeometryPreview;
inline constexpr uint64_t RaytraceOverlay = KivFaceStyle::RayTraceOverlay;
}  // namespace KivRenderStyle

// The Solid face style, the style of a fresh mode.
inline constexpr uint64_t kKivRenderModeDefaultStyle = KivRenderStyle::Smooth;

struct KivRenderMode {
    KivRenderModeKind fKind = KivRenderModeKind::None;
    // The style bit of the geometry: a face, edge, vertex or volume style of the mode tables.
    uint64_t fStyle = kKivRenderModeDefaultStyle;
    // In the renderer's copy: a single mode is bound, so the scene pass is a short one.
    bool fSingleMode = true;
    // Shade with materials, lights and textures.
    bool fLit = true;
    // Faces pushed back in depth so that edges and vertices drawn over them stay visible.
    bool fPolygonOffset = false;
    // Cull the faces even of two-sided materials.
    bool fCullFaces = false;
    bool fHideOccluded = false;
    float fColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Degrees; above 1 edges are drawn as illustrative lines.
    float fCreaseThreshold = 0.0f;
    // Line width and point size, clamped to the context's range wherever applied.
    float fLineWidth = 1.0f;
    // The material-map slot that the unlit-texture and paint-mask styles show.
    int32_t fPaintChannel = 0;
    // The engine's alpha post-processing flags; bit 0 makes shadow catchers store
    // transparency.
    uint32_t fStylizedPassFlags = 0;
    // The frame goes to no host buffer (picture-in-picture): no reflections, no shadow
    // shader, cached streams keep their layout.
    bool fScreenOutput = false;
    bool fDrawInvisibleShadowCatchers = false;
    bool fShadowsDisabled = false;
    float fAmbientColor[3] = {0.0f, 0.0f, 0.0f};
    // A render without a scene (the axis widget alone).
    bool fAxisWidgetOnly = false;
    // Solid geometry drawn without blending; material switching then shades flat.
    bool fOverlayComposite = false;
    float fGroundPoint[3] = {0.0f, 0.0f, 0.0f};
    float fGroundNormal[3] = {0.0f, 0.0f, 0.0f};
    // World space into the ground plane's normalised frame, legacy row layout.
    float fGroundMatrix[4][4] = {
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
};

struct KivRenderPass {
    bool fEnabled = false;
    KivRenderMode fRenderMode;
};
