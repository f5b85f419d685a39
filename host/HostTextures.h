#pragma once
// The host's textures and the two texture callbacks of the render state: the size request,
// which reports a texture's columns, rows, depth and row bytes, and the pixel request,
// which fills one rectangle of it at the depth, channel count and channel positions that
// the engine asks for (8-bit, 16-bit or 32-bit float channels, one to four of them).
//
// A texture is named by its key's layer id, which the store hands out (from 1 up); the
// materials carry that id and the texture's name in their maps. A request whose draw
// buffer gives a smaller image size gets the texture resampled to it. The pixel pointer is
// always the first byte of the block: a bottom-up request (negative row bytes) finds the
// rectangle's bottom row there, lent memory or not.
//
// The engine asks from its worker threads (the ray tracer's tile loads) as well as from the
// host's calling thread. When the engine lends no memory, the pixels go to a buffer of the
// store kept for the asking thread, valid until that thread's next request. Every request
// takes the store's lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/HostImage.h"

class KivMarvaneTextureKey;
struct RenderDrawBuffer;

namespace marvane_host {

class HostTextureStore {
  public:
    HostTextureStore() = default;
    HostTextureStore(const HostTextureStore&) = delete;
    HostTextureStore& operator=(const HostTextureStore&) = delete;

    // The new texture's layer id.
    int32_t Add(const std::string& name, RgbaImage image);
    const std::string* NameOf(int32_t id) const;
    // The texture's image; null for an id the store did not hand out. Valid while the store
    // lives.
    const RgbaImage* ImageOf(int32_t id) const;

    // The render state's callbacks; the context is the store.
    static int16_t SizeCallback(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer,
                                void* context);
    static int16_t PixelsCallback(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer,
                                  void* context);
    void* Context() { return this; }

    int64_t PixelRequests() const;

    static constexpr int16_t kUnknownTexture = -43;
    static constexpr int16_t kBadRequest = -50;
    static constexpr int16_t kOutOfMemory = -108;

  private:
    struct Texture {
        std::string name;
        RgbaImage image;
    };
    int16_t Size(const KivMarvaneTextureKey& key, RenderDrawBuffer& buffer) const;
    int16_t Pixels(const KivMarvaneTextureKey& key, RenderDrawBuffer& buffer);
    const Texture* Find(const KivMarvaneTextureKey& key) const;

    mutable std::mutex mLock;
    std::map<int32_t, Texture> mTextures;
    std::map<std::thread::id, std::vector<uint8_t>> mScratch;  // per asking thread
    int64_t mPixelRequests = 0;
};

}  // namespace marvane_host
