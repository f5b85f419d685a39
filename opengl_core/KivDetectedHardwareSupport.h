#pragma once
// The process's record of what the GPU can do: gSupports is a copy of the capability record
// taken at the end of the first complete detection, and gExtensionsInitialized says that it
// holds one. The context manager detects on its first context and stores the record here;
// every later manager copies it instead of detecting again, and any layer may read it. A
// detection that stops early or throws stores nothing and leaves the mark false, so the next
// context detects again. Host thread only; nothing here is locked.

#include "opengl_core/KivHardwareSupportFlags.h"

extern KivHardwareSupportFlags gSupports;
extern bool gExtensionsInitialized;
