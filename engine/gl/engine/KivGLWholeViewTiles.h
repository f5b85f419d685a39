#pragma once
// Host tiles of one view cut from one drawing of the whole view. A host cuts a large picture
// into tiles and asks for each in turn with nothing of the view changed between them; drawn
// tile by tile, the scene is drawn again for every tile. Instead the engine draws the first
// tile's view whole into pixels of its own, gives every tile its part of them, and draws
// again only where the view may have changed:
//   - at the first host tile of a pass (both host-tile counters 0), where the host may have
//     changed anything, as the ray tracer's passes also begin there;
//   - after any call to the engine other than the render calls of the tiles themselves (a
//     texture update, a mode change, a release, a bracket);
//   - when the host marks its display list changed;
//   - when any byte of the record but its draw buffer and host-tile counters, or the
//     picture's size, document rectangle or depth, differs from the drawing's.
//
// Only frames whose pixels do not depend on where the tile edges fall are served: plain
// OpenGL frames of 8 bits per channel into the engine's own target, faces in one of the lit,
// constant or map styles, edges and vertices. Stereo and multi-view output (whose assembly
// and lens padding follow the tile), overlay and picking layers, texture-space passes, the
// multi-pass styles (which evaluate their graph tile by tile), volumes, depth of field, cross
// sections, print previews and anything ray traced keep drawing tile by tile, as do frames
// inside a host's begin-render bracket (whose readback is the host's end-render call).
//
// A view is drawn whole up to the largest frame that the engine's GL context draws in one
// piece, and up to a budget of pixels for the copy it keeps; a larger picture is drawn tile
// by tile, every tile with all the view-wide passes of a frame (the ground's mirror image at
// the screen's size among them).
//
// Host thread only. Owns its pixels and the copy of the record it compares; borrows nothing
// between calls.

#include <cstdint>
#include <vector>

#include "state/source/RenderDrawBuffer.h"

struct RenderRecord;

class KivGLWholeViewTiles {
  public:
    // The side of a frame that every context of the engine draws in one piece: the size of
    // its offscreen context.
    static constexpr int32_t kLargestViewOfAnyContext = 2048;

    // Whether the record's frame may be served from a drawing of its whole view, where the
    // current context draws frames of up to largestSide a side in one piece (at least
    // kLargestViewOfAnyContext is assumed).
    static bool Serves(const RenderRecord& record, int32_t largestSide);

    // Every call into the engine binds the record first: counted from the last tile given,
    // so that any other call between two tiles makes the next tile draw again.
    void NoteBind() { ++fBindsSinceTile; }
    // True when the last drawing is of the record's view.
    bool HoldsViewOf(const RenderRecord& record) const;
    // The buffer to draw the whole view of the host's tile into: the picture's size and
    // document rectangle, the whole document as its tile, pixels of its own.
    RenderDrawBuffer WholeViewBuffer(const RenderDrawBuffer& tile);
    // The view is drawn into drawn (as readback left it); the record is as the frame left it.
    void Keep(const RenderRecord& record, const RenderDrawBuffer& drawn);
    void Forget();
    // The tile's part of the drawing into the host's tile, packed rows from the top in the
    // drawing's channel order, as readback leaves a tile drawn on its own.
    void CutTile(RenderDrawBuffer& tile);

  private:
    std::vector<uint8_t> Key(const RenderRecord& record) const;

    std::vector<uint8_t> fPixels;
    RenderDrawBuffer fDrawn{};
    std::vector<uint8_t> fKey;
    int fBindsSinceTile = 0;
    bool fHeld = false;
};
