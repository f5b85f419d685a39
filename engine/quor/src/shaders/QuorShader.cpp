/*
 * Registers the name parameter, answers black as the default emission and keeps the light-source
 * change flag.
 */
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

constinit const Shader::type_t Shader::mType;

Shader::Shader() {
    registerParam("Name", mName, kNameCapacity - 1, INTERP_STRING);
}

float4 Shader::getEmission(const float4&, float, const SurfaceContext&, RenderContext&) const {
    return float4{};
}

bool Shader::getIsLightSourceChanged() {
    const bool changed = mIsLightSourceChanged;
    mIsLightSourceChanged = false;
    return changed;
}

void Shader::recordIsLightSource(bool emits) {
    // Repeating the same answer returns early and leaves a pending change flag set until it is
    // read.
    if (emits == mIsLightSource) return;
    mIsLightSource = emits;
    mIsLightSourceChanged = true;
}

}  // namespace Quor
