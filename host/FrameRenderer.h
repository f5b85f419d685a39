#pragma once
// One picture of a host scene through the engine: the render state filled as a host must
// fill it, the image cut into host tiles, and the pass loop.
//
// Ray-traced frames (face style 16) are progressive: pass 0 builds the engine's scene, every
// later pass adds samples into the same float pixels, tile by tile. The loop stops when the
// engine's tile statistics show no active ray-tracer tile left in the canvas, when the pass
// limit is reached, or on a cancel. Every other style, the material preview among them,
// renders one pass. Tiles render into 16-byte-aligned 32-bit float buffers of their own
// (tile width × 16 row bytes), which the ray tracer blends into in place; the picture is read
// from them with the row bytes and channel positions that the engine wrote back.
//
// The active-tile map that the engine allocates into the render state is the host's to
// free: it is released when the render ends.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/math/KivValueTypes.h"
#include "host/HostImage.h"
#include "state/source/RenderState.h"

namespace marvane_host {

class HostLayer;
class HostScene;
class HostTextureStore;

inline constexpr uint64_t kRayTracedStyle = 16;
// The preview of the material named "sphere" on the preview sphere scene.
inline constexpr uint64_t kMaterialPreviewStyle = 0x1000000;
inline constexpr int kLargestHostTile = 2048;

struct HostCamera {
    std::array<float, 3> eye = {0.0f, 0.0f, 10.0f};
    std::array<float, 3> target = {0.0f, 0.0f, 0.0f};
    float fieldOfView = 30.0f;  // vertical, degrees
};

struct RenderOptions {
    int width = 800;
    int height = 600;
    uint64_t faceStyle = kRayTracedStyle;
    int passes = 24;                   // the most passes of a progressive frame
    int hostTile = 512;                // edge of a host tile, at most kLargestHostTile
    int shadowQuality = 3;             // 1 to 5
    std::optional<HostCamera> camera;  // none: the scene's default view
};

// What became of a render. The picture holds what was rendered, also after a cancel.
struct RenderOutcome {
    bool succeeded = false;
    bool cancelled = false;
    std::string error;  // one line, when not succeeded
    RgbaImage picture;
    int passes = 0;            // passes completed
    int64_t activeTiles = -1;  // ray-tracer tiles still active after the last pass; -1 unknown
    bool engineCreated = false;
};

// Called after every host tile: the pass, the pass limit, the tile and the tile count.
using TileListener = std::function<void(int pass, int passes, int tile, int tiles)>;

// What this host sets for the engine's OpenGL: no ray-tracing-only or GL-off request, a
// host OpenGL that did not fail but has no context to share, the engine's own offscreen
// context, no screen (so no persistent depth buffer), no waiting for GL after each draw,
// pixel aspect 1 and the resource provider.
void SetOpenGLHostFields(RenderState& state);

// The view from above and in front that frames the box: looking at its centre, 25 degrees
// down, from far enough that its bounding sphere fills the height of the view.
HostCamera FramingCamera(const KivBoundingBox& box, float fieldOfView, float aspect);

RenderOutcome RenderFrame(HostLayer& layer, HostScene& scene, HostTextureStore& textures,
                          const RenderOptions& options, const TileListener& listener = {});

}  // namespace marvane_host
