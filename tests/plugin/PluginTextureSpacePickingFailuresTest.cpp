// The texture-space pass's picking into the host's face-ID image, through PluginMain, when the
// pass fails: the host's resource provider refuses the shader texts, answers success with
// nothing written, or gives texts that do not compile. A failed pass is no picture: the frame
// answers the engine's failure code (-50) and the host's face-ID image stays as it was,
// neither cleared nor half drawn. After a missing text, the next frame with the texts back
// picks what a fresh layer picks; a text that does not compile is kept, and every later
// frame fails the same way.
//
// The engine keeps every text it was given for the rest of the process, so a frame can only
// miss a text that no frame of the process asked for before: ctest runs each case in a
// process of its own, and a case whose bad frame asked the host for no text is skipped.
//
// The pass draws into the host's own view: here a pbuffer context current for the test, with
// the engine's own context sharing its objects, as an editor's window is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/PlatformGLContext.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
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
class HostView {
  public:
    HostView() {
        PlatformGLContextRequest request;
        request.width = request.height = kPixels;
        mContext = PlatformCreateOffscreenGLContext(request);
        if (mContext != nullptr) CGLSetCurrentContext(mContext);
    }
    ~HostView() {
        CGLSetCurrentContext(nullptr);
        PlatformDestroyGLContext(mContext);
    }
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;
    bool Usable() const { return mContext != nullptr; }

  private:
    CGLContextObj mContext = nullptr;
};

// Two squares that cover the quarters u, v < 0.5 and u, v > 0.5 of texture space, picked in
// texture space into the host's face-ID image; the frame goes to the host's view, made
// current before the host binds and gone after the host.
struct HostViewHolder {
    HostView view;
};
struct PickingLayer : HostViewHolder, kivtest::OverlayHostBase {
    PickingLayer() {
        const int32_t grey = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.25f, 0.25f), grey);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.75f, 0.75f), grey);
        BindForOverlays(kPixels, kPixels, {0.0f, 0.0f, 9.0f}, 30.0f, false);
        RenderState& state = State();
        state.hostGLStatus = 1;
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        state.settings.faceStyle = KivFaceStyle::FaceIDs;
        state.resourceProvider = &SometimesServe;
    }
    void Open() {
        ASSERT_TRUE(view.Usable());
        ASSERT_EQ(host.Handshake(), 0);
        ASSERT_EQ(host.Call(kPrepare), 0);
    }
    int16_t Render() {
        std::fill(faceIDs.begin(), faceIDs.end(), kUntouched);
        return host.Call(kRender);
    }
    bool Untouched() const {
        return std::all_of(faceIDs.begin(), faceIDs.end(),
                           [](uint8_t b) { return b == kUntouched; });
    }
};

class PluginTextureSpacePickingFailures : public testing::TestWithParam<Texts> {};

// The face-ID image of a fresh layer's second frame: what picking shows once a layer's first
// frame is behind it.
std::vector<uint8_t> CleanFaceIDs() {
    PickingLayer fresh;
    fresh.Open();
    EXPECT_EQ(fresh.Render(), 0);
    EXPECT_EQ(fresh.Render(), 0);
    return fresh.faceIDs;
}

TEST_P(PluginTextureSpacePickingFailures, FailedPassLeavesTheFaceIDImageAsItWas) {
    const Texts texts = GetParam();
    std::vector<uint8_t> next;
    {
        PickingLayer layer;
        gTexts = Texts::Served;
        layer.Open();
        gTexts = texts;
        gTextsMissed = 0;
        const int16_t result = layer.Render();
        gTexts = Texts::Served;
        if (gTextsMissed == 0) GTEST_SKIP() << "every text was read by an earlier frame";
        EXPECT_EQ(result, kHostFailure);
        EXPECT_TRUE(layer.Untouched()) << "a failed pass leaves the face-ID image as it was";
        if (texts == Texts::Broken) {
            EXPECT_EQ(layer.Render(), kHostFailure) << "the broken text is kept";
            EXPECT_TRUE(layer.Untouched()) << "so is the image, in every frame";
            return;
        }
        ASSERT_EQ(layer.Render(), 0) << "the texts are back";
        next = layer.faceIDs;
    }
    const std::vector<uint8_t> clean = CleanFaceIDs();
    // Each square covers a quarter of the image with the codes of its two faces.
    ASSERT_GT(std::count_if(clean.begin(), clean.end(),
                            [](uint8_t b) { return b != 0 && b != kUntouched; }),
              static_cast<std::ptrdiff_t>(kPixels * kPixels / 4))
        << "the clean pass picks the squares";
    EXPECT_EQ(next, clean);
}

INSTANTIATE_TEST_SUITE_P(Texts, PluginTextureSpacePickingFailures,
                         testing::Values(Texts::Refused, Texts::Empty, Texts::Broken),
                         [](const testing::TestParamInfo<Texts>& info) {
                             switch (info.param) {
                                 case Texts::Refused:
                                     return std::string("Refused");
                                 case Texts::Empty:
                                     return std::string("Empty");
                                 default:
                                     return std::string("Broken");
                             }
                         });

}  // namespace
