#pragma once
// Constructors of SIMD transformation matrices: rotations about an axis through the origin
// and about an arbitrary line, the fixed turns between a Y-up and a Z-up world, positions
// to and from matrices, the split of a matrix into translation, rotation and scale, the
// camera frame from a position, a target and an up vector, and rotations from Euler angles
// under an axis code (KivEulerAngles.h).
//
// Float matrices act on column vectors, translation in column 3, rotations right-handed.
// Degrees where a parameter says so; the Euler-code functions take radians. Positions
// follow the engine's own Euler convention (KivPositionToMatrix). Reentrant; the first
// Euler call builds the shared axis-code table once.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlQuaternion.h"
#include "base/math/GmlVector.h"
#include "base/math/KivEulerAngles.h"
#include "base/math/KivValueTypes.h"

// The identity unless axis.w is exactly 0 and its squared length at least 1e-6.
void KivMakeSSEMatrixRotationAroundAxis(gml::Matrix4f& out, float degrees,
                                        const gml::Vector4f& axis);
// translation(point)·rotation(degrees about direction)·translation(−point); false, with
// out the identity, when the direction's squared length is below 1e-6.
bool KivMakeSSEMatrixRotationAroundLine(gml::Matrix4f& out, float degrees,
                                        const gml::Vector4f& point, const gml::Vector4f& direction);

// For a Y-up world the turn that takes +Z to +Y (−90 degrees about X); else the identity.
void KivMakeSSEMatrixTransformationFromZUp(gml::Matrix4f& out, KivUpDirection up);
// For a Z-up world the turn that takes +Y to +Z (+90 degrees about X); else the identity.
void KivMakeSSEMatrixTransformationFromYUp(gml::Matrix4f& out, KivUpDirection up);

void KivPositionToSSEMatrix(gml::Matrix4f& out, const KivPosition& pos);
// The position of m with any scale in its first three columns removed.
void KivSSEMatrixToPosition(KivPosition& out, const gml::Matrix4f& m);

// Translation, rotation angles (degrees) and scale of m about a pivot point, each with
// w = 0.
void KivDecomposeSSETransformationMatrixSSE(const gml::Matrix4f& m, const gml::Vector4f& pivot,
                                            gml::Vector4f& translation, gml::Vector4f& rotation,
                                            gml::Vector4f& scale);
void KivDecomposeTransformationMatrixSSE(const float (&m)[4][4], const gml::Vector4f& pivot,
                                         gml::Vector4f& translation, gml::Vector4f& rotation,
                                         gml::Vector4f& scale);

// The camera-to-world frame of a camera at position looking at target: columns right, up,
// backward (the camera looks down its −Z axis) and position. The identity when the view
// distance or up is near zero; when up is (nearly) parallel to the view, the columns are
// the orthogonals of position − target, position − target itself and position.
void KivPositionTargetAndUpVectorToSSEMatrix(gml::Matrix4f& out, const gml::Vector4f& position,
                                             const gml::Vector4f& target, const gml::Vector4f& up);

// The rotation of three angles in radians (x, y, z lanes: first, second, third) under an
// axis code such as "sxyz". A code outside the table leaves q as it was.
void KivConvertEulerAnglesToSSEQuaternion(gml::Quaternionf& q, const gml::Vector4f& angles,
                                          const char* axes);
// The same rotation as a matrix; the identity for a code outside the table.
void KivConvertEulerAnglesToSSERotationMatrix(gml::Matrix4f& out, const gml::Vector4f& angles,
                                              const char* axes);
// in's angles (degrees) read in the static x-y-z convention and re-expressed as the
// engine's own Euler angles; out's translation is 0.
void KivConvertSXYZEulerAnglesToKivEulerAngles(KivPosition& out, const KivPosition& in);
