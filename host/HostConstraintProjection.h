#pragma once
// Where an object's extrusion constraint points fall in the picture, as the extrusion tool
// asks for them before it draws its handles: one point-projection call (face style
// "project screen coordinates", projection kind 5) that names the object's display-list node
// and hands its constraint records in the overlay settings. Nothing is drawn.
//
// Each point of each constraint record, in order, gets one answer: the window x, y (pixels,
// rows from the top) and depth of an active constraint's point, and in its direction slot
// the constraint's 0-based index; an inactive constraint's points get the marker -1,000,000.

#include <array>
#include <string>
#include <vector>

#include "host/FrameRenderer.h"
#include "state/source/KivMeshConstraintsData.h"

struct KivDisplayListNode;

namespace marvane_host {

class HostLayer;
class HostScene;
class HostTextureStore;

struct ConstraintProjection {
    bool succeeded = false;
    std::string error;         // one line, when not succeeded
    int16_t engineResult = 0;  // the engine's answer when it failed
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> directions;
};

// The picture's size and camera come from options; the call is one host tile, so the picture
// is at most kLargestHostTile pixels on each side. The records and the node are borrowed for
// the call only: the record points at none of them afterwards.
ConstraintProjection ProjectExtrusionConstraints(
    HostLayer& layer, HostScene& scene, HostTextureStore& textures, const RenderOptions& options,
    KivDisplayListNode* node, const std::vector<KivMeshConstraintsData*>& records);

}  // namespace marvane_host
