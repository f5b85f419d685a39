/*
 * Creates the overlay's image manager together with the two image sources that borrow it, and
 * passes a request to free GL objects on to whichever components exist.
 */
#include "engine/gl/engine/KivOverlayTextResources.h"

#include "engine/gl/cache/KivPNGResourceManager.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "ui/source/gldraw/KivGLTextRenderer.h"

KivOverlayTextResources::KivOverlayTextResources() = default;
// Defined here because unique_ptr needs the complete manager and text renderer types to delete
// them, and the header only forward-declares both.
KivOverlayTextResources::~KivOverlayTextResources() = default;

KivPNGResourceManager* KivOverlayTextResources::Manager() {
    if (fPNGResourceManager == nullptr) {
        fPNGResourceManager = std::make_unique<KivPNGResourceManager>(gShaderProviderCallbackPtr);
        fLabelImages = std::make_unique<KivOverlayLabelImages>(fPNGResourceManager.get());
        fWidgetImages = std::make_unique<KivOverlayWidgetImages>(fPNGResourceManager.get());
    }
    return fPNGResourceManager.get();
}

void KivOverlayTextResources::ReleaseGPUResources() {
    if (fPNGResourceManager != nullptr) fPNGResourceManager->ReleaseGPUResources();
    if (fTextRenderer != nullptr) fTextRenderer->ReleaseGPUResources();
}
