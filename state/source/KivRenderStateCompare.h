#pragma once
// Comparing and blending render states, for the host: its change detection and the
// in-between views of animated cameras, cross sections and settings.
//
// Floats count as equal when their difference, taken in single precision, is not above
// 1e-6 (a difference that is not a number does not make them differ); settings compare as
// in KivRenderSettingsCompare.h. Blends compute a + (b − a)·t in double precision; t is
// not clamped. Every blended state starts its tween counter again at 0. result may be a or
// b.

#include "state/source/RenderState.h"

// Camera (translation, rotation, field of view), view centre and depth of field, object
// transform, projection, view value, cross section (without its second side) and the
// primary settings.
bool AreRenderStatesEqual(const RenderState& a, const RenderState& b);
// Camera, view centre and depth of field, projection; the orthographic scale too in
// orthographic projection.
bool AreRenderStatesEqual_CameraPosition(const RenderState& a, const RenderState& b);
// The primary settings.
bool AreRenderStatesEqual_RenderSettings(const RenderState& a, const RenderState& b);
// The cross section with its second-side settings.
bool AreRenderStatesEqual_CrossSection(const RenderState& a, const RenderState& b);

// result = a with the camera, view centre, depth of field and orthographic scale blended.
void TweenRenderStates_CameraPosition(const RenderState& a, const RenderState& b, double t,
                                      RenderState& result);
// The same, but the camera translation follows the great arc between the two camera
// orientations (θ = acos |q_a·q_b|): (a·sin((1 − t)θ) + b·sin(tθ)) / sin θ, plus a's
// object-transform translation, which the host's orbiting relies on. Equal orientations
// blend the translation linearly.
void TweenRenderStates_CameraPositionSpherical(const RenderState& a, const RenderState& b, double t,
                                               RenderState& result);
// Blends the primary settings into result and restarts its counter; the rest of result is
// left as it was.
void TweenRenderStates_RenderSettings(const RenderState& a, const RenderState& b, double t,
                                      RenderState& result);
// result = a with the cross-section values and the second-side settings blended.
void TweenRenderStates_CrossSection(const RenderState& a, const RenderState& b, double t,
                                    RenderState& result);
