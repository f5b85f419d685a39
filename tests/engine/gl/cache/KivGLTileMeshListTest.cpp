/*
 * Exercises a bounded list of mesh pointers in its three states: no list, a started but empty
 * list, and a list filled to kKivMaxMeshesInTile. Without a list, Contains answers true, so a tile
 * that was not scanned excludes nothing. Start switches to exact membership and Drop goes back to
 * the permissive answer.
 */
#include "engine/gl/cache/KivGLTileMeshList.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Distinct mesh addresses; the list only compares them.
std::vector<const KivMesh*> MeshAddresses(size_t count) {
    // The spare elements give the full-list test an address past the capacity. Static storage
    // keeps the addresses valid after the return and equal between calls.
    static std::array<char, kKivMaxMeshesInTile + 2> storage{};
    std::vector<const KivMesh*> meshes;
    for (size_t i = 0; i < count; ++i)
        meshes.push_back(reinterpret_cast<const KivMesh*>(&storage[i]));
    return meshes;
}

TEST(KivGLTileMeshList, WithoutAListEveryMeshIsInsideAndAScanStartsEmpty) {
    const auto meshes = MeshAddresses(3);
    KivGLTileMeshList list;
    EXPECT_EQ(list.Count(), kKivNoTileList);
    EXPECT_TRUE(list.Meshes().empty());
    EXPECT_TRUE(list.Contains(meshes[0]));

    list.Start();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains(meshes[0]));
    ASSERT_TRUE(list.Add(meshes[1]));
    EXPECT_TRUE(list.Contains(meshes[1]));
    EXPECT_FALSE(list.Contains(meshes[2]));
    ASSERT_EQ(list.Meshes().size(), 1u);
    EXPECT_EQ(list.Meshes()[0], meshes[1]);

    list.Drop();
    EXPECT_TRUE(list.Contains(meshes[2]));
}

TEST(KivGLTileMeshList, AFullListRefusesFurtherMeshesAndKeepsTheFirst) {
    const auto meshes = MeshAddresses(kKivMaxMeshesInTile + 1);
    KivGLTileMeshList list;
    list.Start();
    for (int i = 0; i < kKivMaxMeshesInTile; ++i)
        ASSERT_TRUE(list.Add(meshes[i]));
    EXPECT_FALSE(list.Add(meshes[kKivMaxMeshesInTile]));
    EXPECT_EQ(list.Count(), kKivMaxMeshesInTile);
    EXPECT_TRUE(list.Contains(meshes.front()));
    EXPECT_TRUE(list.Contains(meshes[kKivMaxMeshesInTile - 1]));
    EXPECT_FALSE(list.Contains(meshes[kKivMaxMeshesInTile]));
}

}  // namespace
