/*
 * Compares a model's longest box side with the sizes the engine frames, and shifts a scene's
 * meshes so that their box is centred on the origin.
 */
#include "host/ModelPlacement.h"

#include <algorithm>
#include <cstdio>

#include "host/HostScene.h"

namespace marvane_host {

std::string SizeRefusal(const KivBoundingBox& box) {
    const float side = std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    // Both limits are themselves accepted, and an empty string means no refusal.
    if (side >= kSmallestModelSide && side <= kLargestModelSide) return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  "its largest side is %.3g, %s what the engine can frame (it draws models "
                  "whose largest side is %.3g to %.3g)",
                  side, side < kSmallestModelSide ? "below" : "beyond", kSmallestModelSide,
                  kLargestModelSide);
    return text;
}

KivBoundingBox CentreModelAtOrigin(HostScene& scene, const KivBoundingBox& box) {
    const Float3 centre = {box.xCenter, box.yCenter, box.zCenter};
    scene.MoveMeshesBy({-centre[0], -centre[1], -centre[2]});
    // The box gets the same shift as the meshes: an x range of 2 to 6 becomes -2 to 2.
    return {box.xMin - centre[0], box.xMax - centre[0], 0.0f,
            box.yMin - centre[1], box.yMax - centre[1], 0.0f,
            box.zMin - centre[2], box.zMax - centre[2], 0.0f};
}

}  // namespace marvane_host
