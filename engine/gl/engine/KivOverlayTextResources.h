#pragma once
// The overlay's text and images: the PNG resource manager that fetches host images by name,
// the label and widget image sources over it, the text renderer that lays the labels out,
// and the names of the dimension labels this renderer last drew. Every drawing of the
// dimensions asks for four new names, so that the host renders the values afresh, and
// releases the images of this renderer's drawing before: the images are the renderer's own,
// so the names that let them go are too.
//
// Owned by the overlay renderer, by value; owns all it holds. The manager and the image
// sources are made together on first use; the text renderer is made by its owner, which
// lends it the engine and the GL renderer. ReleaseGPUResources deletes their GL objects in
// the current context; the next use makes them again. Host thread only. Nothing here throws
// but std::bad_alloc.

#include <array>
#include <memory>
#include <string>

#include "engine/gl/engine/KivOverlayTextPlacement.h"

class KivGLTextRenderer;
class KivPNGResourceManager;

// The width and depth labels, two each.
inline constexpr int kKivDimensionLabelCount = 4;

class KivOverlayTextResources {
  public:
    KivOverlayTextResources();
    ~KivOverlayTextResources();
    KivOverlayTextResources(const KivOverlayTextResources&) = delete;
    KivOverlayTextResources& operator=(const KivOverlayTextResources&) = delete;

    // The manager over the host's resource provider, with the image sources, made on first
    // use.
    KivPNGResourceManager* Manager();
    KivOverlayLabelImages* LabelImages() const { return fLabelImages.get(); }
    KivOverlayWidgetImages* WidgetImages() const { return fWidgetImages.get(); }
    std::unique_ptr<KivGLTextRenderer>& TextRenderer() { return fTextRenderer; }
    void ReleaseGPUResources();

    // The dimension labels' names of this renderer's current drawing.
    std::array<std::string, kKivDimensionLabelCount>& LabelNames() { return fLabelNames; }

  private:
    std::unique_ptr<KivPNGResourceManager> fPNGResourceManager;
    std::unique_ptr<KivOverlayLabelImages> fLabelImages;
    std::unique_ptr<KivOverlayWidgetImages> fWidgetImages;
    std::unique_ptr<KivGLTextRenderer> fTextRenderer;
    std::array<std::string, kKivDimensionLabelCount> fLabelNames;
};
