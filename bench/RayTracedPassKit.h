#pragma once
// What the pass benchmarks share: the scene, a ray tracer bridge called directly with a
// frame's camera and settings, and the timing of a run of passes. Both compare a progressive
// pass through a front end of the engine with the same pass on the bridge alone.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/math/KivSSEMatrix.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace RayTracedPassKit {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFloatPixelBytes = 16;  // RGBA, 32-bit float channels

// A floor, a wall and a row of boxes' fronts under the default lights.
struct Scene {
    Scene() {
        const int32_t grey = host.AddMaterial("grey");
        const int32_t red = host.AddMaterial("red", {0.8f, 0.2f, 0.1f});
        host.AddMesh(BridgeSceneKit::Floor(12.0f, -1.0f), grey);
        host.AddMesh(BridgeSceneKit::Quad(12.0f, 6.0f, -6.0f, 0.0f, 2.0f), grey);
        for (int i = 0; i < 8; ++i) {
            host.AddMesh(BridgeSceneKit::Quad(0.8f, 0.8f, -3.0f + 0.1f * i, -3.5f + i, 0.0f), red);
        }
        host.Finish();
    }
    BridgeSceneKit::HostScene host;
};

// The same passes on a bridge of its own: a copy of the frame's render state and draw buffer,
// its own pixels, and the inverse of the engine camera's model-view matrix as the camera.
struct DirectFrame {
    DirectFrame(Scene& scene, const RenderState& frameState, const RenderDrawBuffer& frameBuffer,
                const gml::Matrix4f& modelView)
        : host(scene.host),
          state(std::make_unique<RenderState>(frameState)),
          pixels(static_cast<size_t>(kWidth) * kHeight * 4 + 4),
          buffer(frameBuffer) {
        gml::Matrix4f inverse;
        KivSSEMatrixInvertDoublePrecision(inverse, modelView, 1e-12);
        KivConvertSSEMatrixToLegacyKivMatrix(camera, inverse);
        buffer.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        state->tileStats.activeTiles = nullptr;
    }
    ~DirectFrame() {
        if (state->tileStats.activeTiles != nullptr) KivMemoryFree(state->tileStats.activeTiles);
    }
    DirectFrame(const DirectFrame&) = delete;
    DirectFrame& operator=(const DirectFrame&) = delete;

    bool Pass(int pass) {
        state->progressivePass = pass;
        buffer.rowBytes = kWidth * kFloatPixelBytes;
        const KivClipPlane noClipPlane;
        return bridge.DoRaytrace(
            host.Source(), host.Scene(), host.List(), &state->settings, buffer, state.get(), camera,
            state->groundPlaneBox, noClipPlane, false, 0.0f, 0.0f, false, nullptr, nullptr, nullptr,
            nullptr, boost::weak_ptr<const TulGLCachedTexture>(), nullptr, nullptr, KivColor{});
    }

    BridgeSceneKit::HostScene& host;
    std::unique_ptr<RenderState> state;
    std::vector<float> pixels;
    RenderDrawBuffer buffer;
    float camera[4][4];
    KivRayTracer bridge{KivRayTracerViewServices()};
};

// The mean seconds of passes 1 to passes.
inline double SecondsPerPass(const std::function<void(int)>& pass, int passes) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= passes; ++i)
        pass(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / passes;
}

}  // namespace RayTracedPassKit
