/*
 * Connects a wrapped texture name to the example host: both requests are forwarded unchanged with
 * their result, and a key's identity rests on its name alone.
 */
#include "engine/rendercore/example/texture_adapters/TulExampleTextureKey.h"

#include "engine/rendercore/example/texture_adapters/TulExampleTextureHost.h"

namespace {
constexpr int kExampleKeyHash = -1;
}  // namespace

bool MatchesKey(const TulExampleTextureKey& a, const TulExampleTextureKey& b) {
    return a.name == b.name;
}

// Equal names must give equal hashes, which one constant ensures; with no help from the hash,
// MatchesKey has to tell keys apart.
int ComputeHash(const TulExampleTextureKey&) {
    return kExampleKeyHash;
}

bool IsNullKey(const TulExampleTextureKey& key) {
    return key.name.empty();
}

int DoGetTextureSizeFunction(const TulExampleTextureKey& key, RenderDrawBuffer* buffer) {
    return ExampleHostGetTextureSize(key, buffer);
}

int DoGetTexturePixels(const TulExampleTextureKey& key, RenderDrawBuffer* buffer) {
    return ExampleHostGetTexturePixels(key, buffer);
}

void SetSubRect(TulExampleTextureKey&, const gml::Vector4f&) {}

gml::Vector4f GetSubRectUVFrame(const TulExampleTextureKey&) {
    return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}
