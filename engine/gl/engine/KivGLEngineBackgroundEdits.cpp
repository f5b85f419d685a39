// A host edit of a multi-view background: the in-between views synthesised from its source
// views are stale, for the GL frames (the image interpolator's views and results) and for the
// ray tracer's textures of in-between views alike. Host thread, between frames.

#include "engine/gl/engine/KivGLContextManager.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/shared/KivRayTracer.h"

namespace {

// The interpolator's views are parts of the background image, each key with its part's
// frame: the edited key is asked for with each of those frames.
bool InterpolatorShows(const KivImageInterpolator& interpolator, const KivMarvaneTextureKey& key) {
    for (const KivIISourceImage& view : interpolator.SourceSequence()) {
        if (!KeyNamesPartOf(view.fTextureKey, key)) continue;
        TulAbstractTextureKey probe(key);
        probe.SetSubRect(view.fTextureKey.GetSubRectUVFrame());
        if (interpolator.IsTextureInSourceSequenceCache(probe)) return true;
    }
    return false;
}

}  // namespace

void KivGLEngine::DropInterpolatedViewsOf(const KivMarvaneTextureKey& key) {
    // A hidden texture arrives with the bitwise complement of its own id.
    KivMarvaneTextureKey own(key);
    if (own.layerID < 0) own.layerID = ~own.layerID;
    KivImageInterpolator* interpolator = fRenderers.ExistingInterpolator();
    if (interpolator != nullptr && InterpolatorShows(*interpolator, own)) {
        // The pool's GL textures live in the engine's own context.
        const StCallerGLContext callerContext;
        if (CGLGetCurrentContext() == nullptr && fGLContextManager != nullptr)
            fGLContextManager->MakeOwnContextCurrentForRelease();
        interpolator->SourceImagesChanged();
    }
    if (KivRayTracer* bridge = fRaytrace.SceneBridge()) bridge->DropInterpolatedTexturesOf(own);
}
