#pragma once
// The speed profile of a move: the speed at its start and a list of speed points along it,
// each a distance from the start (the move's length units) and the speed from there on
// (length units per minute).
//
// A profile is raw (speed points as added) or discretised: DiscretizeSpeedPoints replaces
// the points, once, by a piecewise-constant profile in steps of fTimeStep seconds, each
// step at the mean speed of a linear ramp over it, so that every interval between two raw
// points takes the time that its linear ramp takes. Nothing makes a profile raw again.

#include <cstdint>
#include <vector>

class KivPrinterCodeMoveSequenceSpeedData {
  public:
    struct SpeedPoint {
        float position = 0.0f;
        float speed = 0.0f;
    };

    explicit KivPrinterCodeMoveSequenceSpeedData(float speed = 0.0f) : fSpeed(speed) {}

    // Appends a point; the discretised flag stays as it is.
    void AddSpeedPoint(float position, float speed) { fSpeedPoints.push_back({position, speed}); }
    void DiscretizeSpeedPoints();
    // Multiplies the start speed and every point's speed; positions and the flag stay.
    void ScaleSpeed(float factor);

    float fSpeed;
    std::vector<SpeedPoint> fSpeedPoints;
    bool fDiscretized = false;
    int32_t fUnread = 5;  // kept and copied with the profile; nothing reads it
    float fTimeStep = 0.2f;
};
