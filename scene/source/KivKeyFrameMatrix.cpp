/*
 * Turns the track samples of one frame into an object matrix, and writes a matrix back into such
 * samples. Reading clamps the frame into the track, so a short track holds its end values, while
 * writing touches a sample only where that frame exists. Rotations reach the tracker as Euler
 * angles but are written back as quaternions, which later reads prefer over axis and angle.
 */
#include "scene/source/KivKeyFrameMatrix.h"

#include <algorithm>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/math/KivPolarDecomposition.h"
#include "base/math/KivQuaternion.h"
#include "scene/source/KivTransformTrackerOps.h"

namespace {

// The sample a matrix reads at frame: that one, the last one beyond the track's end, the
// first one before its start; null for a missing or empty track.
const KivAnimationSample* SampleAt(const KivAnimationData* track, int frame) {
    if (track == nullptr || track->sampleCount < 1 || track->samples == nullptr) return nullptr;
    // With 10 samples, frame 12 reads sample 9 and frame -3 reads sample 0. The count check above
    // keeps the upper bound at 0 or more, as std::clamp needs.
    return &track->samples[std::clamp(frame, 0, track->sampleCount - 1)];
}

// The sample that a decomposition writes at frame, or null when the track lacks it.
KivAnimationSample* ExistingSample(KivAnimationData* track, int frame) {
    if (track == nullptr || track->samples == nullptr || frame < 0 || frame >= track->sampleCount)
        return nullptr;
    return &track->samples[frame];
}

void CopyVector(const float (&from)[3], float (&to)[3]) {
    std::copy(std::begin(from), std::end(from), to);
}

KivQuat RotationOf(const KivAnimationSample& sample) {
    if (sample.quaternionGiven != 0) return sample.quaternion;
    const KivAngleAxis angleAxis{sample.value[0], sample.value[1], sample.value[2],
                                 sample.angle * kKivRadiansToDegrees};
    KivQuat q;
    GetQuatFromAngleAxis(angleAxis, q);
    return q;
}

// The Euler angles (degrees) of a rotation sample, or 0 without one.
void RotationAngles(const KivAnimationSample* sample, float (&angles)[3]) {
    KivLegacyMatrix rotation;
    // The identity stands in for a missing sample, so both cases pass through the same conversion.
    KivIdentityMatrix(rotation);
    if (sample != nullptr) KivQuatRotateMatrix(RotationOf(*sample), rotation);
    KivPosition turned;
    MatrixToPosition(rotation, &turned);
    angles[0] = turned.rotX;
    angles[1] = turned.rotY;
    angles[2] = turned.rotZ;
}

}  // namespace

void KivCalculateKeyFrameMatrix(KivKeyFrame* keyFrame, int frame, KivPosition& pivot,
                                float (&out)[4][4]) {
    KivTransformTracker tracker;
    // Its null tracks let a null key frame take the normal path: SampleAt finds nothing and the
    // tracker keeps its default translation and scale.
    const KivKeyFrame none{};
    const KivKeyFrame& k = keyFrame != nullptr ? *keyFrame : none;
    if (const KivAnimationSample* s = SampleAt(k.translationTrack, frame))
        CopyVector(s->value, tracker.translation);
    RotationAngles(SampleAt(k.rotationTrack, frame), tracker.rotation);
    if (const KivAnimationSample* s = SampleAt(k.scaleTrack, frame))
        CopyVector(s->value, tracker.scale);
    KivTransformTrackerToMatrix(out, pivot, tracker);
}

void KivDecomposeKeyFrameMatrix(float (&m)[4][4], int frame, KivKeyFrame* keyFrame) {
    if (keyFrame == nullptr) return;
    const KivPosition origin{};
    KivLegacyMatrix remainder, rotation;
    KivPosition scale{};
    KivDecomposeTransformationMatrix(m, origin, remainder, rotation, scale);
    // In a row-vector matrix the translation is row 3.
    if (KivAnimationSample* s = ExistingSample(keyFrame->translationTrack, frame))
        std::copy(remainder[3], remainder[3] + 3, s->value);
    if (KivAnimationSample* s = ExistingSample(keyFrame->scaleTrack, frame)) {
        s->value[0] = scale.x;
        s->value[1] = scale.y;
        s->value[2] = scale.z;
    }
    if (KivAnimationSample* s = ExistingSample(keyFrame->rotationTrack, frame)) {
        KivMatrixToQuat(rotation, s->quaternion);
        // The flag must go with the quaternion: without it RotationOf would keep reading the
        // sample's old axis and angle, which stay in place.
        s->quaternionGiven = 1;
    }
}
