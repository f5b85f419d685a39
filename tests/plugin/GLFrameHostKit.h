#pragma once
// What the tests of OpenGL frames through the entry function share: a host scene that the
// test builds, bound to a test host's record as a host binds a 3D layer for OpenGL frames (the
// engine's own target and context, no screen depth buffer, the shader sources of the
// resource folder, a texture context, the default camera around the scene, Solid faces at
// interactive quality), and a pixel block whose first byte is 16-byte aligned. The test sets
// the destination's sizes, tile and document rectangles and everything else it varies.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/source/KivAlloc.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/PluginHost.h"

// A blue ground plane of half size 8 at y = 0 that reflects (0.8) and catches shadows
// without casting them: the frame's planar reflection and shadow catcher.
inline void AddReflectingShadowCatcherGround(BridgeSceneKit::HostScene& scene) {
    const int32_t mirror = scene.AddMaterial("mirror", {0.2f, 0.2f, 0.8f});
    KivMaterial& m = *scene.Material(mirror);
    m.groundPlane = 1;
    m.reflectivity = 0.8f;
    m.specular = {1.0f, 1.0f, 1.0f};
    KivMesh* ground = scene.AddMesh(BridgeSceneKit::Floor(8.0f, 0.0f), mirror);
    ground->kind = KivMeshKind::GroundPlane;
    ground->catchesShadows = 1;
    ground->castsShadows = 0;
}

struct GLFrameHostBase {
    GLFrameHostBase() = default;
    ~GLFrameHostBase() {
        RenderState& state = host.record->state;
        if (state.tileStats.activeTiles != nullptr) KivMemoryFree(state.tileStats.activeTiles);
    }
    GLFrameHostBase(const GLFrameHostBase&) = delete;
    GLFrameHostBase& operator=(const GLFrameHostBase&) = delete;

    // Binds the finished scene and gives the destination `bytes` bytes of pixels filled with
    // `fill`; the record's state, for the test's own settings.
    RenderState& BindFinishedScene(std::size_t bytes, uint8_t fill) {
        scenePointer = scene.Scene();
        pixels.assign(bytes + 16, fill);
        RenderRecord& record = *host.record;
        RenderState& state = record.state;
        record.sceneSlot = &scenePointer;
        record.displayList = scene.List();
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, false);
        state.pixelAspectRatio = 1.0f;
        state.shadowQuality = 3;
        state.ownTarget = 1;
        state.screenDepthWidth = kKivNoScreenDepthWidth;
        state.resourceProvider = kivtest::ServeResourceFolder;
        state.textureContext = &textureContext;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        record.destination.pixels =
            pixels.data() + (16 - reinterpret_cast<uintptr_t>(pixels.data()) % 16) % 16;
        return state;
    }

    BridgeSceneKit::HostScene scene;
    KivScene* scenePointer = nullptr;
    TestHost host;
    int textureContext = 0;
    std::vector<uint8_t> pixels;
};
