/*
 * Drives the GPU resource cacher through whole frames without the real host or engine, so that a
 * test can change a scene and count what is requested again. CacherScene::CacheFrame brings the
 * scene adapter up to date, binds engine, state and scene to the cacher, walks the display list
 * and then synchronizes textures and shaders. Engine questions are answered by CacherEngine from
 * its public fields, texture requests by whichever provider is installed in the global
 * gTexProvider. CountingTextureHost installs itself there for its lifetime; CacherScene does not
 * create one, so a test with texture maps declares its own.
 */
#pragma once
// Fixtures of the GPU resource cacher's tests and benchmark:
//   - CountingTextureHost: the host's texture callbacks for a scope. A texture exists for
//     every layer id given a size; its texels are (layer, column, row, 255). It counts size
//     and pixel requests per layer and can refuse a layer's pixels.
//   - CacherEngine: the engine as the cacher sees it: the host record, a capability record
//     whose shrink factors it doubles when asked, four fixed preview lights and counters.
//   - CacherScene: a display list of strip meshes and materials with texture maps, its
//     scene adapter, the record and the engine, and CacheFrame, which calls the cacher in the
//     engine's per-frame order.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/RenderRecord.h"
#include "tests/scene/DisplayListBuilder.h"

namespace kivtest {

// The provider callbacks are static functions and find their instance through Active(), so only
// one host may live at a time: the destructor of a second one would clear the pointer, and the
// first one's callbacks would then dereference null.
class CountingTextureHost {
  public:
    // With refusePixels set, the size request still succeeds and only the pixel request fails; the
    // refused request is counted all the same.
    struct Layer {
        int32_t width = 4;
        int32_t height = 4;
        bool refusePixels = false;
        int sizeRequests = 0;
        int pixelRequests = 0;
    };

    // Both the provider's contents and the pointer to it are saved, since the constructor
    // overwrites the one in place and redirects the other. The destructor restores both.
    CountingTextureHost() : mSaved(gTexProvider), mSavedPointer(gHostTextureProvider) {
        Active() = this;
        gTexProvider.sizeCallback = &Size;
        gTexProvider.pixelsCallback = &Pixels;
        gTexProvider.context = nullptr;
        gHostTextureProvider = &gTexProvider;
    }
    ~CountingTextureHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
        Active() = nullptr;
    }
    CountingTextureHost(const CountingTextureHost&) = delete;
    CountingTextureHost& operator=(const CountingTextureHost&) = delete;

    // Calling this again for a known id changes its size but keeps its counters and its refusal.
    // The returned reference stays valid while further layers are added, as map nodes do not move.
    Layer& AddLayer(int32_t layer, int32_t width, int32_t height) {
        Layer& entry = layers[layer];
        entry.width = width;
        entry.height = height;
        return entry;
    }
    int SizeRequests() const {
        int total = 0;
        for (const auto& [id, layer] : layers)
            total += layer.sizeRequests;
        // Requests for ids without a layer belong to no entry, so they are added from their own
        // counter. Find raises it for size and pixel lookups alike.
        return total + unknownRequests;
    }
    int PixelRequests() const {
        int total = 0;
        for (const auto& [id, layer] : layers)
            total += layer.pixelRequests;
        return total;
    }
    // Resets the counters only, so that a test can measure the next frame alone; layers, sizes,
    // refusals and pixel memory remain.
    void ForgetRequests() {
        for (auto& [id, layer] : layers)
            layer.sizeRequests = layer.pixelRequests = 0;
        unknownRequests = 0;
    }

    std::map<int32_t, Layer> layers;
    int unknownRequests = 0;

  private:
    static CountingTextureHost*& Active() {
        static CountingTextureHost* active = nullptr;
        return active;
    }
    // Looks at the layer id alone; the key's other fields play no part. An unknown id is counted
    // and gives null, which both callbacks turn into -1.
    static Layer* Find(const KivMarvaneTextureKey& key) {
        auto& layers = Active()->layers;
        const auto found = layers.find(key.layerID);
        if (found != layers.end()) return &found->second;
        ++Active()->unknownRequests;
        return nullptr;
    }
    static int16_t Size(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
        Layer* layer = Find(key);
        if (layer == nullptr) return -1;
        ++layer->sizeRequests;
        buffer->imageWidth = layer->width;
        buffer->imageHeight = layer->height;
        buffer->bitsPerChannel = 8;
        // Four channels of one byte: a layer 4 texels wide has 16 row bytes.
        buffer->rowBytes = layer->width * 4;
        return 0;
    }
    static int16_t Pixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
        Layer* layer = Find(key);
        if (layer == nullptr) return -1;
        ++layer->pixelRequests;
        if (layer->refusePixels) return -1;
        const KivVRect& r = buffer->tileRect;
        // An all-zero tile rectangle asks for the whole image, whose size is then taken from the
        // buffer and not from the layer, so the caller must have filled it in.
        const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        const int32_t left = whole ? 0 : r.left, top = whole ? 0 : r.top;
        const int32_t width = whole ? buffer->imageWidth : r.right - r.left;
        const int32_t height = whole ? buffer->imageHeight : r.bottom - r.top;
        if (width < 1 || height < 1 || buffer->bitsPerChannel != 8) return -1;
        const int32_t stride = width * 4;
        // Without memory from the caller, the host allocates it and keeps it until its own
        // destruction, so pointers handed out earlier survive later requests.
        if (buffer->pixels == nullptr) {
            Active()->mMemory.emplace_back(static_cast<size_t>(stride) * height);
            buffer->pixels = Active()->mMemory.back().data();
        }
        for (int32_t row = 0; row < height; ++row) {
            // Negative row bytes mean bottom-up storage: with height 4, image row 0 goes to memory
            // row 3. Only the sign is used; lines are packed at width x 4 bytes.
            const int32_t memoryRow = buffer->rowBytes < 0 ? height - 1 - row : row;
            uint8_t* line = buffer->pixels + static_cast<ptrdiff_t>(memoryRow) * stride;
            for (int32_t column = 0; column < width; ++column) {
                // Column and row are positions in the full image, not in the tile: column 2 of a
                // tile with left 8 stores 10. Values wrap at 256, so layer 300 stores 44.
                const uint8_t values[4] = {static_cast<uint8_t>(key.layerID),
                                           static_cast<uint8_t>(left + column),
                                           static_cast<uint8_t>(top + row), 255};
                // channelPositions gives each channel's byte offset within the texel, so the
                // caller chooses the channel order.
                for (int k = 0; k < 4; ++k)
                    line[column * 4 + buffer->channelPositions[k]] = values[k];
            }
        }
        return 0;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
    std::deque<std::vector<uint8_t>> mMemory;
};

// Holds borrowed pointers to the record and display list, which CacherScene fills in. Tests steer
// the answers through the public fields and read the counters after a frame.
class CacherEngine : public KivIGLCacheEngine {
  public:
    CacherEngine() {
        // The engine's fixed preview lights: four white infinite lights, the first casting.
        static constexpr float kIntensities[4] = {0.85f, 0.45f, 0.3f, 0.3f};
        for (int i = 0; i < 4; ++i) {
            KivLight& light = previewLights[i];
            light.kind = KivLightKind::Infinite;
            light.intensity = kIntensities[i];
            light.castsShadows = i == 0 ? 1 : 0;
            for (float& c : light.color)
                c = 1.0f;
            // The list runs through nodes inside this object's own array, so a copied engine would
            // still link to the original's lights.
            light.list.next = i < 3 ? &previewLights[i + 1].list : nullptr;
        }
    }

    RenderRecord* BoundRenderRecord() const override { return record; }
    RenderState* BoundRenderState() const override {
        return record != nullptr ? &record->state : nullptr;
    }
    KivDisplayList* BoundDisplayList() const override { return displayList; }
    const KivHardwareSupportFlags* HardwareSupportFlags() const override { return &flags; }
    bool OpenGLUnavailable() const override { return false; }
    // Reports success each time and sets no upper limit: factors of 1 become 2, then 4.
    bool DoubleTextureShrinkFactors() override {
        ++shrinks;
        flags.fTextureShrinkFactor[0] *= 2;
        flags.fTextureShrinkFactor[1] *= 2;
        return true;
    }
    KivLight* GetDefault3DPrintingPreviewLightList() override { return &previewLights[0]; }
    bool GPUSkinningDisabled() const override { return skinningDisabled; }
    void ResetImageInterpolatorSourceImages() override { ++interpolatorResets; }
    void UpdateHardwareCapabilityFlag() override { ++capabilityReports; }

    RenderRecord* record = nullptr;
    KivDisplayList* displayList = nullptr;
    // CacheFrame hands the cacher this same object, so doubled shrink factors are visible to it at
    // once.
    KivHardwareSupportFlags flags;
    KivLight previewLights[4];
    bool skinningDisabled = false;
    int shrinks = 0;
    int interpolatorResets = 0;
    int capabilityReports = 0;
};

// The engine and the record point into the host's display list, so the scene must stay where it
// was built.
class CacherScene {
  public:
    CacherScene() {
        engine.record = record.get();
        engine.displayList = &host.List();
        record->displayList = &host.List();
        record->state.textureRequestFlag = 1;
    }

    // A material whose map of purpose names host layer `layer` (a negative layer: no map).
    KivMaterial* AddMaterial() { return host.AddMaterial(); }
    // The layer id is what CountingTextureHost looks up; the name fills both path and texture
    // name, cut to fit their arrays. The purpose indexes the maps unchecked.
    static void SetMap(KivMaterial& material, int purpose, int32_t layer, const char* name) {
        KivTextureMatProp& map = material.maps[purpose];
        std::snprintf(map.path, sizeof map.path, "%s", name);
        std::snprintf(map.textureName, sizeof map.textureName, "%s", name);
        map.layerID = layer;
    }
    static void RemoveMap(KivMaterial& material, int purpose) {
        material.maps[purpose] = KivTextureMatProp{};
    }
    // A strip of n triangles placed under the root, every face in material m.
    KivMesh* AddMesh(int triangles, int material) {
        KivMesh* mesh = host.NewMesh(triangles);
        for (int f = 0; f < mesh->faceCount; ++f)
            mesh->faces[f].materialIndex = material;
        host.AddMesh(host.Root(), mesh);
        return mesh;
    }

    // The engine's caching sequence of one frame, but for the preview-light switch (below).
    void CacheFrame(KivGLCacher& cacher) {
        // The cacher gets only a weak pointer to the adapter. Replacing the adapter ends the old
        // one, so BindScene must follow in the same frame.
        if (adapter->NeedsRebuild(&host.List(), &scene, 0))
            adapter = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
        adapter->UpdateWithKivDataStructures(&host.List(), &scene, 0);
        cacher.fHardwareFlags = &engine.flags;
        cacher.BindEngine(&engine);
        cacher.BindRenderState(&record->state);
        cacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
        cacher.UpdateMeshesInTileList();
        if (KivGLCachedBackground* background = cacher.CachedBackground())
            background->CacheBackgroundImages();
        // The engine's clearing of the preview-light switch before the walk is not repeated
        // here: a frame after a preview is tested through the engine, which must do it.
        const unsigned walk = cacher.WalkDisplayListAndCache(false);
        // The walk returns a bit mask. Changed data makes both the transparency analysis and the
        // face visibility in the vertex buffers stale.
        if ((walk & KivWalkResult::DataChanged) != 0) {
            cacher.fTransparencyDirty = true;
            cacher.GeometryCacher()->TagAllCachedVertexBuffersWithFaceVisibilityUpdate();
        }
        // A volume scene ends here, before any texture or shader work, with the transparency mark
        // dropped.
        if (cacher.fScene.fSceneIsVolume) {
            cacher.fTransparencyDirty = false;
            return;
        }
        const bool preview = record->state.printPreviewSurfaceDetail != nullptr;
        cacher.BindScene(&host.List(), boost::weak_ptr<TulISceneDataSource>(adapter));
        if (preview) cacher.CacheDefaultLightListForGeometryPreview();
        // One reason is enough. The material count of 0 covers a cacher that holds no materials
        // yet, such as on its first frame.
        if ((walk & KivWalkResult::LightsChanged) != 0 || host.List().changed != 0 ||
            cacher.fReloadAllTextures || cacher.fSuperResolutionTextureRecache ||
            cacher.MaterialCount() == 0)
            cacher.fRecompileAllShaders = true;
        cacher.LogRecachingMessage();
        cacher.SynchronizeGeometryPreviewMaterialList();
        cacher.UpdateRenderQuality(static_cast<int>(record->state.renderQuality));
        if (record->state.temporaryTextureChange != 0)
            cacher.CheckForTemporaryMaterialTextureChanges();
        if (preview) cacher.CacheDefaultLightListForGeometryPreview();
        cacher.MainSynchronizeTexturesAndShaders();
        // Clearing the mark lets the next frame skip the analysis unless something sets it again.
        if (cacher.fTransparencyDirty) {
            cacher.AnalyzeModelMaterials();
            cacher.fTransparencyDirty = false;
        }
    }

    DisplayListBuilder host;
    KivScene scene;
    boost::shared_ptr<KivSceneDataSourceAdapterImplementation> adapter =
        boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    std::unique_ptr<RenderRecord> record = std::make_unique<RenderRecord>();
    CacherEngine engine;
};

}  // namespace kivtest
