/*
 * Checks how a face ID that counts through a whole display list is turned into a mesh and a face,
 * and when a ray hit counts as shadowing a point. KivGetMeshPointerFromFaceIDDL reports the mesh
 * with its local ID, matrix and node, while KivGetFacePointerFromFaceIDDL returns the face and
 * updates counters that the caller owns. Both depend on the order in which the placements are
 * walked.
 */
#include <gtest/gtest.h>

#include "scene/source/KivDisplayListFaceIDs.h"
#include "scene/source/KivShadowAcceptance.h"
#include "tests/scene/DisplayListBuilder.h"

TEST(KivDisplayListFaceIDs, IdsRunThroughThePlacementsInWalkOrder) {
    DisplayListBuilder host;
    KivDisplayListNode* group = host.AddGroup(host.Root());
    KivMesh* second = host.NewMesh(50);
    // Added before the other mesh but one level deeper. The walk goes level by level, so this mesh
    // gets IDs 100..149, after 0..99.
    KivDisplayListNode* secondNode = host.AddMesh(group, second);  // level 2
    host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr);         // no mesh: passed over
    host.AddMesh(host.Root(), host.NewMesh(0));                    // no faces: no ids
    KivMesh* first = host.NewMesh(100);
    host.AddMesh(host.Root(), first);  // level 1: comes first
    secondNode->matrix[3][0] = 7.0f;

    struct Case {
        int id;
        KivMesh* mesh;
        int local;
    };
    const Case cases[] = {{0, first, 0},     {99, first, 99},   {100, second, 0}, {120, second, 20},
                          {149, second, 49}, {150, nullptr, 0}, {-1, nullptr, 0}};
    for (const Case& c : cases) {
        int local = -12345;
        KivLegacyMatrix matrix = {};
        // Starts as a valid node, so a miss has to write null to pass. The local ID and the matrix
        // are not checked after a miss.
        KivDisplayListNode* node = host.Root();
        KivMesh* mesh = KivGetMeshPointerFromFaceIDDL(&host.List(), c.id, &local, &matrix, &node);
        EXPECT_EQ(mesh, c.mesh) << c.id;
        if (c.mesh == nullptr) {
            EXPECT_EQ(node, nullptr) << c.id;
            continue;
        }
        EXPECT_EQ(local, c.local) << c.id;
        EXPECT_EQ(node->mesh, c.mesh);
        // Only the second placement is moved, so the 7 shows that the matrix belongs to the node
        // that was found.
        EXPECT_EQ(matrix[3][0], c.mesh == second ? 7.0f : 0.0f);
    }
    // Null outputs are allowed.
    EXPECT_EQ(KivGetMeshPointerFromFaceIDDL(&host.List(), 120, nullptr, nullptr, nullptr), second);
}

TEST(KivDisplayListFaceIDs, FaceLookupCountsEveryMeshPlacementItPasses) {
    DisplayListBuilder host;
    KivMesh* first = host.NewMesh(3);
    host.AddMesh(host.Root(), first);
    host.AddMesh(host.Root(), host.NewMesh(0));
    host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr);
    KivMesh* last = host.NewMesh(4);
    host.AddMesh(host.Root(), last);

    int base = 0, meshIndex = 0;
    KivMesh* mesh = nullptr;
    // The first mesh uses up IDs 0..2, so ID 5 is face 5 - 3 = 2 of the last one.
    EXPECT_EQ(KivGetFacePointerFromFaceIDDL(host.Root(), 5, base, meshIndex, &mesh),
              &last->faces[2]);
    EXPECT_EQ(mesh, last);
    EXPECT_EQ(base, 3);
    EXPECT_EQ(meshIndex, 2);  // the first mesh and the mesh without faces

    // The lookup writes to both counters, so they go back to 0 before the next call.
    base = 0;
    meshIndex = 0;
    // ID 7 is one past the end, as 3 + 4 faces give IDs 0..6. After this miss the counters cover
    // the whole list: three meshes and 7 faces.
    EXPECT_EQ(KivGetFacePointerFromFaceIDDL(host.Root(), 7, base, meshIndex, nullptr), nullptr);
    EXPECT_EQ(meshIndex, 3);
    EXPECT_EQ(base, 7);
}

TEST(KivShadowAcceptance, OnlyAHitBetweenOriginAndPointShadowsIt) {
    const KivBoundingBox scene{-1, 1, 0, -1, 1, 0, -1, 1, 0};  // diagonal √12
    const gml::Vector4f origin = gml::Point(0, 10, 0);
    const gml::Vector4f point = gml::Point(0, 0, 0);
    struct Case {
        gml::Vector4f hit;
        bool shadow;
        const char* what;
    };
    // The margin at the point is 1e-5 · √12, about 3.5e-5. A hit 1e-5 above the point falls inside
    // it and is ignored, while one at 1e-4 lies outside and casts a shadow.
    const Case cases[] = {
        {gml::Point(0, 5, 0), true, "between"},
        {gml::Point(0, 1e-5f, 0), false, "at the point, within 1e-5 of the diagonal"},
        {gml::Point(0, 1e-4f, 0), true, "just above the point"},
        {gml::Point(0, -2, 0), false, "behind the point"},
        {gml::Point(0, 12, 0), false, "behind the origin"},
        {gml::Point(0, 10, 0), false, "at the origin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KivShadowHitAccepted(point, origin, c.hit, scene), c.shadow) << c.what;
}
