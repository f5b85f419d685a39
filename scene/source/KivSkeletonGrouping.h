#pragma once
// Grouping the meshes of a skeleton under one key frame. Skinned meshes and their skeletons
// arrive as separate key-frame hierarchies; grouping gives each skinned mesh a key frame of
// its name, adds a group key frame (kind SkeletonGroup, the skeleton-group mark set) and
// hangs the top of the mesh's hierarchy and the top of its first bone's hierarchy under it,
// so that the mesh and its skeleton move as one.
//
// A key frame's parent is the key frame whose node id equals its parent id (the first in
// list order); kKivNoParentNode means none. Climbing a hierarchy stops at a parent id that
// names no key frame, and after as many steps as the list has key frames, so a cyclic chain
// ends too. Key frames come from the engine allocator. Single-threaded.

struct KivScene;

// Nothing for a null scene, one without meshes, or one that already has a group key frame.
// Throws kiv_exception(3) when a mesh's key frame cannot be made (those made stay); when
// only the group key frame cannot be made, nothing more happens.
void KivGroupSkeletonMeshes(KivScene* scene);
// Every key frame under a group key frame loses its parent; the group key frames go.
void KivUnGroupSkeletonMeshes(KivScene* scene);
