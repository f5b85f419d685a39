// OpenGL frames through PluginMain with each of the engine's operator new requests of a frame
// refused in turn: a Solid frame, a Solid frame on a reflecting ground, an overlay layer, an
// alpha-blended volume, a texture-space Solid frame, a texture-space picking frame (face IDs
// picked into the host's face-ID image while the frame goes to the host's own view) and an
// interactive ray-traced frame, each on a layer prepared once. A refused frame must answer out of
// memory and leave the host's buffer (the face-ID image, for picking) as it was, or succeed with
// the clean frame's pixels; a refused picking frame must not draw into the host's view either. The
// next frame, with nothing refused and no new prepare, must be the clean frame.
//
// A frame on warm caches makes a few hundred requests, and each is refused in turn. The first
// frame after a prepare makes thousands (it builds the caches, shaders and targets): there
// the sweep refuses an even sample of a hundred of them, each on a layer of its own, so
// that it stays short under the sanitizers. Only requests that the engine's own code makes
// on the host's thread are refused (FailingEngineNew.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/platform/LookPNG.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "tests/plugin/RayTracedQuadHost.h"
#include "tests/plugin/VolumeHostKit.h"
#include "tests/pluginalloc/FailingEngineNew.h"
#include "tests/pluginalloc/MarkedHostView.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int16_t kHostOutOfMemory = -108;
constexpr uint8_t kUntouched = 0x5a;
constexpr int kWidth = 24, kHeight = 16;
// Requests refused per frame kind at most, on warm caches and in the first frame.
constexpr int64_t kLargestSample = 400;
constexpr int64_t kLargestFirstFrameSample = 100;

// One frame kind: a layer prepared for it, and its frame.
class SweptLayer {
  public:
    virtual ~SweptLayer() = default;
    virtual TestHost& Host() = 0;
    // The whole block that the frame's output lies in.
    virtual std::vector<uint8_t>& Block() = 0;
    // Whether the host's own view, if the frame goes to one, can be read, and holds what it
    // held before the frame.
    virtual bool ViewUsable() { return true; }
    virtual bool ViewUntouched() { return true; }
    // How far a byte of the output may stray from the clean frame's.
    virtual int Tolerance() const { return 2; }

    int16_t Render() {
        std::fill(Block().begin(), Block().end(), kUntouched);
        BeforeFrame();
        return Host().Call(kRender);
    }
    bool Untouched() {
        return std::all_of(Block().begin(), Block().end(),
                           [](uint8_t b) { return b == kUntouched; });
    }
    // The tile's pixels, as the engine's reported channel order names them.
    virtual std::vector<uint8_t> Frame() {
        const RenderDrawBuffer& b = Host().record->destination;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < b.tileRect.bottom - b.tileRect.top; ++y)
            for (int x = 0; x < b.tileRect.right - b.tileRect.left; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba.push_back(b.pixels[y * b.rowBytes + 4 * x + b.channelPositions[c]]);
        return rgba;
    }

  protected:
    // What the host sets up before each frame besides filling the block.
    virtual void BeforeFrame() {}
};

// Solid faces of two red quads and a light, or their texture-space layout.
class SolidLayer final : public SweptLayer, GLFrameHostBase {
  public:
    explicit SolidLayer(bool textureSpace) {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        // Texture coordinates are the kit's x and y: both quads lie inside texture space.
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -0.5f, 0.25f, 0.25f), red);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, -1.0f, 0.75f, 0.75f), red);
        scene.AddLight(KivLightKind::Infinite, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(size_t{kWidth} * kHeight * 4, kUntouched);
        if (textureSpace) state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return pixels; }
};

// A red square standing on a reflecting ground plane, seen from above its top, with the
// screen depth buffer that the reflection is drawn into. The shadows stay on, so that the
// reflection (drawn without shadows) asks for shaders that the main view does not.
class MirrorLayer final : public SweptLayer, GLFrameHostBase {
  public:
    MirrorLayer() {
        const int32_t red = scene.AddMaterial("red", {0.9f, 0.1f, 0.05f});
        scene.AddMesh(BridgeSceneKit::Quad(1.5f, 1.5f, 0.0f, 0.0f, 0.75f), red);
        AddReflectingShadowCatcherGround(scene);
        scene.AddLight(KivLightKind::Infinite, {0.0f, 5.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(size_t{kWidth} * kHeight * 4, kUntouched);
        KivCamera camera;
        const float eye[3] = {0.0f, 2.5f, 6.0f}, target[3] = {0.0f, 0.3f, 0.0f};
        std::copy(eye, eye + 3, camera.eye);
        std::copy(target, target + 3, camera.target);
        camera.fieldOfView = 40.0f;
        KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        state.screenDepthWidth = kWidth;
        state.screenDepthHeight = kHeight;
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return pixels; }
};

// The overlay layer of a selected box with its cage.
class OverlayLayer final : public SweptLayer, kivtest::OverlayHostBase {
  public:
    OverlayLayer() {
        const int32_t grey = scene.AddMaterial("grey");
        KivMesh* box =
            scene.AddMesh(kivtest::OverlayBox({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}), grey);
        // The cage's lines need a few more pixels than the other frames.
        BindForOverlays(2 * kWidth, 3 * kHeight, {0.6f, 0.9f, 9.0f}, 30.0f);
        selected[0] = NodeOf(box);
        KivOverlayRenderSettings& overlay = host.record->overlaySettings;
        overlay.overlayLayer = 1;
        overlay.selectionWidgets = 1;
        overlay.showMeshCage = 1;
        overlay.selectedNodes = selected.data();
        overlay.selectedNodeCount = 1;
        overlay.deviceScale = 1.0f;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return frame; }

  private:
    std::array<KivDisplayListNode*, 1> selected{};
};

// The host's view, made current before the host binds and gone after the host.
struct HostViewHolder {
    std::optional<MarkedHostView> view;
};

// Two squares that cover the quarters u, v < 0.5 and u, v > 0.5 of texture space, their face
// IDs picked into the host's face-ID image while the frame goes to the host's own view, a
// square of the sweep's width. The frame's output is the face-ID image, bytes as they lie.
class PickingLayer final : public SweptLayer, HostViewHolder, kivtest::OverlayHostBase {
  public:
    PickingLayer() {
        const int32_t grey = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.25f, 0.25f), grey);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.75f, 0.75f), grey);
        view.emplace(kWidth);
        BindForOverlays(kWidth, kWidth, {0.0f, 0.0f, 9.0f}, 30.0f, false);
        RenderState& state = State();
        state.hostGLStatus = 1;
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        state.settings.faceStyle = KivFaceStyle::FaceIDs;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return faceIDs; }
    std::vector<uint8_t> Frame() override { return faceIDs; }
    bool ViewUsable() override { return view->Usable(); }
    bool ViewUntouched() override { return view->Holds(kUntouched); }
    // Face IDs are codes, not colours: one that strays is another face.
    int Tolerance() const override { return 0; }

  private:
    void BeforeFrame() override {
        host.record->destination.rowBytes = kWidth * 4;
        view->Mark(kUntouched);
    }
};

// The ball volume of the kit, alpha blended.
class VolumeLayer final : public SweptLayer, GLFrameHostBase {
  public:
    VolumeLayer() { kivtest::BindBallVolume(*this, kWidth, kHeight, kUntouched); }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return pixels; }
};

// The red quad of the ray-traced host, ray traced at interactive quality: one sample at the
// centre of every pixel, so that every clean frame has the same pixels. Its first frame makes
// the ray tracer bridge.
class RayTracedLayer final : public SweptLayer {
  public:
    RayTracedLayer() : mQuad(false, kWidth, kHeight) {
        mQuad.host.record->state.renderQuality = KivRenderQuality::Interactive;
    }
    TestHost& Host() override { return mQuad.host; }
    std::vector<uint8_t>& Block() override { return mQuad.pixels; }

  private:
    RayTracedQuadHost mQuad;
};

struct FrameKind {
    const char* name;
    std::function<std::unique_ptr<SweptLayer>()> make;
};
void PrintTo(const FrameKind& kind, std::ostream* out) {
    *out << kind.name;
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(a[i] - b[i]) > tolerance ? 1 : 0;
    return n;
}

// Pixels of an RGBA frame with some colour or coverage (the texture-space pass leaves its
// alpha clear).
int DrawnPixels(const std::vector<uint8_t>& rgba) {
    int drawn = 0;
    for (size_t p = 0; p + 3 < rgba.size(); p += 4)
        drawn += *std::max_element(rgba.begin() + p, rgba.begin() + p + 4) > 40 ? 1 : 0;
    return drawn;
}

using Faults = std::map<std::string, std::vector<int64_t>>;

// What a frame with request `failing` refused, and the clean frame after it, show.
void Judge(SweptLayer& layer, int16_t result, const std::vector<uint8_t>& clean, int64_t failing,
           Faults& faults) {
    if (result == 0 && Differences(layer.Frame(), clean, layer.Tolerance()) != 0)
        faults["a success that differs from the clean frame"].push_back(failing);
    if (result != 0 && result != kHostOutOfMemory)
        faults["answered " + std::to_string(result)].push_back(failing);
    if (result != 0 && !layer.Untouched())
        faults["a refused frame that wrote the buffer"].push_back(failing);
    if (result != 0 && !layer.ViewUntouched())
        faults["a refused frame that drew into the host's view"].push_back(failing);
    const int16_t next = layer.Render();
    if (next != 0)
        faults["the next frame answered " + std::to_string(next)].push_back(failing);
    else if (Differences(layer.Frame(), clean, layer.Tolerance()) != 0)
        faults["the next frame differs from the clean frame"].push_back(failing);
}

void Report(const FrameKind& kind, const Faults& faults, int refused, int64_t requests) {
    for (const auto& [fault, at] : faults) {
        std::string list;
        for (size_t k = 0; k < at.size() && k < 8; ++k)
            list += " " + std::to_string(at[k]);
        ADD_FAILURE() << kind.name << ": " << fault << " after " << at.size() << " of " << refused
                      << " refused requests (of " << requests << "), such as" << list;
    }
}

// Each request of a frame on warm caches refused in turn, on one layer.
void SweepWarmFrames(const FrameKind& kind) {
    ASSERT_NE(PluginLibrary::Get().Entry(), nullptr) << PluginLibrary::Get().Error();
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    const std::unique_ptr<SweptLayer> layer = kind.make();
    ASSERT_TRUE(layer->ViewUsable());
    ASSERT_EQ(layer->Host().Handshake(), 0);
    ASSERT_EQ(layer->Host().Call(kPrepare), 0);
    // The first frame builds the caches; the sweep is over the frames that follow.
    ASSERT_EQ(layer->Render(), 0);
    failing_new::Arm(failing_new::kNever);
    ASSERT_EQ(layer->Render(), 0);
    failing_new::Disarm();
    const int64_t requests = failing_new::Counted();
    const std::vector<uint8_t> clean = layer->Frame();
    ASSERT_GT(requests, 0);
    ASSERT_GT(DrawnPixels(clean), static_cast<int>(clean.size() / 4 / 50))
        << kind.name << ": the clean frame is blank";

    const int64_t step = std::max<int64_t>(1, requests / kLargestSample);
    // Each kind of fault, with the requests that showed it.
    Faults faults;
    int refused = 0;
    for (int64_t failing = 0; failing < requests; failing += step) {
        failing_new::Arm(failing);
        const int16_t result = layer->Render();
        failing_new::Disarm();
        if (!failing_new::Failed()) continue;
        ++refused;
        Judge(*layer, result, clean, failing, faults);
    }
    EXPECT_GT(refused, 0) << kind.name;
    Report(kind, faults, refused, requests);
}

class GLFrameAllocationSweep : public testing::TestWithParam<FrameKind> {};

TEST_P(GLFrameAllocationSweep, RefusedRequestsAreReportedAndTheNextFrameIsClean) {
    SweepWarmFrames(GetParam());
}

// The first frame after a prepare builds the engine's caches, shaders and targets: each of
// its requests refused on a layer of its own.
TEST_P(GLFrameAllocationSweep, RefusedRequestsOfTheFirstFrameLeaveTheNextFrameClean) {
    const FrameKind& kind = GetParam();
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    const auto prepared = [&] {
        std::unique_ptr<SweptLayer> layer = kind.make();
        EXPECT_EQ(layer->Host().Handshake(), 0);
        EXPECT_EQ(layer->Host().Call(kPrepare), 0);
        return layer;
    };
    std::vector<uint8_t> clean;
    int64_t requests = 0;
    {
        const std::unique_ptr<SweptLayer> layer = prepared();
        ASSERT_TRUE(layer->ViewUsable());
        failing_new::Arm(failing_new::kNever);
        ASSERT_EQ(layer->Render(), 0);
        failing_new::Disarm();
        requests = failing_new::Counted();
        clean = layer->Frame();
        const RenderDrawBuffer& b = layer->Host().record->destination;
        kivtest::KeepLookPNG(std::string("sweep_") + kind.name + ".png", clean.data(),
                             b.tileRect.right - b.tileRect.left,
                             b.tileRect.bottom - b.tileRect.top);
    }
    ASSERT_GT(DrawnPixels(clean), static_cast<int>(clean.size() / 4 / 50))
        << kind.name << ": the clean frame is blank";
    const int64_t step = std::max<int64_t>(1, requests / kLargestFirstFrameSample);
    Faults faults;
    int refused = 0;
    for (int64_t failing = 0; failing < requests; failing += step) {
        const std::unique_ptr<SweptLayer> layer = prepared();
        failing_new::Arm(failing);
        const int16_t result = layer->Render();
        failing_new::Disarm();
        if (!failing_new::Failed()) continue;
        ++refused;
        Judge(*layer, result, clean, failing, faults);
    }
    EXPECT_GT(refused, 0) << kind.name;
    Report(kind, faults, refused, requests);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GLFrameAllocationSweep,
    testing::Values(FrameKind{"Solid", [] { return std::make_unique<SolidLayer>(false); }},
                    FrameKind{"Overlay", [] { return std::make_unique<OverlayLayer>(); }},
                    FrameKind{"TextureSpace", [] { return std::make_unique<SolidLayer>(true); }},
                    FrameKind{"Volume", [] { return std::make_unique<VolumeLayer>(); }},
                    FrameKind{"Mirror", [] { return std::make_unique<MirrorLayer>(); }},
                    FrameKind{"TextureSpacePicking",
                              [] { return std::make_unique<PickingLayer>(); }},
                    FrameKind{"RayTraced", [] { return std::make_unique<RayTracedLayer>(); }}),
    [](const testing::TestParamInfo<FrameKind>& info) { return std::string(info.param.name); });

}  // namespace
