#pragma once
// A host layer in miniature for the benchmarks that drive whole ray-traced passes through
// PluginMain: the render record, the parameter block that carries it and the plug-in's data
// slot, with the selectors a host sends for a frame. One 32-bit float tile covers the picture.
//
//   PluginFrameKit::PluginFrame frame(scene.host, 160, 120);  // handshake and prepare
//   frame.Pass(0);                                            // 0 when the pass succeeded
//
// The frame borrows the scene, which must outlive it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gl/engine/KivGLEngine.h"
#include "platform/os/PlatformHandles.h"
#include "plugin/PluginMain.h"
#include "state/source/KivPluginParameterBlock.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace PluginFrameKit {

constexpr int kFloatPixelBytes = 16;  // RGBA, 32-bit float channels

// The selectors a host sends for a frame, and at the end.
constexpr int16_t kHandshake = 123;
constexpr int16_t kPrepare = 100;
constexpr int16_t kRender = 101;
constexpr int16_t kFinish = 102;

// A host layer as the reference host keeps it: the record, the parameter block that carries
// it and the plug-in's data slot, all zero at first, filled for a ray-traced frame into one
// 32-bit float tile of the whole picture.
struct PluginFrame {
    PluginFrame(BridgeSceneKit::HostScene& scene, int frameWidth, int frameHeight)
        : width(frameWidth),
          height(frameHeight),
          record(std::make_unique<RenderRecord>()),
          parameters(std::make_unique<KivPluginParameterBlock>()),
          scenePointer(scene.Scene()),
          pixels(static_cast<size_t>(width) * height * 4 + 4) {
        parameters->record = record.get();
        RenderState& state = record->state;
        InitializeRenderState(state);
        InitializeRenderSettings(state.settings);
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        KivCalculateDefaultCamera(scene.Box(), state, false);
        state.groundPlaneBox = scene.Box();
        state.rayTraceOnly = 1;
        state.pixelAspectRatio = 1.0f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.textureContext = &textureContext;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        record->sceneSlot = &scenePointer;
        record->displayList = scene.List();
        Call(kHandshake);
        Call(kPrepare);
    }
    ~PluginFrame() {
        if (record->engine != nullptr) Call(kFinish);
        if (data != 0) PlatformDisposeHandle(reinterpret_cast<PlatformHandle>(data));
        if (record->state.tileStats.activeTiles != nullptr)
            KivMemoryFree(record->state.tileStats.activeTiles);
    }
    PluginFrame(const PluginFrame&) = delete;
    PluginFrame& operator=(const PluginFrame&) = delete;

    int16_t Call(int16_t selector) {
        int16_t result = 0;
        PluginMain(selector, parameters.get(), &data, &result);
        return result;
    }
    // The host points the buffer at its tile before every call: the engine writes the row
    // bytes and channel positions back.
    int16_t Pass(int pass) {
        RenderDrawBuffer& b = record->destination;
        b = RenderDrawBuffer{};
        b.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        b.rowBytes = width * kFloatPixelBytes;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 32;
        record->state.progressivePass = pass;
        return Call(kRender);
    }
    const KivGLEngine* Engine() const {
        return dynamic_cast<const KivGLEngine*>(static_cast<KivIGLEngine*>(record->engine));
    }

    int width;
    int height;
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<KivPluginParameterBlock> parameters;
    intptr_t data = 0;
    KivScene* scenePointer;
    int textureContext = 0;
    std::vector<float> pixels;
};

}  // namespace PluginFrameKit
