#pragma once
// What the renderer keeps for its shadow catchers between the scene walk, the invisible
// catcher pass and the material switch: whether the stream walk drew the invisible catchers
// itself, the catcher being drawn, whether the catcher pass runs, and the inputs that the
// catcher material switch hands the surface shader by address.
//
// Ownership: a plain record owned by value by the renderer; the catcher object is borrowed
// for the length of the catcher pass. Threads: host thread only. Errors: none.

#include "engine/gl/renderer/KivShadowCatcherInputs.h"

struct KivGLShadowCatcherState {
    // Cleared at the start of every stream walk, set when it drew the invisible catchers:
    // the invisible-catcher pass then draws nothing.
    bool fCatchersStreamed = false;
    // The object the invisible-catcher pass draws; null outside it.
    const void* fShadowCatcherObject = nullptr;
    // The invisible catchers are being drawn: depth-only passes switch to the catcher
    // material.
    bool fShadowCatcherPass = false;
    KivShadowCatcherInputs fShadowCatcherInputs;
};
