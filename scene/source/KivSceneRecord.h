#pragma once
// The life cycle of the host's scene record: creation (through the exported scene hooks
// when the host sets them, else a zero-filled record from the standard allocator),
// initialisation, and release of the scene with everything it owns.
//
// Scene creation never throws, except KivCreateAndInitializeSceneThrow, which throws the
// error code kKivErrOutOfMemory itself (a KivErrorCode, not a kiv_exception).

struct KivScene;

// A new scene with the initial values (empty lists, name "Scene", 30 frames per second,
// Y up), or null when it cannot be allocated or the allocation hook fails or throws.
KivScene* KivCreateAndInitializeScene();
KivScene* KivCreateAndInitializeSceneThrow();
// A new scene without further initialisation: the allocation hook's result, or a bare
// zero-filled record; null on failure.
KivScene* KivNewScene();
// Gives an existing scene the initial values. The lists' heads are overwritten, not
// released; the mesh and material vectors are kept.
void KivSceneInitGlobals(KivScene* scene);
// Releases everything the scene owns, then the scene (through the release hook when set).
void KivKillScene(KivScene* scene);
// Releases the scene record only (through the release hook when set): for scenes whose
// contents were released or moved before.
void KivDeleteScene(void* scene);
// Zeroes the saved Euler data of every mesh and every light.
void KivKillSavedEulerPositions(KivScene* scene);
