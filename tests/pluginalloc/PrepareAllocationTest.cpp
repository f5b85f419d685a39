// The prepare selector through PluginMain with each of the engine's operator new requests
// refused in turn, on a process whose GL capabilities are still to be detected: each prepare
// on a layer of its own. A refused prepare must fail (out of memory inside the engine's
// preparation, the host interface's failure for a request outside it), and a prepare of the
// same layer after it, with nothing refused, must detect the card again and give the clean
// frame; a prepare that succeeds in spite of a refusal must give the clean frame too, in the
// tier of the clean prepare. Refused requests during the detection of the card (its GL texts)
// and of the centre camera are among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "opengl_core/KivDetectedHardwareSupport.h"
#include "state/source/KivIGLEngine.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "tests/pluginalloc/FailingEngineNew.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int16_t kHostOutOfMemory = -108;
constexpr int16_t kHostFailure = -50;
constexpr int kWidth = 24, kHeight = 16;

// Solid faces of two red quads under a light, drawn by OpenGL.
struct SolidPrepareLayer : GLFrameHostBase {
    SolidPrepareLayer() {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -0.5f, 0.25f, 0.25f), red);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -1.0f, 0.75f, 0.75f), red);
        scene.AddLight(KivLightKind::Infinite, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        BindFinishedScene(size_t{kWidth} * kHeight * 4, 0);
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;
    }
    // A prepare that detects the card anew.
    int16_t PrepareDetecting() {
        gExtensionsInitialized = false;
        return host.Call(kPrepare);
    }
    // The frame's RGBA pixels, by the channel order the engine reported.
    std::vector<uint8_t> Frame() {
        const RenderDrawBuffer& b = host.record->destination;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba.push_back(b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]]);
        return rgba;
    }
    int16_t Render() {
        std::fill(pixels.begin(), pixels.end(), uint8_t{0});
        return host.Call(kRender);
    }
};

bool SameFrame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 2) return false;
    return true;
}

}  // namespace

TEST(PrepareAllocation, RefusedRequestsFailThePrepareAndTheNextPrepareDetectsAgain) {
    ASSERT_NE(PluginLibrary::Get().Entry(), nullptr) << PluginLibrary::Get().Error();
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    std::vector<uint8_t> clean;
    int64_t requests = 0;
    uint8_t cleanGPUUsable = 0;
    {
        SolidPrepareLayer layer;
        ASSERT_EQ(layer.host.Handshake(), 0);
        failing_new::Arm(failing_new::kNever);
        ASSERT_EQ(layer.PrepareDetecting(), 0);
        failing_new::Disarm();
        requests = failing_new::Counted();
        ASSERT_TRUE(gExtensionsInitialized);
        cleanGPUUsable = layer.host.record->gpuUsable;
        ASSERT_EQ(cleanGPUUsable, 1) << "the clean prepare is in a GL tier";
        ASSERT_EQ(layer.Render(), 0);
        clean = layer.Frame();
    }
    ASSERT_GT(requests, 0);

    std::map<std::string, std::vector<int64_t>> faults;
    int refused = 0;
    for (int64_t failing = 0; failing < requests; ++failing) {
        SolidPrepareLayer layer;
        ASSERT_EQ(layer.host.Handshake(), 0);
        failing_new::Arm(failing);
        const int16_t result = layer.PrepareDetecting();
        failing_new::Disarm();
        if (!failing_new::Failed()) continue;
        ++refused;
        if (result != 0 && result != kHostOutOfMemory && result != kHostFailure)
            faults["answered " + std::to_string(result)].push_back(failing);
        if (result != 0) {
            if (layer.host.Call(kPrepare) != 0) {
                faults["the next prepare failed"].push_back(failing);
                continue;
            }
        }
        if (layer.host.record->gpuUsable != cleanGPUUsable)
            faults["a prepared layer outside the clean tier"].push_back(failing);
        if (layer.Render() != 0 || !SameFrame(layer.Frame(), clean))
            faults["a prepared layer whose frame differs from the clean frame"].push_back(failing);
    }
    EXPECT_GT(refused, 0);
    for (const auto& [fault, at] : faults) {
        std::string list;
        for (size_t k = 0; k < at.size() && k < 8; ++k)
            list += " " + std::to_string(at[k]);
        ADD_FAILURE() << fault << " after " << at.size() << " of " << refused
                      << " refused requests (of " << requests << "), such as" << list;
    }
}

// One engine initialised again after a refused request of its first Initialize: the second
// Initialize, with nothing refused, must prepare the full tier, also when the refusal fell in
// the detection of the card (which made the engine's own context before it failed).
TEST(PrepareAllocation, OneEngineInitializedAgainAfterARefusalReachesTheFullTier) {
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    // Through the host interface a request refused outside the guarded part of Initialize
    // (the bind, the engine's own records) arrives as std::bad_alloc; it fails the first
    // Initialize all the same.
    const auto initialize = [](SolidPrepareLayer& layer, KivIGLEngine& engine, int64_t failing) {
        gExtensionsInitialized = false;
        int error = -1;
        bool ready = false;
        failing_new::Arm(failing);
        try {
            engine.BindRenderRecord(layer.host.record.get());
            ready = engine.Initialize(error);
        } catch (const std::bad_alloc&) {
            ready = false;
        }
        failing_new::Disarm();
        return ready && error == 0;
    };
    int64_t requests = 0;
    {
        SolidPrepareLayer layer;
        const std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(initialize(layer, *engine, failing_new::kNever));
        requests = failing_new::Counted();
        ASSERT_EQ(layer.host.record->gpuUsable, 1);
    }
    std::vector<int64_t> faults;
    int refusedDetections = 0;
    for (int64_t failing = 0; failing < requests; ++failing) {
        SolidPrepareLayer layer;
        const std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
        const bool first = initialize(layer, *engine, failing);
        if (!failing_new::Failed() || first) continue;
        refusedDetections += gExtensionsInitialized ? 0 : 1;
        engine->BindRenderRecord(layer.host.record.get());
        int error = -1;
        const bool again = engine->Initialize(error);
        if (!again || error != 0 || layer.host.record->gpuUsable != 1) faults.push_back(failing);
    }
    EXPECT_GT(refusedDetections, 0);
    EXPECT_TRUE(faults.empty()) << faults.size() << " refused requests, the first " << faults[0];
}

// Initialize with each of its engine requests refused in turn, on an engine already bound: a
// refusal inside the preparation of the GL components answers false and leaves the code as it
// was (0), so that the host's prepare reports its own failure; the one of the centre camera,
// made after that preparation, answers false with out of memory.
TEST(PrepareAllocation, RefusalInTheGLPreparationAnswersFalseWithTheCodeUnchanged) {
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    // The code of an Initialize that threw.
    constexpr int kNotSet = -1;
    const auto initialize = [](SolidPrepareLayer& layer, KivIGLEngine& engine, int64_t failing,
                               int& error) {
        gExtensionsInitialized = false;
        engine.BindRenderRecord(layer.host.record.get());
        error = kNotSet;
        bool ready = false;
        failing_new::Arm(failing);
        try {
            ready = engine.Initialize(error);
        } catch (const std::bad_alloc&) {
            error = kNotSet;
        }
        failing_new::Disarm();
        return ready;
    };
    int64_t requests = 0;
    {
        SolidPrepareLayer layer;
        const std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
        int error = kNotSet;
        ASSERT_TRUE(initialize(layer, *engine, failing_new::kNever, error));
        ASSERT_EQ(error, 0);
        requests = failing_new::Counted();
    }
    std::map<int, int> falseByCode;
    for (int64_t failing = 0; failing < requests; ++failing) {
        SolidPrepareLayer layer;
        const std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
        int error = kNotSet;
        const bool ready = initialize(layer, *engine, failing, error);
        if (!failing_new::Failed() || ready || error == kNotSet) continue;
        ++falseByCode[error];
    }
    EXPECT_GT(falseByCode[0], 0) << "a refusal in the GL preparation";
    for (const auto& [code, count] : falseByCode)
        EXPECT_TRUE(code == 0 || code == 3) << count << " refusals answered false with " << code;
}
