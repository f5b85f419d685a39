#pragma once
// Which sampler of which GLSL shader object holds each of the 16 texture units, so that a
// unit can be found again, released alone or all units released at once. Slot i stands
// for unit GL_TEXTURE0 + i. The shader objects fill and free single slots; releasing all
// unbinds the 1D, 2D and 3D targets of every held unit (rectangle bindings are not the
// shaders' and stay). Threads: the engine's calling thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "opengl_core/KivGLNames.h"

struct GLSLShaderBoundTexture {
    void Reset() {
        samplerLocation = -1;
        texture = kInvalidGLName;
    }
    bool IsFree() const { return texture == kInvalidGLName; }

    int32_t samplerLocation = -1;       // the sampler's uniform location; -1 when free
    uint32_t texture = kInvalidGLName;  // when free
};

class KivTextureUnitManager {
  public:
    static constexpr int32_t kSlots = 16;

    // Does nothing before the GL entry points are loaded.
    void DeactivateAllGLSLTextures();

    GLSLShaderBoundTexture& Slot(int32_t unit) { return mSlots[static_cast<size_t>(unit)]; }
    const GLSLShaderBoundTexture& Slot(int32_t unit) const {
        return mSlots[static_cast<size_t>(unit)];
    }

  private:
    std::array<GLSLShaderBoundTexture, kSlots> mSlots;
};

// The one table, for the life of the program.
extern KivTextureUnitManager gTextureUnitManager;
