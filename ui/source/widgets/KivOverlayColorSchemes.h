#pragma once
// The overlay renderer's colour schemes and style sheets, each made and read from the host's
// "oncanvascontrols.xml" the first time an overlay drawing order needs them, and kept (not
// read again) for the renderer's life. The document comes through a provider made from the
// render state's resource callback; releasing GPU resources drops the provider, and the next
// pass makes a new one that no existing scheme uses. A missing or malformed document leaves
// every scheme at its defaults. Host thread only.

#include <memory>

#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"
#include "ui/source/widgets/KivOverlayWidgetColorSchemes.h"
#include "ui/source/widgets/KivWidgetColorSchemes.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"
#include "ui/source/widgets/KivXMLDocProvider.h"
#include "ui/source/widgets/MeshCageWidgetColorScheme.h"

struct RenderState;

class KivOverlayColorSchemes {
  public:
    KivOverlayColorSchemes();
    ~KivOverlayColorSchemes();
    KivOverlayColorSchemes(const KivOverlayColorSchemes&) = delete;
    KivOverlayColorSchemes& operator=(const KivOverlayColorSchemes&) = delete;

    // Makes the provider when it has none (nothing without a resource callback), then every
    // missing scheme in a fixed order, each read once.
    void LoadCustomColorSchemes(const RenderState* renderState);
    // Drops the provider; the schemes stay.
    void ReleaseProvider();
    // Deletes every scheme (they are made again at the next load).
    void DeallocateColorSchemes();

    std::unique_ptr<SpotLightWidgetColorScheme> mSpot;
    std::unique_ptr<AxisWidgetColorScheme> mAxis;
    std::unique_ptr<PointLightWidgetColorScheme> mPoint;
    std::unique_ptr<GroundPlaneWidgetColorScheme> mGroundPlane;
    std::unique_ptr<MeshCageWidgetColorScheme> mMeshCage;
    std::unique_ptr<InfiniteLightWidgetColorScheme> mInfiniteLight;
    std::unique_ptr<ImageBasedLightWidgetColorScheme> mImageBasedLight;
    std::unique_ptr<MaterialOverlayColorScheme> mMaterialOverlay;
    std::unique_ptr<LightIntensityRingStyleSheet> mIntensityRing;
    std::unique_ptr<EmbovaControlStyleSheet> mEmbovaControl;
    std::unique_ptr<KivXMLDocProvider> mProvider;
};
