#include "opengl_core/shadersources/KivShaderSourceProvider.h"

KivResourceProviderCallback gShaderProviderCallbackPtr = nullptr;

void KivSetShaderSourceProvider(KivResourceProviderCallback provider) {
    gShaderProviderCallbackPtr = provider;
}
