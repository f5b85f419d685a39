#pragma once
// Operations on transform trackers (KivTransformTracker): conversion to and from matrices
// about a pivot, equality, blending and validity, the object matrix about a box centre and
// a uniform scale about a box's bottom centre.
//
// Legacy matrices (float[4][4]) take row vectors and SIMD matrices (gml::Matrix4f) column
// vectors; both forms of one transformation hold the same sixteen floats. A pivot is the
// translation of a KivPosition (its angles are ignored) or the x, y, z of a vector: scale
// and rotation act about it, and the tracker's translation is added afterwards. Angles are
// degrees in the Euler convention of KivPosition. Plain value functions without state.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "scene/source/KivTransformTracker.h"

// Two trackers whose nine floats differ by no more than this are equal.
inline constexpr double kKivTrackerTolerance = 1e-6;

// Scale 1, translation 0, rotation 0; the padding and the host word stay.
void InitializeTransformTracker(KivTransformTracker& tracker);

// out = P⁻¹·S·R·P·T applied to row vectors: about the pivot P scale, then rotate, then
// translate by the tracker's translation.
void KivTransformTrackerToMatrix(float (&out)[4][4], const KivPosition& pivot,
                                 const KivTransformTracker& tracker);
void KivTransformTrackerToMatrixSSE(gml::Matrix4f& out, const KivPosition& pivot,
                                    const KivTransformTracker& tracker);
void KivTransformTrackerToMatrixSSE(gml::Matrix4f& out, const gml::Vector4f& pivot,
                                    const KivTransformTracker& tracker);

// The inverse about the same pivot, as far as the decomposition recovers scale and angles;
// the padding and the host word are not written.
void KivMatrixToTransformTracker(KivTransformTracker& tracker, const KivPosition& pivot,
                                 const float (&m)[4][4]);
void KivSSEMatrixToTransformTracker(KivTransformTracker& tracker, const KivPosition& pivot,
                                    const gml::Matrix4f& m);
void KivSSEMatrixToTransformTracker(KivTransformTracker& tracker, const gml::Vector4f& pivot,
                                    const gml::Matrix4f& m);

// Each of the nine floats within kKivTrackerTolerance; a difference that is not a number
// does not make them differ.
bool AreTransformTrackersEqual(const KivTransformTracker& a, const KivTransformTracker& b);
// out = a's first 40 bytes with the nine floats (b − a)·t + a (in double; t unclamped) and
// the host word 0.
void TweenTransformTrackers(const KivTransformTracker& a, const KivTransformTracker& b, double t,
                            KivTransformTracker& out);
// Any of the nine floats not a number or infinite.
bool KivIsTransformTrackerBAD(const KivTransformTracker& tracker);
// Does nothing; kept for the host.
void DebugCheckTransformTracker(const KivTransformTracker* tracker);
// Translation, rotation and scale from the x, y, z of the vectors; the host word becomes 0.
void KivStuffPositionRotationScaleToTracker(KivTransformTracker& tracker,
                                            const gml::Vector4f& position,
                                            const gml::Vector4f& rotation,
                                            const gml::Vector4f& scale);

// A·R·S·C with C the move of the box centre to the origin, S the scale, R the rotation and
// A the translation: the box centre ends at the tracker's translation.
void KivCalculateObjectTransformationMatrixFromTracker(float (&out)[4][4],
                                                       const KivTransformTracker& tracker,
                                                       const KivBoundingBox& box);
void KivCalculateObjectTransformationMatrixSSEFromTracker(gml::Matrix4f& out,
                                                          const KivTransformTracker& tracker,
                                                          const KivBoundingBox& box);
// Scales by s about the bottom centre of the box, (xc, yc, zmin) when zUp, else
// (xc, ymin, zc); that point stays fixed.
void KivSSEMatrixMakeScaleMatrixAroundBottomCenterPoint(gml::Matrix4f& out, float s,
                                                        const KivBoundingBox& box, bool zUp);
