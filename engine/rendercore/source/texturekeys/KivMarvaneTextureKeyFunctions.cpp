/*
 * Connects the host's key type to the type-erased texture key. Comparison and the null test are
 * passed to the key itself, while size and pixel requests go through AskHost to the callbacks of
 * the currently bound provider. The sub-rectangle functions translate between the key's flag with
 * four floats and a UV frame.
 */
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"

#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"

namespace {

// The pointer to member selects the callback, so both kinds of request share one set of null
// checks.
int AskHost(KivTextureRequestCallback KivHostTextureProvider::*callback,
            const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer) {
    const KivHostTextureProvider* provider = gHostTextureProvider;
    if (provider == nullptr || provider->*callback == nullptr) return kKivNoTextureProvider;
    return (provider->*callback)(key, buffer, provider->context);
}

}  // namespace

bool MatchesKey(const KivMarvaneTextureKey& a, const KivMarvaneTextureKey& b) {
    return a.SameMarvaneKeyAs(b);
}

bool KeyNamesPartOf(const TulAbstractTextureKey& part, const KivMarvaneTextureKey& whole) {
    const KivMarvaneTextureKey* key = part.KeyAs<KivMarvaneTextureKey>();
    if (key == nullptr) return false;
    KivMarvaneTextureKey a(*key);
    KivMarvaneTextureKey b(whole);
    // The flags are cleared on copies, leaving the caller's keys untouched. With both at zero,
    // SameMarvaneKeyAs decides on layer and name alone.
    a.hasSubRect = b.hasSubRect = 0;
    return MatchesKey(a, b);
}

int ComputeHash(const KivMarvaneTextureKey& key) {
    // The name must stay out of the hash, since a wildcard key matches keys with other names and
    // matching keys need equal hashes.
    return key.layerID;
}

bool IsNullKey(const KivMarvaneTextureKey& key) {
    return key.IsNullKey();
}

int DoGetTextureSizeFunction(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer) {
    return AskHost(&KivHostTextureProvider::sizeCallback, key, buffer);
}

int DoGetTexturePixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer) {
    return AskHost(&KivHostTextureProvider::pixelsCallback, key, buffer);
}

void SetSubRect(KivMarvaneTextureKey& key, const gml::Vector4f& uvFrame) {
    key.hasSubRect = 1;
    for (int i = 0; i < 4; ++i)
        key.subRect[i] = uvFrame[i];
}

gml::Vector4f GetSubRectUVFrame(const KivMarvaneTextureKey& key) {
    // PrepareTexRequestForFullTexture compares against exactly these four values to recognise a
    // whole texture, so the two places must agree.
    if (key.hasSubRect == 0) return gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
    return gml::Vector4f(key.subRect[0], key.subRect[1], key.subRect[2], key.subRect[3]);
}
