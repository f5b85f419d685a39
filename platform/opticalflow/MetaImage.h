#pragma once
// A counted wrapper that owns one kit texture. It starts with one reference; Release()
// drops one and deletes the wrapper, and its texture, with the last. Clips hand out their
// frames in these so that whoever holds a frame decides how long it lives.
//
// The count is atomic, so references may be dropped from any thread.

#include <atomic>
#include <memory>

namespace Foundry::Wrapper {

class MetaImage {
  public:
    virtual ~MetaImage() = default;
    MetaImage(const MetaImage&) = delete;
    MetaImage& operator=(const MetaImage&) = delete;

    void Retain() { fReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int ReferenceCount() const { return fReferences.load(std::memory_order_relaxed); }

  protected:
    MetaImage() = default;

  private:
    std::atomic<int> fReferences{1};
};

template <class Texture>
class TypedMetaImage final : public MetaImage {
  public:
    explicit TypedMetaImage(std::unique_ptr<Texture> texture) : fTexture(std::move(texture)) {}
    Texture& Image() { return *fTexture; }
    const Texture& Image() const { return *fTexture; }

  private:
    std::unique_ptr<Texture> fTexture;
};

// Drops its reference when it ends.
class MetaImageRef {
  public:
    MetaImageRef() = default;
    explicit MetaImageRef(MetaImage* adopted) : fImage(adopted) {}
    ~MetaImageRef() { Reset(); }
    MetaImageRef(MetaImageRef&& other) noexcept : fImage(other.fImage) { other.fImage = nullptr; }
    MetaImageRef& operator=(MetaImageRef&& other) noexcept {
        if (this != &other) {
            Reset();
            fImage = other.fImage;
            other.fImage = nullptr;
        }
        return *this;
    }
    MetaImageRef(const MetaImageRef&) = delete;
    MetaImageRef& operator=(const MetaImageRef&) = delete;

    void Reset() {
        if (fImage != nullptr) fImage->Release();
        fImage = nullptr;
    }
    explicit operator bool() const { return fImage != nullptr; }
    MetaImage* Get() const { return fImage; }

  private:
    MetaImage* fImage = nullptr;
};

}  // namespace Foundry::Wrapper
