#pragma once
// The widget models that the host hands the engine with the overlay settings: small scenes of
// their own, each with its display list, that the engine draws in place of a selected control.
//
// - The axis widget: along each axis a thin shaft to translate (mesh "kiv_widget_x_translate"
//   and so on) and a cube at its end to scale ("kiv_widget_x_scale"), and a cube at the origin
//   to scale uniformly ("kiv_widget_uniform_scale"); about one unit long.
// - The infinite light's trackball: a see-through ball of radius kInfiniteLightWidgetRadius
//   (mesh "Sphere", the part the engine frames and picks), a sun on its +Z side, where the
//   light comes from, and an arrow through its centre down −Z, the way the light shines; the
//   engine turns it by the light's orientation as seen from the view.
// - The image-based light's globe: a mirror ball ("inner_sphere", material "inner_sphere_mat")
//   that reflects the environment, inside a larger ball ("outer_sphere", material
//   "outer_sphere_mat") that wears it. The engine frames the inner ball and gives the
//   materials their look itself.
//
// Each Build call fills an empty HostScene and finishes it; false with the reason in error.

#include <string>

#include "host/HostScene.h"

namespace marvane_host {

// The radius that the engine takes for the infinite light's trackball, in the widget's units.
inline constexpr float kInfiniteLightWidgetRadius = 150.0f;

bool BuildAxisWidgetScene(HostScene& widget, std::string& error);
bool BuildInfiniteLightWidgetScene(HostScene& widget, std::string& error);
bool BuildImageBasedLightWidgetScene(HostScene& widget, std::string& error);

}  // namespace marvane_host
