/*
 * Answers questions about a node from its optional records. Two helpers turn a missing node,
 * property block or record into null, so each query picks its own default. Where a query reads
 * both, the node switch outranks the shadow settings. Nothing is cached, so a changed record shows
 * in the next call.
 */
#include "scene/source/KivDisplayListNodeState.h"

#include "base/source/KivMD5.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBuilding.h"

namespace {

const KivNodeVisibility* VisibilityOf(const KivDisplayListNode* node) {
    if (node == nullptr || node->properties == nullptr) return nullptr;
    return node->properties->visibility;
}

const KivNodeShadowSettings* ShadowSettingsOf(const KivDisplayListNode* node) {
    if (node == nullptr || node->properties == nullptr) return nullptr;
    return node->properties->shadow;
}

bool SwitchedOff(const KivNodeVisibility* visibility) {
    return visibility != nullptr && visibility->mode == KivNodeVisibilityMode::NodeSwitch &&
           visibility->visible == 0;
}

}  // namespace

// The mesh id is hashed before the node id; swapping them would change the names. Without a node
// the name depends on the mesh alone.
std::string GetNodeUniqueIDFromKivIDs(const KivMesh* mesh, const KivDisplayListNode* node) {
    KivMD5Context context;
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(mesh->uniqueID),
                        kKivNodeUniqueIDLength);
    if (node != nullptr) {
        context.BlockUpdate(reinterpret_cast<const unsigned char*>(node->uniqueID),
                            kKivNodeUniqueIDLength);
    }
    return context.ComputeMD5Digest().GetHexString();
}

// Looks at the node switch alone, so it is not the opposite of IsNodeVisibleInGL: a node hidden
// just by its shadow settings gets false from both.
bool IsNodeInvisible(const KivDisplayListNode* node) {
    return SwitchedOff(VisibilityOf(node));
}

bool IsNodeVisibleInGL(const KivDisplayListNode* node) {
    if (SwitchedOff(VisibilityOf(node))) return false;
    const KivNodeShadowSettings* shadow = ShadowSettingsOf(node);
    return shadow == nullptr || shadow->invisible == 0;
}

uint32_t GetNodeVisibilityMask(const KivDisplayListNode* node) {
    if (node == nullptr || node->kind != KivNodeKind::Mesh || node->mesh == nullptr) return 0;
    const KivMesh& mesh = *node->mesh;
    bool catches = mesh.catchesShadows != 0;
    bool casts = mesh.castsShadows != 0;
    bool invisible = mesh.invisible != 0;
    float opacity = mesh.shadowOpacity;
    // A shadow record replaces all four mesh values together; a zero in it counts as a setting and
    // does not fall back to the mesh.
    if (const KivNodeShadowSettings* shadow = ShadowSettingsOf(node)) {
        catches = shadow->catchesShadows != 0;
        casts = shadow->castsShadows != 0;
        invisible = shadow->invisible != 0;
        opacity = shadow->shadowOpacity;
    }
    // The not-drawn bit is returned alone here, so a switched-off node neither casts nor catches
    // shadows.
    if (SwitchedOff(VisibilityOf(node))) return KivRenderPassMask::NotDrawn;

    const bool caster = casts && opacity > 0.0f;  // a NaN opacity is no caster
    // Each bit is added at most once, so adding equals or-ing. An invisible caster with opacity
    // 0.5 that catches nothing gets 1 + 2 + 16 = 19; if it also catches, it gets 2 + 4 + 8 = 14,
    // without the not-drawn bit.
    uint32_t mask = 0;
    if (invisible && !catches) mask += KivRenderPassMask::NotDrawn;
    if (caster) mask += KivRenderPassMask::ShadowCaster;
    if (catches) mask += KivRenderPassMask::ShadowCatcher;
    if (catches && invisible) mask += KivRenderPassMask::InvisibleShadowCatcher;
    if (invisible && !catches && caster) mask += KivRenderPassMask::InvisibleShadowCaster;
    return mask;
}

bool CheckFaceVisibility(const KivMesh* mesh, int face, const KivDisplayListNode* node) {
    if (mesh == nullptr || face < 0 || face >= mesh->faceCount) return false;
    const KivNodeVisibility* visibility = VisibilityOf(node);
    // A bit-field record without its field falls back to the face's own flag.
    if (visibility != nullptr && visibility->mode == KivNodeVisibilityMode::FaceBitField &&
        visibility->faceBits != nullptr)
        return KivCheckVisibilityBitfield(static_cast<unsigned int>(face), visibility->faceBits);
    if (mesh->faces == nullptr) return false;
    return (mesh->faces[face].flags & KivFaceFlags::Visible) != 0;
}

// Precise and approximate requests exclude each other: setting one clears the other, so the last
// call wins.
void FlagBoneDataToRecalculateBoundingBoxPrecisely(KivDisplayListNode* node) {
    if (node == nullptr || node->bones == nullptr) return;
    node->bones->recalculatePrecisely = 1;
    node->bones->recalculateApproximately = 0;
}

void FlagBoneDataToRecalculateBoundingBoxApproximately(KivDisplayListNode* node) {
    if (node == nullptr || node->bones == nullptr) return;
    node->bones->recalculateApproximately = 1;
    node->bones->recalculatePrecisely = 0;
}

void FlagBoneDataToRecalculatePerBoneBoundingBoxes(KivDisplayListNode* node) {
    if (node == nullptr || node->bones == nullptr) return;
    node->bones->recalculatePerBoneBoxes = 1;
}
