/*
 * Keeps the ownership of a preservation's strings consistent while records are released, renamed
 * or duplicated. A null pointer means that a string is absent, and every path relies on it:
 * releasing skips nulls, renaming leaves them alone, and duplication starts from an all-null
 * record so that a half-filled copy can go through the ordinary release.
 */
#include "scene/source/KivPreservations.h"

#include <cstring>
#include <new>

#include "base/source/KivAlloc.h"
#include "base/source/KivString.h"

namespace {

// A preservation's UTF-16 name is converted within this many code units.
constexpr unsigned int kUTF16NameCapacity = 2048;

// Taking the pointer by reference clears the record's own field, so a second release of the same
// field does nothing.
template <class Char>
void Release(Char*& text) {
    if (text != nullptr) KivMemoryFree(text);
    text = nullptr;
}

// A copy of the first `length` units of text and a terminator; null when it cannot be
// allocated.
template <class Char>
Char* CopyText(const Char* text, std::size_t length) {
    // The length counts code units, not bytes: a UTF-16 text of 5 units takes (5 + 1) * 2 = 12
    // bytes.
    auto* copy = static_cast<Char*>(
        KivMemoryAllocLog((length + 1) * sizeof(Char), __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

std::size_t Length(const char* text) {
    return std::strlen(text);
}
std::size_t Length(const char16_t* text) {
    return KivStringLength16(reinterpret_cast<const unsigned short*>(text));
}

// Duplicates a non-empty text into copy; false when that allocation failed.
template <class Char>
bool DuplicateText(const Char* text, Char*& copy) {
    copy = nullptr;
    if (text == nullptr) return true;
    const std::size_t length = Length(text);
    // An absent or empty text counts as success with a null copy, so null alone does not signal a
    // failed allocation.
    if (length == 0) return true;
    copy = CopyText(text, length);
    return copy != nullptr;
}

}  // namespace

void KivKillPreservation(KivPreservation* preservation) {
    if (preservation == nullptr) return;
    Release(preservation->name);
    Release(preservation->secondName);
    Release(preservation->nameUTF16);
    Release(preservation->text24);
    Release(preservation->text40);
    Release(preservation->text48);
    Release(preservation->text56);
    *preservation = KivPreservation{};
    // The caller's pointer is passed by value and still holds the old address afterwards; the
    // owner must drop it.
    KivMemoryFree(preservation);
}

void KivResetPreservationName(KivPreservation* preservation, const char* name) {
    if (preservation == nullptr || name == nullptr) return;
    const std::size_t length = std::strlen(name);
    for (char** text : {&preservation->name, &preservation->secondName}) {
        if (*text == nullptr) continue;
        Release(*text);
        *text = CopyText(name, length);
    }
    if (preservation->nameUTF16 != nullptr) {
        // Released and cleared before the conversion, so a failed allocation leaves null here and
        // not a freed address.
        Release(preservation->nameUTF16);
        unsigned short converted[kUTF16NameCapacity] = {};
        KivStringCopyC16(converted, kUTF16NameCapacity, name);
        preservation->nameUTF16 =
            CopyText(reinterpret_cast<const char16_t*>(converted), KivStringLength16(converted));
    }
}

bool KivDuplicatePreservation(const KivPreservation* source, KivPreservation*& copy) {
    copy = nullptr;
    if (source == nullptr) return true;
    void* block = KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, false);
    if (block == nullptr) return false;
    // The fresh block gets its null pointers before any string is copied, since the first failure
    // skips the remaining fields and KivKillPreservation then looks at all seven.
    auto* fresh = new (block) KivPreservation{};
    const bool complete = DuplicateText(source->name, fresh->name) &&
                          DuplicateText(source->secondName, fresh->secondName) &&
                          DuplicateText(source->nameUTF16, fresh->nameUTF16) &&
                          DuplicateText(source->text24, fresh->text24) &&
                          DuplicateText(source->text40, fresh->text40) &&
                          DuplicateText(source->text48, fresh->text48) &&
                          DuplicateText(source->text56, fresh->text56);
    fresh->value = source->value;
    if (!complete) {
        KivKillPreservation(fresh);
        return false;
    }
    copy = fresh;
    return true;
}
