#pragma once
// What an on-canvas widget asks of the overlay renderer that owns it, so that the widgets'
// layer never includes the GL engine: the axis widget drawn as part of the overlay at a
// widget's origin. The overlay renderer implements it; widgets borrow it for one pass.
// Host thread only, GL context current.

#include "base/math/GmlMatrix.h"

class KivIOverlayRenderer {
  public:
    virtual ~KivIOverlayRenderer() = default;

    // The host's axis widget rendered offscreen along widgetToWorld's axes and shown as a
    // screen-facing square at its origin. Bit h of hiddenHandles (together with the
    // settings' extra hidden mask) hides handle h.
    virtual void RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f& widgetToWorld,
                                                  unsigned hiddenHandles) = 0;
};
