/*
 * Holds the engine's one texture provider and the pointer through which key requests reach it.
 * Binding a render record refreshes the callbacks and the context in place, so the pointer has the
 * same target after each bind.
 */
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"

KivHostTextureProvider gTexProvider;
KivHostTextureProvider* gHostTextureProvider = nullptr;

void MakeKivHostTextureRequestProviderFromRenderState(KivHostTextureProvider& provider,
                                                      const RenderState& state) {
    provider.flag = state.textureRequestFlag != 0;
    provider.sizeCallback = state.textureSizeCallback;
    provider.pixelsCallback = state.texturePixelsCallback;
    provider.context = state.textureContext;
}

void KivBindHostTextureProvider(const RenderState& state) {
    gTexProvider.sizeCallback = state.textureSizeCallback;
    gTexProvider.pixelsCallback = state.texturePixelsCallback;
    gTexProvider.context = state.textureContext;
    // Set after the callbacks, so that the first bind publishes a provider that is already filled.
    gHostTextureProvider = &gTexProvider;
}
