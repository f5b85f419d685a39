#pragma once
// Fixtures of the leaf GPU cache tests (lights, image-based light, backgrounds):
//   - LeafCacheEngine: the engine as the caches see it, with fields the test sets;
//   - GroundPlaneScene: a display list whose ground-plane material names host textures
//     for its background (sphere-environment) and image-based-light maps;
//   - LeafTextureHost: the host's texture callbacks for a scope. Every texture is W × H,
//     8 bits, four channels; texel (x, y) of the full image (y from the top) holds
//     (x, y, layer id, 255) in the request's channel positions, so a delivered strip tells
//     where it came from. It counts requests, records each pixel request's key and tile,
//     supplies memory for every answer and can refuse the n-th pixel request;
//   - LiveGLObjects: how many texture and buffer names GL knows, for leak checks.

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace kivtest {

// Every texture and buffer name GL knows: this context hands out names in rising order and
// never reuses them, so all live ones lie below a fresh name.
inline int LiveGLObjects() {
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glDeleteTextures(1, &texture);
    glGenBuffers(1, &buffer);
    glDeleteBuffers(1, &buffer);
    int live = 0;
    for (GLuint name = 1; name < texture; ++name)
        live += glIsTexture(name) == GL_TRUE ? 1 : 0;
    for (GLuint name = 1; name < buffer; ++name)
        live += glIsBuffer(name) == GL_TRUE ? 1 : 0;
    return live;
}

class LeafCacheEngine : public KivIGLCacheEngine {
  public:
    RenderRecord* BoundRenderRecord() const override { return nullptr; }
    RenderState* BoundRenderState() const override { return state.get(); }
    KivDisplayList* BoundDisplayList() const override { return displayList; }
    const KivHardwareSupportFlags* HardwareSupportFlags() const override { return &flags; }
    bool OpenGLUnavailable() const override { return noOpenGL; }
    bool DoubleTextureShrinkFactors() override { return false; }
    KivLight* GetDefault3DPrintingPreviewLightList() override { return nullptr; }
    bool GPUSkinningDisabled() const override { return false; }
    void ResetImageInterpolatorSourceImages() override {}
    void UpdateHardwareCapabilityFlag() override {}

    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    KivDisplayList* displayList = nullptr;
    KivHardwareSupportFlags flags;
    bool noOpenGL = false;
};

inline constexpr int32_t kBackgroundLayer = 21;
inline constexpr int32_t kIBLLayer = 22;

class GroundPlaneScene {
  public:
    GroundPlaneScene() {
        mGround->groundPlane = 1;
        mList.materials.push_back(mOther.get());
        mList.materials.push_back(mGround.get());
    }
    KivDisplayList* List() { return &mList; }
    KivMaterial& Ground() { return *mGround; }
    void SetMap(int purpose, int32_t layer, const char* name) {
        KivTextureMatProp& map = mGround->maps[purpose];
        std::strcpy(map.path, name);
        std::strcpy(map.textureName, name);
        map.layerID = layer;
    }
    void RemoveMap(int purpose) { mGround->maps[purpose].path[0] = '\0'; }
    static KivMarvaneTextureKey Key(int32_t layer, const char* name) {
        KivMarvaneTextureKey key;
        key.MakeDefaultMarvaneTextureKey(layer, name);
        return key;
    }

  private:
    std::unique_ptr<KivMaterial> mOther = std::make_unique<KivMaterial>();
    std::unique_ptr<KivMaterial> mGround = std::make_unique<KivMaterial>();
    KivDisplayList mList;
};

class LeafTextureHost {
  public:
    struct PixelRequest {
        int32_t layer = 0;
        std::string name;
        KivVRect tile;
        int32_t imageWidth = 0;
    };

    LeafTextureHost(int32_t width, int32_t height) {
        State() = Shared{};
        State().width = width;
        State().height = height;
        mSaved = gTexProvider;
        mSavedPointer = gHostTextureProvider;
        gTexProvider.sizeCallback = &Size;
        gTexProvider.pixelsCallback = &Pixels;
        gTexProvider.context = nullptr;
        gHostTextureProvider = &gTexProvider;
    }
    ~LeafTextureHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
    }
    LeafTextureHost(const LeafTextureHost&) = delete;
    LeafTextureHost& operator=(const LeafTextureHost&) = delete;

    static int SizeRequests() { return State().sizeRequests; }
    static const std::vector<PixelRequest>& PixelRequests() { return State().pixelRequests; }
    // The n-th pixel request from now on (0 = the next) is answered with failure.
    static void RefusePixelRequest(int n) {
        State().refuse = static_cast<int>(State().pixelRequests.size()) + n;
    }
    static void ForgetRequests() {
        State().sizeRequests = 0;
        State().pixelRequests.clear();
        State().refuse = -1;
    }

  private:
    struct Shared {
        int32_t width = 0, height = 0;
        int sizeRequests = 0;
        int refuse = -1;
        std::vector<PixelRequest> pixelRequests;
        std::deque<std::vector<uint8_t>> memory;
    };
    static Shared& State() {
        static Shared shared;
        return shared;
    }

    static int16_t Size(const KivMarvaneTextureKey&, RenderDrawBuffer* buffer, void*) {
        ++State().sizeRequests;
        buffer->imageWidth = State().width;
        buffer->imageHeight = State().height;
        buffer->bitsPerChannel = 8;
        buffer->rowBytes = State().width * 4;
        return 0;
    }

    static int16_t Pixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
        Shared& s = State();
        const bool refused = static_cast<int>(s.pixelRequests.size()) == s.refuse;
        s.pixelRequests.push_back({key.layerID, key.name, buffer->tileRect, buffer->imageWidth});
        if (refused) return -1;
        const KivVRect& r = buffer->tileRect;
        const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        const int32_t left = whole ? 0 : r.left, top = whole ? 0 : r.top;
        const int32_t width = whole ? buffer->imageWidth : r.right - r.left;
        const int32_t height = whole ? buffer->imageHeight : r.bottom - r.top;
        const int32_t stride = width * 4;
        if (width < 1 || height < 1 || buffer->bitsPerChannel != 8) return -1;
        if (buffer->pixels == nullptr) {
            s.memory.emplace_back(static_cast<size_t>(stride) * height);
            buffer->pixels = s.memory.back().data();
        }
        for (int32_t row = 0; row < height; ++row) {
            const int32_t memoryRow = buffer->rowBytes < 0 ? height - 1 - row : row;
            uint8_t* line = buffer->pixels + static_cast<ptrdiff_t>(memoryRow) * stride;
            for (int32_t column = 0; column < width; ++column) {
                const uint8_t values[4] = {static_cast<uint8_t>(left + column),
                                           static_cast<uint8_t>(top + row),
                                           static_cast<uint8_t>(key.layerID), 255};
                for (int k = 0; k < 4; ++k)
                    line[column * 4 + buffer->channelPositions[k]] = values[k];
            }
        }
        return 0;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
};

}  // namespace kivtest
