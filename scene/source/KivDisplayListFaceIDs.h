#pragma once
// Global face ids over the display list: the faces of the mesh placements numbered in the
// standard walk order (KivDisplayListWalk.h), each placement's faces following those of the
// placements before it. Ground planes count like other meshes; meshes without faces take
// no ids. For prepared meshes (one face per triangle) these are the face ids of the scene
// data sources when the walk starts at the root with base 0.
//
// A face id below the running base (a negative id from the root) names no face.

struct KivDisplayList;
struct KivDisplayListNode;
struct KivFace;
struct KivMesh;

// The mesh holding faceId, from the list's root with base 0; localFace (when given)
// receives faceId minus the mesh's base, matrix (when given) the node matrix and node
// (when given) the placing node. Null when no placement holds the id. list must not be
// null.
KivMesh* KivGetMeshPointerFromFaceIDDL(KivDisplayList* list, int faceId, int* localFace,
                                       float (*matrix)[4][4], KivDisplayListNode** node);
// The same from start: base is the id of the first face of the walk and advances past
// every placement before the one found (so faceId - base is the local face). node is
// cleared first.
KivMesh* WalkAndFindFaceIDinDisplayList(KivDisplayListNode* start, int& base, int faceId,
                                        float (*matrix)[4][4], KivDisplayListNode** node);
// The face record holding faceId, walking from start with the running base; meshIndex
// counts the mesh placements passed, those without faces included; mesh (when given)
// receives the mesh. Null when none holds it, and when the walk fails.
KivFace* KivGetFacePointerFromFaceIDDL(KivDisplayListNode* start, int faceId, int& base,
                                       int& meshIndex, KivMesh** mesh);
