/*
 * Every operation is passed to the wrapped model when there is one, and otherwise answered with a
 * fixed default, so callers need no test for an empty key. Matching and the two list searches rest
 * on the same null test, which treats an empty key and a wrapped null key alike.
 */
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"

#include <algorithm>

// Cloning gives the copy a model of its own, so SetSubRect on one key leaves the other unchanged.
TulAbstractTextureKey::TulAbstractTextureKey(const TulAbstractTextureKey& other)
    : mConcept(other.mConcept != nullptr ? other.mConcept->clone() : nullptr) {}

TulAbstractTextureKey& TulAbstractTextureKey::operator=(const TulAbstractTextureKey& other) {
    // The clone is complete before the old model is released, so a clone that throws leaves this
    // key as it was.
    if (this != &other) mConcept = other.mConcept != nullptr ? other.mConcept->clone() : nullptr;
    return *this;
}

bool TulAbstractTextureKey::IsNullKey() const {
    return mConcept == nullptr || mConcept->IsNullKey();
}

int TulAbstractTextureKey::ComputeHash() const {
    // A key type may return 0 as well, so a hash of 0 does not prove that the key is empty.
    return mConcept != nullptr ? mConcept->ComputeHash() : 0;
}

int TulAbstractTextureKey::DoGetTextureSizeFunction(RenderDrawBuffer* buffer) const {
    return mConcept != nullptr ? mConcept->DoGetTextureSize(buffer) : kNoTextureSource;
}

int TulAbstractTextureKey::DoGetTexturePixels(RenderDrawBuffer* buffer) const {
    return mConcept != nullptr ? mConcept->DoGetTexturePixels(buffer) : kNoTextureSource;
}

void TulAbstractTextureKey::SetSubRect(const gml::Vector4f& uvFrame) {
    if (mConcept != nullptr) mConcept->SetSubRect(uvFrame);
}

gml::Vector4f TulAbstractTextureKey::GetSubRectUVFrame() const {
    return mConcept != nullptr ? mConcept->GetSubRectUVFrame()
                               : gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
}

bool TulTextureKeysMatch(const TulAbstractTextureKey& stored, const TulAbstractTextureKey& probe) {
    const bool storedNull = stored.IsNullKey();
    const bool probeNull = probe.IsNullKey();
    // Besides deciding the null cases, this ensures that both keys have a model when the next line
    // uses them.
    if (storedNull || probeNull) return storedNull && probeNull;
    return stored.Concept()->Matches(probe.Concept());
}

std::vector<TulAbstractTextureKey>::iterator KivFindTextureFromMarvaneId(
    const TulAbstractTextureKey& key, std::vector<TulAbstractTextureKey>& list) {
    // The list entry goes first, as the stored key; swapping the arguments could change the result
    // for a key type whose match is not symmetric.
    return std::find_if(list.begin(), list.end(), [&](const TulAbstractTextureKey& entry) {
        return TulTextureKeysMatch(entry, key);
    });
}

std::vector<TulAbstractTextureKey>::const_iterator KivFindTextureFromMarvaneIdConst(
    const TulAbstractTextureKey& key, const std::vector<TulAbstractTextureKey>& list) {
    return std::find_if(list.begin(), list.end(), [&](const TulAbstractTextureKey& entry) {
        return TulTextureKeysMatch(entry, key);
    });
}
