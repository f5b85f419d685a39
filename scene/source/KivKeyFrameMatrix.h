#pragma once
// The object matrix of a key frame at a frame index, built from its translation, rotation
// and scale tracks, and the reverse: a matrix written back into the samples of a frame.
//
// Matrices are legacy row-vector matrices (KivLegacyMatrix.h). Rotation samples hold an
// angle in radians about the sample's axis, or a quaternion when its flag is set. A frame
// index beyond a track's samples reads the last sample; a negative index reads the first.
// Plain calls on the calling thread.

#include "base/math/KivValueTypes.h"
#include "scene/source/KivKeyFrame.h"

// The tracks' translation, rotation and scale (1 without a scale track) as a transform
// tracker, turned into a matrix about the pivot. A null key frame counts as one without
// tracks.
void KivCalculateKeyFrameMatrix(KivKeyFrame* keyFrame, int frame, KivPosition& pivot,
                                float (&out)[4][4]);
// Writes m's translation, scale and rotation (as a quaternion, its flag set) into sample
// `frame` of the translation, scale and rotation tracks that have that sample. Samples are
// never created; other tracks stay as they are. A null key frame does nothing.
void KivDecomposeKeyFrameMatrix(float (&m)[4][4], int frame, KivKeyFrame* keyFrame);
