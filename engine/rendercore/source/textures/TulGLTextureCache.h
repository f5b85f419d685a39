#pragma once
// Every GL texture the scene's materials use, once per distinct pair of texture key and
// purpose, shared between materials that keep only weak references to them by purpose.
// The cache also keeps the textures the host has hidden, applies the host's notices that a
// texture changed or was shown or hidden again (refreshing only the changed rectangle),
// uploads what is not on the GPU yet and totals the video memory the textures need.
//
// Keys are compared by the one rule of TulTextureKeysMatch, the record's or hidden key as
// the stored key. The cache owns its records; nothing is evicted. Lookups are linear
// (scenes hold tens of textures). GL thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "opengl_core/KivHardwareSupportFlags.h"

// A host notice about one texture (or every texture its key matches).
class TulTextureUpdateRequest {
  public:
    TulTextureUpdateRequest(const TulAbstractTextureKey& key, bool shown, const KivVRect& rectangle)
        : key(key), shown(shown), changedRectangle(rectangle) {}
    virtual ~TulTextureUpdateRequest() = default;

    TulAbstractTextureKey key;
    // True: show again and refresh the pixels; false: hide.
    bool shown;
    // All zero: the whole texture.
    KivVRect changedRectangle;
};

class TulGLTextureCache {
  public:
    TulGLTextureCache() = default;
    TulGLTextureCache(const TulGLTextureCache&) = delete;
    TulGLTextureCache& operator=(const TulGLTextureCache&) = delete;
    virtual ~TulGLTextureCache();

    // The record of key and purpose, created (without a GL texture) when missing.
    boost::weak_ptr<TulGLCachedTexture> CreateOrGetCachedTexture(const TulAbstractTextureKey& key,
                                                                 int purpose);
    boost::weak_ptr<TulGLCachedTexture> FindInPreviouslyCachedTextures(
        const TulAbstractTextureKey& key, int purpose) const;
    // Appends a record without looking for an existing one; no UV sub-rectangle for null.
    void AddCachedTexture(const TulAbstractTextureKey& key, int purpose, bool scaleToPowerOfTwo,
                          const gml::Vector4f* uvSubRect);
    // Enabled flags follow the hidden list; every enabled record without a GL texture is
    // loaded (a failed load disables it until the next call). The integer exception of a
    // degenerate UV sub-rectangle passes through and stops the walk at that record.
    void CacheAllUncachedTextures();

    bool IsTextureHidden(const TulAbstractTextureKey& key) const;
    // True when the key was appended (it was not hidden yet).
    bool AddTextureToHiddenList(const TulAbstractTextureKey& key);
    // True when a matching key was removed; the others keep their order.
    bool RemoveTextureFromHiddenList(const TulAbstractTextureKey& key);
    void ClearHiddenTextureList() { mHiddenKeys.clear(); }

    void RequestTextureUpdate(const TulTextureUpdateRequest& request);
    // Applies and empties the queue; true when some request changed the hidden list.
    bool ProcessTextureUpdateRequests();
    bool ProcessTextureUpdateRequest(const TulTextureUpdateRequest& request);

    void DisableAllTextures();
    void RecalculateVRAMUsage();
    uint64_t GetVRAMUsage() const;
    // Deletes every record's GL textures and pixels and forgets the records; records that
    // others still hold survive without GL textures.
    void ClearCache();

    void SetHardwareSupportFlags(const KivHardwareSupportFlags* hw) { mHardwareFlags = hw; }
    void SetNonColourData(bool nonColourData) { mNonColourData = nonColourData; }
    const std::vector<boost::shared_ptr<TulGLCachedTexture>>& Textures() const { return mTextures; }
    const std::vector<TulAbstractTextureKey>& HiddenKeys() const { return mHiddenKeys; }
    size_t PendingRequestCount() const { return mPendingRequests.size(); }

  private:
    std::vector<TulAbstractTextureKey> mHiddenKeys;
    std::vector<boost::shared_ptr<TulGLCachedTexture>> mTextures;
    std::vector<TulTextureUpdateRequest> mPendingRequests;
    const KivHardwareSupportFlags* mHardwareFlags = nullptr;
    bool mNonColourData = false;
};

// One cached material's textures by purpose.
class TulPerMaterialCachedTexturesMappedByPurpose {
  public:
    using PurposeMap = std::map<int, boost::weak_ptr<const TulGLCachedTexture>>;

    const PurposeMap& Map() const { return mMap; }
    void AssignCachedTextureToPurpose(const boost::weak_ptr<const TulGLCachedTexture>& texture,
                                      int purpose) {
        mMap[purpose] = texture;
    }
    boost::weak_ptr<const TulGLCachedTexture> CachedTexture(int purpose) const;
    void ClearMap() { mMap.clear(); }
    // (purpose, has a GL texture and is enabled) in increasing purpose order, for the
    // textures that still exist.
    std::vector<std::pair<int, bool>> GetTextureContributionMap() const;

  private:
    PurposeMap mMap;
};

// One material's texture keys by purpose, filled by the material cache.
class TulPerMaterialTextureKeysMappedByPurpose {
  public:
    std::vector<std::pair<int, TulAbstractTextureKey>> keys;
    uint64_t hash = 0;
    std::vector<TulAbstractTextureKey> extraKeys;
};
