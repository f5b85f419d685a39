#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {

KivResourceProviderCallback gResourceProvider = nullptr;

}  // namespace

void KivSetShaderSourceProvider(KivResourceProviderCallback provider) {
    gResourceProvider = provider;
}

KivResourceProviderCallback KivShaderSourceProvider() {
    return gResourceProvider;
}
