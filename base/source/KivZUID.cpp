/*
 * Keeps the id in a fixed array whose terminator is written once, at construction. The text and
 * copy constructors start from the unset id and then assign, so a refused input still leaves a
 * complete id.
 */
#include "base/source/KivZUID.h"

#include <cstring>

namespace {

bool IsAccepted(const char* text) {
    // Reads at most 37 characters, enough to tell a longer text from one of exactly 36.
    return text != nullptr && strnlen(text, kKivZUIDLength + 1) == kKivZUIDLength;
}

}  // namespace

KivZUID::KivZUID() {
    std::memcpy(mId, kKivUnsetZUID, kKivZUIDLength);
    mId[kKivZUIDLength] = 0;
}

KivZUID::KivZUID(const char* text) : KivZUID() {
    *this = text;
}

KivZUID::KivZUID(const KivZUID& other) : KivZUID() {
    *this = other;
}

KivZUID& KivZUID::operator=(const char* text) {
    // Copying onto itself would break memcpy's rule against overlap.
    if (text != mId && IsAccepted(text)) std::memcpy(mId, text, kKivZUIDLength);
    return *this;
}

KivZUID& KivZUID::operator=(const KivZUID& other) {
    if (&other != this && other.IsWellFormed()) std::memcpy(mId, other.mId, kKivZUIDLength);
    return *this;
}

bool KivZUID::operator==(const KivZUID& other) const {
    return other.IsWellFormed() && std::memcmp(mId, other.mId, kKivZUIDLength) == 0;
}

bool KivZUID::operator==(const char* text) const {
    return IsAccepted(text) && std::memcmp(mId, text, kKivZUIDLength) == 0;
}

bool KivZUID::operator<(const KivZUID& other) const {
    return std::strncmp(mId, other.mId, kKivZUIDLength) < 0;
}

bool KivZUID::IsWellFormed() const {
    return mId[kKivZUIDLength] == 0 && std::memchr(mId, 0, kKivZUIDLength) == nullptr;
}
