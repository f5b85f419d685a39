#pragma once
// What the PluginMain tests of on-canvas controls share: a closed box to select, and a host
// whose finished scene is bound to its record for frames with controls: the engine's own
// target, a camera at an eye looking at the origin with y up, a screen depth size of the
// frame's (so that the engine has its extra buffer for the face-ID pass), the resource
// folder, Solid faces at interactive quality, the canvas, a frame buffer whose first byte is
// 16-byte aligned (or none, for frames into the host's own view) and a face-ID image of the
// same size. The test builds the scene before binding and sets the overlay's own settings.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/source/KivCamera.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/plugin/PluginHost.h"

namespace kivtest {

// A closed box from low to high, its faces outwards.
inline BridgeSceneKit::MeshShape OverlayBox(const BridgeSceneKit::Float3& low,
                                            const BridgeSceneKit::Float3& high) {
    BridgeSceneKit::MeshShape box;
    for (int i = 0; i < 8; ++i)
        box.positions.push_back(
            {i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1], i & 4 ? high[2] : low[2]});
    box.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                     {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return box;
}

struct OverlayHostBase {
    OverlayHostBase() = default;
    OverlayHostBase(const OverlayHostBase&) = delete;
    OverlayHostBase& operator=(const OverlayHostBase&) = delete;

    // Finishes the scene and binds it, the frame width × height pixels; withPixels false
    // leaves the destination without pixels.
    void BindForOverlays(int width, int height, const std::array<float, 3>& eye, float fieldOfView,
                         bool withPixels = true) {
        scene.Finish();
        scenePointer = scene.Scene();
        frame.assign(static_cast<size_t>(width) * height * 4 + 16, 0);
        faceIDs.assign(static_cast<size_t>(width) * height * 4, 0);

        RenderRecord& record = *host.record;
        RenderState& state = record.state;
        record.sceneSlot = &scenePointer;
        record.displayList = scene.List();
        state.groundPlaneBox = scene.Box();
        KivCalculateDefaultCamera(scene.Box(), state, false);
        KivCamera camera;
        std::memcpy(camera.eye, eye.data(), sizeof camera.eye);
        camera.fieldOfView = fieldOfView;
        KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        state.pixelAspectRatio = 1.0f;
        state.ownTarget = 1;
        state.screenDepthWidth = width;
        state.screenDepthHeight = height;
        state.flushHint = 1;
        state.resourceProvider = ServeResourceFolder;
        state.textureContext = &textureContext;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivFaceStyle::Smooth;
        state.renderQuality = KivRenderQuality::InteractiveLow;
        state.canvasRect = {0, 0, height, width};

        RenderDrawBuffer& b = record.destination;
        b.pixels = withPixels
                       ? frame.data() + (16 - reinterpret_cast<uintptr_t>(frame.data()) % 16) % 16
                       : nullptr;
        b.rowBytes = width * 4;
        b.imageHeight = height;
        b.imageWidth = width;
        b.tileRect = b.documentRect = {0, 0, height, width};
        b.bitsPerChannel = 8;

        RenderDrawBuffer& ids = state.faceIDReadback;
        ids.pixels = faceIDs.data();
        ids.rowBytes = width * 4;
        ids.imageHeight = height;
        ids.imageWidth = width;
        ids.tileRect = ids.documentRect = {0, 0, height, width};
        ids.bitsPerChannel = 8;
    }

    // The display-list node that places mesh, or null.
    KivDisplayListNode* NodeOf(const KivMesh* mesh) {
        std::vector<KivDisplayListNode*> stack = {scene.List()->root};
        while (!stack.empty()) {
            KivDisplayListNode* node = stack.back();
            stack.pop_back();
            if (node == nullptr) continue;
            if (node->kind == KivNodeKind::Mesh && node->mesh == mesh) return node;
            stack.push_back(node->firstChild);
            stack.push_back(node->nextSibling);
        }
        return nullptr;
    }

    RenderState& State() { return host.record->state; }

    BridgeSceneKit::HostScene scene;
    KivScene* scenePointer = nullptr;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> faceIDs;
    int textureContext = 0;
    TestHost host;
};

}  // namespace kivtest
