#pragma once
// Wire shapes drawn once with the current program, the emulated matrices and colour:
// circles, sectors, a spot light's rim and a sphere cage. Each collects its vertices in a
// vertex streamer, draws them and releases the streamer's GPU buffers.
//
// Angles are accumulated in single precision, as the callers' figures expect: a circle
// of 10-degree steps has 37 points, the last about one full turn from the first.
// GL thread only.

#include "base/math/KivAngles.h"

// Line loop of (cos a, sin a, 0) for a = 0, s, 2s, ... while a < 2π. A step of 0 or less
// draws nothing.
void glDrawUnitCircleXY(int stepDegrees);
// Triangle fan from the origin over rimPoints points spread evenly from the smaller angle
// to the larger, both included. Fewer than 2 rim points draw nothing.
void glDrawUnitSectorXY(float angle0Degrees, float angle1Degrees, int rimPoints);
// Line loop of the rim of a cone around −z: radius distance·tan(cone/2) at z = −distance,
// in 10-degree steps (37 points).
void glDrawSpotlightCoil(float coneAngleDegrees, float distance);
// Three orthogonal great circles of the radius (XY, then turned about x and about y).
void glDrawSphereCage(float radius, int stepDegrees);
