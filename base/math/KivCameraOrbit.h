#pragma once
// Where camera navigation orbits, where the ground plane lies, and the matrix into the
// scene box's unit cube.
//
// The orbit distance is how far along the view direction the camera's line of sight
// passes through the middle of the scene: of one box (KivSSEBoundingBox::
// CalculateCameraOrbitDistance, defined here), of the union of several mesh boxes, or to
// the plane through a box's centre for a spherical panorama. View points are points
// (w = 1), directions have w = 0.
//
// The ground-plane functions share one static box and run on the render thread only; the
// others are reentrant.

#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivUnits.h"
#include "base/math/KivValueTypes.h"

// The orbit distance of the union of the boxes the camera is not inside. False, with
// distance 0, for an empty list or when the camera is inside every box.
bool CalculateMultiMeshCameraOrbitDistance(float& distance,
                                           const std::vector<KivBoundingBox>& boxes,
                                           const gml::Vector4f& viewPoint,
                                           const gml::Vector4f& direction);
// The signed distance from viewPoint to the plane through the box's centre (from its
// extremes) perpendicular to the view direction: positive when the centre lies ahead.
// False for a zero direction.
bool CalculateSphericalPanoramaCameraOrbitDistance(float& distance, const KivBoundingBox& box,
                                                   const gml::Vector4f& viewPoint,
                                                   const gml::Vector4f& direction);

// The box the ground plane is built from: with useSceneBox and a scene box, a shared static
// box holding the scene box's extremes and their midpoints, valid until the next call of
// any ground-plane function; otherwise box itself.
const KivBoundingBox* DrawGroundPlaneGetBoundingBoxPtr(const KivBoundingBox& box,
                                                       const KivBoundingBox* sceneBox,
                                                       bool useSceneBox);
// The ground plane under that box, as a point and an upward normal; with useSceneBox it is
// lowered by 0.002 of the box's diagonal.
void CalculateGroundPlaneOriginAndNormal(gml::Vector4f& origin, gml::Vector4f& normal,
                                         const KivBoundingBox& box, const KivBoundingBox* sceneBox,
                                         KivUpDirection up, bool useSceneBox);
// True when the camera lies on or below that ground plane.
bool IsCameraBelowTheGroundPlane(const gml::Vector4f& camera, const KivBoundingBox& box,
                                 const KivBoundingBox* sceneBox, KivUpDirection up,
                                 bool useSceneBox);

// out = R·S·N: N maps the box onto the unit cube (a flat axis to 0.5; the identity without
// a box), S scales by the world unit's length in centimetres times the box's extents (the
// identity without units), R is a small fixed tilt.
void CalculateWorldToNormalizedUnitBBOXMatrix(gml::Matrix4f& out, const KivBoundingBox* box,
                                              const KivUnitProperties* units);
