#pragma once
// Release, renaming and duplication of the host data that travels with meshes, materials,
// lights, cameras and key frames (KivPreservation). The record and its seven strings come
// from the engine allocator; the 64-bit value at offset 32 is plain data, never released.
// An empty string is never duplicated: the copy holds null in its place.

#include "scene/source/KivPreservation.h"

// Releases the seven owned strings that are present, zeroes the record and releases it.
// Null does nothing.
void KivKillPreservation(KivPreservation* preservation);

// Replaces each of the three name strings (8-bit at 0 and 8, UTF-16 at 16) that is present
// with a fresh copy of name; absent ones stay absent. The UTF-16 copy is converted within
// 2048 code units. A null preservation or name does nothing; a copy that cannot be
// allocated leaves that string absent.
void KivResetPreservationName(KivPreservation* preservation, const char* name);

// A deep copy of source in a new record: every non-empty string duplicated (8-bit strings
// of length n in n + 1 bytes, the UTF-16 string in 2n + 2 bytes), the value at 32 copied.
// A null source gives a null copy. False, with copy null and nothing left allocated, when
// an allocation fails.
bool KivDuplicatePreservation(const KivPreservation* source, KivPreservation*& copy);
