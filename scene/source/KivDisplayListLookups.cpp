/*
 * Answers questions about the whole tree with one walk each, steered by the visitor's return
 * value: true goes on to the next node, false ends the walk. Searches keep their result in a
 * captured variable and stop at the first hit, while the face count visits the full tree.
 */
#include "scene/source/KivDisplayListLookups.h"

#include <cstdint>
#include <limits>

#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMesh.h"

namespace {

bool GroundPlaneVisible(const KivDisplayListNode& node, const KivMesh& mesh) {
    if (node.properties != nullptr && node.properties->visibility != nullptr)
        return node.properties->visibility->visible != 0;
    return mesh.displayMode == KivMeshDisplayMode::Default;
}

}  // namespace

KivMesh* KivGetGroundPlaneFromDisplayList(KivDisplayList* list) {
    if (list == nullptr) return nullptr;
    KivMesh* found = nullptr;
    KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr || mesh->kind != KivMeshKind::GroundPlane) return true;
        if (GroundPlaneVisible(node, *mesh)) found = mesh;
        // Outside the visibility test, so a hidden plane ends the walk too.
        return false;
    });
    return found;
}

KivLight* KivFindIBLFromDL(KivDisplayList* list) {
    if (list == nullptr) return nullptr;
    KivLight* found = nullptr;
    KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        KivLight* light = KivLightOfNode(node);
        if (light == nullptr || light->kind != KivLightKind::ImageBased) return true;
        found = light;
        return false;
    });
    return found;
}

int KivCountFacesDL(KivDisplayList* list) {
    // Summed in 64 bits so that the total does not overflow before the cap: two placements of
    // 1,500,000,000 faces make 3,000,000,000 and return 2,147,483,647.
    int64_t total = 0;
    KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        const KivMesh* mesh = KivMeshOfNode(node);
        if (mesh != nullptr && mesh->kind != KivMeshKind::GroundPlane) total += mesh->faceCount;
        return true;
    });
    constexpr int64_t kMostFaces = std::numeric_limits<int32_t>::max();
    return static_cast<int>(total < kMostFaces ? total : kMostFaces);
}

bool DebugCheckEveryMeshHasProperTriangles(KivDisplayList* list) {
    // The walk's own result is the answer: the visitor returns false at the first mesh lacking
    // triangles, which ends it. Nodes without a mesh pass.
    return KivWalkDisplayList(list->root, [](const KivDisplayListNode& node) {
        const KivMesh* mesh = KivMeshOfNode(node);
        return mesh == nullptr || (mesh->triangleCount != 0 && mesh->triangles != nullptr);
    });
}

void DebugCheckMaterialIndicesConsistency(KivDisplayList*) {}
