#pragma once
// The application's view of a film: the object that decides where a pixel's camera samples lie
// and how their shaded results become pixel values. Created by type name (createFilm) and
// configured by named parameters and the operations below, between renders.
//
// Rectangles are in image pixels; right and bottom are exclusive.

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IFilm : public virtual IParameterCollection {
  public:
    ~IFilm() override = default;

    virtual void setBlendRender(bool on) = 0;
    virtual void setBlendIteration(int iteration) = 0;
    virtual int getMaxZoomFactor() const = 0;
    // Takes zoom when it lies in 1 … getMaxZoomFactor(); answers getMaxZoomFactor().
    virtual int setZoomFactor(int zoom) = 0;
    virtual int getZoomFactor() const = 0;
    virtual void setViewportRect(int left, int top, int right, int bottom) = 0;
    virtual void setClippingRect(int left, int top, int right, int bottom) = 0;
};

}  // namespace Quor
