#include "engine/print/KivPrinterCodeMoveSequenceSpeedData.h"

#include <cmath>
#include <utility>

namespace {

// Below this distance two speed points count as one place.
constexpr float kCoincidentDistance = 1e-6f;
// No real speed takes this value: the first speed met always differs from it.
constexpr float kNoSpeedYet = -1.0f;
// Ramps longer than this many time steps are split into this many. Without a bound a very
// slow, long ramp would make one entry per step without end.
constexpr int kMaxStepsPerRamp = 4096;
constexpr float kSecondsPerMinute = 60.0f;

// Appends (position, speed) unless speed equals the last one appended; a NaN always differs.
struct DiscreteProfile {
    std::vector<KivPrinterCodeMoveSequenceSpeedData::SpeedPoint> points;
    float lastSpeed = kNoSpeedYet;

    void Emit(float position, float speed) {
        if (speed == lastSpeed) return;
        points.push_back({position, speed});
        lastSpeed = speed;
    }
};

// The number of whole time steps in a ramp of duration seconds, 0 when the duration is not
// a finite positive number (the two speeds sum to 0 or less, or a NaN crept in).
int StepsInRamp(float duration, float step) {
    const float steps = duration / step;
    if (!(steps >= 0.0f) || !std::isfinite(steps)) return 0;
    if (steps >= static_cast<float>(kMaxStepsPerRamp)) return kMaxStepsPerRamp;
    return static_cast<int>(std::floor(steps));
}

}  // namespace

void KivPrinterCodeMoveSequenceSpeedData::DiscretizeSpeedPoints() {
    if (fDiscretized) return;
    DiscreteProfile out;
    float previousPosition = 0.0f;
    float previousSpeed = fSpeed;
    for (const SpeedPoint& point : fSpeedPoints) {
        const float distance = point.position - previousPosition;
        if (distance < kCoincidentDistance) {
            out.Emit(point.position, point.speed);
        } else {
            // Time of a linear ramp over distance: 60 · 2d / (v0 + v1) seconds.
            const float duration =
                kSecondsPerMinute * 2.0f * distance / (previousSpeed + point.speed);
            const int steps = StepsInRamp(duration, fTimeStep);
            if (steps <= 1) {
                out.Emit(previousPosition, (previousSpeed + point.speed) / 2.0f);
            } else {
                const float stepDuration = duration / static_cast<float>(steps);
                float offset = 0.0f;
                for (int j = 0; j < steps; ++j) {
                    const float alpha = static_cast<float>(j) / static_cast<float>(steps);
                    const float beta = static_cast<float>(j + 1) / static_cast<float>(steps);
                    const float speed = ((alpha * point.speed + (1.0f - alpha) * previousSpeed) +
                                         (beta * point.speed + (1.0f - beta) * previousSpeed)) /
                                        2.0f;
                    out.Emit(previousPosition + offset, speed);
                    offset += stepDuration * speed / kSecondsPerMinute;
                }
            }
        }
        previousPosition = point.position;
        previousSpeed = point.speed;
    }
    if (!fSpeedPoints.empty()) out.Emit(fSpeedPoints.back().position, fSpeedPoints.back().speed);
    fSpeedPoints = std::move(out.points);
    fDiscretized = true;
}

void KivPrinterCodeMoveSequenceSpeedData::ScaleSpeed(float factor) {
    fSpeed *= factor;
    for (SpeedPoint& point : fSpeedPoints)
        point.speed *= factor;
}
