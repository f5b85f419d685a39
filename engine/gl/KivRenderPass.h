#pragma once
// One drawing mode of the GL scene renderer, and a pass: an enabled switch with a mode. The
// engine owns three passes (faces, edges, vertices) that the scene renderer draws in that
// order; the render sections derive the modes from the render settings. Plain values.

#include <cstdint>

#include "base/math/KivValueTypes.h"

// The geometry a mode draws.
enum class KivRenderModeKind : uint16_t {
    Vertices = 0,
    Edges = 1,
    Faces = 3,
    Volume = 5,
    None = 65535,
};

// The Solid face style, the style of a fresh mode.
inline constexpr uint64_t kKivRenderModeDefaultStyle = 4;

struct KivRenderMode {
    KivRenderModeKind fKind = KivRenderModeKind::None;
    // The style bit of the geometry: a face, edge, vertex or volume style of the mode tables.
    uint64_t fStyle = kKivRenderModeDefaultStyle;
    bool fSingleMode = true;
    bool fLit = true;
    // Faces pushed back in depth so that edges and vertices drawn over them stay visible.
    bool fPolygonOffset = false;
    bool fCullFaces = false;
    bool fHideOccluded = false;
    float fColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float fCreaseThreshold = 0.0f;
    float fLineWidth = 1.0f;
    int32_t fPaintChannel = 0;
    uint32_t fStylizedPassFlags = 0;
    bool fScreenOutput = false;
    bool fDrawInvisibleShadowCatchers = false;
    bool fShadowsDisabled = false;
    float fAmbientColor[3] = {0.0f, 0.0f, 0.0f};
    bool fAxisWidgetOnly = false;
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
