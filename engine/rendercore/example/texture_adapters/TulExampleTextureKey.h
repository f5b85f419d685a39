#pragma once
// The key of the example texture host's textures: a texture name. Wrapped as a
// TulAbstractTextureKey, it lets the GL texture cache load the host's textures exactly as
// it loads the host application's. Every key hashes to -1 (the examples keep no
// disabled-texture lists); the empty name is the null key; there are no UV
// sub-rectangles.

#include <string>

#include "base/math/GmlVector.h"
#include "state/source/RenderDrawBuffer.h"

struct TulExampleTextureKey {
    std::string name;
};

bool MatchesKey(const TulExampleTextureKey& a, const TulExampleTextureKey& b);
int ComputeHash(const TulExampleTextureKey& key);
bool IsNullKey(const TulExampleTextureKey& key);
int DoGetTextureSizeFunction(const TulExampleTextureKey& key, RenderDrawBuffer* buffer);
int DoGetTexturePixels(const TulExampleTextureKey& key, RenderDrawBuffer* buffer);
// No effect.
void SetSubRect(TulExampleTextureKey& key, const gml::Vector4f& uvFrame);
// (0, 0, 0, 0).
gml::Vector4f GetSubRectUVFrame(const TulExampleTextureKey& key);
