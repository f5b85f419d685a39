/*
 * Locks the weak reference during activation; an expired shader is silently skipped.
 */
#include "engine/gl/cache/KivSpecialShaderActivation.h"

#include "engine/shared/surfaceshader/KivCgSurfaceShader.h"

void KivActivateSpecialShader(const boost::weak_ptr<KivCgSurfaceShader>& shader) {
    if (const auto live = shader.lock()) live->Activate();
}
