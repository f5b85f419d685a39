#pragma once
// One host frame through the engine, set up the way a host must: a zeroed record with a
// default render state and settings, the host's scene (BridgeSceneKit::HostScene) behind the
// record's scene slot and display list, the scene box as the state's ground-plane box, a
// default camera framing it, pixel aspect 1, own target, a texture context, the shader
// sources from the repository's resources folder, and a destination
// buffer of 8-bit or 32-bit pixels with a non-empty tile rectangle.
//
//   EngineFrameKit::Frame frame(kit.scene, 48, 32, 8);
//   frame.Prepare();                          // bind and Initialize, as the prepare selector
//   int error = frame.Render();               // bind and RenderToPixelBuffer
//   uint32_t code = frame.FaceCode(10, 20);   // R·65536 + G·256 + B by the channel positions
//
// Pixels are read with the row bytes and the channel positions that the engine wrote back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"

namespace EngineFrameKit {

// A quad facing the camera and a second, smaller one in front of it.
struct TwoQuads {
    TwoQuads() {
        scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -2.0f), scene.AddMaterial("back"));
        scene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, -1.0f, 0.5f, 0.25f),
                      scene.AddMaterial("front", {0.9f, 0.2f, 0.1f}));
        scene.Finish();
    }
    BridgeSceneKit::HostScene scene;
};

class Frame {
  public:
    Frame(BridgeSceneKit::HostScene& scene, int width, int height, int bits)
        : record(std::make_unique<RenderRecord>()),
          engine(std::make_unique<GLEngineProbe>()),
          mScene(scene.Scene()),
          mBits(bits) {
        RenderState& state = record->state;
        InitializeRenderState(state);
        InitializeRenderSettings(state.settings);
        InitializeSecondaryRenderSettings(state.crossSection.secondSide, false);
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, false);
        state.pixelAspectRatio = 1.0f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.textureContext = &mTextureContext;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.flushHint = 1;
        state.settings.faceStyle = KivFaceStyle::RayTraced;
        state.renderQuality = KivRenderQuality::Final;
        state.progressivePass = 0;
        record->sceneSlot = &mScene;
        record->displayList = scene.List();
        const int bytesPerPixel = bits == 32 ? 16 : 4;
        mPixels.assign(static_cast<size_t>(width) * height * bytesPerPixel + 16, 0x5a);
        RenderDrawBuffer& b = record->destination;
        b.pixels = Aligned();
        b.rowBytes = width * bytesPerPixel;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = {0, 0, height, width};
        b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = bits;
    }
    ~Frame() {
        engine.reset();
        if (record->state.tileStats.activeTiles != nullptr) {
            KivMemoryFree(record->state.tileStats.activeTiles);
        }
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Bind and Initialize, as the prepare selector does; true when the engine is usable.
    bool Prepare() {
        engine->BindRenderRecord(record.get());
        int error = kKivNoError;
        const bool usable = engine->Initialize(error);
        engine->BindRenderRecord(record.get());
        return usable && error == kKivNoError;
    }
    int Render() {
        engine->BindRenderRecord(record.get());
        int error = kKivNoError;
        engine->RenderToPixelBuffer(error, 0.0f);
        return error;
    }

    const uint8_t* PixelBytes(int x, int y) const {
        const RenderDrawBuffer& b = record->destination;
        const int bytesPerPixel = mBits == 32 ? 16 : 4;
        return b.pixels + static_cast<std::ptrdiff_t>(y) * b.rowBytes + x * bytesPerPixel;
    }
    // Channel c (0 red, 1 green, 2 blue, 3 alpha) of an 8-bit pixel, by the channel positions.
    uint8_t Channel8(int x, int y, int c) const {
        return PixelBytes(x, y)[record->destination.channelPositions[c]];
    }
    float Channel32(int x, int y, int c) const {
        float value;
        std::memcpy(&value, PixelBytes(x, y) + 4 * record->destination.channelPositions[c],
                    sizeof value);
        return value;
    }
    uint32_t FaceCode(int x, int y) const {
        return (static_cast<uint32_t>(Channel8(x, y, 0)) << 16) |
               (static_cast<uint32_t>(Channel8(x, y, 1)) << 8) | Channel8(x, y, 2);
    }
    // An 8-bit frame as a PNG named name in the folder MARVANE_LOOK_DIR, when set, for a
    // developer to look at.
    void Keep(const std::string& name) const {
        const RenderDrawBuffer& b = record->destination;
        std::vector<uint8_t> rgba(static_cast<size_t>(b.imageWidth) * b.imageHeight * 4, 255);
        for (int y = 0; y < b.imageHeight; ++y)
            for (int x = 0; x < b.imageWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rgba[(static_cast<size_t>(y) * b.imageWidth + x) * 4 + c] = Channel8(x, y, c);
        kivtest::KeepLookPNG(name, rgba.data(), b.imageWidth, b.imageHeight);
    }
    bool Untouched() const {
        for (const uint8_t byte : mPixels) {
            if (byte != 0x5a) return false;
        }
        return true;
    }

    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<GLEngineProbe> engine;

  private:
    uint8_t* Aligned() {
        const auto address = reinterpret_cast<uintptr_t>(mPixels.data());
        return mPixels.data() + (16 - address % 16) % 16;
    }

    KivScene* mScene;
    int mBits;
    int mTextureContext = 0;
    std::vector<uint8_t> mPixels;
};

}  // namespace EngineFrameKit
