/*
 * Finds the placement that owns a global face id by adding up face counts along the walk until the
 * running base and the next count enclose the id. The base is passed by reference, so after a hit
 * it holds the first id of the mesh found, and the local face is the difference.
 */
#include "scene/source/KivDisplayListFaceIDs.h"

#include <cstdint>
#include <cstring>

#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivMesh.h"

namespace {

// The sum is taken in 64 bits because base plus faceCount can pass the int range. The end is
// exclusive: base 10 with 4 faces holds 10 to 13.
bool HoldsFace(int base, int faceCount, int faceId) {
    return faceId >= base && static_cast<int64_t>(faceId) < static_cast<int64_t>(base) + faceCount;
}

}  // namespace

KivMesh* KivGetMeshPointerFromFaceIDDL(KivDisplayList* list, int faceId, int* localFace,
                                       float (*matrix)[4][4], KivDisplayListNode** node) {
    int base = 0;
    KivMesh* mesh = WalkAndFindFaceIDinDisplayList(list->root, base, faceId, matrix, node);
    if (mesh != nullptr && localFace != nullptr) *localFace = faceId - base;
    return mesh;
}

KivMesh* WalkAndFindFaceIDinDisplayList(KivDisplayListNode* start, int& base, int faceId,
                                        float (*matrix)[4][4], KivDisplayListNode** node) {
    if (node != nullptr) *node = nullptr;
    KivMesh* found = nullptr;
    KivWalkDisplayList(start, [&](KivDisplayListNode& placement) {
        KivMesh* mesh = KivMeshOfNode(placement);
        if (mesh == nullptr || mesh->faceCount < 1) return true;
        if (!HoldsFace(base, mesh->faceCount, faceId)) {
            base += mesh->faceCount;
            return true;
        }
        if (matrix != nullptr) std::memcpy(*matrix, placement.matrix, sizeof(KivLegacyMatrix));
        if (node != nullptr) *node = &placement;
        found = mesh;
        return false;
    });
    return found;
}

KivFace* KivGetFacePointerFromFaceIDDL(KivDisplayListNode* start, int faceId, int& base,
                                       int& meshIndex, KivMesh** mesh) {
    KivFace* found = nullptr;
    try {
        KivWalkDisplayList(start, [&](const KivDisplayListNode& placement) {
            KivMesh* placed = KivMeshOfNode(placement);
            if (placed == nullptr) return true;
            if (placed->faceCount < 1) {
                ++meshIndex;
                return true;
            }
            if (!HoldsFace(base, placed->faceCount, faceId)) {
                ++meshIndex;
                base += placed->faceCount;
                return true;
            }
            if (mesh != nullptr) *mesh = placed;
            // With meshes of 5, 0 and 4 faces and id 7 from base 0, base is 5 and meshIndex 2
            // here, so this is faces[2]. The mesh is reported even when its face array is null.
            if (placed->faces != nullptr) found = &placed->faces[faceId - base];
            return false;
        });
    } catch (...) {
        // The caller's base and meshIndex keep the values reached before the failure.
        return nullptr;
    }
    return found;
}
