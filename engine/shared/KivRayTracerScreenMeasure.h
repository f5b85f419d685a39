#pragma once
// The two screen-size measurements of the ray-traced line and point primitives, in the
// projection of the current view: how many pixels a world-unit step along the view's x axis
// spans at a point, and the world radius that spans a number of pixels there, measured on the
// widgets' screen-facing square so that a primitive matches the GL engine's widgets.
//
// Ownership: borrows the view services and the projection, which must outlive it; a small
// value made for one translation step. Host thread only. Nothing throws; a point that cannot
// be measured gives the sentinel values documented below.

#include "base/math/GmlVector.h"
#include "engine/shared/KivIRayTracerViewServices.h"

class KivRayTracerScreenMeasure {
  public:
    KivRayTracerScreenMeasure(const KivIRayTracerViewServices& services,
                              const KivRayTracerViewProjection& projection)
        : fServices(services), fProjection(projection) {}

    // Pixels per world unit along the view's x axis at point: -1 when point projects outside
    // the view, 0 when the view has no x axis.
    float PixelRadiusAtPoint(const gml::Vector4f& point) const;
    // The world radius that spans screenRadius pixels at point: -1 when no screen-facing
    // square can be placed there, 0 when the square's size is not finite.
    float WorldRadiusForScreenRadius(const gml::Vector4f& point, float screenRadius) const;

  private:
    const KivIRayTracerViewServices& fServices;
    const KivRayTracerViewProjection& fProjection;
};
