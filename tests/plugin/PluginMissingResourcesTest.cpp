// Frames through PluginMain whose shader sources the host cannot give: its resource provider
// refuses every GLSL and XML text. Such a frame is no picture: it answers the engine's failure code
// (-50; -30501 for a multi-pass graph the host cannot give) and leaves the host's buffer as it was.
// The next frame with the host's resources back, on the same layer and without a new prepare, is
// what a fresh layer shows from its second frame on. Also a volume whose layers come with rows
// missing.
//
// The engine keeps every text it was given for the rest of the process, so a frame can only
// miss a text that no frame of the process asked for before: ctest runs each case in a
// process of its own, where a bad frame that asks the host for no text fails; in a run of several
// tests, a case whose texts were all read by an earlier test is skipped. (A text delivered with
// success and no bytes is an empty text, kept like any other: see the shader source cache's tests.)

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/ThisCaseAlone.h"
#include "tests/plugin/GLFrameHostKit.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"
#include "tests/plugin/VolumeHostKit.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int16_t kHostFailure = -50;
constexpr int16_t kHostBadInput = -30501;
constexpr uint8_t kUntouched = 0x5a;
constexpr int kWidth = 48, kHeight = 32;

// What the provider does with a text resource.
enum class Texts { Served, Refused };

Texts gTexts = Texts::Served;
int gTextsMissed = 0;

bool IsText(const char* name) {
    const std::string plain = name != nullptr ? name : "";
    const auto endsWith = [&plain](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return plain.size() >= n && plain.compare(plain.size() - n, n, suffix) == 0;
    };
    return endsWith(".glsl") || endsWith(".xml");
}

int16_t SometimesServe(const char* name, char* buffer, int32_t size) {
    if (gTexts == Texts::Served || !IsText(name))
        return kivtest::ServeResourceFolder(name, buffer, size);
    ++gTextsMissed;
    return kivtest::kResourceNotFound;
}

// One layer of a frame kind, its resources asked of SometimesServe.
class Layer {
  public:
    virtual ~Layer() = default;
    virtual TestHost& Host() = 0;
    virtual std::vector<uint8_t>& Block() = 0;
    // The image the frame writes besides the block, if any (face IDs).
    virtual std::vector<uint8_t>* Extra() { return nullptr; }

    void Open() {
        Host().record->state.resourceProvider = &SometimesServe;
        ASSERT_EQ(Host().Handshake(), 0);
        ASSERT_EQ(Host().Call(kPrepare), 0);
    }
    int16_t Render() {
        std::fill(Block().begin(), Block().end(), kUntouched);
        if (std::vector<uint8_t>* extra = Extra(); extra != nullptr)
            std::fill(extra->begin(), extra->end(), kUntouched);
        Host().record->destination.rowBytes = kWidth * 4;
        return Host().Call(kRender);
    }
    bool Untouched() {
        const auto marked = [](const std::vector<uint8_t>& v) {
            return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == kUntouched; });
        };
        return marked(Block()) && (Extra() == nullptr || marked(*Extra()));
    }
    // What the frame wrote: the block and the extra image.
    std::vector<uint8_t> Output() {
        std::vector<uint8_t> out = Block();
        if (std::vector<uint8_t>* extra = Extra(); extra != nullptr)
            out.insert(out.end(), extra->begin(), extra->end());
        return out;
    }
};

// A red quad in front of a wide green one, lit from the viewer, in 8 bits.
class QuadsLayer final : public Layer, GLFrameHostBase {
  public:
    explicit QuadsLayer(const std::function<void(RenderState&)>& adjust) {
        scene.AddMesh(BridgeSceneKit::Quad(6.0f, 4.0f, -3.0f),
                      scene.AddMaterial("back", {0.3f, 0.7f, 0.5f}));
        scene.AddMesh(BridgeSceneKit::Quad(0.8f, 0.8f, -0.5f, 0.2f, 0.1f),
                      scene.AddMaterial("front", {0.9f, 0.15f, 0.1f}));
        scene.AddLight(KivLightKind::Infinite, {0.3f, 0.5f, 10.0f}, {0.0f, 0.0f, 0.0f});
        scene.Finish();
        RenderState& state = BindFinishedScene(size_t{kWidth} * kHeight * 4, kUntouched);
        RenderDrawBuffer& b = host.record->destination;
        b.rowBytes = kWidth * 4;
        b.imageHeight = kHeight;
        b.imageWidth = kWidth;
        b.tileRect = b.documentRect = {0, 0, kHeight, kWidth};
        b.bitsPerChannel = 8;
        adjust(state);
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return pixels; }
};

// The overlay layer of a selected box with its cage, or the face-ID pass of the same.
class OverlayLayer final : public Layer, kivtest::OverlayHostBase {
  public:
    explicit OverlayLayer(bool faceIDPass) : fFaceIDPass(faceIDPass) {
        KivMesh* box = scene.AddMesh(kivtest::OverlayBox({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}),
                                     scene.AddMaterial("grey"));
        BindForOverlays(kWidth, kHeight, {0.6f, 0.9f, 9.0f}, 30.0f);
        selected[0] = NodeOf(box);
        KivOverlayRenderSettings& overlay = host.record->overlaySettings;
        overlay.overlayLayer = 1;
        overlay.selectionWidgets = 1;
        overlay.showMeshCage = 1;
        overlay.selectedNodes = selected.data();
        overlay.selectedNodeCount = 1;
        overlay.deviceScale = 1.0f;
        if (faceIDPass) State().settings.faceStyle = KivFaceStyle::FaceIDs;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return frame; }
    std::vector<uint8_t>* Extra() override { return fFaceIDPass ? &faceIDs : nullptr; }

  private:
    bool fFaceIDPass;
    std::array<KivDisplayListNode*, 1> selected{};
};

// The ball volume of the kit in one of the five volume styles.
class VolumeLayer final : public Layer, GLFrameHostBase {
  public:
    explicit VolumeLayer(uint64_t style) {
        RenderState& state = kivtest::BindBallVolume(*this, kWidth, kHeight, kUntouched);
        state.settings.volumeStyle = style;
    }
    TestHost& Host() override { return host; }
    std::vector<uint8_t>& Block() override { return pixels; }
};

struct FrameKind {
    const char* name;
    std::function<std::unique_ptr<Layer>()> make;
    int16_t failure = kHostFailure;  // the code of a frame without its texts
    // A frame that the ray tracer draws in place of the missing shaders: a success with a
    // picture, after which the next frame with the texts must still be clean.
    bool raytracedInstead = false;
};
void PrintTo(const FrameKind& kind, std::ostream* out) {
    *out << kind.name;
}

std::function<std::unique_ptr<Layer>()> Quads(std::function<void(RenderState&)> adjust) {
    return [adjust] { return std::make_unique<QuadsLayer>(adjust); };
}
std::function<void(RenderState&)> FaceStyle(uint64_t style) {
    return [style](RenderState& state) { state.settings.faceStyle = style; };
}
std::function<void(RenderState&)> Stereo(KivStereoType kind) {
    return [kind](RenderState& state) {
        state.settings.stereoOn = 1;
        state.settings.stereoType = kind;
        state.settings.stereoSeparation = 60.0f;
        state.settings.stereoConvergence = 50.0f;
    };
}
std::function<std::unique_ptr<Layer>()> Volume(uint64_t style) {
    return [style] { return std::make_unique<VolumeLayer>(style); };
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(a[i] - b[i]) > 2 ? 1 : 0;
    return n;
}

class PluginMissingResources : public testing::TestWithParam<std::tuple<FrameKind, Texts>> {};

// The second frame of a fresh layer: what a layer shows once its first frame is behind it.
std::vector<uint8_t> SecondFrame(const FrameKind& kind) {
    const std::unique_ptr<Layer> fresh = kind.make();
    fresh->Open();
    EXPECT_EQ(fresh->Render(), 0) << kind.name;
    EXPECT_EQ(fresh->Render(), 0) << kind.name;
    return fresh->Output();
}

TEST_P(PluginMissingResources, FrameFailsAndTheNextWithTheTextsIsClean) {
    const auto& [kind, texts] = GetParam();
    // The texts must still be unread by the engine: among other cases, this one runs alone.
    if (!kivtest::RunningAlone()) {
        kivtest::TakeTheResultOfARunAlone();
        return;
    }
    std::vector<uint8_t> next;
    {
        const std::unique_ptr<Layer> layer = kind.make();
        gTexts = Texts::Served;
        layer->Open();
        gTexts = texts;
        gTextsMissed = 0;
        const int16_t result = layer->Render();
        gTexts = Texts::Served;
        ASSERT_GT(gTextsMissed, 0) << "the bad frame asked the host for no text";
        if (kind.raytracedInstead) {
            EXPECT_EQ(result, 0) << "the ray tracer draws the frame";
        } else {
            EXPECT_EQ(result, kind.failure);
            EXPECT_TRUE(layer->Untouched()) << "a failed frame leaves the buffer as it was";
        }
        ASSERT_EQ(layer->Render(), 0) << "the texts are back";
        next = layer->Output();
    }
    const std::vector<uint8_t> clean = SecondFrame(kind);
    ASSERT_GT(std::count_if(clean.begin(), clean.end(), [](uint8_t b) { return b > 40; }),
              static_cast<std::ptrdiff_t>(clean.size() / 400))
        << "the clean frame shows something";
    EXPECT_EQ(Differences(next, clean), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PluginMissingResources,
    testing::Combine(
        testing::Values(
            // A multi-pass graph that the host cannot give is bad input, as a graph it gives
            // that cannot be read.
            FrameKind{"Solid", Quads(FaceStyle(KivFaceStyle::Smooth)), 0, true},
            FrameKind{"RedBlue", Quads(Stereo(KivStereoType::RedBlue)), 0, true},
            FrameKind{"Sketch", Quads(FaceStyle(KivFaceStyle::Sketch)), kHostBadInput},
            FrameKind{"Cartoon", Quads(FaceStyle(KivFaceStyle::Cartoon)), kHostBadInput},
            FrameKind{"Overlay", [] { return std::make_unique<OverlayLayer>(false); }},
            FrameKind{"OverlayFaceIDs", [] { return std::make_unique<OverlayLayer>(true); }},
            FrameKind{"SideBySide", Quads(Stereo(KivStereoType::SideBySideParallel))},
            FrameKind{"Alioscopy", Quads(Stereo(KivStereoType::Alioscopy))},
            FrameKind{"VerticalInterlaced", Quads(Stereo(KivStereoType::VerticalInterlaced))},
            FrameKind{"VolumeMaximumIntensity", Volume(KivVolumeStyle::MaximumIntensity)},
            FrameKind{"VolumeAlphaBlended", Volume(KivVolumeStyle::AlphaBlended)},
            FrameKind{"VolumeTransferFunction", Volume(KivVolumeStyle::TransferFunction)},
            FrameKind{"VolumeNormal", Volume(KivVolumeStyle::Normal)},
            FrameKind{"VolumeSolidShaded", Volume(KivVolumeStyle::SolidShaded)}),
        testing::Values(Texts::Refused)),
    [](const testing::TestParamInfo<std::tuple<FrameKind, Texts>>& info) {
        return std::string(std::get<0>(info.param).name) + "Refused";
    });

// A volume whose layers the host delivers with half their rows, or one row: no slice fits, so
// each is erased and the frame goes on. It succeeds, shows no ball (the volume frame's
// background alone) and asks for the slices only once: the next frame, with the
// whole layers delivered but none reported changed, is the same frame.
TEST(PluginShortVolumeLayers, SlicesThatDoNotFitAreErasedAndTheFrameGoesOn) {
    const uint64_t styles[] = {KivVolumeStyle::MaximumIntensity, KivVolumeStyle::AlphaBlended,
                               KivVolumeStyle::TransferFunction, KivVolumeStyle::Normal,
                               KivVolumeStyle::SolidShaded};
    // Every pixel the frame wrote has the colour of its first pixel, a corner that the ball
    // does not reach.
    const auto uniform = [](const std::vector<uint8_t>& rgba) {
        for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
            const bool written = !std::all_of(rgba.begin() + i, rgba.begin() + i + 4,
                                              [](uint8_t b) { return b == kUntouched; });
            if (written && !std::equal(rgba.begin() + i, rgba.begin() + i + 4, rgba.begin()))
                return false;
        }
        return true;
    };
    for (const uint64_t style : styles) {
        const std::unique_ptr<Layer> fresh = Volume(style)();
        fresh->Open();
        ASSERT_EQ(fresh->Render(), 0) << style;
        ASSERT_FALSE(uniform(fresh->Output())) << style << ": the whole ball shows";
        for (const int rows : {kivtest::kBallSlices / 2, 1}) {
            const std::unique_ptr<Layer> layer = Volume(style)();
            layer->Open();
            kivtest::BallRowsDelivered() = rows;
            EXPECT_EQ(layer->Render(), 0) << style << ", " << rows << " rows";
            const std::vector<uint8_t> erased = layer->Output();
            EXPECT_TRUE(uniform(erased)) << style << ", " << rows << " rows";
            kivtest::BallRowsDelivered() = kivtest::kBallSlices;
            ASSERT_EQ(layer->Render(), 0) << style << ", " << rows << " rows";
            EXPECT_EQ(Differences(layer->Output(), erased), 0) << style << ", " << rows << " rows";
        }
    }
}

}  // namespace
