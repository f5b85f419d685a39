/*
 * Fills ten owned slots, one for each widget scheme or style sheet, through one document provider
 * built on demand. A load pass works only on empty slots, so it can be repeated cheaply, and the
 * provider and the schemes can be dropped independently of each other.
 */
#include "ui/source/widgets/KivOverlayColorSchemes.h"

#include <new>

#include "state/source/RenderState.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

// A scheme made without throwing: a slot that stays empty is made again at the next pass.
template <typename Scheme, typename... Args>
bool Make(std::unique_ptr<Scheme>& slot, Args&&... args) {
    // False covers both a filled slot and a failed allocation, since neither leaves a new scheme
    // to read into.
    if (slot) return false;
    slot.reset(new (std::nothrow) Scheme(std::forward<Args>(args)...));
    return slot != nullptr;
}

}  // namespace

KivOverlayColorSchemes::KivOverlayColorSchemes() = default;

KivOverlayColorSchemes::~KivOverlayColorSchemes() = default;

void KivOverlayColorSchemes::ReleaseProvider() {
    mProvider.reset();
}

void KivOverlayColorSchemes::DeallocateColorSchemes() {
    mSpot.reset();
    mAxis.reset();
    mPoint.reset();
    mGroundPlane.reset();
    mMeshCage.reset();
    mInfiniteLight.reset();
    mImageBasedLight.reset();
    mMaterialOverlay.reset();
    mIntensityRing.reset();
    mEmbovaControl.reset();
}

void KivOverlayColorSchemes::LoadCustomColorSchemes(const RenderState* renderState) {
    // Returning before any slot is made matters: a scheme created without a provider would count
    // as loaded and never be read later.
    if (!mProvider) {
        if (renderState == nullptr || renderState->resourceProvider == nullptr) return;
        mProvider.reset(new (std::nothrow) KivXMLDocProvider(renderState->resourceProvider));
        if (!mProvider) return;
    }
    KivXMLDocProvider* provider = mProvider.get();
    const char* document = kKivOnCanvasControlsDocument;
    if (Make(mSpot)) {
        *mSpot = SpotLightWidgetColorScheme{};
        LoadCustomSpotlightColorScheme(*mSpot, provider, document);
    }
    if (Make(mAxis))
        LoadAxisWidgetCustomizationScheme(*mAxis, provider, kKivAxisWidgetSchemeElement, document);
    if (Make(mPoint)) LoadPointLightCustomizationScheme(*mPoint, provider, document);
    // Defaults go in before the document is read, so they hold wherever it sets nothing. The
    // provider pointer is cleared last because the scheme outlives ReleaseProvider and would
    // otherwise keep a dangling pointer.
    const auto load = [provider, document](auto& scheme) {
        if (!Make(scheme, provider)) return;
        scheme->InitializeDefaultScheme();
        scheme->LoadScheme(document);
        scheme->SetXMLDocProvider(nullptr);
    };
    load(mGroundPlane);
    load(mMeshCage);
    load(mInfiniteLight);
    load(mImageBasedLight);
    load(mMaterialOverlay);
    load(mIntensityRing);
    load(mEmbovaControl);
}
