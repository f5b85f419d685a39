#pragma once
// A host record set up for a ray-traced frame of a small scene through PluginMain: a red quad
// filling the view's middle (or a floor seen from the default camera), an 8-bit buffer of
// width x height pixels filled with a marker byte, and the host's memory hooks counting the
// blocks they hand out. Reset() puts every field a test may corrupt back to its good value.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/source/KivAlloc.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/plugin/PluginHost.h"

// Blocks the host's hooks have handed out and not yet taken back.
inline int64_t gRayTracedQuadLiveBlocks = 0;

inline void* RayTracedQuadMalloc(uint64_t size, const char*, int32_t, bool) {
    void* block = std::malloc(size);
    if (block != nullptr) ++gRayTracedQuadLiveBlocks;
    return block;
}
inline void RayTracedQuadFree(void* block) {
    if (block != nullptr) --gRayTracedQuadLiveBlocks;
    std::free(block);
}

struct RayTracedQuadHost {
    static constexpr uint8_t kUntouched = 0x5a;
    enum class Shape { RedQuad, Floor };

    RayTracedQuadHost(bool rayTraceOnly, int width, int height, Shape shape = Shape::RedQuad)
        : shape(shape), rayTraceOnly(rayTraceOnly), width(width), height(height) {
        if (shape == Shape::RedQuad)
            scene.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -2.0f),
                          scene.AddMaterial("red", {0.9f, 0.1f, 0.05f}));
        else
            scene.AddMesh(BridgeSceneKit::Floor(4.0f, 0.0f),
                          scene.AddMaterial("red", {0.9f, 0.1f, 0.05f}));
        scene.Finish();
        scenePointer = scene.Scene();
        pixels.assign(static_cast<size_t>(width) * height * 4 + 16, kUntouched);
        Reset();
    }
    ~RayTracedQuadHost() { FreeTileStatistics(); }
    RayTracedQuadHost(const RayTracedQuadHost&) = delete;
    RayTracedQuadHost& operator=(const RayTracedQuadHost&) = delete;

    // The good record of a first pass, and the marker byte in every pixel.
    void Reset() {
        RenderRecord& record = *host.record;
        RenderState& state = record.state;
        record.sceneSlot = &scenePointer;
        record.displayList = scene.List();
        record.allocationHook = &RayTracedQuadMalloc;
        record.releaseHook = &RayTracedQuadFree;
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, shape == Shape::Floor);
        state.rayTraceOnly = rayTraceOnly ? 1 : 0;
        state.pixelAspectRatio = 1.0f;
        state.depthOfFieldAperture = 0.0f;
        state.depthOfFieldFocus = 0.5f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.textureContext = &textureContext;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        state.progressivePass = 0;
        std::fill(pixels.begin(), pixels.end(), kUntouched);
        RenderDrawBuffer& b = record.destination;
        b.pixels = pixels.data() + (16 - reinterpret_cast<uintptr_t>(pixels.data()) % 16) % 16;
        b.rowBytes = width * 4;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 8;
    }

    // The engine hands the tile statistics to the host, which frees them.
    void FreeTileStatistics() {
        RenderState& state = host.record->state;
        if (state.tileStats.activeTiles != nullptr) KivMemoryFree(state.tileStats.activeTiles);
        state.tileStats.activeTiles = nullptr;
    }

    // Channel c of pixel (x, y), by the channel positions the engine reported.
    uint8_t Channel(int x, int y, int c) const {
        const RenderDrawBuffer& b = host.record->destination;
        return b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]];
    }
    // Bytes of the whole block, margins included, that still hold the marker.
    int64_t UntouchedBytes() const { return std::count(pixels.begin(), pixels.end(), kUntouched); }
    bool Untouched() const { return UntouchedBytes() == static_cast<int64_t>(pixels.size()); }
    // Pixels of the buffer that still hold the marker in every byte.
    int UntouchedPixels() const {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bool untouched = true;
                for (int c = 0; c < 4; ++c)
                    untouched = untouched && Channel(x, y, c) == kUntouched;
                count += untouched ? 1 : 0;
            }
        }
        return count;
    }

    BridgeSceneKit::HostScene scene;
    KivScene* scenePointer = nullptr;
    TestHost host;
    int textureContext = 0;
    Shape shape;
    bool rayTraceOnly;
    int width;
    int height;
    std::vector<uint8_t> pixels;
};
