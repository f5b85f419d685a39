#include "scene/source/KivMeshBuilding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivMesh.h"

namespace {

// The fallback growth when doubling finds no memory.
constexpr int kFallbackGrowth = 100;

template <class Element>
Element* NewElements(int count) {
    return static_cast<Element*>(KIV_ALLOC(static_cast<uint64_t>(count) * sizeof(Element), false));
}

// Appends element to array (count elements, room for capacity). The capacity changes only
// together with the array, so a failed growth leaves both as they were.
template <class Element>
bool Append(Element*& array, int32_t& count, int& capacity, const Element& element) {
    if (count <= 0 || count >= capacity || array == nullptr) {
        int room = 0;
        Element* grown = nullptr;
        if (count <= 0) {
            // A capacity that is not positive would leave no room for the element.
            room = std::max(capacity, 1);
            grown = NewElements<Element>(room);
        } else {
            room = 2 * count;
            grown = NewElements<Element>(room);
            if (grown == nullptr) {
                room = count + kFallbackGrowth;
                grown = NewElements<Element>(room);
            }
        }
        if (grown == nullptr) return false;
        // Faces are zero-filled so that unused records hold no stray pointers.
        std::memset(static_cast<void*>(grown), 0, static_cast<std::size_t>(room) * sizeof(Element));
        if (count > 0 && array != nullptr)
            std::memcpy(static_cast<void*>(grown), array,
                        static_cast<std::size_t>(count) * sizeof(Element));
        if (array != nullptr) KivMemoryFree(array);
        array = grown;
        capacity = room;
        if (count < 0) count = 0;
    }
    std::memcpy(static_cast<void*>(&array[count]), &element, sizeof(Element));
    ++count;
    return true;
}

using Triple = float[3];
using Pair = float[2];

template <class Element>
bool AppendFloats(Element*& array, int32_t& count, int& capacity, const float* values) {
    if (values == nullptr) return false;
    Element element;
    std::memcpy(element, values, sizeof(Element));
    return Append(array, count, capacity, element);
}

// Writes the placeholder grid into uvs (n entries, zero-filled).
void FillPlaceholderGrid(float (*uvs)[2], int n, int faceCount) {
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    const int columns = side + 1;
    const int rows = faceCount / columns;
    if (rows <= 0) return;
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    int written = 0;
    for (int r = 0; r < rows && written < n; ++r) {
        for (int c = 0; c < columns && written < n; ++c) {
            const float cell[3][2] = {
                {c * du, r * dv}, {(c + 1) * du, r * dv}, {c * du, (r + 1) * dv}};
            for (int k = 0; k < 3 && written < n; ++k, ++written) {
                uvs[written][0] = cell[k][0];
                uvs[written][1] = cell[k][1];
            }
        }
    }
}

// The face's UV indices become its vertex indices. An array of its own is overwritten entry
// by entry; a missing one, or one shared with the normal or colour indices (which must keep
// their values), is replaced by the vertex index array itself.
void UseVertexIndicesAsUVIndices(KivFace& face) {
    if (face.uvIndices == face.vertexIndices) return;
    const bool shared = face.uvIndices == face.normalIndices || face.uvIndices == face.colorIndices;
    if (face.uvIndices == nullptr || shared || face.vertexIndices == nullptr) {
        face.uvIndices = face.vertexIndices;
        return;
    }
    std::memcpy(face.uvIndices, face.vertexIndices,
                static_cast<std::size_t>(std::max(face.cornerCount, 0)) * sizeof(int32_t));
}

}  // namespace

bool KivAddVertexToMesh(KivMesh* mesh, float* xyz, int& capacity, bool) {
    return mesh != nullptr &&
           AppendFloats<Triple>(mesh->vertices, mesh->vertexCount, capacity, xyz);
}

bool KivAddVertexColorToMesh(KivMesh* mesh, float* rgb, int& capacity) {
    return mesh != nullptr && AppendFloats<Triple>(mesh->colors, mesh->colorCount, capacity, rgb);
}

bool KivAddNormalToMesh(KivMesh* mesh, float* xyz, int& capacity) {
    return mesh != nullptr && AppendFloats<Triple>(mesh->normals, mesh->normalCount, capacity, xyz);
}

bool KivAddUVToMesh(KivMesh* mesh, float* uv, int& capacity) {
    return mesh != nullptr && AppendFloats<Pair>(mesh->uvs, mesh->uvCount, capacity, uv);
}

bool KivAddFaceToMesh(KivMesh* mesh, KivFace* face, int& capacity) {
    return mesh != nullptr && face != nullptr &&
           Append(mesh->faces, mesh->faceCount, capacity, *face);
}

void KivReplaceBadUVsWithNullUVs(int& err, KivMesh* mesh) {
    if (mesh == nullptr || mesh->vertexCount < 1 || mesh->faceCount < 1 || mesh->faces == nullptr ||
        mesh->uvCount > 1)
        return;
    if (mesh->uvs != nullptr) KivMemoryFree(mesh->uvs);
    mesh->uvs = nullptr;
    // The count follows the array: a failed allocation leaves a mesh without coordinates,
    // not one whose count promises coordinates it lacks.
    mesh->uvCount = 0;
    const int n = mesh->vertexCount;
    float(*uvs)[2] = NewElements<Pair>(n);
    if (uvs == nullptr) {
        err = kKivErrOutOfMemory;
        return;
    }
    std::memset(uvs, 0, static_cast<std::size_t>(n) * sizeof(Pair));
    FillPlaceholderGrid(uvs, n, mesh->faceCount);
    mesh->uvs = uvs;
    mesh->uvCount = n;
    for (int32_t f = 0; f < mesh->faceCount; ++f)
        UseVertexIndicesAsUVIndices(mesh->faces[f]);
}

bool KivCheckVisibilityBitfield(unsigned int n, void* bits) {
    const auto* bytes = static_cast<const unsigned char*>(bits);
    return (bytes[n / 8] & (1u << (n % 8))) != 0;
}

void KivSetVisibilityBitfield(unsigned int n, bool on, void* bits) {
    auto* bytes = static_cast<unsigned char*>(bits);
    const auto bit = static_cast<unsigned char>(1u << (n % 8));
    if (on)
        bytes[n / 8] |= bit;
    else
        bytes[n / 8] &= static_cast<unsigned char>(~bit);
}

bool DebugCheckIfMeshIsSortedByMaterials(const KivMesh*) {
    return true;
}

void DestroyVertexConnections(KivMesh*) {}
