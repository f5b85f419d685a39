#include "host/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math/GmlVector.h"
#include "base/source/KivAlloc.h"
#include "host/HostLayer.h"
#include "host/HostProgress.h"
#include "host/HostResources.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "state/source/RenderRecord.h"

namespace marvane_host {

namespace {

// The surface-detail switches of a print preview; the engine reads that they are present.
KivSurfaceDetailSettings gPrintPreviewSurfaceDetail;

constexpr int kFloatPixelBytes = 16;  // four 32-bit float channels
constexpr int kBytePixelBytes = 4;    // four 8-bit channels
constexpr std::size_t kPixelAlignment = 64;
constexpr float kFramingElevationDegrees = 25.0f;
constexpr float kFramingAzimuthDegrees = 30.0f;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// One host tile: its place in the picture, its float pixels, and the buffer record as the
// engine left it after the last call.
struct HostTile {
    KivVRect rect;
    int row = 0;
    int column = 0;
    std::unique_ptr<uint8_t, FreeDeleter> pixels;
    RenderDrawBuffer written;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

std::vector<HostTile> CutIntoTiles(int width, int height, int edge) {
    std::vector<HostTile> tiles;
    int row = 0;
    for (int top = 0; top < height; top += edge, ++row) {
        int column = 0;
        for (int left = 0; left < width; left += edge, ++column) {
            HostTile tile;
            tile.rect =
                KivVRect{top, left, std::min(top + edge, height), std::min(left + edge, width)};
            tile.row = row;
            tile.column = column;
            const std::size_t bytes = std::size_t(tile.Width()) * tile.Height() * kFloatPixelBytes;
            const std::size_t rounded =
                (bytes + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
            tile.pixels.reset(static_cast<uint8_t*>(std::aligned_alloc(kPixelAlignment, rounded)));
            if (!tile.pixels) return {};
            std::memset(tile.pixels.get(), 0, rounded);
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

bool IsRayTraced(uint64_t style) {
    return style == kRayTracedStyle || style == kMaterialPreviewStyle;
}

int PixelBytesOf(const RenderOptions& options) {
    return IsRayTraced(options.faceStyle) ? kFloatPixelBytes : kBytePixelBytes;
}

void ApplyLinesAndPoints(KivRenderSettings& settings, const RenderOptions& options) {
    settings.edgesOn = options.edges.on ? 1 : 0;
    settings.edgeStyle = options.edges.style;
    settings.edgeWidth = options.edges.size;
    settings.edgeColor = options.edges.color;
    settings.hideOccludedEdges = options.edges.hideOccluded ? 1 : 0;
    settings.verticesOn = options.vertices.on ? 1 : 0;
    settings.vertexStyle = options.vertices.style;
    settings.vertexSize = options.vertices.size;
    settings.vertexColor = options.vertices.color;
    settings.hideOccludedVertices = options.vertices.hideOccluded ? 1 : 0;
}

// Whether the scene's ground plane mirrors it: the engine's ground plane with a reflecting
// ground-plane material.
bool GroundPlaneMirrorsTheScene(HostScene& scene) {
    const KivMaterial* ground = KivGetGroundPlaneMaterialFromDisplayList(scene.DisplayList());
    return ground != nullptr && ground->reflectivity > 0.0f &&
           KivGetGroundPlaneFromDisplayList(scene.DisplayList()) != nullptr;
}

// The box whose lowest point the engine takes for the ground: the scene's, down to the
// engine's ground plane where the scene has one. The scene is mirrored about that height, so
// that a floor mesh just below the ground plane stays below the mirror and out of its image.
KivBoundingBox GroundPlaneBox(HostScene& scene) {
    KivBoundingBox box = scene.Box();
    if (const KivMesh* plane = KivGetGroundPlaneFromDisplayList(scene.DisplayList())) {
        if (scene.Scene()->up == kKivZUp)
            box.zMin = plane->boundingBox.zMin;
        else
            box.yMin = plane->boundingBox.yMin;
    }
    return box;
}

void FillRenderState(RenderRecord& record, HostScene& scene, HostTextureStore& textures,
                     const RenderOptions& options) {
    RenderState& state = record.state;
    InitializeRenderState(state);
    InitializeRenderSettings(state.settings);
    InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
    KivCalculateDefaultCamera(scene.Box(), state, false);
    if (options.camera) {
        KivCamera camera;
        std::memcpy(camera.eye, options.camera->eye.data(), sizeof camera.eye);
        std::memcpy(camera.target, options.camera->target.data(), sizeof camera.target);
        camera.fieldOfView = options.camera->fieldOfView;
        KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
    }
    state.groundPlaneBox = GroundPlaneBox(scene);
    SetOpenGLHostFields(state);
    // The mirrored scene is drawn into the engine's extra buffer, which is as large as the
    // screen that the host gives; without a screen the ground shows no reflection.
    if (GroundPlaneMirrorsTheScene(scene)) {
        state.screenDepthWidth = options.width;
        state.screenDepthHeight = options.height;
    }
    state.shadowQuality = std::clamp(options.shadowQuality, 1, 5);
    // A texture context must be given even without textures, or resources go uncached.
    state.textureContext = textures.Context();
    state.textureSizeCallback = &HostTextureStore::SizeCallback;
    state.texturePixelsCallback = &HostTextureStore::PixelsCallback;
    state.pngWriter = &WriteDrawBufferAsPNG;
    state.sceneRect = KivVRect{0, 0, options.height, options.width};

    const bool rayTraced = IsRayTraced(options.faceStyle);
    state.settings.facesOn = options.facesOn ? 1 : 0;
    state.settings.faceStyle = options.faceStyle;
    ApplyLinesAndPoints(state.settings, options);
    if (options.volumeStyle != 0) {
        state.settings.volumesOn = 1;
        state.settings.volumeStyle = options.volumeStyle;
    }
    if (options.transferFunction != nullptr)
        ApplyTransferFunction(*options.transferFunction, state.settings);
    if (options.stereoKind != 0) {
        state.settings.stereoOn = 1;
        state.settings.stereoType = static_cast<KivStereoType>(options.stereoKind);
    }
    state.reverseProjectionUpperFacing = options.paintUpperFacing;
    state.reverseProjectionLowerFacing = options.paintLowerFacing;
    if (options.printPreview && options.printPreview->settings != nullptr) {
        record.printSettings = *options.printPreview->settings;
        record.printPreview = 1;
        state.printPreviewSurfaceDetail = &gPrintPreviewSurfaceDetail;
        state.printerCode = 1;
        state.printUnits.length = options.printPreview->millimetresPerUnit;
    }
    state.rayTraceOnly = rayTraced ? 1 : 0;
    state.renderQuality = rayTraced ? KivRenderQuality::Final : KivRenderQuality::Interactive;

    record.sceneSlot = scene.SceneSlot();
    record.displayList = scene.DisplayList();
}

void PointDestinationAt(RenderRecord& record, const HostTile& tile, const RenderOptions& options) {
    RenderDrawBuffer& destination = record.destination;
    destination = RenderDrawBuffer{};
    destination.pixels = tile.pixels.get();
    destination.rowBytes = tile.Width() * PixelBytesOf(options);
    destination.imageHeight = options.height;
    destination.imageWidth = options.width;
    destination.tileRect = tile.rect;
    const int16_t rgba[4] = {0, 1, 2, 3};
    std::memcpy(destination.channelPositions, rgba, sizeof rgba);
    destination.bitsPerChannel = PixelBytesOf(options) == kFloatPixelBytes ? 32 : 8;
    destination.documentRect = KivVRect{0, 0, options.height, options.width};
}

// Active ray-tracer tiles of the whole canvas; -1 while the engine has reported none.
int64_t ActiveTiles(const KivQuorInternalTileStats& stats) {
    if (stats.activeTiles == nullptr || stats.tilesAcross < 1 || stats.tilesDown < 1) return -1;
    const int64_t count = int64_t{stats.tilesAcross} * stats.tilesDown;
    return std::count_if(stats.activeTiles, stats.activeTiles + count,
                         [](uint8_t active) { return active != 0; });
}

void ReleaseActiveTileMap(RenderState& state) {
    if (state.tileStats.activeTiles != nullptr) KivMemoryFree(state.tileStats.activeTiles);
    state.tileStats.activeTiles = nullptr;
}

RgbaImage AssemblePicture(const std::vector<HostTile>& tiles, const RenderOptions& options) {
    RgbaImage picture;
    picture.width = options.width;
    picture.height = options.height;
    picture.pixels.assign(std::size_t(picture.width) * picture.height * 4, 0);
    for (const HostTile& tile : tiles) {
        if (tile.written.pixels == nullptr) continue;
        const int width = tile.Width();
        // The row bytes tell what the engine wrote: float pixels, or 8-bit ones when the
        // float rows did not fit.
        const int bytesPerPixel =
            static_cast<int>(std::abs(int64_t{tile.written.rowBytes}) / width);
        RenderDrawBuffer view = tile.written;
        view.tileRect = tile.rect;
        const RgbaImage part = ImageFromDrawBuffer(
            view, bytesPerPixel == 4 || bytesPerPixel == 8 ? bytesPerPixel : 16);
        for (int y = 0; y < part.height && y < tile.Height(); ++y)
            std::memcpy(picture.At(tile.rect.left, tile.rect.top + y), part.At(0, y),
                        std::size_t(std::min(part.width, width)) * 4);
    }
    return picture;
}

// The engine picks its tier when it is prepared: prepared during a ray-traced frame it would
// take the ray-trace-only tier and draw no GL frame (the overlay's controls among them) for the
// rest of its life. The host prepares it for OpenGL and sets the ray-trace-only byte per frame.
void PrepareInTheGLTier(HostLayer& layer) {
    RenderState& state = layer.Record().state;
    const uint8_t rayTraceOnly = state.rayTraceOnly;
    const uint8_t glOff = state.glOff;
    state.rayTraceOnly = 0;
    state.glOff = 0;
    layer.Prepare();
    state.rayTraceOnly = rayTraceOnly;
    state.glOff = glOff;
}

}  // namespace

void SetOpenGLHostFields(RenderState& state) {
    state.rayTraceOnly = 0;
    state.glOff = 0;
    state.hostGLStatus = 0;
    // The engine draws into its own target: the host has no GL context to make current.
    state.ownTarget = 1;
    state.screenDepthWidth = kKivNoScreenDepthWidth;
    state.screenDepthHeight = 0;
    // Every frame is read back, which waits for GL anyway.
    state.flushHint = 1;
    // The defaults render nothing: a pixel aspect of 0 ends the frame at once.
    state.pixelAspectRatio = 1.0f;
    state.resourceProvider = &ProvideResource;
}

HostCamera FramingCamera(const KivBoundingBox& box, float fieldOfView, float aspect) {
    const float dx = box.xMax - box.xMin, dy = box.yMax - box.yMin, dz = box.zMax - box.zMin;
    const float radius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
    const float halfAngle = 0.5f * fieldOfView * static_cast<float>(M_PI) / 180.0f;
    // The narrower of the two view angles must hold the sphere.
    const float narrower = aspect < 1.0f ? std::atan(std::tan(halfAngle) * aspect) : halfAngle;
    const float distance = radius / std::sin(narrower);
    const float elevation = kFramingElevationDegrees * static_cast<float>(M_PI) / 180.0f;
    const float azimuth = kFramingAzimuthDegrees * static_cast<float>(M_PI) / 180.0f;
    HostCamera camera;
    camera.fieldOfView = fieldOfView;
    camera.target = {box.xCenter, box.yCenter, box.zCenter};
    camera.eye = {box.xCenter + distance * std::cos(elevation) * std::sin(azimuth),
                  box.yCenter + distance * std::sin(elevation),
                  box.zCenter + distance * std::cos(elevation) * std::cos(azimuth)};
    return camera;
}

RenderOutcome RenderFrame(HostLayer& layer, HostScene& scene, HostTextureStore& textures,
                          const RenderOptions& options, const TileListener& listener) {
    RenderOutcome outcome;
    if (options.width < 1 || options.height < 1) {
        outcome.error = "the picture size must be at least 1x1";
        return outcome;
    }
    RenderRecord& record = layer.Record();
    ReleaseActiveTileMap(record.state);
    FillRenderState(record, scene, textures, options);
    if (options.adjustRecord) options.adjustRecord(record);

    if (record.version != kKivHandshakeVersion) layer.Handshake();
    if (record.version != kKivHandshakeVersion) {
        outcome.error = "the engine refused the handshake";
        return outcome;
    }
    if (!layer.HasEngine()) PrepareInTheGLTier(layer);

    const int edge = std::clamp(options.hostTile, 16, kLargestHostTile);
    std::vector<HostTile> tiles = CutIntoTiles(options.width, options.height, edge);
    if (tiles.empty()) {
        outcome.error = "out of memory for a picture of " + std::to_string(options.width) + "x" +
                        std::to_string(options.height);
        return outcome;
    }

    // Ray-traced frames, the material preview among them, refine pass after pass.
    const bool progressive = IsRayTraced(options.faceStyle);
    const int passes = progressive ? std::max(options.passes, 1) : 1;
    bool failed = false;
    for (int pass = 0; pass < passes && !failed && !outcome.cancelled; ++pass) {
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            HostTile& tile = tiles[t];
            PointDestinationAt(record, tile, options);
            record.state.progressivePass = pass;
            record.state.hostTileCounters[0] = tile.row;
            record.state.hostTileCounters[1] = tile.column;
            // The engine clears the callback after a cancelled ray trace.
            record.progress = &HostProgressCallback;
            if (options.aroundRender && !options.aroundRender(layer, true)) {
                outcome.error = "the engine could not begin the frame";
                failed = true;
                break;
            }
            const int16_t result = layer.Render();
            if (options.aroundRender) options.aroundRender(layer, false);
            // The engine has seen the host's changes: later calls find the list unchanged, so
            // its GPU caches are not built again for every tile.
            if (record.displayList != nullptr) record.displayList->changed = 0;
            tile.written = record.destination;
            if (RenderCancelled()) {
                outcome.cancelled = true;
                break;
            }
            if (result != 0) {
                outcome.engineResult = result;
                outcome.error =
                    "the engine could not render the picture: " + DescribeHostResult(result);
                failed = true;
                break;
            }
            if (listener)
                listener(pass, passes, static_cast<int>(t), static_cast<int>(tiles.size()));
        }
        if (failed || outcome.cancelled) break;
        outcome.passes = pass + 1;
        outcome.activeTiles = ActiveTiles(record.state.tileStats);
        if (outcome.activeTiles == 0) break;
    }
    outcome.engineCreated = layer.HasEngine();
    outcome.picture = AssemblePicture(tiles, options);
    ReleaseActiveTileMap(record.state);
    record.destination = RenderDrawBuffer{};
    outcome.succeeded = !failed;
    return outcome;
}

}  // namespace marvane_host
