#pragma once
// The gaze of a rigged character, from the head and eye joints of its skeleton in the
// display list: where the character looks from, where to, and a box around its head, for
// the overlay that draws bones and head boxes.
//
// A joint is a group node whose isJoint byte is set; its name is the node's joint name and
// its position the translation of its matrix (row 3, w = 1). The rig's joints are found by
// the names below. Reentrant; reads the display list only.

#include <string>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

struct KivDisplayListNode;

// The rig's joint names.
extern const std::string headName;  // "zentovarig_Head"
extern const std::string headTop;   // "zentovarig_HeadTop_End"
extern const std::string leftEye;   // "zentovarig_LeftEye"
extern const std::string rightEye;  // "zentovarig_RightEye"

// Walks the skeleton from node (a joint) as the bone drawer does, segment by segment, until
// a segment has an end that is missing or not a joint, and picks up the four joints by name
// from the segments of non-zero length (a later match replaces an earlier one). When all
// four are found, joints (if given) receives head, head top, left eye and right eye.
//
// C, a quarter of the way from the head towards the head top, is the gaze origin; the
// direction is the unit normal of the plane through C that holds the head axis and runs
// parallel to the eye line, turned towards the eyes; the head box is the cube about C whose
// half-size is 0.7 times the eyes' distance from that plane. False, with origin, direction
// and head box unchanged, when a joint is missing, the eyes lie on opposite sides of the
// plane, or the plane or the distance degenerates.
bool KivCalculateGazeGeometry(gml::Vector4f& origin, gml::Vector4f& direction,
                              KivBoundingBox& headBox, gml::Vector4f* joints,
                              const KivDisplayListNode* node);
