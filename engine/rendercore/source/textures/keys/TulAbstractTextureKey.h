#pragma once
// The name of a texture, whatever its source: a value type wrapping any concrete key type
// behind one fixed set of operations (match, hash, null test, size and pixel requests, UV
// sub-rectangle), so that the texture caches never know where a texture comes from.
//
// A key type T joins by providing free functions found by argument-dependent lookup:
//   bool MatchesKey(const T&, const T&);
//   int ComputeHash(const T&);              // an integer identity (disabled-texture lists)
//   bool IsNullKey(const T&);
//   int DoGetTextureSizeFunction(const T&, RenderDrawBuffer*);  // status code
//   int DoGetTexturePixels(const T&, RenderDrawBuffer*);        // status code
//   void SetSubRect(T&, const gml::Vector4f&);                  // uMin, uMax, vMin, vMax
//   gml::Vector4f GetSubRectUVFrame(const T&);
//
// Every key owns exactly one heap model of its key type, or none (the empty key); copies
// are deep. Keys of different types never match. Every cache compares keys by one rule,
// TulTextureKeysMatch. An empty key behaves as the null key; its size and pixel requests
// ask nobody. Keys hold no shared state; use them on one thread at a time.

#include <memory>
#include <type_traits>
#include <vector>

#include "base/math/GmlVector.h"
#include "state/source/RenderDrawBuffer.h"

namespace tul_texture_key_detail {
// Forwarders outside the model class, so that the key type's free functions are found by
// argument-dependent lookup rather than hidden by the model's own members.
template <class T>
bool Matches(const T& a, const T& b) {
    return MatchesKey(a, b);
}
template <class T>
int Hash(const T& key) {
    return ComputeHash(key);
}
template <class T>
bool IsNull(const T& key) {
    return IsNullKey(key);
}
template <class T>
int Size(const T& key, RenderDrawBuffer* buffer) {
    return DoGetTextureSizeFunction(key, buffer);
}
template <class T>
int Pixels(const T& key, RenderDrawBuffer* buffer) {
    return DoGetTexturePixels(key, buffer);
}
template <class T>
void SetRect(T& key, const gml::Vector4f& uvFrame) {
    SetSubRect(key, uvFrame);
}
template <class T>
gml::Vector4f UVFrame(const T& key) {
    return GetSubRectUVFrame(key);
}
}  // namespace tul_texture_key_detail

class TulAbstractTextureKey {
  public:
    // Status of a size or pixel request made through an empty key: nobody was asked.
    static constexpr int kNoTextureSource = -1;

    class AbstractTextureKey {
      public:
        virtual ~AbstractTextureKey() = default;
        virtual std::unique_ptr<AbstractTextureKey> clone() const = 0;
        // other is the concept held by another key, possibly null.
        virtual bool Matches(const AbstractTextureKey* other) const = 0;
        virtual int ComputeHash() const = 0;
        virtual bool IsNullKey() const = 0;
        virtual int DoGetTextureSize(RenderDrawBuffer* buffer) const = 0;
        virtual int DoGetTexturePixels(RenderDrawBuffer* buffer) const = 0;
        virtual void SetSubRect(const gml::Vector4f& uvFrame) = 0;
        virtual gml::Vector4f GetSubRectUVFrame() const = 0;
    };

    template <class T>
    class AbstractTextureKeyModel final : public AbstractTextureKey {
      public:
        explicit AbstractTextureKeyModel(const T& key) : mKey(key) {}

        std::unique_ptr<AbstractTextureKey> clone() const override {
            return std::make_unique<AbstractTextureKeyModel>(mKey);
        }
        bool Matches(const AbstractTextureKey* other) const override {
            const auto* same = dynamic_cast<const AbstractTextureKeyModel*>(other);
            return same != nullptr && tul_texture_key_detail::Matches(mKey, same->mKey);
        }
        int ComputeHash() const override { return tul_texture_key_detail::Hash(mKey); }
        bool IsNullKey() const override { return tul_texture_key_detail::IsNull(mKey); }
        int DoGetTextureSize(RenderDrawBuffer* buffer) const override {
            return tul_texture_key_detail::Size(mKey, buffer);
        }
        int DoGetTexturePixels(RenderDrawBuffer* buffer) const override {
            return tul_texture_key_detail::Pixels(mKey, buffer);
        }
        void SetSubRect(const gml::Vector4f& uvFrame) override {
            tul_texture_key_detail::SetRect(mKey, uvFrame);
        }
        gml::Vector4f GetSubRectUVFrame() const override {
            return tul_texture_key_detail::UVFrame(mKey);
        }

        const T& Key() const { return mKey; }

      private:
        T mKey;
    };

    TulAbstractTextureKey() = default;
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>,
                             TulAbstractTextureKey>) explicit TulAbstractTextureKey(const T& key)
        : mConcept(std::make_unique<AbstractTextureKeyModel<T>>(key)) {}
    TulAbstractTextureKey(const TulAbstractTextureKey& other);
    TulAbstractTextureKey& operator=(const TulAbstractTextureKey& other);
    TulAbstractTextureKey(TulAbstractTextureKey&&) noexcept = default;
    TulAbstractTextureKey& operator=(TulAbstractTextureKey&&) noexcept = default;
    virtual ~TulAbstractTextureKey() = default;

    // No model at all.
    bool IsEmpty() const { return mConcept == nullptr; }
    const AbstractTextureKey* Concept() const { return mConcept.get(); }
    AbstractTextureKey* Concept() { return mConcept.get(); }
    // The wrapped key when it is of type T, else null.
    template <class T>
    const T* KeyAs() const {
        const auto* model = dynamic_cast<const AbstractTextureKeyModel<T>*>(mConcept.get());
        return model != nullptr ? &model->Key() : nullptr;
    }

    // Empty, or the wrapped key names no texture.
    bool IsNullKey() const;
    // The key's integer identity; 0 for an empty key.
    int ComputeHash() const;
    // The source fills buffer's size, row bytes and depth; kNoTextureSource for an empty key.
    int DoGetTextureSizeFunction(RenderDrawBuffer* buffer) const;
    // The source fills the pixels of buffer's tile; kNoTextureSource for an empty key.
    int DoGetTexturePixels(RenderDrawBuffer* buffer) const;
    // Ignored by an empty key.
    void SetSubRect(const gml::Vector4f& uvFrame);
    // (uMin, uMax, vMin, vMax); (0, 1, 0, 1) for an empty key.
    gml::Vector4f GetSubRectUVFrame() const;

  private:
    std::unique_ptr<AbstractTextureKey> mConcept;
};

// The one rule of every cache: two null keys match, a null and a non-null key do not,
// otherwise the stored key's model decides given the probe's (the order matters for key
// types whose match is not symmetric).
bool TulTextureKeysMatch(const TulAbstractTextureKey& stored, const TulAbstractTextureKey& probe);

// The first entry of list that matches key (entry as stored, key as probe), or the end.
std::vector<TulAbstractTextureKey>::iterator KivFindTextureFromMarvaneId(
    const TulAbstractTextureKey& key, std::vector<TulAbstractTextureKey>& list);
std::vector<TulAbstractTextureKey>::const_iterator KivFindTextureFromMarvaneIdConst(
    const TulAbstractTextureKey& key, const std::vector<TulAbstractTextureKey>& list);
