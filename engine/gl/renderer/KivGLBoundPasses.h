#pragma once
// What the engine binds into the renderer for one section: the faces, edges and vertices
// passes with their null terminator, the size of the tile being drawn, and what kind of
// image the section draws.
//
// Ownership: a plain record owned by value by the renderer; the passes are borrowed from the
// engine and valid for the section. Threads: host thread only. Errors: none.

#include <array>
#include <cstdint>

struct KivRenderPass;

struct KivGLBoundPasses {
    // Faces, edges, vertices (each may be null) and a null entry.
    std::array<const KivRenderPass*, 4> fRenderPasses{};
    int32_t fTileWidth = 0;
    int32_t fTileHeight = 0;
    // Set for the length of a pass that draws an internal image rather than a picture.
    bool fInternalMode = false;
    // A section render of an internal image or a reverse projection: the clip plane's
    // eye-space equation is kept as it is.
    bool fSectionRenderFlag = false;
};
