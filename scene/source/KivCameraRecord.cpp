#include "scene/source/KivCameraRecord.h"

#include <cmath>
#include <new>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivLegacyPosition.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"

namespace {

// Half the height of the 24 × 36 mm frame the lens lengths refer to, in millimetres.
constexpr double kHalfFrameHeight = 18.0;
// The host's radians-to-degrees factor; 2·atan(1) gives 89.99999, not 90, and stored
// documents carry such values.
constexpr double kLensRadiansToDegrees = 57.2957763671875;
constexpr double kLensDegreesToRadians = 0.017453292;

void MirrorXAndZ(KivPosition& position) {
    KivLegacyMatrix placement;
    KivIdentityMatrix(placement);
    KivPositionToMatrix(&position, placement);
    constexpr float kMirrorXAndZ[3] = {-1.0f, 1.0f, -1.0f};
    KivLegacyMatrix mirror;
    KivSetScale(kMirrorXAndZ, mirror);
    KivLegacyMatrix result;
    // The placement first, then the mirroring.
    KivMatrixStack(&result, &mirror, &placement, nullptr);
    KivMatrixToPosition(result, &position);
}

}  // namespace

KivCamera* KivCreateCamera() {
    void* block = KivMemoryAllocLog(sizeof(KivCamera), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    return new (block) KivCamera{};
}

float VerticalFOVFromLens(float lens, float a, float b) {
    float fov =
        static_cast<float>(2.0 * std::atan(kHalfFrameHeight / lens) * kLensRadiansToDegrees);
    if (a > b) fov *= b / a;
    return fov;
}

float LensFromVerticalFOV(float fov, float a, float b) {
    if (a > b) fov *= a / b;
    return static_cast<float>(kHalfFrameHeight /
                              std::tan(static_cast<double>(fov) * kLensDegreesToRadians * 0.5));
}

void TransformKivPositionFromRv6ToRv5(KivPosition& position) {
    MirrorXAndZ(position);
}

void TransformKivPositionFromRv5ToRv6(KivPosition& position) {
    MirrorXAndZ(position);
}
