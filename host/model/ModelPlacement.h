#pragma once
// Where the host puts a model it has read: its centre at the origin. The engine's OpenGL
// camera works in float coordinates of the world, so a model far from the origin (a
// building, a plant or a survey, whose coordinates reach millions) would be drawn at the
// coarse float steps found there: its depths fight and the near plane's face cannot be
// held. The editor keeps the model where the file puts it in its document and hands the
// engine the scene around the model's centre; the picture is that of the same model at the
// origin, since the camera and the floor follow the model.
//
// Units are the model's. A float difference of two nearby floats is exact, so moving a
// model to its centre adds no error to what the importer read.

#include <string>
#include <vector>

#include "base/math/KivValueTypes.h"

namespace marvane_host {

class HostScene;

// The sides of a model's box that every mode draws as it draws the same model at 10 units,
// measured with cubes through the program (sides 1e-30 to 1e11, every mode, against the
// frame of the 10-unit cube): from about 0.012 to 2e8 the OpenGL frames match and the ray
// tracer's stay within its noise. Below, the camera that frames the model stands too close
// to the model to be turned towards it; above, the edges and bounding boxes drift and the
// ray tracer's primitives and shading fail (above 2e9 every mode is wrong). The limits keep a
// margin inside that range.
inline constexpr float kSmallestModelSide = 0.02f;
inline constexpr float kLargestModelSide = 1e8f;

// Empty when the largest side of box lies within the sizes above, else the reason that the
// model cannot be framed, as the end of a line ("its largest side is 1e-20, ...").
std::string SizeRefusal(const KivBoundingBox& box);

// The importer reads coordinates into single-precision floats, which hold a coordinate c to
// the step between neighbouring floats there, about |c| / 2^23; moving the model afterwards
// cannot give back what that rounding took. Where the step at the farthest coordinate is more
// than a thousandth of the model's largest side the rounding shows in the picture (a 10-unit
// model at 5e6 comes out in 0.5-unit terraces); where it is more than a tenth the shape is
// lost (a 0.02-unit cube at 1e6 comes out a flat plate).
inline constexpr float kVisibleRoundingShare = 1e-3f;
inline constexpr float kShapeLosingRoundingShare = 0.1f;

// For the box of a model as read, before it is moved: empty when its shape survives the
// reader's rounding, else the reason that it cannot be drawn, as the end of a line; a
// rounding that shows but keeps the shape adds a warning line.
std::string RoundingRefusal(const KivBoundingBox& asRead, std::vector<std::string>& warnings);

// Moves every mesh of scene so that box's centre is the origin, before the scene is
// finished; the box moved with it.
KivBoundingBox CentreModelAtOrigin(HostScene& scene, const KivBoundingBox& box);

}  // namespace marvane_host
