/*
 * Judges a model's box by size and by rounding, and shifts the model to the origin.
 * RoundingRefusal needs the box from before the shift, since centring makes the coordinates small
 * and would hide the step at which they were rounded.
 */
#include "host/model/ModelPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/HostScene.h"

namespace marvane_host {

std::string SizeRefusal(const KivBoundingBox& box) {
    const float side = std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    // Both limits are themselves accepted; a side that is NaN fails the comparisons and is
    // refused.
    if (side >= kSmallestModelSide && side <= kLargestModelSide) return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  "its largest side is %.3g, %s what the engine can frame (it draws models "
                  "whose largest side is %.3g to %.3g)",
                  side, side < kSmallestModelSide ? "below" : "beyond", kSmallestModelSide,
                  kLargestModelSide);
    return text;
}

std::string RoundingRefusal(const KivBoundingBox& asRead, std::vector<std::string>& warnings) {
    const KivBoundingBox& b = asRead;
    const float farthest = std::max({std::fabs(b.xMin), std::fabs(b.xMax), std::fabs(b.yMin),
                                     std::fabs(b.yMax), std::fabs(b.zMin), std::fabs(b.zMax)});
    const float side = std::max({b.xMax - b.xMin, b.yMax - b.yMin, b.zMax - b.zMin});
    // The larger of the steps on either side: a coordinate at a power of two has both.
    const float step = std::nextafter(farthest, INFINITY) - farthest;
    // A step that is infinite or NaN, or a side that is not positive, yields no refusal here,
    // which also keeps the division by side below from meeting zero. A side of 100 reaching 3e6
    // has a step of 0.25: more than 0.1, so it shows, but less than 10, so it only warns.
    if (!std::isfinite(step) || !(side > 0.0f) || step <= kVisibleRoundingShare * side) return {};
    char text[240];
    std::snprintf(text, sizeof text,
                  "coordinates reach %.3g, where the single-precision floats that its reader "
                  "holds them in step by %.3g, %.3g%% of its largest side as read (%.3g)",
                  farthest, step, 100.0 * step / side, side);
    if (step <= kShapeLosingRoundingShare * side) {
        warnings.push_back("the model's " + std::string(text) +
                           "; it is drawn rounded to that step");
        return {};
    }
    char limit[80];
    std::snprintf(limit, sizeof limit, "; its shape is lost (a step of at most %.3g%% keeps it)",
                  100.0 * kShapeLosingRoundingShare);
    return "its " + std::string(text) + limit;
}

KivBoundingBox CentreModelAtOrigin(HostScene& scene, const KivBoundingBox& box) {
    const Float3 centre = {box.xCenter, box.yCenter, box.zCenter};
    scene.MoveMeshesBy({-centre[0], -centre[1], -centre[2]});
    // The same centre is taken from the box as from the meshes, so the two stay in step: x from
    // 1000 to 1010 becomes -5 to 5, with its centre set to zero outright.
    return {box.xMin - centre[0], box.xMax - centre[0], 0.0f,
            box.yMin - centre[1], box.yMax - centre[1], 0.0f,
            box.zMin - centre[2], box.zMax - centre[2], 0.0f};
}

}  // namespace marvane_host
