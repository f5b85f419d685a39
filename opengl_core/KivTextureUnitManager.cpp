/*
 * Unbinds the textures that shader samplers hold on the texture units and frees their slots.
 */
#include "opengl_core/KivTextureUnitManager.h"

#include <GL/glew.h>

#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"

KivTextureUnitManager gTextureUnitManager;

void KivTextureUnitManager::DeactivateAllGLSLTextures() {
    if (glActiveTexture == nullptr) return;
    for (int32_t unit = 0; unit < kSlots; ++unit) {
        GLSLShaderBoundTexture& slot = Slot(unit);
        // Units without a shader sampler are skipped, so textures bound there by other code stay
        // bound.
        if (slot.IsFree()) continue;
        KivRTextureUnitState* record = RCONTEXT()->TextureUnit(unit);
        record->Bind1DTexture(0);
        record->Bind2DTexture(0);
        record->Bind3DTexture(0);
        slot.Reset();
    }
}
