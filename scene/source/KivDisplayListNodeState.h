#pragma once
// What one display-list node says about its placement: the placement's name, its
// visibility overrides, its render-pass mask and its bone-block flags. Nodes, their
// properties and blocks are the host's; only the bone-block flags are written.
//
// Render-pass mask of a mesh placement (KivRenderPassMask): 1 not drawn as a surface,
// 2 shadow caster, 4 shadow catcher, 8 invisible shadow catcher, 16 invisible shadow
// caster. Callers select placements by and-ing it with a mask of wanted bits.

#include <cstdint>
#include <string>

#include "scene/source/KivDisplayListNode.h"

struct KivMesh;

// The name of one placement of one mesh: the MD5 of the mesh's 36-byte unique id followed,
// when node is given, by the node's 36-byte unique id, as 32 upper-case hexadecimal
// digits. mesh must not be null.
std::string GetNodeUniqueIDFromKivIDs(const KivMesh* mesh, const KivDisplayListNode* node);

// True only when the node has a visibility record in node-switch mode with visible 0.
bool IsNodeInvisible(const KivDisplayListNode* node);
// False when the node is switched off (node-switch mode, visible 0) or its shadow settings
// make it invisible; true otherwise, also for a null node or one without properties.
bool IsNodeVisibleInGL(const KivDisplayListNode* node);
// 0 for a null node, a node that is not a mesh node, or a mesh node without a mesh.
uint32_t GetNodeVisibilityMask(const KivDisplayListNode* node);
// Whether face is shown: false for a null mesh or a face outside the mesh's faces; the
// node's face bit field decides when it has one, otherwise the face's Visible flag.
bool CheckFaceVisibility(const KivMesh* mesh, int face, const KivDisplayListNode* node);

// Requests to the mesh bounding-box code. Each does nothing for a null node or a node
// without a bone block.
void FlagBoneDataToRecalculateBoundingBoxPrecisely(KivDisplayListNode* node);
void FlagBoneDataToRecalculateBoundingBoxApproximately(KivDisplayListNode* node);
void FlagBoneDataToRecalculatePerBoneBoundingBoxes(KivDisplayListNode* node);
