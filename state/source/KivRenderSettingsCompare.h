#pragma once
// Comparing and blending render settings, for the host's change detection and for the
// in-between states of animated views.
//
// Floats count as equal when their difference, taken in single precision, is not above
// 1e-6; a difference that is not a number does not make them differ. Blends compute
// a + (b − a)·t in double precision; t is not clamped.

#include "state/source/KivRenderSettings.h"

// Everything the renderers draw from, in a fixed order; the transfer curves only when a's
// volume style is the transfer function. The texture-space mode and the fields after it
// are not compared.
bool AreRenderSettingsEqual(const KivRenderSettings& a, const KivRenderSettings& b);

// result = a, with the face, edge, vertex, volume and stereo values blended towards b; the
// single stereo view is blended and truncated, and the curves are blended (truncated) when
// both volume styles are the transfer function. result may be a or b.
void TweenRenderSettings(const KivRenderSettings& a, const KivRenderSettings& b, double t,
                         KivRenderSettings& result);
