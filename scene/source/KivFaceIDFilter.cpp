/*
 * Rebuilds a global set of face ids when the key of the caller's list changes, and answers
 * membership tests against it.
 */
#include "scene/source/KivFaceIDFilter.h"

std::set<int> gFaceList;
uint64_t gFaceListHash = 0;

void ReconstructReducedFacesList(int count, const unsigned int* ids) {
    const uint64_t key =
        static_cast<uint64_t>(static_cast<int64_t>(count)) + reinterpret_cast<uintptr_t>(ids);
    if (key == gFaceListHash) return;
    gFaceListHash = key;
    gFaceList.clear();
    if (count < 1 || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // Ids from 0x80000000 up turn negative here and are dropped; if none remain, the set is
        // empty and every face passes.
        const int id = static_cast<int>(ids[i]);
        if (id >= 0) gFaceList.insert(id);
    }
}

bool KivFaceIDPassesFilter(int faceId) {
    return gFaceList.empty() || gFaceList.count(faceId) != 0;
}
