#pragma once
// Lookups over the whole display list: the generated ground plane, the image-based light
// and the scene's face count. Every one walks from the list's root in the standard order
// (KivDisplayListWalk.h).

struct KivDisplayList;
struct KivLight;
struct KivMesh;

// The first mesh placed as a ground plane, when it is visible: its node's visibility
// record decides when it has one (its visible byte, whatever the mode), otherwise the
// mesh's display mode 0 means visible. Null when it is hidden (even if a later ground
// plane is visible), when there is none, and for a null list. Throws std::bad_alloc when the
// walk cannot allocate its queue: a frame that took that for no ground would draw without it.
KivMesh* KivGetGroundPlaneFromDisplayList(KivDisplayList* list);
// The light of the first light node with an image-based light; null when none or for a
// null list.
KivLight* KivFindIBLFromDL(KivDisplayList* list);
// The sum of the face counts of the placed meshes that are not ground planes, capped at
// 2,147,483,647. list must not be null.
int KivCountFacesDL(KivDisplayList* list);
// Every placed mesh has triangles and a triangle index array. list must not be null.
bool DebugCheckEveryMeshHasProperTriangles(KivDisplayList* list);
void DebugCheckMaterialIndicesConsistency(KivDisplayList* list);
