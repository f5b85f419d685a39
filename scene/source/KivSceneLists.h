#pragma once
// The scene's singly linked lists (cameras, lights, key frames, bone names, the auxiliary
// name lists) and its mesh and material vectors: appending, searching and removing.
//
// A list is passed as the address of its head pointer (KivList**); every element begins
// with the KivList header, so a typed head is passed through KivListHead. Elements come
// from the engine allocator and are released with KivMemoryFree. Searches by name compare
// the whole name for list elements and the first 255 characters for meshes and materials;
// searches by unique id compare the first 36 characters. Null lists, vector entries,
// names and ids find nothing and change nothing.

#include <cstddef>
#include <type_traits>
#include <vector>

#include "scene/source/KivList.h"

struct KivMaterial;
struct KivMesh;
struct KivScene;

inline constexpr std::size_t kKivObjectNameCompareLength = 255;
inline constexpr std::size_t kKivUniqueIDCompareLength = 36;

// The head of a typed list (cameras, lights, key frames, tracks) as the lists take it.
template <class Element>
KivList** KivListHead(Element*& head) {
    static_assert(std::is_standard_layout_v<Element> && offsetof(Element, list) == 0);
    return reinterpret_cast<KivList**>(&head);
}

// The element after element in a typed list, or null.
template <class Element>
Element* KivListNext(const Element* element) {
    static_assert(std::is_standard_layout_v<Element> && offsetof(Element, list) == 0);
    return reinterpret_cast<Element*>(element->list.next);
}

// Whether kind is one of KivListKind.
bool KivIsListKind(int kind);
// The unique id of an element of the list kind (KivListKind), or null for another kind.
const char* KivListElementUniqueID(const KivList* element, int kind);

// Appends element at the tail (its old next pointer is discarded).
void KivListAdd(KivList** list, KivList* element);
// Releases every element from the head on and leaves the head null; what the elements own
// (preservations, key-frame data) is not released.
void KivListDelete(KivList** list);
// The first element whose name equals name.
KivList* KivListSearch(KivList** list, const char* name);
// The first element whose unique id matches id; kind (KivListKind) says where the id lies.
// Any other kind finds nothing.
KivList* KivListSearchID(KivList** list, int kind, const char* id);
// Unlinks the first element whose name equals name and releases it with what it owns: a
// key frame's data and preservation, a light's or a camera's preservation. Nothing for a
// kind other than those of KivListKind.
void KivListDeleteOne(KivList** list, int kind, const char* name);
// The same, matching the unique id instead of the name.
void KivListDeleteOneID(KivList** list, int kind, const char* id);
// The same for that very element, when it is in the list.
void KivListDeleteElement(KivList** list, int kind, const KivList* element);

// Remove every material whose unique id (or name) matches, keeping the order of the
// others; each goes with its preservation.
void KivMaterialListDeleteOneByUniqueID(std::vector<KivMaterial*>& materials, const char* id);
void KivMaterialListDeleteOneByName(std::vector<KivMaterial*>& materials, const char* name);
// Remove and destroy the first mesh whose unique id (or name) matches, keeping the order
// of the others.
void KivMeshListDeleteOneByUniqueID(std::vector<KivMesh*>& meshes, const char* id);
void KivMeshListDeleteOneByName(std::vector<KivMesh*>& meshes, const char* name);

KivMaterial* KivFindMaterialByName(KivScene* scene, const char* name);
KivMesh* KivFindMeshByName(KivScene* scene, const char* name);
// Whether a camera, key frame, light, material or mesh bears the name, searched in that
// order.
bool KivIsObjectInScene(KivScene* scene, const char* name);
// False without meshes. With a first mesh that has vertices but no faces, true; otherwise
// true exactly when the scene holds more than one mesh (so a single mesh with faces is
// not valid geometry, as the host has always been told).
bool KivSceneHasValidGeometry(KivScene* scene);
