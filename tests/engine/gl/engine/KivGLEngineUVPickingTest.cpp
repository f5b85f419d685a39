// The texture-space pass's picking into the host's face-ID image while the frame goes to the
// host's own view, when the engine's extra buffer cannot be had for the face-ID target (its
// texture could not be made, or another user holds it): the faces' ids have nowhere of their
// own to go, and a pass drawn into the host's view would hand back the view's colours around
// them as face IDs. Such a frame fails as out of memory with the host's face-ID image and view
// as they were; once the buffer is back, the frame picks as before.
//
// The host's view is a pbuffer context current for the test, with the engine's own context
// sharing its objects, as an editor's window is.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivCamera.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateCamera.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/ScopedHostView.h"

namespace {

constexpr int kPixels = 48;
constexpr uint8_t kUntouched = 0x5a;
// The colour the host clears its view to before a frame, as GL stores it in bytes.
constexpr float kViewColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint8_t kViewBytes[4] = {51, 102, 153, 255};

// The host's own view: a pbuffer context of kPixels square, current while it lives.
class HostView : public ScopedHostView {
  public:
    HostView() : ScopedHostView(kPixels) {}

    // Clears the view to kViewColour, as the host does before the engine draws.
    void Clear() const {
        MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(kViewColour[0], kViewColour[1], kViewColour[2], kViewColour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Pixels of the view that no longer hold the host's colour.
    int Overdrawn() const {
        MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<uint8_t> rgba(static_cast<size_t>(kPixels) * kPixels * 4);
        glReadPixels(0, 0, kPixels, kPixels, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int overdrawn = 0;
        for (size_t p = 0; p < rgba.size(); p += 4)
            for (int c = 0; c < 4; ++c)
                if (std::abs(rgba[p + c] - kViewBytes[c]) > 2) {
                    ++overdrawn;
                    break;
                }
        return overdrawn;
    }
};

// Two squares that cover the quarters u, v < 0.5 and u, v > 0.5 of texture space, picked in
// texture space into the host's face-ID image; the engine shares the view's context.
struct PickingHost {
    PickingHost() : record(std::make_unique<RenderRecord>()), engine(new GLEngineProbe) {
        const int32_t grey = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.25f, 0.25f), grey);
        scene.AddMesh(BridgeSceneKit::Quad(0.5f, 0.5f, 0.0f, 0.75f, 0.75f), grey);
        scene.Finish();
        scenePointer = scene.Scene();
        faceIDs.assign(static_cast<size_t>(kPixels) * kPixels * 4, kUntouched);

        RenderState& state = record->state;
        InitializeRenderState(state);
        InitializeRenderSettings(state.settings);
        record->sceneSlot = &scenePointer;
        record->displayList = scene.List();
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, false);
        state.pixelAspectRatio = 1.0f;
        state.ownTarget = 1;
        state.hostGLStatus = 1;
        state.screenDepthWidth = state.screenDepthHeight = kPixels;
        state.flushHint = 1;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.textureContext = &textureContext;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivFaceStyle::FaceIDs;
        state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        state.canvasRect = {0, 0, kPixels, kPixels};

        RenderDrawBuffer& b = record->destination;
        b.rowBytes = kPixels * 4;
        b.imageHeight = b.imageWidth = kPixels;
        b.tileRect = b.documentRect = {0, 0, kPixels, kPixels};
        b.bitsPerChannel = 8;
        RenderDrawBuffer& ids = state.faceIDReadback;
        ids.pixels = faceIDs.data();
        ids.rowBytes = kPixels * 4;
        ids.imageHeight = ids.imageWidth = kPixels;
        ids.tileRect = ids.documentRect = {0, 0, kPixels, kPixels};
        ids.bitsPerChannel = 8;
    }
    ~PickingHost() { engine.reset(); }
    PickingHost(const PickingHost&) = delete;
    PickingHost& operator=(const PickingHost&) = delete;

    bool Prepare() {
        engine->BindRenderRecord(record.get());
        int error = kKivNoError;
        return engine->Initialize(error) && error == kKivNoError;
    }
    int Render() {
        std::fill(faceIDs.begin(), faceIDs.end(), kUntouched);
        view.Clear();
        engine->BindRenderRecord(record.get());
        int error = kKivNoError;
        engine->RenderToPixelBuffer(error, 0.0f);
        return error;
    }
    bool Untouched() const {
        return std::all_of(faceIDs.begin(), faceIDs.end(),
                           [](uint8_t b) { return b == kUntouched; });
    }

    HostView view;  // made current before the engine, gone after it
    BridgeSceneKit::HostScene scene;
    KivScene* scenePointer = nullptr;
    std::vector<uint8_t> faceIDs;
    int textureContext = 0;
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<GLEngineProbe> engine;
};

TEST(KivGLEngineUVPicking, PickingWithoutTheExtraBufferFailsAndLeavesTheHostsImagesAlone) {
    PickingHost host;
    ASSERT_TRUE(host.view.Usable());
    ASSERT_TRUE(host.Prepare());
    ASSERT_EQ(host.Render(), kKivNoError);
    ASSERT_EQ(host.Render(), kKivNoError);
    const std::vector<uint8_t> clean = host.faceIDs;
    // Each square covers a quarter of the image with the codes of its two faces, opaque.
    ASSERT_GT(std::count_if(clean.begin(), clean.end(), [](uint8_t b) { return b != 0; }),
              kPixels * kPixels / 4);
    EXPECT_EQ(host.view.Overdrawn(), 0) << "picking draws into its own target";

    // Another user holds the buffer.
    ASSERT_NE(host.engine->AcquireReusableExtraBuffer(), nullptr);
    EXPECT_EQ(host.Render(), kKivErrOutOfMemory);
    EXPECT_TRUE(host.Untouched()) << "no face IDs without the face-ID target";
    EXPECT_EQ(host.view.Overdrawn(), 0) << "nor ids drawn into the host's view";

    host.engine->ReleaseReusableExtraBuffer();
    ASSERT_EQ(host.Render(), kKivNoError);
    EXPECT_EQ(host.faceIDs, clean);
    EXPECT_EQ(host.view.Overdrawn(), 0);
}

}  // namespace
