#pragma once
// A host in miniature for whole ray-traced passes through the bridge, built the way a host
// must build a frame: the scene with the scene layer's own functions (meshes with distinct
// 36-character ids, visible faces and all four index arrays, materials, lights, then
// KivPrepareSceneData and KivGenerateMeshBoundingBoxes), a display list with a group root,
// one mesh node per mesh and one light node per light carrying the light's orientation, the
// scene data source over both, and a render state with a 32-bit float draw buffer.
//
//   BridgeSceneKit::HostScene scene;
//   scene.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -5.0f), scene.AddMaterial("grey"));
//   scene.Finish();
//   BridgeSceneKit::HostFrame frame(64, 64);
//   frame.PlaceCamera({0, 0, 0});
//   KivRayTracer bridge;
//   frame.Pass(bridge, scene);               // the whole canvas as one tile
//   float alpha = frame.Pixel(10, 20)[3];
//   frame.Keep("wall.png");                // into MARVANE_LOOK_DIR, when set
//
// World units are arbitrary; y is up and the camera looks along -z. Pixels are RGBA floats,
// row 0 at the top.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/KivRayTracer.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneBoxes.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivSceneEdits.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivScenePreparation.h"
#include "scene/source/KivSceneRecord.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/platform/LookPNG.h"

namespace BridgeSceneKit {

using Float3 = std::array<float, 3>;
using Triangle = std::array<int32_t, 3>;

struct MeshShape {
    std::vector<Float3> positions;
    std::vector<Triangle> triangles;  // counter-clockwise seen from the front
};

// A rectangle facing +z at depth z, centred on (cx, cy).
inline MeshShape Quad(float width, float height, float z, float cx = 0.0f, float cy = 0.0f) {
    const float w = width * 0.5f, h = height * 0.5f;
    return {{{cx - w, cy - h, z}, {cx + w, cy - h, z}, {cx + w, cy + h, z}, {cx - w, cy + h, z}},
            {{0, 1, 2}, {0, 2, 3}}};
}

// A rectangle facing +y at height y, spanning x and z.
inline MeshShape Floor(float size, float y, float cz = 0.0f) {
    const float s = size * 0.5f;
    return {{{-s, y, cz + s}, {s, y, cz + s}, {s, y, cz - s}, {-s, y, cz - s}},
            {{0, 1, 2}, {0, 2, 3}}};
}

// The host's backdrop image as the background tests name it: layer 5, "backdrop".
constexpr int32_t kBackdropLayer = 5;
constexpr const char* kBackdropName = "backdrop";

inline KivMarvaneTextureKey BackdropKey() {
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(kBackdropLayer, kBackdropName);
    return key;
}

// Makes the material the ground plane that carries the backdrop as its sphere-environment map,
// which is how a host hands the ray tracer a background image.
inline void MakeBackdropGround(KivMaterial& material) {
    material.groundPlane = 1;
    KivTextureMatProp& map = material.maps[KivTexturePurpose::SphereEnvironment];
    std::strcpy(map.path, "/images/backdrop.png");
    map.layerID = kBackdropLayer;
    std::strcpy(map.textureName, kBackdropName);
}

// A texture-size callback for render states whose host callbacks only need to be there.
inline int16_t HostHasSizes(const KivMarvaneTextureKey&, RenderDrawBuffer*, void*) {
    return 0;
}

class HostScene {
  public:
    HostScene() : mScene(KivCreateAndInitializeScene()) {}
    ~HostScene() {
        if (mScene != nullptr) KivKillScene(mScene);
    }
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    // A material with the given diffuse colour; its index in the scene's materials.
    int32_t AddMaterial(const char* name, KivColor diffuse = {0.8f, 0.8f, 0.8f}) {
        KivMaterial* material = KivCreateMaterial();
        std::snprintf(material->name, sizeof material->name, "%s", name);
        NextID(material->uniqueID);
        material->diffuse = diffuse;
        material->ambient = {0.0f, 0.0f, 0.0f};
        material->specular = {0.0f, 0.0f, 0.0f};
        mScene->materials.push_back(material);
        return static_cast<int32_t>(mScene->materials.size() - 1);
    }
    KivMaterial* Material(int32_t index) { return mScene->materials[index]; }

    // Planar texture coordinates over x and y; one index per corner for every attribute.
    KivMesh* AddMesh(const MeshShape& shape, int32_t material) {
        const auto vertexCount = static_cast<int32_t>(shape.positions.size());
        const auto faceCount = static_cast<int32_t>(shape.triangles.size());
        KivMesh* mesh =
            KivMesh::CreateAndInitializeMesh("mesh", vertexCount, faceCount, vertexCount, 0, 0, 0);
        NextID(mesh->uniqueID);
        for (int32_t v = 0; v < vertexCount; ++v) {
            std::memcpy(mesh->vertices[v], shape.positions[v].data(), sizeof(float[3]));
            mesh->uvs[v][0] = shape.positions[v][0];
            mesh->uvs[v][1] = shape.positions[v][1];
        }
        for (int32_t f = 0; f < faceCount; ++f) {
            KivFace& face = mesh->faces[f];
            auto* corners = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
            std::memcpy(corners, shape.triangles[f].data(), sizeof(int32_t[3]));
            face.cornerCount = 3;
            face.vertexIndices = corners;
            face.normalIndices = face.uvIndices = face.colorIndices = corners;
            face.flags = KivFaceFlags::Visible;
            face.materialIndex = material;
        }
        mScene->meshes.push_back(mesh);
        return mesh;
    }

    KivLight* AddLight(KivLightKind kind, Float3 position, Float3 target,
                       float shadowSoftness = 0.0f, float intensity = 1.0f) {
        KivLight* light = KivCreateLight();
        std::snprintf(light->list.name, sizeof light->list.name, "light %zu", ++mLights);
        NextID(light->uniqueID);
        light->kind = kind;
        std::memcpy(light->position, position.data(), sizeof light->position);
        std::memcpy(light->target, target.data(), sizeof light->target);
        light->color[0] = light->color[1] = light->color[2] = 1.0f;
        light->intensity = intensity;
        light->shadowSoftness = shadowSoftness;
        light->on = 1;
        KivGenerateCoordinateSystemForLightSource(light, light->orientation);
        KivListAdd(KivListHead(mScene->lights), &light->list);
        return light;
    }

    // Preparation, boxes, the display list and the data source; default lights when none
    // was added.
    void Finish() {
        if (mLights == 0) KivAddDefaultLights(mScene);
        int code = 0;
        KivPrepareSceneData(code, mScene, 8, nullptr, false, true, false);
        ASSERT_EQ(code, 0);
        KivGenerateMeshBoundingBoxes(code, mScene);
        ASSERT_EQ(code, 0);
        mList.materials = mScene->materials;
        AddNode(KivNodeKind::Group, nullptr, kIdentity);
        for (KivMesh* mesh : mScene->meshes)
            AddNode(KivNodeKind::Mesh, mesh, kIdentity);
        for (KivLight* light = mScene->lights; light != nullptr; light = KivListNext(light)) {
            AddNode(KivNodeKind::Light, light, light->orientation);
        }
        mList.changed = 1;
        mSource = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
        mSource->UpdateWithKivDataStructures(&mList, mScene, 0);
    }

    KivScene* Scene() { return mScene; }
    KivDisplayList* List() { return &mList; }
    // The meshes in the order of the data source's placement keys, the order in which the
    // bridge numbers their faces.
    std::vector<const KivMesh*> MeshesInKeyOrder() const {
        std::vector<std::pair<std::string, const KivMesh*>> keyed;
        for (const KivDisplayListNode& node : mNodes) {
            if (node.kind == KivNodeKind::Mesh) {
                keyed.emplace_back(GetNodeUniqueIDFromKivIDs(node.mesh, &node), node.mesh);
            }
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<const KivMesh*> meshes;
        for (const auto& [key, mesh] : keyed)
            meshes.push_back(mesh);
        return meshes;
    }
    boost::shared_ptr<const TulISceneDataSource> Source() const { return mSource; }
    const KivBoundingBox& Box() const { return mScene->boundingBox; }

  private:
    static constexpr KivLegacyMatrix kIdentity = {{1.0f, 0.0f, 0.0f, 0.0f},
                                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                                  {0.0f, 0.0f, 1.0f, 0.0f},
                                                  {0.0f, 0.0f, 0.0f, 1.0f}};

    void NextID(char* out) {
        char text[40];
        std::snprintf(text, sizeof text, "6b697473-6365-4e65-8000-%012llx",
                      static_cast<unsigned long long>(++mSerial));
        std::memcpy(out, text, 36);
    }

    KivDisplayListNode* AddNode(KivNodeKind kind, void* object, const KivLegacyMatrix& matrix) {
        KivDisplayListNode& node = mNodes.emplace_back();
        node.kind = kind;
        node.object = object;
        node.timestamp = ++mSerial;
        std::memcpy(node.matrix, matrix, sizeof(KivLegacyMatrix));
        NextID(node.uniqueID);
        if (mList.root == nullptr) {
            mList.root = &node;
        } else {
            KivDisplayListNode** link = &mList.root->firstChild;
            while (*link != nullptr)
                link = &(*link)->nextSibling;
            *link = &node;
        }
        return &node;
    }

    KivScene* mScene = nullptr;
    KivDisplayList mList;
    std::deque<KivDisplayListNode> mNodes;
    boost::shared_ptr<KivSceneDataSourceAdapterImplementation> mSource;
    uint64_t mSerial = 0;
    size_t mLights = 0;
};

// One view of width × height pixels: a render state (final-quality ray trace, pixel aspect
// 1, vertical field of view fieldOfView) and the host's whole image, 16-byte aligned RGBA
// floats.
class HostFrame {
  public:
    HostFrame(int width, int height, float fieldOfView = 40.0f)
        : mWidth(width), mHeight(height), mImage(static_cast<size_t>(width) * height * 4 + 4) {
        state->settings = KivRenderSettings();
        state->settings.faceStyle = KivFaceStyle::RayTraced;
        state->settings.illuminationValue = 1;
        state->fieldOfView = fieldOfView;
        state->pixelAspectRatio = 1.0f;
        state->shadowQuality = 3;
        state->ownTarget = 1;
        state->renderQuality = KivRenderQuality::Final;
        for (int i = 0; i < 4; ++i)
            mCamera[i][i] = 1.0f;
    }
    ~HostFrame() {
        if (state->tileStats.activeTiles != nullptr) KivMemoryFree(state->tileStats.activeTiles);
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // The camera at position, looking along -z, y up.
    void PlaceCamera(Float3 position) {
        mCamera[3][0] = position[0];
        mCamera[3][1] = position[1];
        mCamera[3][2] = position[2];
    }
    const float (&Camera() const)[4][4] { return mCamera; }

    // The whole image as one tile, or the tile (top, left, bottom, right) in a buffer of its
    // own whose rows are copied into the image at the row bytes that the bridge wrote back.
    bool Pass(KivRayTracer& bridge, HostScene& scene, KivVRect tile = {},
              unsigned char (*progress)(int, int) = nullptr) {
        if (tile.right == 0 && tile.bottom == 0) tile = {0, 0, mHeight, mWidth};
        const int w = tile.right - tile.left;
        const int h = tile.bottom - tile.top;
        std::vector<float>& pixels = TileStorage(tile);
        RenderDrawBuffer buffer;
        buffer.pixels = reinterpret_cast<uint8_t*>(Aligned(pixels) + (misaligned ? 2 : 0));
        buffer.rowBytes = w * 16;
        buffer.imageHeight = mHeight;
        buffer.imageWidth = mWidth;
        buffer.tileRect = tile;
        buffer.documentRect = {0, 0, mHeight, mWidth};
        buffer.bitsPerChannel = 32;
        lastBuffer = buffer;
        const KivClipPlane noClipPlane;
        const bool result = bridge.DoRaytrace(
            scene.Source(), scene.Scene(), scene.List(), &state->settings, buffer, state.get(),
            mCamera, scene.Box(), noClipPlane, cameraStereo, 0.0f, 0.0f, false, nullptr, progress,
            nullptr, nullptr, boost::weak_ptr<const TulGLCachedTexture>(), nullptr, printSettings,
            KivColor{});
        lastBuffer = buffer;
        // Face-ID rows are narrower than float rows: copy what the rows hold.
        const size_t rowLength =
            std::min<size_t>(std::abs(buffer.rowBytes), static_cast<size_t>(w) * 16);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = buffer.pixels + static_cast<ptrdiff_t>(y) * buffer.rowBytes;
            std::memcpy(&mImage[(static_cast<size_t>(tile.top + y) * mWidth + tile.left) * 4], row,
                        rowLength);
        }
        return result;
    }

    // The mean of count passes of the whole image. A pass puts one jittered sample in a
    // pixel, and the workers take the tiles in no fixed order, so a pass's sides of a
    // pixel-wide line move by up to a pixel from run to run; the mean settles them.
    bool MeanOfPasses(KivRayTracer& bridge, HostScene& scene, int count) {
        std::vector<float> sum(mImage.size(), 0.0f);
        for (int pass = 0; pass < count; ++pass) {
            if (!Pass(bridge, scene)) return false;
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += mImage[i];
        }
        for (size_t i = 0; i < sum.size(); ++i)
            mImage[i] = sum[i] / static_cast<float>(count);
        return true;
    }

    const float* Pixel(int x, int y) const {
        return &mImage[(static_cast<size_t>(y) * mWidth + x) * 4];
    }
    const std::vector<float>& Image() const { return mImage; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    // Writes the image as an 8-bit PNG named name into the folder MARVANE_LOOK_DIR, when set,
    // for a developer to look at; bgra for the pixels of a pass that is not progressive.
    void Keep(const std::string& name, bool bgra = false) const {
        std::vector<uint8_t> rgba(static_cast<size_t>(mWidth) * mHeight * 4, 255);
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const float v = std::clamp(Pixel(x, y)[bgra ? 2 - c : c], 0.0f, 1.0f);
                    rgba[(static_cast<size_t>(y) * mWidth + x) * 4 + c] =
                        static_cast<uint8_t>(v * 255.0f + 0.5f);
                }
        kivtest::KeepLookPNG(name, rgba.data(), mWidth, mHeight);
    }

    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    RenderDrawBuffer lastBuffer;
    bool misaligned = false;    // tile buffers 8 bytes past a 16-byte boundary
    bool cameraStereo = false;  // as the engine asks for a material preview
    const KivPrintSettings* printSettings = nullptr;  // the record's, during a print preview

  private:
    // The pixels of a tile's own buffer persist between the passes of a render, as a
    // host's tile buffers do.
    std::vector<float>& TileStorage(const KivVRect& tile) {
        for (auto& [rect, pixels] : mTiles) {
            if (std::memcmp(&rect, &tile, sizeof tile) == 0) return pixels;
        }
        const size_t count =
            static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top) * 4;
        mTiles.emplace_back(tile, std::vector<float>(count + 8, 0.0f));
        return mTiles.back().second;
    }
    static float* Aligned(std::vector<float>& v) {
        auto address = reinterpret_cast<uintptr_t>(v.data());
        return v.data() + ((16 - address % 16) % 16) / sizeof(float);
    }

    int mWidth;
    int mHeight;
    std::vector<float> mImage;
    std::deque<std::pair<KivVRect, std::vector<float>>> mTiles;
    float mCamera[4][4] = {};
};

}  // namespace BridgeSceneKit
