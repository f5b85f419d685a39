// The members of the host's texture key (layout in scene/source/KivMarvaneTextureKey.h).
#include "scene/source/KivMarvaneTextureKey.h"

#include <cstring>

namespace {

constexpr std::size_t kMaxNameCharacters = kKivTextureKeyNameBytes - 1;

// At most 2,047 characters; the rest of the field, terminator included, becomes zero.
void CopyBoundedName(char (&destination)[kKivTextureKeyNameBytes], const char* source) {
    // Copying a name onto itself leaves the field as it is, including bytes behind the terminator.
    if (source == destination) return;
    std::size_t length = 0;
    if (source != nullptr) {
        while (length < kMaxNameCharacters && source[length] != '\0')
            ++length;
        // memmove allows a source that lies inside the destination field. The length was measured
        // before any byte moved, and the tail is cleared only afterwards.
        std::memmove(destination, source, length);
    }
    std::memset(destination + length, 0, kKivTextureKeyNameBytes - length);
}

bool IsWildcardName(const char* name) {
    return std::strcmp(name, kKivAllTexturesName) == 0;
}

}  // namespace

KivMarvaneTextureKey::KivMarvaneTextureKey(const KivMarvaneTextureKey& other) {
    CopyFrom(other);
}

KivMarvaneTextureKey& KivMarvaneTextureKey::operator=(const KivMarvaneTextureKey& other) {
    CopyFrom(other);
    return *this;
}

// Not a plain byte copy: the name is cut at its terminator or after 2,047 characters, so a copy is
// terminated even if the host filled the whole field, and unused bytes are zero.
void KivMarvaneTextureKey::CopyFrom(const KivMarvaneTextureKey& other) {
    if (this == &other) return;
    layerID = other.layerID;
    CopyBoundedName(name, other.name);
    hasSubRect = other.hasSubRect;
    std::memset(reserved2061, 0, sizeof reserved2061);
    std::memcpy(subRect, other.subRect, sizeof subRect);
}

void KivMarvaneTextureKey::ZeroMem() {
    // The id gets the no-texture value, so IsNullKey holds after this call.
    layerID = kKivNoTextureLayerID;
    std::memset(name, 0, sizeof name);
    hasSubRect = 0;
    std::memset(reserved2061, 0, sizeof reserved2061);
    std::memset(subRect, 0, sizeof subRect);
}

// Sets only the id and the name; an earlier sub-rectangle and its flag stay in force.
void KivMarvaneTextureKey::MakeDefaultMarvaneTextureKey(int32_t id, const char* textureName) {
    layerID = id;
    CopyBoundedName(name, textureName);
}

bool KivMarvaneTextureKey::IsNullKey() const {
    return layerID == kKivNoTextureLayerID || layerID == kKivNullTextureLayerID;
}

// Because of the wildcard name, matching is not transitive: keys named a and b can both match a
// wildcard key of the same layer without matching each other. A wildcard does not excuse a
// different sub-rectangle.
bool KivMarvaneTextureKey::SameMarvaneKeyAs(const KivMarvaneTextureKey& other) const {
    if (layerID != other.layerID) return false;
    // A host-written name may fill the whole field: compare at most 2,047 characters.
    const bool namesEqual = IsWildcardName(name) || IsWildcardName(other.name) ||
                            std::strncmp(name, other.name, kMaxNameCharacters) == 0;
    if (!namesEqual) return false;
    // The stored coordinates count only while a flag is set, so stale values in two unflagged keys
    // do not matter.
    if (hasSubRect == 0 && other.hasSubRect == 0) return true;
    if (hasSubRect != other.hasSubRect) return false;
    for (int i = 0; i < 4; ++i) {
        if (!(subRect[i] == other.subRect[i])) return false;
    }
    return true;
}
