#pragma once
// The overlay renderer's test kit: the GL scene renderer's scene kit (a cached host scene,
// its renderer and camera), an engine bound to the scene's record with that camera as its
// centre camera, the overlay renderer of both, and a square offscreen target. The overlay's
// projection is set from the camera, as the host's record would give it.
//
// Label images come from LabelImageHost: any name beginning "@@@" is an image of
// kLabelWidth x kLabelHeight pixels in four quadrants (top left red, top right green, bottom
// left blue, bottom right white) so that a test can tell how a label lies on screen; any
// other ".png" name (an icon) is an opaque yellow square of kIconPixels; other names are
// served from the resources/ folder.

#include <GL/glew.h>

#include <boost/make_shared.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace overlaytest {

inline constexpr int32_t kLabelWidth = 32;
inline constexpr int32_t kLabelHeight = 16;
inline constexpr int32_t kIconPixels = 16;

enum class Quadrant { TopLeft, TopRight, BottomLeft, BottomRight, None };

inline std::array<uint8_t, 4> QuadrantColour(Quadrant q) {
    switch (q) {
        case Quadrant::TopLeft:
            return {255, 0, 0, 255};
        case Quadrant::TopRight:
            return {0, 255, 0, 255};
        case Quadrant::BottomLeft:
            return {0, 0, 255, 255};
        case Quadrant::BottomRight:
            return {255, 255, 255, 255};
        default:
            return {0, 0, 0, 0};
    }
}

// The quadrant a drawn pixel shows, by its dominant channels.
inline Quadrant QuadrantOf(const uint8_t* rgba) {
    if (rgba[3] < 128) return Quadrant::None;
    const bool r = rgba[0] > 160, g = rgba[1] > 160, b = rgba[2] > 160;
    if (r && g && b) return Quadrant::BottomRight;
    if (r && !g && !b) return Quadrant::TopLeft;
    if (!r && g && !b) return Quadrant::TopRight;
    if (!r && !g && b) return Quadrant::BottomLeft;
    return Quadrant::None;
}

struct LabelImageHost {
    static std::vector<std::string>& Requests() {
        static std::vector<std::string> requests;
        return requests;
    }
    static int16_t Provide(const char* name, char* destination, int32_t size) {
        const std::string text = name != nullptr ? name : "";
        const bool label = text.rfind("@@@", 0) == 0;
        const bool icon = !label && text.size() > 4 && text.substr(text.size() - 4) == ".png";
        if (!label && !icon) return kivtest::ServeResourceFolder(name, destination, size);
        if (size != static_cast<int32_t>(sizeof(RenderDrawBuffer))) return -43;
        Requests().push_back(text);
        const int32_t width = label ? kLabelWidth : kIconPixels;
        const int32_t height = label ? kLabelHeight : kIconPixels;
        auto* pixels = static_cast<uint8_t*>(KIV_ALLOC(uint64_t{4} * width * height + 4, true));
        const std::array<uint8_t, 4> yellow = {255, 255, 0, 255};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const bool top = y < height / 2, left = x < width / 2;
                const Quadrant q = top ? (left ? Quadrant::TopLeft : Quadrant::TopRight)
                                       : (left ? Quadrant::BottomLeft : Quadrant::BottomRight);
                std::memcpy(pixels + 4 * (y * width + x),
                            label ? QuadrantColour(q).data() : yellow.data(), 4);
            }
        auto& record = *reinterpret_cast<RenderDrawBuffer*>(destination);
        record = RenderDrawBuffer{};
        record.pixels = pixels;
        record.rowBytes = 4 * width;
        record.imageWidth = width;
        record.imageHeight = height;
        record.tileRect = KivVRect{0, 0, height, width};
        const int16_t rgba[4] = {0, 1, 2, 3};
        std::memcpy(record.channelPositions, rgba, sizeof rgba);
        record.bitsPerChannel = 8;
        return 0;
    }
};

class OverlayTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(LabelImageHost::Provide);
        LabelImageHost::Requests().clear();
    }
    void TearDown() override {
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }
    KivResourceProviderCallback mPreviousProvider = nullptr;
};

// A scene, its renderer and camera, an engine and the overlay renderer over them.
class OverlayScene {
  public:
    explicit OverlayScene(int32_t size = rendertest::kTargetPixels) : mSize(size) {
        RenderState& state = Record().state;
        state.printUnits.length = 1.0;
        state.printUnits.unit = kKivUnitMillimetres;
        state.canvasRect = KivVRect{0, 0, size, size};
        state.resourceProvider = LabelImageHost::Provide;  // the engine installs it
        Record().overlaySettings.deviceScale = 1.0f;
    }
    ~OverlayScene() {
        if (overlay != nullptr) overlay->ReleaseGPUResources();
        overlay.reset();
        engine.reset();
        target.reset();
    }
    OverlayScene(const OverlayScene&) = delete;
    OverlayScene& operator=(const OverlayScene&) = delete;

    RenderRecord& Record() { return *kit.host.record; }
    RenderState& State() { return Record().state; }
    KivOverlayRenderSettings& Settings() { return Record().overlaySettings; }

    // Caches the scene and places the camera at position (perspective, or orthographic of
    // that height), then makes the engine and the overlay.
    void Prepare(const KivPosition& position, bool orthographic, float orthographicHeight,
                 float nearPlane = 1.0f, float farPlane = 60.0f) {
        kit.Prepare(orthographic, orthographicHeight);
        camera().AdjustBase3DLayerSize(KivVPoint{mSize, mSize});
        camera().AdjustTileRect(KivVRect{0, 0, mSize, mSize});
        float stereoOffset = 0.0f;
        camera().UpdateCamera(kit.host.adapter->SceneGeometries(), kit.sceneBox, position,
                              orthographic, orthographicHeight, 40.0f, stereoOffset, 1.0f, false);
        camera().SetNearFarPlanes(nearPlane, farPlane);
        camera().SetOpenGLCamera(false, true);  // rebuilds the matrices with those planes
        State().camera = position;
        scene = &kit.host.scene;
        Record().sceneSlot = &scene;
        Record().displayList = &kit.host.host.List();
        engine = std::make_unique<GLEngineProbe>();
        engine->BindRenderRecord(&Record());
        engine->fFrame.fCameras.fCenterCamera = kit.camera;
        overlay = std::make_unique<KivGLOverlayRenderer>(engine.get(), &kit.renderer);
        target = std::make_unique<rendertest::OffscreenTarget>(mSize);
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        mFramebuffer = static_cast<GLuint>(framebuffer);
        Refresh();
    }

    // The record's settings and the camera into the overlay's projection, as each pass.
    void Refresh() {
        overlay->UpdateOverlayStateWithRenderRecord(&Record());
        KivOverlayProjectionState& p = overlay->ControlsProjectionState();
        p.fModelMatrix = p.fInverseModelMatrix = gml::Matrix4f::Identity();
        p.fViewMatrix = camera().GetModelViewMatrixSSE();
        p.fInverseViewMatrix = gml::Inverse(p.fViewMatrix);
        p.fProjectionViewMatrix = WorldToClip();
        p.fInverseProjectionViewMatrix = gml::Inverse(p.fProjectionViewMatrix);
        p.fViewport[0] = p.fViewport[1] = 0;
        p.fViewport[2] = p.fViewport[3] = mSize;
    }

    TulCamera& camera() { return *kit.camera; }
    gml::Matrix4f WorldToClip() const {
        return kit.camera->GetTileProjectionMatrixSSE() * kit.camera->GetModelViewMatrixSSE();
    }
    // Window position (GL rows from the bottom) of a world point under the tile projection.
    gml::Vector4f Window(const gml::Vector4f& world) const {
        const gml::Vector4f clip = WorldToClip() * world;
        const gml::Vector4f ndc = clip / clip[3];
        return gml::Vector4f((ndc[0] + 1.0f) * 0.5f * mSize, (ndc[1] + 1.0f) * 0.5f * mSize, ndc[2],
                             1.0f);
    }
    int32_t Size() const { return mSize; }
    // The target bound again (image uploads bind their own framebuffers), its viewport set
    // and cleared.
    void BindAndClear() {
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        RCONTEXT()->SetViewport(0, 0, mSize, mSize);
        glViewport(0, 0, mSize, mSize);
        target->Clear();
    }

    rendertest::RendererScene kit;
    std::unique_ptr<rendertest::OffscreenTarget> target;  // bound from Prepare on
    KivScene* scene = nullptr;
    std::unique_ptr<GLEngineProbe> engine;
    std::unique_ptr<KivGLOverlayRenderer> overlay;

  private:
    int32_t mSize;
    GLuint mFramebuffer = 0;
};

}  // namespace overlaytest
