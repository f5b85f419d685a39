// marvane-render: renders a model file, or the built-in demo scene, through the engine
// plug-in and writes the picture as a PNG file (out/MODEL.png for a model, out/demo.png for
// the demo, unless -o names one).
//
//   marvane-render [MODEL] [-o FILE.png] [--size WxH] [--mode NAME] [--passes N]
//   marvane-render --toolpath [-o FILE.png] ...   the built-in 3D-print preview (ray traced)
//   marvane-render --volume [--mode NAME] ...     the built-in volume document (volume modes)
//   marvane-render --list-modes                   the names that --mode takes
//   marvane-render [MODEL] --all-modes DIR [--size WxH]
//                                   every mode into DIR/NAME.png (DIR/Depth-Map.png for
//                                   "Depth Map") and the contact sheet DIR/all.png; a
//                                   mode that fails, or Ctrl-C, gives a non-zero status
//   marvane-render --overlay ...    the on-canvas controls laid over the frame
//   marvane-render --pick X,Y ...   the control under pixel (X, Y), from the face-ID pass
//
// Every failure is one line on standard error and a non-zero exit status; so is every
// warning about a model that is drawn all the same, without the failure status. Options that
// cannot be drawn together, and an output path that cannot take the picture, fail before the
// render starts. The output file is written only after a successful (or cancelled) render, so
// an existing file stays as it was otherwise. Ctrl-C cancels the render and still writes what
// was rendered. On a terminal a line names the model being read, then gives its triangles and
// how long reading and preparing it took, and a progress bar shows the passes, the time so
// far and, once a pass after the first has finished, an estimate of the time left; the last
// line gives the run's time, the model's reading included ("1 pass in 3.1 s (2.7 s reading
// the model), wrote out/MODEL.png").

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "host/ContactSheet.h"
#include "host/DemoScene.h"
#include "host/DemoToolPath.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostOverlay.h"
#include "host/HostProgress.h"
#include "host/HostResources.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"
#include "host/RenderProgress.h"
#include "host/VolumeScene.h"
#include "host/VolumeTransferFunction.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelPlacement.h"
#include "host/model/RepeatedWarnings.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/KivRenderStyle.h"

namespace {

using namespace marvane_host;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;
constexpr const char* kProgram = "marvane-render";
constexpr const char* kDemoOutput = "out/demo.png";
constexpr const char* kToolPathOutput = "out/toolpath.png";
constexpr const char* kVolumeOutput = "out/volume.png";
constexpr int kLargestSide = 16384;
// The axis widget's handles are picked by their face IDs from this one up; they have no
// canvas-control state (the host drags them with the vectors the pass writes back).
constexpr uint32_t kAxisWidgetFaceIDs = 20000;
constexpr const char* kDefaultSize = "960x640";
constexpr const char* kAllModesSize = "320x240";
constexpr const char* kDefaultVolumeMode = "Volume Normal";
// The backdrop behind the layer where nothing was drawn.
constexpr uint8_t kBackdropTop[3] = {176, 196, 222};
constexpr uint8_t kBackdropBottom[3] = {236, 240, 246};

struct Options {
    std::string model;
    std::string output;
    std::string size = kDefaultSize;
    std::string mode = kRayTracedModeName;
    bool modeGiven = false;     // --mode was on the command line
    bool modelWarnings = true;  // the model's warnings are printed (once for many modes)
    int passes = 24;
    bool listModes = false;
    bool transparent = false;
    bool noFloor = false;
    bool floor = false;  // the floor also where it is left out by default (Depth Map)
    float groundReflection = kDemoGroundReflection;  // the demo ground's mirror image
    bool toolPath = false;
    bool volume = false;
    std::string allModes;
    bool overlay = false;
    std::string selectLights = "spot";
    std::string pick;
    std::string plugin = MarvanePlugin::DefaultPath();
    std::string resources = DefaultResourceFolder();
};

int Fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

// Up to five digits, then the rest of the text.
bool ParseSide(const char*& text, int& side) {
    side = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 6; ++text, ++digits)
        side = side * 10 + (*text - '0');
    return digits >= 1 && digits <= 5;
}

// "WIDTHxHEIGHT".
bool ParseSize(const std::string& text, int& width, int& height) {
    const char* c = text.c_str();
    if (!ParseSide(c, width) || (*c != 'x' && *c != 'X')) return false;
    ++c;
    if (!ParseSide(c, height) || *c != 0) return false;
    return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide;
}

// A comma-separated list of light kinds: "spot", "infinite", "image-based" or "none".
bool ParseLightSelection(const std::string& text, OverlaySelection& selection) {
    selection.spotLight = selection.infiniteLight = selection.imageBasedLight = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string kind = text.substr(start, end - start);
        if (kind == "spot")
            selection.spotLight = true;
        else if (kind == "infinite")
            selection.infiniteLight = true;
        else if (kind == "image-based")
            selection.imageBasedLight = true;
        else if (kind != "none")
            return false;
        start = end + 1;
    }
    return true;
}

void OnInterrupt(int) {
    CancelRender();
}

void InstallInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A second Ctrl-C ends the program at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line on the terminal that is rewritten in place as the work it shows goes on, and
// ended before anything else is printed.
class TerminalLine {
  public:
    explicit TerminalLine(bool shown) : mShown(shown) {}
    ~TerminalLine() { End(); }
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    void Show(const std::string& text) {
        if (!mShown) return;
        // Spaces over what a longer text before left.
        const std::size_t clear = mLength > text.size() ? mLength - text.size() : 0;
        std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(clear, ' ').c_str());
        std::fflush(stderr);
        mLength = text.size();
        mOpen = true;
    }
    void End() {
        if (mOpen) std::fputc('\n', stderr);
        mOpen = false;
        mLength = 0;
    }

  private:
    bool mShown;
    bool mOpen = false;
    std::size_t mLength = 0;
};

// The progress bar of a render: passes and the host tiles of the current pass, the time so
// far and, once a pass has finished, an estimate of the time left (RenderProgress.h).
class ProgressBar {
  public:
    // Until the first host tile is done (the engine builds its scene for the frame first)
    // the line says that the render has begun.
    explicit ProgressBar(bool shown) : mLine(shown) {
        mLine.Show(kProgram + std::string(": rendering ..."));
    }
    void Show(int pass, int passes, int tile, int tiles) {
        const double now = SecondsSince(mStarted);
        if (!mProgress) mProgress.emplace(0.0, passes);
        mProgress->TileDone(now, pass, tile, tiles);
        mLine.Show(kProgram + std::string(": ") + ProgressBarText(*mProgress, now));
    }
    void Done() { mLine.End(); }

  private:
    TerminalLine mLine;
    std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
    std::optional<PassProgress> mProgress;
};

// A record that the engine may initialise with: fresh state and settings, the resources.
void FillPreparationState(HostLayer& layer) {
    RenderState& state = layer.Record().state;
    InitializeRenderState(state);
    InitializeRenderSettings(state.settings);
    SetOpenGLHostFields(state);
}

// Handshake and preparation, so that the engine reports its render-mode table.
std::vector<RenderModeRow> ReportedModes(HostLayer& layer, int16_t& result) {
    FillPreparationState(layer);
    layer.Handshake();
    result = layer.Prepare();
    return layer.RenderModes();
}

// The names that --mode takes, a line each with the mode's group and style.
int ListModes(HostLayer& layer) {
    int16_t result = 0;
    const std::vector<RenderModeRow> modes = ReportedModes(layer, result);
    if (modes.empty())
        return Fail("the engine reported no render modes (" + DescribeHostResult(result) + ")");
    constexpr const char* kRow = "%-36s %-9s 0x%llx%s\n";
    std::printf("%-36s %-9s %s\n", "Mode", "Group", "Style");
    for (const RenderModeRow& row : modes)
        std::printf(kRow, TableModeName(row).c_str(), row.group.c_str(),
                    static_cast<unsigned long long>(row.style), "");
    std::printf(kRow, kRayTracedModeName, "faces", static_cast<unsigned long long>(kRayTracedStyle),
                "  (offered by every host; the default)");
    std::printf(kRow, kMaterialPreviewModeName, "faces",
                static_cast<unsigned long long>(kMaterialPreviewStyle),
                "  (the preview sphere; no model)");
    for (const std::string& name : RayTracedPrimitiveModeNames())
        std::printf(kRow, name.c_str(), "edges", static_cast<unsigned long long>(kRayTracedStyle),
                    "  (ray traced, with primitives)");
    return 0;
}

std::string OutputPathFor(const Options& options) {
    if (!options.output.empty()) return options.output;
    if (options.toolPath) return kToolPathOutput;
    if (options.volume) return kVolumeOutput;
    if (options.model.empty()) return kDemoOutput;
    return "out/" + std::filesystem::path(options.model).stem().string() + ".png";
}

// What one render left for a caller that renders many: the picture as written, how long the
// engine took, and the status line.
struct ModeReport {
    RgbaImage picture;
    double milliseconds = 0.0;
    std::string status;
};

// The paint mask shows the surface that faces the viewer squarely enough to take paint.
constexpr float kPaintMaskUpperFacing = 0.8f;
constexpr float kPaintMaskLowerFacing = 0.2f;

// "X,Y", each 0 to 99999.
bool ParsePoint(const std::string& text, int& x, int& y) {
    const char* c = text.c_str();
    if (!ParseSide(c, x) || *c != ',') return false;
    ++c;
    return ParseSide(c, y) && *c == 0;
}

// The overlay layer of the scene (its colour pass, or with faceIDs its picking pass) through
// the controls, rendered as one tile of the picture's size.
RenderOutcome RenderOverlay(HostLayer& layer, HostScene& scene, HostTextureStore& textures,
                            const RenderOptions& frame, OverlayControls& controls, bool faceIDs) {
    RenderOptions overlay = frame;
    overlay.faceStyle = KivFaceStyle::Smooth;
    overlay.edges = LinesAndPoints{};
    overlay.vertices = LinesAndPoints{};
    overlay.hostTile = std::max(frame.width, frame.height);
    // A begin-render call makes no GL context of its own: the engine's context, in which the
    // controls make the host's offscreen buffer, is there once a GL frame has been drawn.
    const RenderOutcome first = RenderFrame(layer, scene, textures, overlay);
    if (!first.succeeded) return first;
    overlay.adjustRecord = [&](RenderRecord& record) {
        controls.Apply(record, frame.width, frame.height, faceIDs);
    };
    overlay.aroundRender = [&](HostLayer& l, bool before) {
        return controls.AroundRender(l, before);
    };
    return RenderFrame(layer, scene, textures, overlay);
}

// The mode a run renders, resolved from its name.
struct ChosenMode {
    std::string name;
    bool preview = false;  // the material preview
    std::optional<RayTracedPrimitives> primitives;
    std::optional<TableMode> table;  // a row of the engine's table; none: ray traced

    bool RayTraced() const { return !table; }
    bool IsTableStyle(const char* group, uint64_t style) const {
        return table && table->group == group && table->style == style;
    }
    bool ShowsVolumes() const { return table && table->group == "volume"; }
    // Only the ray tracer draws a tool path's roads: the faces of Ray Traced, with or without
    // primitives.
    bool ShowsToolPath() const { return RayTraced() && !preview; }
};

std::optional<ChosenMode> ChooseMode(const std::string& name, HostLayer& layer) {
    ChosenMode mode;
    mode.name = name;
    if (IsRayTracedModeName(name)) return mode;
    if (IsMaterialPreviewModeName(name)) {
        mode.preview = true;
        return mode;
    }
    if ((mode.primitives = RayTracedPrimitivesOfMode(name))) return mode;
    int16_t result = 0;
    mode.table = TableModeOfName(name, ReportedModes(layer, result));
    if (!mode.table) return std::nullopt;
    mode.name = mode.table->name;
    return mode;
}

void ApplyMode(const ChosenMode& mode, RenderOptions& render) {
    if (mode.table) {
        ApplyTableMode(*mode.table, render);
        if (mode.IsTableStyle("volume", KivVolumeStyle::TransferFunction))
            render.transferFunction = &HostTransferFunction();
        if (mode.IsTableStyle("faces", KivFaceStyle::PaintMask)) {
            render.paintUpperFacing = kPaintMaskUpperFacing;
            render.paintLowerFacing = kPaintMaskLowerFacing;
        }
        return;
    }
    render.faceStyle = mode.preview ? kMaterialPreviewStyle : kRayTracedStyle;
    if (mode.primitives) {
        render.edges = mode.primitives->edges;
        render.vertices = mode.primitives->vertices;
    }
}

// Whether the picture can be written to path once rendered: its folder is made when missing
// and must take a new file (the picture goes to a temporary file beside it first, which then
// replaces it). The file itself is not touched.
bool OutputWritable(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code code;
    fs::create_directories(folder, code);
    if (fs::is_directory(target, code)) {
        error = "cannot write the picture to " + path + ": it is a folder";
        return false;
    }
    if (!fs::is_directory(folder, code)) {
        error = "cannot write the picture to " + path + ": " + folder.string() +
                " is not a folder that can be made";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write the picture to " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The engine refuses a camera that stands farther from the origin than it can place one.
bool WithinCameraReach(const HostCamera& camera) {
    for (const float v : camera.eye)
        if (!(std::fabs(v) <= kKivLargestCameraValue)) return false;
    return true;
}

// "its coordinates reach 1e+30, ...": the farthest coordinate of the box.
std::string ReachOf(const KivBoundingBox& box) {
    const float farthest =
        std::max({std::fabs(box.xMin), std::fabs(box.xMax), std::fabs(box.yMin),
                  std::fabs(box.yMax), std::fabs(box.zMin), std::fabs(box.zMax)});
    char text[160];
    std::snprintf(text, sizeof text,
                  "its coordinates reach %.3g, beyond what the engine can frame (its camera "
                  "stands at most %.3g from the origin)",
                  farthest, kKivLargestCameraValue);
    return text;
}

// What a run draws. BuildScene fills it and sets where the camera looks; its answer is 0, or
// the exit status after a one-line failure.
struct SceneSetup {
    DemoToolPath toolPath;  // its print settings outlive the render
    HostScene scene;
    HostTextureStore textures;
    double modelSeconds = 0.0;  // reading and preparing the model
};

// The model read and prepared, its warnings printed, with the floor under it and the camera
// framing it. On a terminal a line says what is being read, then how long it took.
int ReadModel(const Options& options, bool floor, bool onTerminal, RenderOptions& render,
              SceneSetup& setup) {
    const auto started = std::chrono::steady_clock::now();
    TerminalLine line(onTerminal);
    line.Show(std::string(kProgram) + ": reading " + options.model + " ...");
    ModelSummary summary;
    std::string error;
    const bool read = ImportModel(options.model, setup.scene, setup.textures, summary, error);
    // The reader rounded the model where the file puts it, before the host moves it.
    std::string refusal = read ? RoundingRefusal(summary.box, summary.warnings) : std::string();
    if (read) summary.box = CentreModelAtOrigin(setup.scene, summary.box);
    if (read && refusal.empty()) refusal = SizeRefusal(summary.box);
    const bool prepared = read && refusal.empty() &&
                          (!floor || AddFloorUnder(setup.scene, summary.box)) &&
                          setup.scene.Finish(error);
    setup.modelSeconds = SecondsSince(started);
    if (prepared)
        line.Show(std::string(kProgram) + ": read " + options.model + " (" +
                  WithThousands(static_cast<std::size_t>(summary.triangles)) + " triangles) in " +
                  FormatDuration(setup.modelSeconds));
    line.End();
    if (!read) return Fail(error);
    if (options.modelWarnings)
        for (const std::string& warning : summary.warnings)
            std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
    if (!refusal.empty()) return Fail("cannot frame the model " + options.model + ": " + refusal);
    if (!prepared) return Fail(error.empty() ? "out of memory for the floor" : error);
    render.camera = FramingCamera(summary.box, 35.0f, float(render.width) / render.height);
    if (!WithinCameraReach(*render.camera))
        return Fail("cannot frame the model " + options.model + ": " + ReachOf(summary.box));
    return 0;
}

int BuildScene(const Options& options, const ChosenMode& mode, bool onTerminal,
               RenderOptions& render, SceneSetup& setup) {
    HostScene& scene = setup.scene;
    HostTextureStore& textures = setup.textures;
    std::string error;
    // The volume styles draw the built-in volume document, the paint mask a textured sphere,
    // unless a model is given.
    const bool volumeScene = options.volume || (options.model.empty() && mode.ShowsVolumes());
    const bool paintMaskScene =
        options.model.empty() && mode.IsTableStyle("faces", KivFaceStyle::PaintMask);
    // The floor is the host's: in a depth map it would take the whole range of depths.
    const bool depthMap = mode.IsTableStyle("faces", KivFaceStyle::DepthMap);
    const bool floor = !options.noFloor && (!depthMap || options.floor);
    if (options.toolPath) {
        if (!options.model.empty())
            return Fail("--toolpath renders the built-in tool path and takes no model", kExitUsage);
        if (!setup.toolPath.AddToScene(scene, error)) return Fail(error);
        render.camera = DemoToolPath::Camera();
        render.printPreview = setup.toolPath.Preview();
    } else if (mode.preview || paintMaskScene) {
        if (!options.model.empty()) return Fail("the material preview takes no model", kExitUsage);
        if (!AddPreviewSphereScene(scene, textures, error)) return Fail(error);
        render.camera = PreviewSphereCamera();
    } else if (volumeScene) {
        if (!options.model.empty()) return Fail("the volume scene takes no model", kExitUsage);
        if (!AddVolumeScene(scene, textures, error)) return Fail(error);
        render.camera = VolumeCamera();
    } else if (options.model.empty()) {
        if (!AddDemoScene(scene, textures, error, floor)) return Fail(error);
        render.camera = DemoCamera();
        // The controls show a selected spot light: the demo gets one over the box.
        if (options.overlay || !options.pick.empty()) scene.AddLight(DemoSpotLight());
        // The sky light's environment image, which the mirror and the glass reflect.
        // On its ground, the scene mirrored: not in a depth map, which leaves the ground out.
        if (!AddDemoEnvironment(scene, textures, floor ? options.groundReflection : 0.0f))
            return Fail("out of memory for the environment");
    } else {
        return ReadModel(options, floor, onTerminal, render, setup);
    }
    if (!scene.Finish(error)) return Fail(error);
    if (options.toolPath && !setup.toolPath.AttachTo(scene))
        return Fail("the print bed is missing");
    return 0;
}

// The options that name what cannot be drawn together; 0 when they agree.
int CheckModeFits(const Options& options, const ChosenMode& mode) {
    if (options.toolPath && !mode.ShowsToolPath())
        return Fail("--toolpath is drawn by the ray tracer only (\"" +
                        std::string(kRayTracedModeName) +
                        "\" or a ray-traced edges, vertices or bounding-box mode), not in \"" +
                        mode.name + "\"",
                    kExitUsage);
    if (options.volume && !mode.ShowsVolumes())
        return Fail("--volume is drawn in the volume modes only (see --list-modes), not in \"" +
                        mode.name + "\"",
                    kExitUsage);
    // A model has no densities: in a volume style it would leave the sky alone.
    if (!options.model.empty() && mode.ShowsVolumes())
        return Fail((options.volume && !options.modeGiven ? "--volume" : "\"" + mode.name + "\"") +
                        " draws the built-in volume document and takes no model (a model is "
                        "drawn in the faces, edges, vertices and stereo modes, see --list-modes)",
                    kExitUsage);
    return 0;
}

int Pick(const Options& options, HostLayer& layer, SceneSetup& setup, const RenderOptions& render,
         OverlayControls& controls) {
    int x = 0, y = 0;
    if (!ParsePoint(options.pick, x, y) || x >= render.width || y >= render.height)
        return Fail("--pick must be X,Y inside the picture, not \"" + options.pick + "\"",
                    kExitUsage);
    if (std::max(render.width, render.height) > kLargestHostTile)
        return Fail("--pick needs a picture of at most 2048 a side", kExitUsage);
    const RenderOutcome picking =
        RenderOverlay(layer, setup.scene, setup.textures, render, controls, true);
    if (!picking.succeeded) {
        layer.Finish();
        return Fail(picking.error);
    }
    const PickedControl picked = controls.Pick(layer.Record(), x, y);
    layer.Finish();
    if (picked.code == 0 && !picked.found)
        std::printf("%d,%d: no control\n", x, y);
    else if (!picked.found && picked.code >= kAxisWidgetFaceIDs)
        std::printf("%d,%d: axis widget, code %u\n", x, y, picked.code);
    else if (!picked.found)
        std::printf("%d,%d: code %u, no control state\n", x, y, picked.code);
    else
        std::printf("%d,%d: control type %d, code %u\n", x, y, picked.type, picked.code);
    return 0;
}

int Render(const Options& options, HostLayer& layer, ModeReport* report = nullptr) {
    RenderOptions render;
    if (!ParseSize(options.size, render.width, render.height))
        return Fail("--size must be WIDTHxHEIGHT, each 1 to " + std::to_string(kLargestSide) +
                        ", not \"" + options.size + "\"",
                    kExitUsage);
    render.passes = options.passes;
    // --volume alone shows the volume in its first style rather than failing on the default.
    const std::string modeName =
        options.volume && !options.modeGiven ? std::string(kDefaultVolumeMode) : options.mode;
    const std::optional<ChosenMode> mode = ChooseMode(modeName, layer);
    if (!mode) return Fail("no render mode \"" + modeName + "\" (see --list-modes)", kExitUsage);
    if (const int status = CheckModeFits(options, *mode); status != 0) return status;
    ApplyMode(*mode, render);

    const std::string output = OutputPathFor(options);
    if (std::filesystem::path(output).extension() != ".png")
        return Fail("the output must be a .png file: " + output, kExitUsage);
    OverlaySelection selection;
    if (!ParseLightSelection(options.selectLights, selection))
        return Fail(
            "--select-lights takes spot, infinite, image-based or none, comma-separated, "
            "not \"" +
                options.selectLights + "\"",
            kExitUsage);
    std::string error;
    if (options.pick.empty() && !OutputWritable(output, error)) return Fail(error);

    // The run's time counts the model's reading and preparation too.
    const auto started = std::chrono::steady_clock::now();
    const bool onTerminal = report == nullptr && isatty(STDERR_FILENO) != 0;
    SceneSetup setup;
    if (const int status = BuildScene(options, *mode, onTerminal, render, setup); status != 0)
        return status;
    const bool controlsAsked = options.overlay || !options.pick.empty();
    OverlayControls controls;
    if (controlsAsked && !controls.Prepare(setup.scene, selection, error)) return Fail(error);
    if (!options.pick.empty()) return Pick(options, layer, setup, render, controls);

    ProgressBar bar(onTerminal);
    InstallInterruptHandler();
    const RenderOutcome outcome = RenderFrame(
        layer, setup.scene, setup.textures, render,
        [&](int pass, int passes, int tile, int tiles) { bar.Show(pass, passes, tile, tiles); });
    bar.Done();
    RenderOutcome overlay;
    if (options.overlay && outcome.succeeded && !outcome.cancelled) {
        overlay = RenderOverlay(layer, setup.scene, setup.textures, render, controls, false);
        if (!overlay.succeeded) {
            layer.Finish();
            return Fail("the overlay layer: " + overlay.error);
        }
    }
    const double seconds = SecondsSince(started);
    // The engine goes before the scene that its record points at.
    layer.Finish();
    RgbaImage picture = outcome.picture;
    if (options.overlay && overlay.succeeded) {
        if (!options.transparent) FlattenOverGradient(picture, kBackdropTop, kBackdropBottom);
        picture = ComposeOver(picture, overlay.picture);
    }
    if (!options.transparent && !options.overlay)
        FlattenOverGradient(picture, kBackdropTop, kBackdropBottom);
    if (report != nullptr) {
        report->milliseconds = seconds * 1000.0;
        report->picture = picture;
        report->status = !outcome.succeeded  ? outcome.error
                         : outcome.cancelled ? "cancelled"
                                             : "ok";
    }
    if (!outcome.succeeded) return Fail(outcome.error);
    if (!WritePNGFile(output, picture, error)) return Fail(error);
    if (!outcome.engineCreated)
        std::fprintf(stderr,
                     "%s: the engine could not be created; the picture shows its red cross\n",
                     kProgram);
    const std::string reading =
        options.model.empty() || setup.modelSeconds <= 0.0
            ? std::string()
            : " (" + FormatDuration(setup.modelSeconds) + " reading the model)";
    if (outcome.cancelled) {
        std::fprintf(stderr, "%s: cancelled after %s in %s%s; wrote %s\n", kProgram,
                     CountOfPasses(outcome.passes).c_str(), FormatDuration(seconds).c_str(),
                     reading.c_str(), output.c_str());
        return kExitCancelled;
    }
    if (report == nullptr)
        std::printf("%s: %s in %s%s, wrote %s\n", kProgram, CountOfPasses(outcome.passes).c_str(),
                    FormatDuration(seconds).c_str(), reading.c_str(), output.c_str());
    return 0;
}

// A mode that a host offers, and whether it can show a model (the volume styles and the
// material preview draw scenes of their own).
struct OfferedMode {
    std::string name;
    bool showsModel = true;
};

// The rows of the engine's table, then the ray tracer's modes.
std::vector<OfferedMode> EveryMode(const std::vector<RenderModeRow>& rows) {
    std::vector<OfferedMode> modes;
    for (const RenderModeRow& row : rows)
        modes.push_back({TableModeName(row), row.group != "volume"});
    modes.push_back({kRayTracedModeName, true});
    modes.push_back({kMaterialPreviewModeName, false});
    for (const std::string& name : RayTracedPrimitiveModeNames())
        modes.push_back({name, true});
    return modes;
}

// Every mode into folder/NAME.png (NAME the mode's file name, ModeFileName: "Depth-Map",
// "Stereo-Red-Blue"), a line each with its time, its file and its status, and the contact
// sheet folder/all.png of them all. With a model, the modes that cannot show one (the volume
// styles, the material preview) draw their own built-in scenes. A cancel stops the run at
// the mode it finds (that mode's picture and the sheet hold what was drawn); a run that is
// cancelled or in which a mode failed ends with a failure status.
int RenderAllModes(const Options& options, HostLayer& layer) {
    if (options.toolPath || options.volume || options.overlay || !options.pick.empty())
        return Fail("--all-modes takes no --toolpath, --volume, --overlay or --pick", kExitUsage);
    int16_t result = 0;
    const std::vector<RenderModeRow> rows = ReportedModes(layer, result);
    layer.Finish();
    if (rows.empty())
        return Fail("the engine reported no render modes (" + DescribeHostResult(result) + ")");
    const std::vector<OfferedMode> modes = EveryMode(rows);
    std::vector<ContactSheetCell> cells;
    int failures = 0;
    bool modelRead = false;
    for (const OfferedMode& mode : modes) {
        if (RenderCancelled()) break;
        Options one = options;
        one.modelWarnings = !modelRead;
        one.mode = mode.name;
        one.modeGiven = true;
        const std::string file = ModeFileName(mode.name) + ".png";
        one.output = (std::filesystem::path(options.allModes) / file).string();
        if (!mode.showsModel) one.model.clear();
        modelRead = modelRead || !one.model.empty();
        ModeReport report;
        const int status = Render(one, layer, &report);
        if (status != 0 && status != kExitCancelled) ++failures;
        std::printf("%-36s %9.1f ms  %-40s %s\n", mode.name.c_str(), report.milliseconds,
                    file.c_str(), report.status.empty() ? "failed" : report.status.c_str());
        std::fflush(stdout);
        cells.push_back(ContactSheetCell{mode.name, std::move(report.picture)});
    }
    std::string error;
    const std::string sheet = (std::filesystem::path(options.allModes) / "all.png").string();
    if (!WritePNGFile(sheet, ContactSheet(cells), error)) return Fail(error);
    if (RenderCancelled()) {
        std::printf("%s: cancelled after %zu of %zu modes, %d failed, wrote %s\n", kProgram,
                    cells.size(), modes.size(), failures, sheet.c_str());
        return kExitCancelled;
    }
    std::printf("%s: %zu modes, %d failed, wrote %s\n", kProgram, cells.size(), failures,
                sheet.c_str());
    return failures > 0 ? kExitFailure : 0;
}

}  // namespace

// The program but for its last resort: out of memory.
static int RunProgram(int argc, char** argv) {
    Options options;
    CLI::App app{"Renders a model, or the built-in demo scene, through the Marvane 3D engine.",
                 kProgram};
    app.add_option("model", options.model, "model file (any format the importer reads)");
    app.add_option("-o,--output", options.output,
                   "PNG file to write (default out/MODEL.png for a model, else out/demo.png, "
                   "out/toolpath.png or out/volume.png)");
    app.add_option("--size", options.size,
                   "picture size, WIDTHxHEIGHT (default " + std::string(kDefaultSize) +
                       ", with --all-modes " + kAllModesSize + ")");
    app.add_option("--mode", options.mode,
                   "render mode, a name that --list-modes prints (with --volume the default is " +
                       std::string(kDefaultVolumeMode) + ")")
        ->capture_default_str();
    app.add_option("--passes", options.passes, "most progressive passes")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_flag("--list-modes", options.listModes, "list the engine's render modes");
    app.add_option("--all-modes", options.allModes,
                   "render every mode into DIR/NAME.png, NAME the mode's name with a hyphen for "
                   "each run of spaces and signs (Depth-Map.png, Stereo-Red-Blue.png), and the "
                   "contact sheet DIR/all.png, each picture " +
                       std::string(kAllModesSize) + " unless --size is given");
    CLI::Option* noFloor =
        app.add_flag("--no-floor", options.noFloor, "render a model without the floor under it");
    app.add_flag("--floor", options.floor,
                 "keep the floor (a model's, the demo's ground) in Depth Map, which leaves it out")
        ->excludes(noFloor);
    app.add_option("--ground-reflection", options.groundReflection,
                   "how much of the demo scene its ground mirrors, 0 to 1")
        ->check(CLI::Range(0.0f, 1.0f))
        ->capture_default_str();
    app.add_flag("--toolpath", options.toolPath,
                 "render the built-in 3D-print preview: a vase's tool path");
    app.add_flag("--volume", options.volume,
                 "render the built-in volume document (a stack of greyscale layers)");
    app.add_flag("--overlay", options.overlay,
                 "lay the on-canvas controls over the frame: the first mesh selected with its "
                 "cage and axis widget, the chosen lights selected, the ground grid and the "
                 "scene's dimension labels");
    app.add_option("--select-lights", options.selectLights,
                   "with --overlay or --pick, the first light of each kind selected: spot, "
                   "infinite, image-based or none, comma-separated")
        ->capture_default_str();
    app.add_option("--pick", options.pick,
                   "print the control (type and code) under pixel X,Y from the face-ID pass");
    app.add_flag("--transparent", options.transparent,
                 "keep the layer's transparency instead of a backdrop");
    app.add_option("--plugin", options.plugin, "engine plug-in to load")->capture_default_str();
    app.add_option("--resources", options.resources, "folder of the engine's resources")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return Fail(e.what(), kExitUsage);
    }

    options.modeGiven = app.count("--mode") > 0;
    // Many modes at once: small pictures, unless a size is asked for.
    if (!options.allModes.empty() && app.count("--size") == 0) options.size = kAllModesSize;
    SetResourceFolder(options.resources);
    const ScopedHostMemoryHooks hooks;
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin = MarvanePlugin::Load(options.plugin, error);
    if (!plugin) return Fail(error);
    HostLayer layer(*plugin, true);
    if (options.listModes) return ListModes(layer);
    if (!options.allModes.empty()) return RenderAllModes(options, layer);
    return Render(options, layer);
}

int main(int argc, char** argv) {
    // Whatever ran out (the importer, the normals made for a model, a picture), nothing has
    // been written: the picture goes to its file only once it is whole.
    try {
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
}
