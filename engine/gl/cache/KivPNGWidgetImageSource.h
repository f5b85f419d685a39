#pragma once
// The engine's PNG resource cache as the on-canvas widgets ask for their handle images
// (KivIWidgetImageSource): each image's texture, its size in pixels and its ready-made quad.
// Borrows the cache; the images live until the cache releases its GPU resources. GL thread
// only.

#include "ui/source/widgets/KivIWidgetImageSource.h"

class KivPNGResourceManager;

class KivPNGWidgetImageSource : public KivIWidgetImageSource {
  public:
    explicit KivPNGWidgetImageSource(KivPNGResourceManager* cache) : mCache(cache) {}

    // False without a cache or when the host gives no usable image.
    bool GetWidgetImage(const char* name, float deviceScale, KivWidgetImage& out) override;

  private:
    KivPNGResourceManager* mCache;
};
