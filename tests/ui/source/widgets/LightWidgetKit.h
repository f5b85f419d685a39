#pragma once
// What the light-widget tests share: the host's offscreen buffer (a texture and framebuffer of
// our own), a projection state for the fixture's camera with a canvas-control array to record
// into, the entries recorded, and a PNG of the viewport for a developer to look at.

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "tests/platform/LookPNG.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace kivtest {

// A 512 × 512 RGBA texture with a framebuffer of its own, as the host gives the overlays.
class HostOffscreenBuffer {
  public:
    static constexpr uint32_t kPixels = 512;

    HostOffscreenBuffer() {
        glGenTextures(1, &mRecord.texture);
        glBindTexture(GL_TEXTURE_2D, mRecord.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPixels, kPixels, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &mRecord.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mRecord.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mRecord.texture,
                               0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        mRecord.width = kPixels;
        mRecord.height = kPixels;
    }
    ~HostOffscreenBuffer() {
        glDeleteFramebuffers(1, &mRecord.framebuffer);
        glDeleteTextures(1, &mRecord.texture);
    }
    HostOffscreenBuffer(const HostOffscreenBuffer&) = delete;
    HostOffscreenBuffer& operator=(const HostOffscreenBuffer&) = delete;

    KivPelagoOffscreenBuffer* Record() { return &mRecord; }

  private:
    KivPelagoOffscreenBuffer mRecord;
};

// The canvas-control entries of the array, which the array owns.
class RecordedStates {
  public:
    RecordedStates() = default;
    ~RecordedStates() {
        if (mArray.entries != nullptr) KivMemoryFree(mArray.entries);
    }
    RecordedStates(const RecordedStates&) = delete;
    RecordedStates& operator=(const RecordedStates&) = delete;

    KivCanvasControlStateArray* Array() { return &mArray; }
    size_t Count() const { return static_cast<size_t>(mArray.count); }
    const KivCanvasControlState& operator[](size_t i) const { return mArray.entries[i]; }
    // The entries of one type, in recording order.
    std::vector<const KivCanvasControlState*> OfType(KivCanvasControlType type) const {
        std::vector<const KivCanvasControlState*> found;
        for (size_t i = 0; i < Count(); ++i)
            if (mArray.entries[i].type == static_cast<int32_t>(type)) found.push_back(&(*this)[i]);
        return found;
    }

  private:
    KivCanvasControlStateArray mArray;
};

// The viewport, opaque, as a PNG named name in the folder MARVANE_LOOK_DIR, when set.
inline void KeepViewportPNG(const std::string& name, int width, int height) {
    std::vector<uint8_t> rgba = ReadViewport(width, height);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    KeepLookPNG(name, rgba.data(), width, height, LookRows::BottomFirst);
}

}  // namespace kivtest

// The widget fixture with a projection state of its camera and viewport, device scale 1, the
// host's offscreen buffer and an array to record canvas-control states into.
class LightWidgetGL : public WidgetGL {
  protected:
    void SetUp() override {
        WidgetGL::SetUp();
        if (HasFatalFailure()) return;
        mBuffer = std::make_unique<kivtest::HostOffscreenBuffer>();
        mStates = std::make_unique<kivtest::RecordedStates>();
    }
    void TearDown() override {
        mBuffer.reset();
        mStates.reset();
        WidgetGL::TearDown();
    }

    // The camera of the fixture in the projection state (a view matrix of its own when given)
    // and in the GL stacks.
    void UseCameraInState(bool orthographic, const gml::Matrix4f* view = nullptr) {
        UseCamera(orthographic);
        mState = KivOverlayProjectionState{};
        mState.fViewMatrix = view != nullptr ? *view : CameraView();
        mState.fInverseViewMatrix = gml::Inverse(mState.fViewMatrix);
        mState.fProjectionViewMatrix = mViewProjection;
        mState.fInverseProjectionViewMatrix = mInverseViewProjection;
        for (int k = 0; k < 4; ++k)
            mState.fViewport[k] = mViewport[k];
        mState.fOverlaySettings.deviceScale = 1.0f;
        mState.fOverlaySettings.offscreenBuffer = mBuffer->Record();
        mState.fCanvasControlStates = mStates->Array();
        // As the overlays leave them: the camera's projection and its view as the model-view.
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, mViewProjection * mState.fInverseViewMatrix);
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, mState.fViewMatrix);
    }
    static gml::Matrix4f CameraView() {
        gml::Matrix4f view;
        KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0),
                               gml::Direction(0, 1, 0));
        return view;
    }

    std::unique_ptr<kivtest::HostOffscreenBuffer> mBuffer;
    std::unique_ptr<kivtest::RecordedStates> mStates;
    KivOverlayProjectionState mState;
};
