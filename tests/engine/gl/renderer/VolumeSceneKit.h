/*
 * Serves layer pixels to the engine through its global host texture provider and builds a scene
 * whose materials ask for those layers. A test fills layers through the scene. When the renderer
 * wants slice z it calls Size and Pixels with a key whose layer id is 100 + z, and both look that
 * id up in the host currently installed. The scene binds its camera, state, flags and display list
 * to both renderers in its constructor, so tests only initialise, draw and read the offscreen
 * buffer back.
 */
#pragma once
// Fixtures of the volume renderer's tests and benchmark:
//   - VolumeLayerHost: the host's texture callbacks for a scope, serving grey (one channel)
//     or BGRA (four channels) layers by layer id, rows from the top, at their own size.
//   - VolumeScene: a volume mesh of two faces per slice in the box [-1, 1]^3, slice z in
//     material z + 1 whose diffuse map names layer kFirstLayer + z, the render state with
//     volume settings, 128 MiB of video memory, and the volume renderer bound to a GL
//     renderer and a clip plane as the engine binds it.

#include <GL/glew.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "engine/shared/KivClipPlane.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/platform/LookPNG.h"
#include "tests/scene/DisplayListBuilder.h"

namespace voltest {

// Slice 2, for example, is layer 102 and uses material 3.
inline constexpr int32_t kFirstLayer = 100;
inline constexpr uint32_t kEngineVideoMemory = 128u * 1024u * 1024u;

// The callbacks are static and receive no context, so they reach their host through Active(). Keep
// one host alive at a time: the destructor sets Active() to null rather than back to an earlier
// host.
class VolumeLayerHost {
  public:
    struct Layer {
        int32_t width = 0;
        int32_t height = 0;
        int32_t channels = 1;
        int32_t bits = 8;
        std::vector<uint8_t> values;  // width * height * channels, rows from the top
    };

    // The provider struct and the pointer to it are separate globals, so both are saved before
    // either is overwritten, and the destructor restores both.
    VolumeLayerHost() : mSaved(gTexProvider), mSavedPointer(gHostTextureProvider) {
        Active() = this;
        gTexProvider.sizeCallback = &Size;
        gTexProvider.pixelsCallback = &Pixels;
        gTexProvider.context = nullptr;
        gHostTextureProvider = &gTexProvider;
    }
    ~VolumeLayerHost() {
        gTexProvider = mSaved;
        gHostTextureProvider = mSavedPointer;
        Active() = nullptr;
    }
    VolumeLayerHost(const VolumeLayerHost&) = delete;
    VolumeLayerHost& operator=(const VolumeLayerHost&) = delete;

    Layer& Set(int32_t id, int32_t width, int32_t height, int32_t channels) {
        // An id used before keeps its map entry but gets a new size and zeroed values. References
        // returned earlier stay valid, since std::map does not move its elements. The depth is not
        // touched, so it is 8 unless a test changed it.
        Layer& layer = layers[id];
        layer.width = width;
        layer.height = height;
        layer.channels = channels;
        layer.values.assign(static_cast<size_t>(width) * height * channels, 0);
        return layer;
    }

    std::map<int32_t, Layer> layers;
    int pixelRequests = 0;

  private:
    // A static inside the function gives this header one shared pointer without a definition in a
    // source file.
    static VolumeLayerHost*& Active() {
        static VolumeLayerHost* active = nullptr;
        return active;
    }
    static Layer* Find(const KivMarvaneTextureKey& key) {
        auto& layers = Active()->layers;
        const auto found = layers.find(key.layerID);
        return found != layers.end() ? &found->second : nullptr;
    }
    static int16_t Size(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
        const Layer* layer = Find(key);
        // An unknown id fails before the buffer is written to.
        if (layer == nullptr) return -1;
        buffer->imageWidth = layer->width;
        buffer->imageHeight = layer->height;
        buffer->bitsPerChannel = layer->bits;
        // Channels of 8 bits or fewer take one byte, deeper ones bits / 8: a row of 5 pixels with
        // 4 channels of 16 bits is 5 * 4 * 2 = 40 bytes. Pixels serves 8-bit buffers only.
        buffer->rowBytes = layer->width * layer->channels * (layer->bits > 8 ? layer->bits / 8 : 1);
        return 0;
    }
    static int16_t Pixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer, void*) {
        const Layer* layer = Find(key);
        if (layer == nullptr || buffer->bitsPerChannel != 8) return -1;
        // Refused requests return above, so this counts only those that are served.
        ++Active()->pixelRequests;
        const KivVRect& r = buffer->tileRect;
        // A tile rectangle of four zeros asks for the whole image at the size given in the buffer.
        const bool whole = r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
        const int32_t left = whole ? 0 : r.left, top = whole ? 0 : r.top;
        const int32_t width = whole ? buffer->imageWidth : r.right - r.left;
        const int32_t height = whole ? buffer->imageHeight : r.bottom - r.top;
        const int32_t channels = layer->channels;
        // Rows are written tightly packed; only the sign of the buffer's rowBytes is used, further
        // down.
        const int32_t stride = width * channels;
        if (buffer->pixels == nullptr) {
            // A caller without memory gets a block owned by this host. Blocks are never freed or
            // reused before the host dies, so pixels handed out earlier stay readable.
            Active()->mMemory.emplace_back(static_cast<size_t>(stride) * height);
            buffer->pixels = Active()->mMemory.back().data();
        }
        for (int32_t row = 0; row < height; ++row) {
            // A negative rowBytes means rows from the bottom: with height 4, row 0 goes to memory
            // row 3.
            const int32_t memoryRow = buffer->rowBytes < 0 ? height - 1 - row : row;
            uint8_t* line = buffer->pixels + static_cast<ptrdiff_t>(memoryRow) * stride;
            for (int32_t column = 0; column < width; ++column) {
                const int32_t x = left + column, y = top + row;
                // Pixels of the tile beyond the layer's right or bottom edge are written as 0,
                // which also keeps the read inside values.
                const bool inside = x < layer->width && y < layer->height;
                for (int k = 0; k < channels; ++k) {
                    const uint8_t value =
                        inside
                            ? layer->values[(static_cast<size_t>(y) * layer->width + x) * channels +
                                            k]
                            : 0;
                    // Stored channel k lands where the buffer wants it, so layers keep RGBA order
                    // whatever order the caller asks for.
                    line[column * channels + buffer->channelPositions[k]] = value;
                }
            }
        }
        return 0;
    }

    KivHostTextureProvider mSaved;
    KivHostTextureProvider* mSavedPointer = nullptr;
    std::deque<std::vector<uint8_t>> mMemory;
};

// The renderers hold pointers to members of this object, and the host member makes it neither
// copyable nor movable, so those addresses hold for its lifetime.
class VolumeScene {
  public:
    // A volume of `slices` slices; layers are set through host.
    explicit VolumeScene(int slices) : state(std::make_unique<RenderState>()) {
        list.AddMaterial();  // index 0 carries no layer
        for (int z = 0; z < slices; ++z) {
            KivMaterial* material = list.AddMaterial();
            KivTextureMatProp& map = material->maps[KivTexturePurpose::Diffuse];
            std::snprintf(map.path, sizeof map.path, "slice %d", z);
            std::snprintf(map.textureName, sizeof map.textureName, "slice %d", z);
            map.layerID = kFirstLayer + z;
        }
        // Two faces share each slice's material: faces 4 and 5 get 1 + 4 / 2 = 1 + 5 / 2 = 3, the
        // material of slice 2.
        mesh = list.NewMesh(2 * slices);
        for (int f = 0; f < mesh->faceCount; ++f)
            mesh->faces[f].materialIndex = 1 + f / 2;
        mesh->untransformedBox = {-1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        mesh->volume = 1;

        flags.fVideoMemoryBytes = kEngineVideoMemory;
        flags.fVolumeRendering = true;
        state->renderQuality = KivRenderQuality::Interactive;
        KivRenderSettings& settings = state->settings;
        settings.volumesOn = 1;
        settings.volumeStyle = KivVolumeStyle::AlphaBlended;
        settings.volumeShading = 0;
        settings.volumeOpacity = 1.0f;
        camera = boost::make_shared<TulCamera>();
        glRenderer.BindEngineInfo(camera, state.get(), &flags);
        volume.BindEngineInfo(nullptr, camera, state.get(), &flags, &list.List(), &glRenderer);
        volume.BindClipPlane(&glRenderer.GetClipPlane());
    }

    // Grey layer z: value(x, y) with rows from the top.
    template <class F>
    void SetGreyLayer(int z, int32_t width, int32_t height, F value) {
        // Set sizes the layer to width * height bytes, so value is called once per pixel, x
        // running fastest.
        auto& layer = host.Set(kFirstLayer + z, width, height, 1);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                layer.values[static_cast<size_t>(y) * width + x] = value(x, y);
    }
    // A four-channel layer of one colour, in the host's RGBA order.
    void SetColourLayer(int z, int32_t width, int32_t height, const uint8_t (&rgba)[4]) {
        auto& layer = host.Set(kFirstLayer + z, width, height, 4);
        for (size_t i = 0; i < layer.values.size(); ++i)
            layer.values[i] = rgba[i % 4];
    }

    bool Initialize(int size) {
        return volume.InitializeVolumeRenderer(kivtest::ServeResourceFolder, size, size);
    }

    // RGBA floats of the offscreen buffer, rows from the bottom.
    std::vector<float> BufferPixels() const {
        const auto size = volume.BufferSize();
        std::vector<float> pixels(static_cast<size_t>(size[0]) * size[1] * 4);
        // The caller's framebuffer binding is put back after the read; the pack alignment stays at
        // 1.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, volume.FramebufferName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size[0], size[1], GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        return pixels;
    }

    // The buffer as a PNG (opacity over black) named name in the folder MARVANE_LOOK_DIR,
    // when set, for a developer to look at.
    void Keep(const std::string& name) const {
        const auto size = volume.BufferSize();
        const std::vector<float> pixels = BufferPixels();
        // Filling with 255 leaves the alpha bytes opaque, as the loop skips each fourth value.
        // Colours are clamped and rounded: 0.5 becomes 128.
        std::vector<uint8_t> rgba(pixels.size(), 255);
        for (size_t i = 0; i < pixels.size(); ++i)
            if (i % 4 != 3)
                rgba[i] = static_cast<uint8_t>(std::clamp(pixels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        kivtest::KeepLookPNG(name, rgba.data(), size[0], size[1], kivtest::LookRows::BottomFirst);
    }

    // Declared first, so it is destroyed last: the callbacks stay installed while the renderers
    // are torn down.
    VolumeLayerHost host;
    DisplayListBuilder list;
    KivMesh* mesh = nullptr;
    std::unique_ptr<RenderState> state;
    KivHardwareSupportFlags flags;
    boost::shared_ptr<TulCamera> camera;
    KivGLRenderer glRenderer;
    // Declared last, so it goes before the renderer, camera, state and list it was bound to.
    KivGLVolumeRenderer volume;
};

}  // namespace voltest
