#pragma once
// Screen-facing billboards of a fixed size in pixels at a world point: the world matrix that
// maps the square from -1 to 1 in x and y onto pixelWidth × pixelHeight pixels, centred on
// the point (or on an anchor of the square), wherever the point stands in the view. An
// object point (x, y, z) lands where the point's normalised device coordinates plus
// (sx·x, sy·y, z) lie, with sx and sy the size as a fraction of the viewport. Matrices are
// gml (column vectors): worldToClip is the projection-view matrix, clipToWorld its inverse;
// the viewport is x, y, width, height. Reentrant.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

// out = clipToWorld · T(ndc of point) · S(sx, sy, 1) with sx = pixels / viewport width and
// sy = pixels / viewport height (0.1 each without a viewport). False, out untouched, when sx
// or sy lies outside [1e-7, 5], when the point's clip w is below 1e-8 (at or behind the eye)
// or when its normalised coordinates are not finite.
bool CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const gml::Matrix4f& worldToClip,
    const gml::Matrix4f& clipToWorld, const int* viewport, float pixels);

// The same with separate width and height, and, with an anchor, · T(-anchor): the anchor's
// point of the square lies on the world point.
bool CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const gml::Matrix4f& worldToClip,
    const gml::Matrix4f& clipToWorld, const int* viewport, float pixelWidth, float pixelHeight,
    const gml::Vector4f* anchor);
