#pragma once
// The host's resource provider as the engine's text and image loaders see it: one
// process-wide callback, installed from the host's render state each time a render record
// is bound, that delivers a named resource (GLSL or XML text, or a PNG decoded into a
// zero-filled RenderDrawBuffer) into caller-owned, zero-filled memory. A result of 0 means
// delivered; any other value is a failure that text requests pass on unchanged.
//
// Names are plain file names ("main_vertex.glsl"); the engine never adds a folder.
// Host calling thread only; the pointer is not locked.

#include "state/source/KivHostCallbacks.h"

// The installed callback; null at start.
extern KivResourceProviderCallback gShaderProviderCallbackPtr;
// Replaces the callback (null removes it). Texts read earlier stay cached.
void KivSetShaderSourceProvider(KivResourceProviderCallback provider);
