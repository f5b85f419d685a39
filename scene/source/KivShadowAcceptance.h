#pragma once
// When the nearest hit of a ray puts a point in shadow: the rule shared by the shadow
// queries over the placed scene (a ray from an origin, or from a light, towards a point).

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

// Relative to the scene's diagonal, how close a hit may lie to the point and still be the
// point itself.
inline constexpr float kKivShadowSelfHitFraction = 1e-5f;

// True when hit lies strictly between origin and point (nearer to origin than point is, and
// on point's side of origin: a hit behind the origin casts no shadow) and farther from
// point than kKivShadowSelfHitFraction of sceneBox's diagonal. Only x, y and z are read.
bool KivShadowHitAccepted(const gml::Vector4f& point, const gml::Vector4f& origin,
                          const gml::Vector4f& hit, const KivBoundingBox& sceneBox);
