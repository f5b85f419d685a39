/*
 * Records enter the cache without a GL texture, through a lookup that creates them or a plain
 * append, and CacheAllUncachedTextures later loads those that are not hidden. Host notices wait in
 * a queue until ProcessTextureUpdateRequests applies them to the hidden list first and then to the
 * matching records. Since the cache holds the owning references and hands out weak ones, a caller
 * must lock a reference before use and be ready for it to have expired.
 */
#include "engine/rendercore/source/textures/TulGLTextureCache.h"

#include <algorithm>
#include <boost/make_shared.hpp>

TulGLTextureCache::~TulGLTextureCache() {
    // Freed explicitly, because a record that someone else has locked outlives the vector and
    // would otherwise keep its GL texture.
    for (const auto& texture : mTextures)
        texture->DeallocateGLTexture(true);
}

boost::weak_ptr<TulGLCachedTexture> TulGLTextureCache::CreateOrGetCachedTexture(
    const TulAbstractTextureKey& key, int purpose) {
    if (boost::weak_ptr<TulGLCachedTexture> found = FindInPreviouslyCachedTextures(key, purpose);
        !found.expired())
        return found;
    auto texture = boost::make_shared<TulGLCachedTexture>();
    texture->SetTexturePurpose(purpose);
    texture->SetTextureKey(key);
    // The vector must take its reference before the return: the caller gets a weak one, which
    // would expire as soon as the local pointer goes.
    mTextures.push_back(texture);
    return texture;
}

boost::weak_ptr<TulGLCachedTexture> TulGLTextureCache::FindInPreviouslyCachedTextures(
    const TulAbstractTextureKey& key, int purpose) const {
    // The first match wins, so if AddCachedTexture has appended a second record for the same key
    // and purpose, this lookup keeps returning the earlier one.
    for (const auto& texture : mTextures)
        if (texture->MatchesMarvaneKey(key) && texture->TexturePurpose() == purpose) return texture;
    // An empty weak reference counts as expired, which is what CreateOrGetCachedTexture tests to
    // decide on creating a record.
    return {};
}

void TulGLTextureCache::AddCachedTexture(const TulAbstractTextureKey& key, int purpose,
                                         bool scaleToPowerOfTwo, const gml::Vector4f* uvSubRect) {
    auto texture = boost::make_shared<TulGLCachedTexture>();
    texture->SetTexturePurpose(purpose);
    texture->SetTextureKey(key);
    texture->SetScalingToPowerOfTwo(scaleToPowerOfTwo);
    texture->SetUVSubRect(uvSubRect);
    mTextures.push_back(texture);
}

void TulGLTextureCache::CacheAllUncachedTextures() {
    for (const auto& texture : mTextures) {
        // A hidden record is only disabled and passed over; this walk neither loads it nor frees a
        // GL texture it already has.
        if (IsTextureHidden(texture->TextureKey())) {
            texture->SetEnabled(false);
            continue;
        }
        // Comes before the GL texture test so that a record uploaded earlier is enabled again once
        // its key has left the hidden list.
        texture->SetEnabled(true);
        if (texture->HasGLTexture()) continue;
        texture->UpdateUVPaddingForUVSubRect();
        texture->CacheTexture(mHardwareFlags, true, mNonColourData);
    }
}

bool TulGLTextureCache::IsTextureHidden(const TulAbstractTextureKey& key) const {
    return std::any_of(
        mHiddenKeys.begin(), mHiddenKeys.end(),
        [&](const TulAbstractTextureKey& hidden) { return TulTextureKeysMatch(hidden, key); });
}

bool TulGLTextureCache::AddTextureToHiddenList(const TulAbstractTextureKey& key) {
    // Repeated hide notices for one key thus do not pile up entries that a single show notice
    // would leave behind.
    if (IsTextureHidden(key)) return false;
    mHiddenKeys.push_back(key);
    return true;
}

bool TulGLTextureCache::RemoveTextureFromHiddenList(const TulAbstractTextureKey& key) {
    const auto found = KivFindTextureFromMarvaneId(key, mHiddenKeys);
    if (found == mHiddenKeys.end()) return false;
    mHiddenKeys.erase(found);
    return true;
}

void TulGLTextureCache::RequestTextureUpdate(const TulTextureUpdateRequest& request) {
    mPendingRequests.push_back(request);
}

bool TulGLTextureCache::ProcessTextureUpdateRequests() {
    bool changed = false;
    // A request may not add to the queue while it is walked; take it first.
    std::vector<TulTextureUpdateRequest> pending;
    pending.swap(mPendingRequests);
    // The call stands to the left of the || so that it runs for every request; the other way
    // round, the first change would short-circuit all later requests. Requests queued meanwhile
    // wait for the next call.
    for (const TulTextureUpdateRequest& request : pending)
        changed = ProcessTextureUpdateRequest(request) || changed;
    return changed;
}

bool TulGLTextureCache::ProcessTextureUpdateRequest(const TulTextureUpdateRequest& request) {
    // The result speaks of the hidden list alone: a show notice for a texture that was not hidden
    // refreshes its pixels below and still returns false.
    const bool changed = request.shown ? RemoveTextureFromHiddenList(request.key)
                                       : AddTextureToHiddenList(request.key);
    for (const auto& texture : mTextures) {
        // Purpose is not compared, so one notice reaches the records of this key under all their
        // purposes.
        if (!texture->MatchesMarvaneKey(request.key)) continue;
        if (!request.shown) {
            texture->SetEnabled(false);
            continue;
        }
        texture->SetEnabled(true);
        // A record never uploaded has nothing to refresh; its first load is left to
        // CacheAllUncachedTextures.
        if (!texture->HasGLTexture()) continue;
        // The rectangle must be set before the load, which takes no rectangle among its arguments.
        texture->SetSubrectTextureUpdate(request.changedRectangle);
        texture->CacheTextureFromMarvane(mHardwareFlags, true, false, nullptr, false, false,
                                         mNonColourData, nullptr, false);
    }
    return changed;
}

// Changes flags only, not the hidden list, so the next CacheAllUncachedTextures enables the
// records that are not hidden again.
void TulGLTextureCache::DisableAllTextures() {
    for (const auto& texture : mTextures)
        texture->SetEnabled(false);
}

void TulGLTextureCache::RecalculateVRAMUsage() {
    for (const auto& texture : mTextures)
        texture->QueryTextureSizeFromMarvane(mHardwareFlags);
}

uint64_t TulGLTextureCache::GetVRAMUsage() const {
    // A 64-bit sum, since 65 textures of 64 MiB already exceed 4 GiB.
    uint64_t total = 0;
    for (const auto& texture : mTextures)
        total += texture->VideoMemory();
    return total;
}

// GL textures go first, as dropping the references alone would not free those of records still
// held elsewhere. Hidden keys and queued requests are kept.
void TulGLTextureCache::ClearCache() {
    for (const auto& texture : mTextures)
        texture->DeallocateGLTexture(true);
    mTextures.clear();
}

boost::weak_ptr<const TulGLCachedTexture>
TulPerMaterialCachedTexturesMappedByPurpose::CachedTexture(int purpose) const {
    // A purpose never assigned and one whose texture is gone look alike to the caller: locking
    // either reference gives null.
    const auto found = mMap.find(purpose);
    return found != mMap.end() ? found->second : boost::weak_ptr<const TulGLCachedTexture>();
}

std::vector<std::pair<int, bool>>
TulPerMaterialCachedTexturesMappedByPurpose::GetTextureContributionMap() const {
    std::vector<std::pair<int, bool>> contributions;
    // With purpose 0 uploaded and enabled, 3 destroyed and 5 not uploaded, the result is (0,
    // true), (5, false).
    for (const auto& [purpose, reference] : mMap)
        if (const auto texture = reference.lock())
            contributions.emplace_back(purpose, texture->HasGLTexture() && texture->IsEnabled());
    return contributions;
}
