#pragma once
// The process's record of what the GPU can do: a copy of the capability record taken at the
// end of the first complete detection. The context manager detects on its first context and
// stores the record here; every later manager copies it instead of detecting again, and any
// layer may read it. A detection that stops early or throws stores nothing, so the next
// context detects again. Host thread only; nothing here is locked.

#include "opengl_core/KivHardwareSupportFlags.h"

class KivGLContextManager;

class KivDetectedHardwareSupport {
  public:
    // The stored record; null before the first complete detection.
    static const KivHardwareSupportFlags* Record();

  private:
    friend class KivGLContextManager;
    static void Store(const KivHardwareSupportFlags& flags);
};
