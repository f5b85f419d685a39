/*
 * Keeps a callback pointer for resource delivery, with one function to replace it and one to
 * return it.
 */
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {

KivResourceProviderCallback gShaderProviderCallbackPtr = nullptr;

}  // namespace

void KivSetShaderSourceProvider(KivResourceProviderCallback provider) {
    gShaderProviderCallbackPtr = provider;
}

KivResourceProviderCallback KivShaderSourceProvider() {
    return gShaderProviderCallbackPtr;
}
