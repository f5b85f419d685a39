#pragma once
// The arrays that mesh records own, as the mesh-processing code makes and releases them:
// engine-allocated blocks recorded under the caller's file and line, and the release of a
// face's index arrays, which may alias one another.
//
//   int32_t* map = KivNewMeshArray<int32_t>(mesh->vertexCount);  // null when out of memory
//   if (map == nullptr) return Fail(err);
//
//   KivScratchArray<int32_t> work = KivNewScratchArray<int32_t>(corners);  // working storage
//
// KivNewMeshArray never throws and gives null for a count of 0 or less or when memory runs
// out; KivNewMeshArrayOrThrow throws kiv_exception(kKivErrOutOfMemory) instead. Both
// zero-fill unless told not to. Header-only, stateless.

#include <cstdint>
#include <cstring>
#include <memory>
#include <source_location>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/KivFace.h"

template <class T>
T* KivNewMeshArray(int64_t count, bool zeroFill = true,
                   std::source_location where = std::source_location::current()) {
    if (count <= 0) return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    void* block =
        KivMemoryAllocLog(bytes, where.file_name(), static_cast<int32_t>(where.line()), false);
    if (block != nullptr && zeroFill) std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

template <class T>
T* KivNewMeshArrayOrThrow(int64_t count, bool zeroFill = true,
                          std::source_location where = std::source_location::current()) {
    if (count <= 0) return nullptr;
    T* block = KivNewMeshArray<T>(count, zeroFill, where);
    if (block == nullptr) throw kiv_exception(kKivErrOutOfMemory);
    return block;
}

template <class T>
void KivReleaseMeshArray(T*& array) {
    if (array != nullptr) KivMemoryFree(array);
    array = nullptr;
}

// Working storage from the engine allocator, released with its owner.
struct KivMeshArrayDeleter {
    void operator()(void* block) const { KivMemoryFree(block); }
};
template <class T>
using KivScratchArray = std::unique_ptr<T[], KivMeshArrayDeleter>;

template <class T>
KivScratchArray<T> KivNewScratchArray(
    int64_t count, bool zeroFill = false,
    std::source_location where = std::source_location::current()) {
    return KivScratchArray<T>(KivNewMeshArray<T>(count, zeroFill, where));
}

// Releases the face's normal, colour and UV index arrays, each distinct array once and never
// the vertex index array, and nulls the three pointers.
inline void KivReleaseFaceAttributeIndices(KivFace& face) {
    int32_t** attributes[] = {&face.normalIndices, &face.colorIndices, &face.uvIndices};
    for (int i = 0; i < 3; ++i) {
        int32_t* array = *attributes[i];
        bool releasedBefore = array == nullptr || array == face.vertexIndices;
        for (int j = 0; j < i; ++j)
            releasedBefore = releasedBefore || array == *attributes[j];
        if (!releasedBefore) KivMemoryFree(array);
    }
    for (int32_t** attribute : attributes)
        *attribute = nullptr;
}

// Releases every index array of the face and its tessellation; the face keeps its other
// fields, its corner and tessellation counts become 0.
inline void KivReleaseFaceArrays(KivFace& face) {
    KivReleaseFaceAttributeIndices(face);
    KivReleaseMeshArray(face.vertexIndices);
    KivReleaseMeshArray(face.tessellationTriangles);
    face.cornerCount = 0;
    face.tessellationTriangleCount = 0;
}
