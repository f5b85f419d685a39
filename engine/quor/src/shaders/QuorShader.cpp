#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

constinit const Shader::type_t Shader::mType;

Shader::Shader() {
    registerParam("Name", mName, kNameCapacity - 1, INTERP_STRING);
}

bool Shader::getIsLightSourceChanged() {
    const bool changed = mIsLightSourceChanged;
    mIsLightSourceChanged = false;
    return changed;
}

}  // namespace Quor
