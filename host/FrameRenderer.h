#pragma once
// One picture of a host scene through the engine: the render state filled as a host must
// fill it, the image cut into host tiles, and the pass loop.
//
// Ray-traced frames (face style 16, and the material preview) are progressive: pass 0 builds
// the engine's scene, every later pass adds samples into the same float pixels, tile by tile.
// The loop stops when the engine's tile statistics show no active ray-tracer tile left in the
// canvas, when the pass limit is reached, or on a cancel. Every other style renders one pass.
// Ray-traced tiles render into 16-byte-aligned 32-bit float buffers of their own (tile width × 16
// row bytes), which the ray tracer blends into in place; OpenGL frames into 8-bit ones (tile width
// × 4 row bytes), the depth those modes draw. The picture is read from them with the row bytes and
// channel positions that the engine wrote back.
//
// A layer without an engine has it prepared for OpenGL, also for a ray-traced frame: the
// engine keeps the tier it was prepared in, and only the OpenGL tier draws both kinds of
// frame. The ray-trace-only byte goes with each frame.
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
#include "host/VolumeTransferFunction.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderRecord.h"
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

// Mesh edges or vertices drawn with a ray-traced frame, or the scene's bounding box (style 8).
struct LinesAndPoints {
    bool on = false;
    uint64_t style = 1;  // 1 one colour, 2 flat, 4 smooth (the face's material), 8 the box
    float size = 1.0f;   // edge width or vertex size, in pixels
    KivColor color = {0.0f, 0.0f, 0.0f};
    bool hideOccluded = false;
};

// A 3D-print preview: the print settings that the record carries and the size of one world
// unit in millimetres. The tool path itself hangs on the scene's meshes.
struct PrintPreview {
    const KivPrintSettings* settings = nullptr;  // borrowed for the render
    double millimetresPerUnit = 1.0;
};

struct RenderOptions {
    int width = 800;
    int height = 600;
    uint64_t faceStyle = kRayTracedStyle;
    int passes = 24;                   // the most passes of a progressive frame
    int hostTile = 512;                // edge of a host tile, at most kLargestHostTile
    int shadowQuality = 3;             // 1 to 5
    std::optional<HostCamera> camera;  // none: the scene's default view
    LinesAndPoints edges;
    LinesAndPoints vertices;
    std::optional<PrintPreview> printPreview;
    bool facesOn = true;
    uint64_t volumeStyle = 0;  // non-zero: volumes on in this style
    // The volume's transfer function (borrowed for the render); none: the engine's defaults.
    const TransferFunction* transferFunction = nullptr;
    uint64_t stereoKind = 0;  // non-zero: stereo on of this kind
    // The paint mask's facing limits: full paint above the upper, none below the lower.
    float paintUpperFacing = 0.0f;
    float paintLowerFacing = 0.0f;
    // Called once the render state is filled: further host fields for the frame.
    std::function<void(RenderRecord&)> adjustRecord;
    // Called before (true) and after (false) every render call; false before it ends the
    // render as a failure.
    std::function<bool(HostLayer&, bool before)> aroundRender;
};

// What became of a render. The picture holds what was rendered, also after a cancel.
struct RenderOutcome {
    bool succeeded = false;
    bool cancelled = false;
    std::string error;         // one line, when not succeeded
    int16_t engineResult = 0;  // the engine's answer to the render call that failed, else 0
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
