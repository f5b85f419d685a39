#pragma once
// The host key's side of the type-erased texture key: the free functions through which
// TulAbstractTextureKey compares, hashes and loads a KivMarvaneTextureKey. Include this
// header wherever a host key is wrapped, so that the model finds them.
//
// The size and pixel requests go to the host through gHostTextureProvider, which the
// engine points at its provider when it binds a render record; callers read the buffer,
// not the result.

#include "base/math/GmlVector.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/RenderDrawBuffer.h"

// a.SameMarvaneKeyAs(b).
bool MatchesKey(const KivMarvaneTextureKey& a, const KivMarvaneTextureKey& b);
// The layer id: keys that match have equal hashes, also against the wildcard name.
int ComputeHash(const KivMarvaneTextureKey& key);
bool IsNullKey(const KivMarvaneTextureKey& key);
// The host's answer, unchanged; kKivNoTextureProvider, asking nobody, while no provider
// or no callback is installed.
int DoGetTextureSizeFunction(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer);
int DoGetTexturePixels(const KivMarvaneTextureKey& key, RenderDrawBuffer* buffer);
// Sets the flag and stores (uMin, uMax, vMin, vMax).
void SetSubRect(KivMarvaneTextureKey& key, const gml::Vector4f& uvFrame);
// The stored frame while the flag is set, else (0, 1, 0, 1).
gml::Vector4f GetSubRectUVFrame(const KivMarvaneTextureKey& key);

// Whether part wraps a host key naming the same host texture as whole, whatever part of it
// either covers: a view of a multi-view image against the image's own key.
bool KeyNamesPartOf(const TulAbstractTextureKey& part, const KivMarvaneTextureKey& whole);

// Result of a request made with no provider or callback installed.
inline constexpr int kKivNoTextureProvider = -1;
