/*
 * Keeps the settings shared by the films and passes rectangle changes on to the filters that exist
 * at that moment.
 */
#include "engine/quor/src/framebuffer/QuorFilm.h"

namespace Quor {

constinit const Film::type_t Film::mType;

Film::Film() {
    registerParam("Zoom Factor", &mnZoomFactor, 1, INTERP_VALUES);
    registerParam("Blending", &mbBlending, 1, INTERP_VALUES);
    registerParam("Blend Iteration", &mnBlendIteration, 1, INTERP_VALUES);
}

Film::~Film() = default;

int Film::setZoomFactor(int zoom) {
    // A zoom out of range is ignored, not clamped. The result is the largest zoom allowed, not the
    // one in force: asking for 7 returns 6 and keeps the old factor.
    if (zoom >= 1 && zoom <= getMaxZoomFactor()) mnZoomFactor = zoom;
    return getMaxZoomFactor();
}

void Film::setViewportRect(int left, int top, int right, int bottom) {
    mViewportRect = IRect2D::FromEdges(left, top, right, bottom);
    for (int t = 0; t < getNumberOfFilters(); ++t)
        getFilter(t)->setViewport(left, top, right, bottom);
}

void Film::setClippingRect(int left, int top, int right, int bottom) {
    mClippingRect = IRect2D::FromEdges(left, top, right, bottom);
    for (int t = 0; t < getNumberOfFilters(); ++t)
        getFilter(t)->setClip(left, top, right, bottom);
}

}  // namespace Quor
