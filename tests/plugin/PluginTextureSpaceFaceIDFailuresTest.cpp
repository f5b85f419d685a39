// Texture-space face-ID frames through PluginMain whose pass fails: the host's resource
// provider refuses the shader texts, answers success with nothing written, or gives texts
// that do not compile. The face IDs are picked into the host's face-ID image while the frame
// goes to the host's own view, or drawn into the host's pixel buffer as the frame itself. A
// failed pass is no picture: the frame answers the engine's failure code (-50) and leaves the
// host's face-ID image and pixel buffer as they were, neither cleared nor half drawn. After a
// missing text, the next frame with the texts back shows what a fresh layer shows; a text
// that does not compile, or one delivered with success and no bytes (an empty text), is kept,
// and every later frame fails the same way.
//
// The engine keeps every text it was given for the rest of the process, so a frame can only
// miss a text that no frame of the process asked for before: ctest runs each case in a
// process of its own, where a bad pass that asks the host for no text fails; in a run of several
// tests, a case whose texts were all read by an earlier test is skipped.
//
// The host's view is a pbuffer context current for the test, with the engine's own context
// sharing its objects, as an editor's window is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/ScopedHostView.h"
#include "tests/platform/ThisCaseAlone.h"
#include "tests/plugin/OverlayHostKit.h"
#include "tests/plugin/PluginHost.h"

namespace {

constexpr int32_t kPrepare = 100;
constexpr int32_t kRender = 101;
constexpr int16_t kHostFailure = -50;
constexpr uint8_t kUntouched = 0x5a;
constexpr int kPixels = 48;

// What the provider does with a text resource.
enum class Texts { Served, Refused, Empty, Broken };

// A shader text that no compiler takes.
constexpr char kBrokenShader[] = "#version 120\nvoid main() { this is not a shader }\n";

Texts gTexts = Texts::Served;
int gTextsMissed = 0;

bool IsText(const char* name) {
    const std::string plain = name != nullptr ? name : "";
    const auto endsWith = [&plain](const std::string& suffix) {
        return plain.size() >= suffix.size() &&
               plain.compare(plain.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".glsl") || endsWith(".xml");
}

int16_t SometimesServe(const char* name, char* buffer, int32_t size) {
    if (gTexts == Texts::Served || !IsText(name))
        return kivtest::ServeResourceFolder(name, buffer, size);
    ++gTextsMissed;
    if (gTexts == Texts::Broken) {
        std::memcpy(buffer, kBrokenShader, std::min<size_t>(sizeof kBrokenShader, size));
        return 0;
    }
    return gTexts == Texts::Refused ? kivtest::kResourceNotFound : int16_t{0};
}

// The host's own view: a pbuffer context of kPixels square, current while it lives.
struct HostView : ScopedHostView {
    HostView() : ScopedHostView(kPixels) {}
};

// Where the face IDs go: picked into the host's face-ID image while the frame goes to the
// host's own view, or drawn into the host's pixel buffer as the frame itself.
enum class Target { HostView, Pixels };

// The host's view, made current before the host binds and gone after the host.
struct HostViewHolder {
    std::optional<HostView> view;
};

// Two squares that cover the quarters u, v < 0.5 and u, v > 0.5 of texture space, their face
// IDs drawn in texture space.
struct FaceIDLayer : HostViewHolder, kivtest::OverlayHostBase {
    explicit FaceIDLayer(Target target) {
        const int32_t grey = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.25f, 0.25f), grey);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.75f, 0.75f), grey);
        if (target == Target::HostView) view.emplace();
        BindForOverlays(kPixels, kPixels, {0.0f, 0.0f, 9.0f}, 30.0f, target == Target::Pixels);
        RenderState& state = State();
        if (target == Target::HostView) state.hostGLStatus = 1;
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        state.settings.faceStyle = KivFaceStyle::FaceIDs;
        state.resourceProvider = &SometimesServe;
    }
    void Open() {
        ASSERT_TRUE(!view || view->Usable());
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0);
    }
    int16_t Render() {
        std::fill(faceIDs.begin(), faceIDs.end(), kUntouched);
        std::fill(frame.begin(), frame.end(), kUntouched);
        host.record->destination.rowBytes = kPixels * 4;
        return host.Call(kRender);
    }
    // What the frame wrote: the face-ID image and the frame's block.
    std::vector<uint8_t> Output() const {
        std::vector<uint8_t> out = faceIDs;
        out.insert(out.end(), frame.begin(), frame.end());
        return out;
    }
    bool Untouched() const {
        const std::vector<uint8_t> out = Output();
        return std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kUntouched; });
    }
};

class PluginTextureSpaceFaceIDFailures : public testing::TestWithParam<std::tuple<Target, Texts>> {
};

// What a fresh layer writes in its second frame: what it shows once its first frame is behind
// it.
std::vector<uint8_t> CleanOutput(Target target) {
    FaceIDLayer fresh(target);
    fresh.Open();
    EXPECT_EQ(fresh.Render(), 0);
    EXPECT_EQ(fresh.Render(), 0);
    return fresh.Output();
}

TEST_P(PluginTextureSpaceFaceIDFailures, FailedPassLeavesTheHostsImagesAsTheyWere) {
    const auto [target, texts] = GetParam();
    // The texts must still be unread by the engine: among other cases, this one runs alone.
    if (!kivtest::RunningAlone()) {
        kivtest::TakeTheResultOfARunAlone();
        return;
    }
    std::vector<uint8_t> next;
    {
        FaceIDLayer layer(target);
        gTexts = Texts::Served;
        layer.Open();
        gTexts = texts;
        gTextsMissed = 0;
        const int16_t result = layer.Render();
        gTexts = Texts::Served;
        ASSERT_GT(gTextsMissed, 0) << "the bad pass asked the host for no text";
        EXPECT_EQ(result, kHostFailure);
        EXPECT_TRUE(layer.Untouched()) << "a failed pass leaves the host's images as they were";
        if (texts == Texts::Broken || texts == Texts::Empty) {
            EXPECT_EQ(layer.Render(), kHostFailure) << "the broken or empty text is kept";
            EXPECT_TRUE(layer.Untouched()) << "so are the images, in every frame";
            return;
        }
        ASSERT_EQ(layer.Render(), 0) << "the texts are back";
        next = layer.Output();
    }
    const std::vector<uint8_t> clean = CleanOutput(target);
    // Each square covers a quarter of the image with the codes of its two faces.
    ASSERT_GT(std::count_if(clean.begin(), clean.end(),
                            [](uint8_t b) { return b != 0 && b != kUntouched; }),
              static_cast<std::ptrdiff_t>(kPixels * kPixels / 4))
        << "the clean frame shows the squares' faces";
    EXPECT_EQ(next, clean);
}

const char* NameOf(Target target) {
    return target == Target::HostView ? "HostView" : "Pixels";
}
const char* NameOf(Texts texts) {
    const char* const names[] = {"Served", "Refused", "Empty", "Broken"};
    return names[static_cast<int>(texts)];
}
void PrintTo(Target target, std::ostream* out) {
    *out << NameOf(target);
}
void PrintTo(Texts texts, std::ostream* out) {
    *out << NameOf(texts);
}
std::string CaseName(const testing::TestParamInfo<std::tuple<Target, Texts>>& info) {
    return std::string(NameOf(std::get<0>(info.param))) + NameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Frames, PluginTextureSpaceFaceIDFailures,
                         testing::Combine(testing::Values(Target::HostView, Target::Pixels),
                                          testing::Values(Texts::Refused, Texts::Empty,
                                                          Texts::Broken)),
                         CaseName);

}  // namespace
