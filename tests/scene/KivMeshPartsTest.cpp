/*
 * Checks how a mesh counts its closed, outward-facing parts, using separate unit cubes run through
 * preparation, which supplies the edge lists the count needs. The count is stored in the mesh and
 * returned unchanged on later calls. Without edges the answer is -1, and without faces it is 0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "tests/scene/HostMeshes.h"

namespace {

// Quad cubes of unit size at these x offsets, wound outwards or, with inward, the other way,
// prepared so that they have their edge lists.
std::unique_ptr<KivMesh> PreparedCubes(const std::vector<float>& offsets, bool inward = false) {
    std::vector<HostMeshes::Point> points;
    std::vector<HostMeshes::Index> sides;
    for (float x : offsets) {
        // Each cube owns eight points, so the second cube's side 0 3 2 1 becomes 8 11 10 9 and no
        // indices are shared.
        const int base = static_cast<int>(points.size());
        for (int c = 0; c < 8; ++c)
            points.push_back({x + (c == 1 || c == 2 || c == 5 || c == 6),
                              float(c == 2 || c == 3 || c == 6 || c == 7), float(c >= 4)});
        for (HostMeshes::Index side : std::vector<HostMeshes::Index>{{0, 3, 2, 1},
                                                                     {4, 5, 6, 7},
                                                                     {0, 1, 5, 4},
                                                                     {3, 7, 6, 2},
                                                                     {0, 4, 7, 3},
                                                                     {1, 2, 6, 5}}) {
            for (int& v : side)
                v += base;
            if (inward) std::reverse(side.begin(), side.end());
            sides.push_back(side);
        }
    }
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(points, sides);
    int err = 0, counter = 0;
    unsigned int triangles = 0;
    KivPrepareMesh(err, mesh.get(), counter, triangles, 1, 1, 1, 1);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // a mesh.
    EXPECT_EQ(err, 0);
    return mesh;
}

}  // namespace

TEST(MeshParts, ClosedOutwardPartsAreCountedAndCached) {
    EXPECT_EQ(PreparedCubes({0})->GetNumberOfParts(), 1);
    // The cubes span x from 0 to 1 and from 3 to 4, so welding finds no common corners to join.
    std::unique_ptr<KivMesh> two = PreparedCubes({0, 3});
    EXPECT_EQ(two->GetNumberOfParts(), 2);
    EXPECT_EQ(two->partCount, 2);
    // A deliberately wrong value shows that the second call does not count again.
    two->partCount = 7;
    EXPECT_EQ(two->GetNumberOfParts(), 7) << "a cached count is returned as it stands";
    EXPECT_EQ(PreparedCubes({0}, true)->GetNumberOfParts(), 0);
}

TEST(MeshParts, MeshesWithoutEdgesOrFacesHaveNoCount) {
    std::unique_ptr<KivMesh> cube = HostMeshes::QuadCube();
    EXPECT_EQ(cube->GetNumberOfParts(), -1);
    std::unique_ptr<KivMesh> empty(new KivMesh("empty"));
    EXPECT_EQ(empty->GetNumberOfParts(), 0);
}
