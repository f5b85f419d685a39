/*
 * Checks the per-node state queries on small display lists built with DisplayListBuilder: the
 * shadow and visibility mask, the hidden and face-visibility checks, the placement name and the
 * bone recalculation flags. A builder supplies the root, meshes, lights and nodes, and a test then
 * changes mesh fields or node overrides and asks the query again. Node overrides take precedence
 * over the mesh's own flags. Null nodes and nodes without a mesh are passed in as well, since the
 * queries must answer for them too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/source/KivMD5.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "tests/scene/DisplayListBuilder.h"

TEST(KivDisplayListNodeState, RenderPassMaskFollowsTheShadowRoleTable) {
    struct Row {
        bool catches, casts, invisible;
        uint32_t mask;
    };
    // The masks are sums of bits and do not follow from adding up the three flags. Invisible alone
    // gives 1, but with catching it gives 12 = 8 + 4, without the 1. Casting while invisible gives
    // 19 = 16 + 2 + 1, and all three flags give 14 = 8 + 4 + 2. A change to one role therefore has
    // to be checked against all eight rows.
    const Row rows[] = {
        {false, false, false, 0}, {false, false, true, 1}, {false, true, false, 2},
        {false, true, true, 19},  {true, false, false, 4}, {true, false, true, 12},
        {true, true, false, 6},   {true, true, true, 14},
    };
    for (const Row& row : rows) {
        DisplayListBuilder host;
        // Once from the mesh's own flags, once from a node record that overrides opposite
        // mesh flags.
        KivMesh* own = host.NewMesh(1);
        own->catchesShadows = row.catches;
        own->castsShadows = row.casts;
        own->invisible = row.invisible;
        own->shadowOpacity = 1.0f;
        KivDisplayListNode* byMesh = host.AddMesh(host.Root(), own);

        // Each flag is the reverse of the row, so a query that mixed even one mesh flag into the
        // node's record would give another row's mask.
        KivMesh* opposite = host.NewMesh(1);
        opposite->catchesShadows = !row.catches;
        opposite->castsShadows = !row.casts;
        opposite->invisible = !row.invisible;
        // Zero opacity on the mesh would take away the caster role, so the casting rows pass only
        // if the opacity of 1 comes from the node's record.
        opposite->shadowOpacity = 0.0f;
        KivDisplayListNode* byNode = host.AddMesh(host.Root(), opposite);
        host.SetShadow(byNode, row.catches, row.casts, row.invisible, 1.0f);

        EXPECT_EQ(GetNodeVisibilityMask(byMesh), row.mask)
            << row.catches << row.casts << row.invisible;
        EXPECT_EQ(GetNodeVisibilityMask(byNode), row.mask)
            << row.catches << row.casts << row.invisible;
    }
}

TEST(KivDisplayListNodeState, GroundPlaneRoleAndSwitchedOffNode) {
    DisplayListBuilder host;
    KivMesh* ground = host.NewMesh(2);
    ground->catchesShadows = 1;
    ground->castsShadows = 0;
    ground->invisible = 1;
    KivDisplayListNode* node = host.AddMesh(host.Root(), ground);
    EXPECT_EQ(GetNodeVisibilityMask(node), 12u);
    // Switching the node off replaces the role instead of adding to it: the mask drops from 12 to
    // 1, not to 13.
    host.SetVisibility(node, KivNodeVisibilityMode::NodeSwitch, 0);
    EXPECT_EQ(GetNodeVisibilityMask(node), 1u);
}

TEST(KivDisplayListNodeState, CasterNeedsPositiveOpacity) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(1);
    mesh->catchesShadows = 0;
    mesh->castsShadows = 1;
    mesh->invisible = 0;
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    // NaN compares false with everything, so the caster condition has to be "greater than zero"; a
    // check that only rejected values at or below zero would let NaN through.
    const float opacities[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    const uint32_t masks[] = {0, 0, 0, 2};
    for (int i = 0; i < 4; ++i) {
        // The mesh is changed after it was placed, so the mask must be worked out from the current
        // field on each call and not remembered by the node.
        mesh->shadowOpacity = opacities[i];
        EXPECT_EQ(GetNodeVisibilityMask(node), masks[i]) << opacities[i];
    }
}

TEST(KivDisplayListNodeState, MaskIsZeroForEverythingButPlacedMeshes) {
    DisplayListBuilder host;
    EXPECT_EQ(GetNodeVisibilityMask(nullptr), 0u);
    EXPECT_EQ(GetNodeVisibilityMask(host.Root()), 0u);
    // A node of kind Mesh with no mesh attached counts as nothing placed; the kind alone does not
    // give it a role.
    EXPECT_EQ(GetNodeVisibilityMask(host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr)), 0u);
    EXPECT_EQ(GetNodeVisibilityMask(host.AddLight(host.Root(), host.NewLight(KivLightKind::Spot))),
              0u);
}

TEST(KivDisplayListNodeState, VisibilityOverrides) {
    DisplayListBuilder host;
    KivDisplayListNode* plain = host.AddMesh(host.Root(), host.NewMesh(1));
    EXPECT_FALSE(IsNodeInvisible(nullptr));
    // A null node counts as visible in both queries, the same answer as for a node without
    // overrides.
    EXPECT_TRUE(IsNodeVisibleInGL(nullptr));
    EXPECT_FALSE(IsNodeInvisible(plain));
    EXPECT_TRUE(IsNodeVisibleInGL(plain));
    host.PropertiesOf(plain);
    EXPECT_TRUE(IsNodeVisibleInGL(plain));

    KivDisplayListNode* off = host.AddMesh(host.Root(), host.NewMesh(1));
    host.SetVisibility(off, KivNodeVisibilityMode::NodeSwitch, 0);
    EXPECT_TRUE(IsNodeInvisible(off));
    EXPECT_FALSE(IsNodeVisibleInGL(off));

    // A face bit field never hides the node, whatever its visible byte says.
    KivDisplayListNode* faces = host.AddMesh(host.Root(), host.NewMesh(1));
    host.SetVisibility(faces, KivNodeVisibilityMode::FaceBitField, 0);
    EXPECT_FALSE(IsNodeInvisible(faces));
    EXPECT_TRUE(IsNodeVisibleInGL(faces));

    KivDisplayListNode* shadowOnly = host.AddMesh(host.Root(), host.NewMesh(1));
    // Here the two queries part. A node that catches shadows while invisible is not switched off,
    // so IsNodeInvisible stays false, yet it is not drawn in GL.
    host.SetShadow(shadowOnly, true, false, true, 1.0f);
    EXPECT_FALSE(IsNodeInvisible(shadowOnly));
    EXPECT_FALSE(IsNodeVisibleInGL(shadowOnly));
}

TEST(KivDisplayListNodeState, FaceVisibilityFromBitFieldOrFaceFlag) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(10);
    mesh->faces[3].flags = 0;
    KivDisplayListNode* plain = host.AddMesh(host.Root(), mesh);
    EXPECT_TRUE(CheckFaceVisibility(mesh, 0, plain));
    EXPECT_FALSE(CheckFaceVisibility(mesh, 3, plain));
    // Valid faces are 0 to 9; indices on either side, and a null mesh, count as not visible.
    EXPECT_FALSE(CheckFaceVisibility(mesh, -1, plain));
    EXPECT_FALSE(CheckFaceVisibility(mesh, 10, plain));
    EXPECT_FALSE(CheckFaceVisibility(nullptr, 0, plain));

    // Faces 1 and 9 shown: bit 1 of byte 0, bit 1 of byte 1.
    uint8_t bits[2] = {0x02, 0x02};
    KivDisplayListNode* masked = host.AddMesh(host.Root(), mesh);
    host.SetVisibility(masked, KivNodeVisibilityMode::FaceBitField, 1, bits);
    // Face f is looked up as bit f % 8 of byte f / 8, so face 9 is bit 1 of byte 1. The bit field
    // alone decides here: face 0 is visible through the plain node but hidden through this one.
    for (int face = 0; face < 10; ++face)
        EXPECT_EQ(CheckFaceVisibility(mesh, face, masked), face == 1 || face == 9) << face;
}

TEST(KivDisplayListNodeState, PlacementNameIsDigestOfBothIDs) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(1);
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    // Two IDs of 36 characters joined without a separator or terminating zero, mesh first;
    // swapping them would change the digest.
    char joined[72];
    std::memcpy(joined, mesh->uniqueID, 36);
    std::memcpy(joined + 36, node->uniqueID, 36);
    KivMD5Context context;
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(joined), 72);
    EXPECT_EQ(GetNodeUniqueIDFromKivIDs(mesh, node), context.ComputeMD5Digest().GetHexString());
    // The context is used again without a reset, so this relies on ComputeMD5Digest leaving it
    // ready for a new message. Without a node the name is the digest of the mesh ID alone.
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(joined), 36);
    EXPECT_EQ(GetNodeUniqueIDFromKivIDs(mesh, nullptr), context.ComputeMD5Digest().GetHexString());
    EXPECT_NE(GetNodeUniqueIDFromKivIDs(mesh, node),
              GetNodeUniqueIDFromKivIDs(mesh, host.AddMesh(host.Root(), mesh)));
}

TEST(KivDisplayListNodeState, BoneFlagsReplaceEachOther) {
    DisplayListBuilder host;
    KivDisplayListNode* node = host.AddMesh(host.Root(), host.NewMesh(1));
    FlagBoneDataToRecalculateBoundingBoxPrecisely(node);  // no block: nothing
    FlagBoneDataToRecalculateBoundingBoxPrecisely(nullptr);
    EXPECT_EQ(node->bones, nullptr);

    KivBoneInfo* bones = host.BonesOf(node);
    FlagBoneDataToRecalculateBoundingBoxApproximately(node);
    FlagBoneDataToRecalculateBoundingBoxPrecisely(node);
    EXPECT_EQ(bones->recalculatePrecisely, 1);
    EXPECT_EQ(bones->recalculateApproximately, 0);
    FlagBoneDataToRecalculateBoundingBoxApproximately(node);
    EXPECT_EQ(bones->recalculatePrecisely, 0);
    EXPECT_EQ(bones->recalculateApproximately, 1);
    // The per-box choice between precise and approximate leaves the per-bone flag alone; that one
    // is set only by its own call below.
    EXPECT_EQ(bones->recalculatePerBoneBoxes, 0);
    FlagBoneDataToRecalculatePerBoneBoundingBoxes(node);
    EXPECT_EQ(bones->recalculatePerBoneBoxes, 1);
}
