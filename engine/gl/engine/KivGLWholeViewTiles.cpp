/*
 * Keeps one drawing of a whole picture and answers the host's tiles by copying rectangles out of
 * it. Serves tells whether a record may be handled this way, and HoldsViewOf whether the kept
 * drawing still matches it. On a miss the view is drawn into the buffer from WholeViewBuffer and
 * handed to Keep before CutTile; on a hit CutTile is enough. The held flag, the key and the bind
 * counter carry the state between these calls.
 */
#include "engine/gl/engine/KivGLWholeViewTiles.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/gl/engine/KivGLEngineQueries.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

// Serves turns away depths other than 8 bits per channel, so sizes computed from this hold; the
// largest view admitted, 67,108,864 pixels, needs a copy of 256 MiB.
constexpr int kBytesPerPixel = 4;
// The most pixels of a view drawn whole: its copy here and the frame target's colour and
// depth take 12 bytes a pixel beyond what tile-by-tile drawing holds, 768 MiB at this budget.
constexpr int64_t kLargestWholeViewPixels = int64_t{8192} * 8192;

// Face styles drawn the same whatever the tile: one shader pass over the view's triangles.
constexpr uint64_t kTileFreeFaceStyles =
    KivFaceStyle::Constant | KivFaceStyle::Flat | KivFaceStyle::Smooth | KivFaceStyle::BoundingBox |
    KivFaceStyle::UnlitTexture | KivFaceStyle::DepthMap | KivFaceStyle::Normals |
    KivFaceStyle::PaintMask | KivFaceStyle::LightingOnly;

bool IsOneTileFreeStyle(uint64_t style) {
    // Clearing the lowest set bit leaves zero only for a single style: 4 & 3 is 0 and goes on, 6 &
    // 5 is 4 and is refused.
    return style != 0 && (style & (style - 1)) == 0 && (style & kTileFreeFaceStyles) != 0;
}

bool SettingsAreTileFree(const KivRenderSettings& s) {
    if (s.facesOn != 0 && !IsOneTileFreeStyle(s.faceStyle)) return false;
    return s.volumesOn == 0 && s.stereoOn == 0 &&
           s.textureSpaceMode == KivTextureSpaceMode::CameraView;
}

// A tile of the picture that is not the whole picture, inside a document that is the picture.
bool IsPartOfPicture(const RenderDrawBuffer& b) {
    const KivVRect& d = b.documentRect;
    const KivVRect& t = b.tileRect;
    const bool wholeDocument =
        d.top == 0 && d.left == 0 && d.bottom == b.imageHeight && d.right == b.imageWidth;
    // Bottom and right are exclusive. This test keeps the reads of CutTile within the copy: in a
    // picture 4000 wide, a tile whose right is 4001 is refused.
    const bool inside = t.top >= 0 && t.left >= 0 && t.bottom <= b.imageHeight &&
                        t.right <= b.imageWidth && t.right > t.left && t.bottom > t.top;
    const bool whole =
        t.top == 0 && t.left == 0 && t.bottom == b.imageHeight && t.right == b.imageWidth;
    return wholeDocument && inside && !whole;
}

// A picture that the context can draw in one piece and whose copy fits the budget.
bool FitsOneDrawing(const RenderDrawBuffer& b, int32_t largestSide) {
    // A largestSide of 0 still allows 2048 a side. With 16384, a picture of 16384 by 4096 meets
    // the pixel budget exactly and one row more is refused; the 64-bit product cannot overflow.
    const int32_t side = std::max(largestSide, KivGLWholeViewTiles::kLargestViewOfAnyContext);
    return b.imageWidth <= side && b.imageHeight <= side &&
           int64_t{b.imageWidth} * b.imageHeight <= kLargestWholeViewPixels;
}

}  // namespace

bool KivGLWholeViewTiles::Serves(const RenderRecord& record, int32_t largestSide) {
    const RenderState& state = record.state;
    const RenderDrawBuffer& b = record.destination;
    if (b.pixels == nullptr || b.bitsPerChannel != 8 || !IsPartOfPicture(b) ||
        !FitsOneDrawing(b, largestSide)) {
        return false;
    }
    if (state.rayTraceOnly != 0 || state.glOff != 0 || state.ownTarget == 0 ||
        state.targetKind != KivTargetKind::OrdinaryFrame || state.crossSection.on != 0 ||
        state.depthOfFieldAperture != 0.0f) {
        return false;
    }
    const KivOverlayRenderSettings& overlays = record.overlaySettings;
    if (overlays.overlayLayer != 0 || overlays.overlayComposite != 0 ||
        overlays.axisWidget.axisWidgetAlone != 0 || record.printPreview != 0) {
        return false;
    }
    if (!SettingsAreTileFree(state.settings) || InNonPhotoRealisticRenderMode(state)) return false;
    bool needsGL = false, needsRaytrace = false;
    KivRenderStateNeedsGLAndRaytraceBlending(state, &needsGL, &needsRaytrace);
    if (needsRaytrace) return false;
    const KivScene* scene = record.sceneSlot != nullptr ? *record.sceneSlot : nullptr;
    return scene != nullptr && !KivIsVolume(scene) && record.displayList != nullptr;
}

std::vector<uint8_t> KivGLWholeViewTiles::Key(const RenderRecord& record) const {
    // Padding is compared too, where a difference costs only another drawing. Pointers are
    // compared as addresses, so HoldsViewOf tests the display list's changed mark separately.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    std::vector<uint8_t> key(bytes, bytes + sizeof record);
    const std::size_t destination = offsetof(RenderRecord, destination);
    // The tile's rectangle and the counters vary within one view; left in the key, they would turn
    // its later tiles into misses.
    std::fill_n(key.begin() + destination, sizeof record.destination, uint8_t{0});
    const std::size_t counters =
        offsetof(RenderRecord, state) + offsetof(RenderState, hostTileCounters);
    std::fill_n(key.begin() + counters, sizeof record.state.hostTileCounters, uint8_t{0});
    // The picture's shape, and the scene that the host's slot holds now.
    const RenderDrawBuffer& b = record.destination;
    const KivScene* scene = record.sceneSlot != nullptr ? *record.sceneSlot : nullptr;
    const auto append = [&key](const auto& value) {
        const auto* v = reinterpret_cast<const uint8_t*>(&value);
        key.insert(key.end(), v, v + sizeof value);
    };
    append(b.imageWidth);
    append(b.imageHeight);
    append(b.documentRect);
    append(b.bitsPerChannel);
    // The record holds only the slot's address, so without this another scene put in the same slot
    // would give an equal key.
    append(scene);
    return key;
}

bool KivGLWholeViewTiles::HoldsViewOf(const RenderRecord& record) const {
    const RenderState& state = record.state;
    // CutTile leaves the bind counter at 0 and the next tile's own bind makes it 1, which can hit;
    // a texture update in between makes it 2, a miss.
    const bool firstTileOfPass = state.hostTileCounters[0] == 0 && state.hostTileCounters[1] == 0;
    // The render call's own bind is the one bind since the drawing or the last tile cut.
    if (!fHeld || firstTileOfPass || fBindsSinceTile != 1) return false;
    if (record.displayList == nullptr || record.displayList->changed != 0) return false;
    return Key(record) == fKey;
}

RenderDrawBuffer KivGLWholeViewTiles::WholeViewBuffer(const RenderDrawBuffer& tile) {
    // The old pixels are about to be overwritten, so the hold ends first; if the drawing fails
    // before Keep, no tile is cut from a half-drawn view.
    Forget();
    fPixels.assign(static_cast<std::size_t>(tile.imageWidth) * tile.imageHeight * kBytesPerPixel,
                   uint8_t{0});
    RenderDrawBuffer whole = tile;
    whole.pixels = fPixels.data();
    whole.rowBytes = KivPackedRowBytes(tile.imageWidth);
    whole.tileRect = tile.documentRect;
    return whole;
}

void KivGLWholeViewTiles::Keep(const RenderRecord& record, const RenderDrawBuffer& drawn) {
    // The copy still points into fPixels, so drawn must come from the latest WholeViewBuffer call,
    // whose next call may move those pixels.
    fDrawn = drawn;
    fKey = Key(record);
    // Set last, so that a failed allocation in Key leaves nothing held.
    fHeld = true;
}

void KivGLWholeViewTiles::Forget() {
    fHeld = false;
    fKey.clear();
}

void KivGLWholeViewTiles::CutTile(RenderDrawBuffer& tile) {
    fBindsSinceTile = 0;
    const int32_t width = static_cast<int32_t>(KivTileWidth(tile));
    const int32_t height = static_cast<int32_t>(KivTileHeight(tile));
    tile.rowBytes = KivPackedRowBytes(width);
    // The bytes are copied unconverted, so the tile has to take over the drawing's channel order.
    std::copy(std::begin(fDrawn.channelPositions), std::end(fDrawn.channelPositions),
              std::begin(tile.channelPositions));
    const std::size_t rowLength = static_cast<std::size_t>(width) * kBytesPerPixel;
    for (int32_t y = 0; y < height; ++y) {
        // With rows of 16,000 bytes, a tile at top 1024 and left 512 starts at 1024 * 16,000 + 512
        // * 4 = byte 16,386,048. The destination starts at the tile's own first row, whatever its
        // top.
        const uint8_t* from = fDrawn.pixels +
                              static_cast<std::ptrdiff_t>(tile.tileRect.top + y) * fDrawn.rowBytes +
                              static_cast<std::ptrdiff_t>(tile.tileRect.left) * kBytesPerPixel;
        std::memcpy(tile.pixels + static_cast<std::ptrdiff_t>(y) * tile.rowBytes, from, rowLength);
    }
}
