#pragma once
// The host's key for one texture: the layer id and the texture name. The host receives a
// pointer to a key in every texture-size and texture-pixels request, so its memory layout
// is part of the plug-in contract: the dispatch pointer of the virtual destructor, then the
// fields below, 2,080 bytes in all. A layer id of -1, or kKivNullTextureLayerID, names no
// texture. The name holds at most 2,047 characters and always stays terminated; the name
// "@AllTextures@" matches every name. The sub-rectangle (uMin, uMax, vMin, vMax) counts
// only while hasSubRect is 1.
//
// The matching rule, the copy with a bounded name and the request functions belong to the
// texture caches; this header fixes the layout and the empty key.

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kKivNoTextureLayerID = -1;
inline constexpr int32_t kKivNullTextureLayerID = 47789;  // the engine-wide "not created" id
inline constexpr int kKivTextureKeyNameBytes = 2048;
inline constexpr const char* kKivAllTexturesName = "@AllTextures@";

class KivMarvaneTextureKey {
  public:
    KivMarvaneTextureKey() = default;
    virtual ~KivMarvaneTextureKey() = default;
    KivMarvaneTextureKey(const KivMarvaneTextureKey&) = default;
    KivMarvaneTextureKey& operator=(const KivMarvaneTextureKey&) = default;

    int32_t layerID = kKivNoTextureLayerID;   // at 8
    char name[kKivTextureKeyNameBytes] = {};  // at 12
    uint8_t hasSubRect = 0;                   // at 2060
    uint8_t reserved2061[3] = {};             // at 2061
    float subRect[4] = {};                    // at 2064: uMin, uMax, vMin, vMax
};
static_assert(sizeof(KivMarvaneTextureKey) == 2080);

// The dispatch pointer makes the class non-standard-layout; the compiler still lays it out
// as one pointer followed by the fields, which these checks pin down.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(KivMarvaneTextureKey, layerID) == 8);
static_assert(offsetof(KivMarvaneTextureKey, name) == 12);
static_assert(offsetof(KivMarvaneTextureKey, hasSubRect) == 2060);
static_assert(offsetof(KivMarvaneTextureKey, reserved2061) == 2061);
static_assert(offsetof(KivMarvaneTextureKey, subRect) == 2064);
#pragma GCC diagnostic pop
