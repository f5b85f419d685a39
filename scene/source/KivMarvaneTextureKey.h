#pragma once
// The host's key for one texture: the layer id and the texture name. The host receives a
// pointer to a key in every texture-size and texture-pixels request, so its memory layout
// is part of the plug-in contract: the dispatch pointer of the virtual destructor, then the
// fields below, 2,080 bytes in all. A layer id of -1, or kKivNullTextureLayerID, names no
// texture. The name holds at most 2,047 characters and always stays terminated; the name
// "@AllTextures@" matches every name. The sub-rectangle (uMin, uMax, vMin, vMax) counts
// only while hasSubRect is 1.
//
// This header fixes the layout and the empty key. The members below that copy with a
// bounded name, match and reset are defined with the key's request functions in
// engine/rendercore/source/texturekeys (library tul_core).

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
    // Copy the layer id, at most 2,047 name characters, the flag and the sub-rectangle.
    KivMarvaneTextureKey(const KivMarvaneTextureKey& other);
    KivMarvaneTextureKey& operator=(const KivMarvaneTextureKey& other);
    void CopyFrom(const KivMarvaneTextureKey& other);

    // Back to the empty key: layer id -1, name, flag and sub-rectangle zero.
    void ZeroMem();
    // Sets the layer id and at most 2,047 characters of name (null: empty); the flag and
    // the sub-rectangle stay.
    void MakeDefaultMarvaneTextureKey(int32_t id, const char* textureName);
    // Layer id -1 or kKivNullTextureLayerID.
    bool IsNullKey() const;
    // Same layer id; same name unless either is kKivAllTexturesName; and either neither
    // has a sub-rectangle or both have the same one (exact float comparison).
    bool SameMarvaneKeyAs(const KivMarvaneTextureKey& other) const;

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
