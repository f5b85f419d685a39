#pragma once
// The host's texture callbacks as the engine keeps them: the size and pixels callbacks of
// the render state, the texture context handed back to the host in every call, and a copy
// of the state's texture-request flag.
//
// gTexProvider is the engine's one provider; gHostTextureProvider points at the provider
// through which every key-level request goes, null until the first bind of a render record
// (KivBindHostTextureProvider). Written on the host's calling thread when a record is
// bound, never while a frame runs; requests may come from ray-tracer workers during it.

#include "state/source/KivHostCallbacks.h"
#include "state/source/RenderState.h"

class KivHostTextureProvider {
  public:
    KivHostTextureProvider() = default;
    virtual ~KivHostTextureProvider() = default;

    KivTextureRequestCallback sizeCallback = nullptr;
    KivTextureRequestCallback pixelsCallback = nullptr;
    void* context = nullptr;
    bool flag = false;
};

extern KivHostTextureProvider gTexProvider;
extern KivHostTextureProvider* gHostTextureProvider;

// All four fields from state: flag = its texture-request flag is non-zero.
void MakeKivHostTextureRequestProviderFromRenderState(KivHostTextureProvider& provider,
                                                      const RenderState& state);
// The bind of a render record: copies state's callbacks and texture context into
// gTexProvider (its flag untouched) and points gHostTextureProvider at it.
void KivBindHostTextureProvider(const RenderState& state);
