#pragma once
// The screen-facing square of a fixed size in pixels at a world point: the world matrix that
// maps the square from -1 to 1 in x and y onto pixels pixels, centred on the point, wherever
// the point stands in the view. Matrices are gml (column vectors): worldToClip is the
// projection-view matrix, clipToWorld its inverse; the viewport is x, y, width, height.
// Reentrant.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

// out = clipToWorld · T(ndc of point) · S(sx, sy, 1) with sx = pixels / viewport width and
// sy = pixels / viewport height (0.1 each without a viewport). False, out untouched, when sx
// or sy lies outside [1e-7, 5], when the point's clip w is below 1e-8 (at or behind the eye)
// or when its normalised coordinates are not finite.
bool CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const gml::Matrix4f& worldToClip,
    const gml::Matrix4f& clipToWorld, const int* viewport, float pixels);
