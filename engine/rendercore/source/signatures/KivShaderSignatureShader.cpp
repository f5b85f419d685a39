/*
 * Forwards shader generation to a function pointer installed at run time, so this layer needs no
 * link to the code that builds surface shaders.
 */
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"

#include "engine/rendercore/source/shaders/TulIShader.h"

namespace {
KivSurfaceShaderGenerator gSurfaceShaderGenerator = nullptr;
}

void KivSetSurfaceShaderGenerator(KivSurfaceShaderGenerator generator) {
    gSurfaceShaderGenerator = generator;
}

KivSurfaceShaderGenerator KivInstalledSurfaceShaderGenerator() {
    return gSurfaceShaderGenerator;
}

boost::shared_ptr<TulIShader> GenerateShader(const KivShaderSignature& signature) {
    // An empty result here is not cached by TulShaderCache, so a request made after installation
    // can still succeed.
    if (gSurfaceShaderGenerator == nullptr) return {};
    return gSurfaceShaderGenerator(signature);
}
