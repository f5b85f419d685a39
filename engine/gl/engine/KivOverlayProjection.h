#pragma once
// The projection the overlay's controls are drawn and placed with: the overlay camera (a
// copy of the engine's centre camera, turned for the canvas rotation or replaced by an eye's
// camera in side-by-side output) and the controls' projection state made from it and from
// the bound record, which the widgets and the text renderer read.
//
// A record owned by the overlay renderer, by value; it owns its camera. Host thread only.
// Nothing here throws but std::bad_alloc.

#include <boost/shared_ptr.hpp>

#include "ui/source/widgets/KivOverlayProjectionState.h"

class TulCamera;

struct alignas(16) KivOverlayProjection {
    // Every byte of the controls' projection state zero, as at the start of a render call.
    void ZeroControls();

    KivOverlayProjectionState fControlsProjectionState;
    boost::shared_ptr<TulCamera> fOverlayCamera;
};
