#pragma once
// A light's orientation matrix and what is read back from it: the matrix built from the
// light's kind, position and target, the position and target recovered from the matrix
// (which the scene adapter keeps in step with the light's display-list node), and the
// origin of the light's shadow rays.
//
// The orientation is a legacy row-vector matrix (KivLegacyMatrix.h): the light looks down
// its local −Z axis from its position, which is the matrix's translation. Points carry
// w = 1. Plain calls on the calling thread.

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"

// How far down the local −Z axis the target read back from a spot light's matrix lies;
// the other kinds read it one unit away.
inline constexpr float kKivSpotTargetDistance = 10.0f;
// Shadow rays of an infinite light start this many box diagonals up the light.
inline constexpr double kKivInfiniteLightRayOriginDiagonals = 20.0;

// The orientation matrix for the light's kind: for spot and infinite lights the local Z
// axis points from the target to the position, a point light keeps the world axes, and the
// unset and image-based kinds get the identity. The translation is the position.
void KivGenerateCoordinateSystemForLightSource(const KivLight* light, float (&out)[4][4]);
// The position and target read from the light's matrix (image-based lights: the matrix's
// rotation angles in degrees as the position, and the stored target); both (0, 0, 0, 1)
// for a null light.
void KivComputeLightPositionAndTargetFromOrientationMatrix(gml::Vector4f& position,
                                                           gml::Vector4f& target,
                                                           const KivLight* light);
// dst = src with the position and target read from src's matrix; nothing when either is
// null. dst is a working copy: it shares src's preservation and must not release it.
void KivComputeLightPositionAndTargetFromOrientationMatrix(KivLight* dst, const KivLight* src);
// Where the light's shadow rays towards point start: the position for every kind but
// infinite lights; for those, far up the light's direction from the point (a point without
// a direction stays), or (0, 0, 0, 0) without a point. The light must be given.
gml::Vector4f KivGetLightRayOrigin(const KivLight* light, const KivBoundingBox& box,
                                   const gml::Vector4f* point);
