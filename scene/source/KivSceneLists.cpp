/*
 * Provides the shared handling of a scene's collections: intrusive linked lists for key frames,
 * lights and cameras, and vectors of pointers for materials and meshes. List elements are reached
 * through a common header, and an integer kind selects the record type when its unique id is
 * needed. Vectors may hold null entries, which lookups pass over and deletions keep. Materials are
 * returned to the engine allocator, while meshes are destroyed with delete.
 */
#include "scene/source/KivSceneLists.h"

#include <algorithm>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivScene.h"

namespace {

// Names that agree in their first kKivObjectNameCompareLength characters count as equal, even if
// they differ later.
bool SameObjectName(const char* a, const char* b) {
    return std::strncmp(a, b, kKivObjectNameCompareLength) == 0;
}

bool SameUniqueID(const char* a, const char* b) {
    return std::strncmp(a, b, kKivUniqueIDCompareLength) == 0;
}

void ReleaseMaterial(KivMaterial* material) {
    KivKillPreservation(material->preservation);
    material->preservation = nullptr;
    KivMemoryFree(material);
}

template <class Matches>
void DeleteEveryMaterial(std::vector<KivMaterial*>& materials, Matches matches) {
    // Matches are gathered at the end while the rest keep their order: A, X, null, X, B becomes A,
    // null, B. Nulls count as kept, so ReleaseMaterial never receives one. Positions after a
    // removed material move down.
    const auto removed =
        std::stable_partition(materials.begin(), materials.end(),
                              [&](const KivMaterial* m) { return m == nullptr || !matches(*m); });
    std::for_each(removed, materials.end(), ReleaseMaterial);
    materials.erase(removed, materials.end());
}

template <class Matches>
void DeleteFirstMesh(std::vector<KivMesh*>& meshes, Matches matches) {
    const auto found = std::find_if(meshes.begin(), meshes.end(),
                                    [&](const KivMesh* m) { return m != nullptr && matches(*m); });
    if (found == meshes.end()) return;
    // The pointer is saved because erasing invalidates the iterator. The mesh leaves the vector
    // before it is destroyed, and later meshes with the same name or id stay.
    KivMesh* mesh = *found;
    meshes.erase(found);
    delete mesh;
}

}  // namespace

// Guards the casts from int to KivListKind; a value outside the enumeration would match no case.
bool KivIsListKind(int kind) {
    return kind == static_cast<int>(KivListKind::KeyFrame) ||
           kind == static_cast<int>(KivListKind::Light) ||
           kind == static_cast<int>(KivListKind::Camera);
}

const char* KivListElementUniqueID(const KivList* element, int kind) {
    if (element == nullptr || !KivIsListKind(kind)) return nullptr;
    switch (static_cast<KivListKind>(kind)) {
        case KivListKind::KeyFrame:
            return reinterpret_cast<const KivKeyFrame*>(element)->uniqueID;
        case KivListKind::Light:
            return reinterpret_cast<const KivLight*>(element)->uniqueID;
        case KivListKind::Camera:
            return reinterpret_cast<const KivCamera*>(element)->uniqueID;
    }
    return nullptr;
}

void KivListAdd(KivList** list, KivList* element) {
    if (list == nullptr || element == nullptr) return;
    // Whatever followed the element is cut off, so it must not still be linked into another list.
    element->next = nullptr;
    // Starting from the head link makes an empty list no special case. Each addition walks the
    // whole list.
    KivList** link = list;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = element;
}

void KivListDelete(KivList** list) {
    if (list == nullptr) return;
    for (KivList* element = *list; element != nullptr;) {
        // Read before the element is freed, as its memory may not be touched afterwards. Only the
        // elements are freed here, not the data they own.
        KivList* next = element->next;
        KivMemoryFree(element);
        element = next;
    }
    *list = nullptr;
}

KivList* KivListSearch(KivList** list, const char* name) {
    if (list == nullptr || name == nullptr) return nullptr;
    for (KivList* element = *list; element != nullptr; element = element->next) {
        // The whole name must match here, unlike the length-limited comparison used for materials
        // and meshes.
        if (std::strcmp(element->name, name) == 0) return element;
    }
    return nullptr;
}

KivList* KivListSearchID(KivList** list, int kind, const char* id) {
    if (list == nullptr || id == nullptr || !KivIsListKind(kind)) return nullptr;
    for (KivList* element = *list; element != nullptr; element = element->next) {
        // The id cannot be null at this point: the element exists and its kind was checked above.
        if (SameUniqueID(KivListElementUniqueID(element, kind), id)) return element;
    }
    return nullptr;
}

void KivMaterialListDeleteOneByUniqueID(std::vector<KivMaterial*>& materials, const char* id) {
    if (id == nullptr) return;
    // Removes every material with this id, not just the first; the by-name variant does the same.
    DeleteEveryMaterial(materials,
                        [&](const KivMaterial& m) { return SameUniqueID(m.uniqueID, id); });
}

void KivMaterialListDeleteOneByName(std::vector<KivMaterial*>& materials, const char* name) {
    if (name == nullptr) return;
    DeleteEveryMaterial(materials,
                        [&](const KivMaterial& m) { return SameObjectName(m.name, name); });
}

void KivMeshListDeleteOneByUniqueID(std::vector<KivMesh*>& meshes, const char* id) {
    if (id == nullptr) return;
    DeleteFirstMesh(meshes, [&](const KivMesh& m) { return SameUniqueID(m.uniqueID, id); });
}

void KivMeshListDeleteOneByName(std::vector<KivMesh*>& meshes, const char* name) {
    if (name == nullptr) return;
    DeleteFirstMesh(meshes, [&](const KivMesh& m) { return SameObjectName(m.name, name); });
}

KivMaterial* KivFindMaterialByName(KivScene* scene, const char* name) {
    if (scene == nullptr || name == nullptr) return nullptr;
    for (KivMaterial* material : scene->materials) {
        if (material != nullptr && SameObjectName(material->name, name)) return material;
    }
    return nullptr;
}

KivMesh* KivFindMeshByName(KivScene* scene, const char* name) {
    if (scene == nullptr || name == nullptr) return nullptr;
    for (KivMesh* mesh : scene->meshes) {
        if (mesh != nullptr && SameObjectName(mesh->name, name)) return mesh;
    }
    return nullptr;
}

bool KivIsObjectInScene(KivScene* scene, const char* name) {
    if (scene == nullptr || name == nullptr) return false;
    // Cameras, key frames and lights are compared by their whole names, materials and meshes by a
    // limited length, so a long name may be found among the latter on its leading part alone.
    return KivListSearch(KivListHead(scene->cameras), name) != nullptr ||
           KivListSearch(KivListHead(scene->keyFrames), name) != nullptr ||
           KivListSearch(KivListHead(scene->lights), name) != nullptr ||
           KivFindMaterialByName(scene, name) != nullptr ||
           KivFindMeshByName(scene, name) != nullptr;
}

bool KivSceneHasValidGeometry(KivScene* scene) {
    if (scene == nullptr || scene->meshes.empty()) return false;
    const KivMesh* first = scene->meshes.front();
    // A first mesh with vertices but no faces is enough by itself. Otherwise a second entry is
    // needed: one mesh with 8 vertices and 12 faces gives false, and the same mesh beside another
    // gives true.
    if (first != nullptr && first->faceCount <= 0 && first->vertexCount > 0) return true;
    return scene->meshes.size() > 1;
}
