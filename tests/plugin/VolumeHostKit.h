#pragma once
// A volume document as a host lays it out for OpenGL frames through the entry function: slice
// z of kBallSlices is the grey image layer kBallFirstLayer + z, one channel, rows from the top,
// and together the slices hold a ball of full density in the middle of the box [-1, 1]^3. The
// scene is a stack of quads, two faces a slice, slice z in material z + 1 whose diffuse map
// names the layer; the host's texture callbacks serve the layers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/plugin/GLFrameHostKit.h"

namespace kivtest {

inline constexpr int kBallSlices = 8;
inline constexpr int32_t kBallFirstLayer = 100;

inline uint8_t BallDensity(int x, int y, int z) {
    const auto centred = [](int i) { return (i + 0.5f) / kBallSlices * 2.0f - 1.0f; };
    const float r2 = centred(x) * centred(x) + centred(y) * centred(y) + centred(z) * centred(z);
    return r2 < 0.5f ? 255 : 0;
}

inline int16_t BallLayerSize(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
    if (key.layerID < kBallFirstLayer || key.layerID >= kBallFirstLayer + kBallSlices) return -1;
    buffer->imageWidth = buffer->imageHeight = kBallSlices;
    buffer->bitsPerChannel = 8;
    buffer->rowBytes = kBallSlices;
    return 0;
}

// Rows of each whole layer that BallLayerPixels delivers: all of them unless a test asks for
// a host that cuts its layers short.
inline int& BallRowsDelivered() {
    static int rows = kBallSlices;
    return rows;
}

// The layer's pixels into the engine's buffer, or into one lent for the process's life when
// the engine gives none.
inline int16_t BallLayerPixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
    static std::vector<std::vector<uint8_t>> lent;
    const int z = key.layerID - kBallFirstLayer;
    if (z < 0 || z >= kBallSlices || buffer->bitsPerChannel != 8) return -1;
    const KivVRect& r = buffer->tileRect;
    const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
    const int left = whole ? 0 : r.left, top = whole ? 0 : r.top;
    const int width = whole ? kBallSlices : r.right - r.left,
              height = whole ? std::min(kBallSlices, BallRowsDelivered()) : r.bottom - r.top;
    if (whole) buffer->imageHeight = height;
    if (buffer->pixels == nullptr) {
        lent.emplace_back(static_cast<size_t>(width) * height);
        buffer->pixels = lent.back().data();
    }
    for (int row = 0; row < height; ++row) {
        const int memoryRow = buffer->rowBytes < 0 ? height - 1 - row : row;
        for (int column = 0; column < width; ++column) {
            const int x = left + column, y = top + row;
            buffer->pixels[memoryRow * width + column] =
                x < kBallSlices && y < kBallSlices ? BallDensity(x, y, z) : 0;
        }
    }
    return 0;
}

// Builds the ball's slices in the host's scene, binds it with a destination of width x height
// 8-bit pixels filled with fill, and switches volumes on: alpha blended, at full opacity, at
// interactive quality. The record's state, for the test's own settings.
inline RenderState& BindBallVolume(GLFrameHostBase& host, int width, int height, uint8_t fill) {
    BridgeSceneKit::HostScene& scene = host.scene;
    scene.AddMaterial("none");
    BridgeSceneKit::MeshShape slices;
    for (int z = 0; z < kBallSlices; ++z) {
        const int32_t material = scene.AddMaterial(("slice " + std::to_string(z)).c_str());
        KivTextureMatProp& map = scene.Material(material)->maps[KivTexturePurpose::Diffuse];
        std::snprintf(map.path, sizeof map.path, "slice %d", z);
        std::snprintf(map.textureName, sizeof map.textureName, "slice %d", z);
        map.layerID = kBallFirstLayer + z;
        const float depth = (z + 0.5f) / kBallSlices * 2.0f - 1.0f;
        const BridgeSceneKit::MeshShape quad = BridgeSceneKit::Quad(2.0f, 2.0f, depth);
        const auto first = static_cast<int32_t>(slices.positions.size());
        slices.positions.insert(slices.positions.end(), quad.positions.begin(),
                                quad.positions.end());
        for (const BridgeSceneKit::Triangle& t : quad.triangles)
            slices.triangles.push_back({first + t[0], first + t[1], first + t[2]});
    }
    KivMesh* mesh = scene.AddMesh(slices, 1);
    mesh->volume = 1;
    for (int f = 0; f < mesh->faceCount; ++f)
        mesh->faces[f].materialIndex = 1 + f / 2;
    scene.Finish();
    RenderState& state = host.BindFinishedScene(static_cast<size_t>(width) * height * 4, fill);
    state.textureSizeCallback = &BallLayerSize;
    state.texturePixelsCallback = &BallLayerPixels;
    state.renderQuality = KivRenderQuality::Interactive;
    state.settings.volumesOn = 1;
    state.settings.volumeStyle = KivVolumeStyle::AlphaBlended;
    state.settings.volumeOpacity = 1.0f;
    RenderDrawBuffer& b = host.host.record->destination;
    b.rowBytes = width * 4;
    b.imageHeight = height;
    b.imageWidth = width;
    b.tileRect = b.documentRect = {0, 0, height, width};
    b.bitsPerChannel = 8;
    return state;
}

}  // namespace kivtest
