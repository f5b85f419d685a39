#pragma once
// Where a light's shapes meet a plane, for the outlines that the on-canvas light widgets
// draw on the ground plane: the circle of a sphere about a point light, the conic of a spot
// light's cone, and the meeting point of two coplanar lines.
//
// Vectors are gml::Vector4f, points with w = 1. A plane (a, b, c, d) holds the points with
// a·x + b·y + c·z + d = 0; its normal need not have unit length. Angles are degrees. Plain
// calls on the calling thread.

#include "base/math/GmlVector.h"
#include "scene/source/KivLight.h"

inline constexpr int kKivOutlinePointCount = 360;  // one point per degree
inline constexpr int kKivOutlineAxisPointCount = 4;

// The circle where a sphere of the radius about the light meets the plane: circle[i] at
// i degrees, axisPoints at 0, 90, 180 and 270 degrees, centre the foot of the perpendicular
// from the light. A negative radius stands for a cone of 45 degrees (the circle's radius is
// the light's height above the plane). positiveSide tells whether the light lies on the
// side the normal points to. False for a degenerate plane, a light on the plane or a sphere
// that does not reach it.
bool CalculatePlaneSphereIntersection(bool& positiveSide, gml::Vector4f& centre,
                                      gml::Vector4f* axisPoints, gml::Vector4f* circle,
                                      const KivLight* light, float radius,
                                      const gml::Vector4f& plane);
// The outline of a spot light's cone on the plane, from 360 rays along the cone's surface:
// hits[i] and points[i] for the ray at i degrees (either may be null). A closed outline
// (an ellipse, or a circle when the cone looks straight at the plane) gets its centre and
// its two axes as point pairs; for a circle the axes start at the point nearest to
// nearPoint (three floats, or null for point 0) and swapAxes says which one is major. An
// open outline gets as centre the hit nearest to the light and (0, 0, 0, 1) for the axes.
// False when no ray meets the plane.
bool CalculatePlaneConeIntersection(bool& closed, gml::Vector4f& centre, gml::Vector4f* majorAxis,
                                    gml::Vector4f* minorAxis, bool* hits, gml::Vector4f* points,
                                    bool swapAxes, const float* nearPoint, const KivLight* light,
                                    const gml::Vector4f& plane);
// The point where the lines a0→a1 and b0→b1 meet, with point = a0 + s·(a1 − a0) =
// b0 + t·(b1 − b0). False when the four points are not coplanar (within 0.001), the
// lines are parallel, or both parameters are below 0.001.
bool CalculateLineLineIntersection(const gml::Vector4f& a0, const gml::Vector4f& a1,
                                   const gml::Vector4f& b0, const gml::Vector4f& b1,
                                   gml::Vector4f& point, float& s, float& t);
