/*
 * Exercises the functions that append vertices, normals, colours, UVs and faces to a mesh, the
 * filler for missing UVs and the visibility bit helpers. The append functions share one contract:
 * the mesh holds the count, the caller holds the capacity in an int passed by reference, and a
 * call that outgrows the capacity updates both. That capacity must stay with its array from call
 * to call. Arrays handed to a mesh come from KIV_ALLOC, because the mesh releases them. Failure
 * cases replace the global allocation hook for a limited scope and then check that mesh and
 * capacity still agree.
 */
#include "scene/source/KivMeshBuilding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/MeshShapes.h"

namespace {

// The index array comes from the engine allocator because an appended face's array is released
// with the mesh. The local KivFace frees nothing itself, so a face that is never appended would
// leak its array.
KivFace TriangleFace(int a, int b, int c) {
    KivFace face;
    face.cornerCount = 3;
    face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), true));
    face.vertexIndices[0] = a;
    face.vertexIndices[1] = b;
    face.vertexIndices[2] = c;
    face.flags = KivFaceFlags::Visible;
    return face;
}

// While alive, every engine allocation fails (releases still go to the heap).
class RefusedAllocations {
  public:
    // Swaps one global hook and keeps the previous one, so nested instances must end in reverse
    // order. Copying is deleted because a second destructor would restore the hook at the wrong
    // time.
    RefusedAllocations() : mPrevious(g3DMallocFunction) { g3DMallocFunction = &Refuse; }
    ~RefusedAllocations() { g3DMallocFunction = mPrevious; }
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;

  private:
    static void* Refuse(uint64_t, const char*, int32_t, bool) { return nullptr; }
    KivMallocHook mPrevious;
};

void ExpectUVs(const KivMesh& mesh, const std::vector<std::array<float, 2>>& expected) {
    // ASSERT_EQ returns from this helper only, which keeps the loop from reading past a short
    // array. The calling test still goes on.
    ASSERT_EQ(mesh.uvCount, static_cast<int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(mesh.uvs[i][0], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(mesh.uvs[i][1], expected[i][1]) << i;
    }
}

// n vertices numbered three per face in face order.
std::unique_ptr<KivMesh> SeparateTriangles(int faces) {
    std::vector<MeshShapes::Point> points;
    std::vector<std::vector<int>> triangles;
    for (int f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k)
            points.push_back({float(f), float(k), 0.0f});
        // Face f takes vertices 3f, 3f+1 and 3f+2, so face 2 takes 6, 7 and 8. No vertex is
        // shared, which makes a value per vertex also a value per corner.
        triangles.push_back({3 * f, 3 * f + 1, 3 * f + 2});
    }
    return MeshShapes::FromPolygons(points, triangles);
}

}  // namespace

TEST(KivMeshBuilding, AppendsGrowByDoublingAndKeepTheOrder) {
    KivMesh mesh;
    // Each array has a capacity of its own, since each grows on its own. The eleventh append is
    // the first that does not fit into 10.
    int vertexRoom = 10, uvRoom = 10, colorRoom = 10, normalRoom = 10;
    for (int i = 0; i < 11; ++i) {
        float p[3] = {float(i), float(2 * i), float(3 * i)};
        float uv[2] = {float(i), -float(i)};
        ASSERT_TRUE(KivAddVertexToMesh(&mesh, p, vertexRoom, false));
        ASSERT_TRUE(KivAddNormalToMesh(&mesh, p, normalRoom));
        ASSERT_TRUE(KivAddVertexColorToMesh(&mesh, p, colorRoom));
        ASSERT_TRUE(KivAddUVToMesh(&mesh, uv, uvRoom));
        EXPECT_EQ(vertexRoom, i < 10 ? 10 : 20) << i;
    }
    EXPECT_EQ(mesh.vertexCount, 11);
    EXPECT_EQ(mesh.normalCount, 11);
    EXPECT_EQ(mesh.colorCount, 11);
    EXPECT_EQ(mesh.uvCount, 11);
    // Reading back after the growth shows that the first ten elements were carried into the larger
    // array. The factors 1, 2 and 3 tell the components apart.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(mesh.vertices[i][2], float(3 * i));
        EXPECT_EQ(mesh.normals[i][1], float(2 * i));
        EXPECT_EQ(mesh.colors[i][0], float(i));
        EXPECT_EQ(mesh.uvs[i][1], -float(i));
    }
}

TEST(KivMeshBuilding, AppendedFacesBelongToTheMesh) {
    // Released with the mesh: a leak here would show under the sanitizer.
    auto mesh = std::make_unique<KivMesh>();
    // Starting with room for one makes the appends of the second, third and fifth face grow the
    // array, so earlier faces are moved up to three times with their index pointers.
    int room = 1;
    for (int f = 0; f < 5; ++f) {
        KivFace face = TriangleFace(f, f + 1, f + 2);
        face.materialIndex = f;
        ASSERT_TRUE(KivAddFaceToMesh(mesh.get(), &face, room));
    }
    EXPECT_EQ(room, 8);  // 1, 2, 4, 8
    ASSERT_EQ(mesh->faceCount, 5);
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(mesh->faces[f].materialIndex, f);
        EXPECT_EQ(mesh->faces[f].vertexIndices[2], f + 2);
    }
    for (int f = 5; f < 8; ++f)
        EXPECT_EQ(mesh->faces[f].vertexIndices, nullptr) << "room beyond the count is zero";
}

TEST(KivMeshBuilding, FailedGrowthLeavesMeshAndCapacityAsTheyWere) {
    KivMesh mesh;
    int room = 2;
    float p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
    ASSERT_TRUE(KivAddVertexToMesh(&mesh, p, room, false));
    ASSERT_TRUE(KivAddVertexToMesh(&mesh, p, room, false));
    // Kept to show that a failed growth neither moves nor releases the old array.
    float(*before)[3] = mesh.vertices;
    {
        const RefusedAllocations refused;
        EXPECT_FALSE(KivAddVertexToMesh(&mesh, q, room, false));
        // With count and room both 2, this call has to try to grow again. Had the first failure
        // raised the room to 4, this append would write past the two allocated elements.
        EXPECT_FALSE(KivAddVertexToMesh(&mesh, q, room, false)) << "still full, not overrun";
    }
    EXPECT_EQ(room, 2);
    EXPECT_EQ(mesh.vertexCount, 2);
    EXPECT_EQ(mesh.vertices, before);
    // The hook is back, so the same append now doubles 2 to 4. Element 2 holds q and element 1
    // still holds p.
    ASSERT_TRUE(KivAddVertexToMesh(&mesh, q, room, false));
    EXPECT_EQ(room, 4);
    EXPECT_EQ(mesh.vertices[2][2], 6.0f);
    EXPECT_EQ(mesh.vertices[1][0], 1.0f);
}

TEST(KivMeshBuilding, GrowthFallsBackToAHundredMore) {
    CountingAllocatorHooks hooks;
    KivMesh mesh;
    int room = 3;
    float p[3] = {1, 2, 3};
    // Fills the three places without injected failures, so that the next append is the one that
    // must grow.
    hooks.Reliably([&] {
        for (int i = 0; i < 3; ++i)
            KivAddVertexToMesh(&mesh, p, room, false);
    });
    hooks.Restart(0);  // the doubled array fails, the fallback does not
    ASSERT_TRUE(KivAddVertexToMesh(&mesh, p, room, false));
    EXPECT_TRUE(hooks.FailureHappened());
    // 3 + 100 instead of 2 * 3: the capacity reported is that of the array actually obtained.
    EXPECT_EQ(room, 103);
    EXPECT_EQ(mesh.vertexCount, 4);
    mesh.KillMesh();
}

TEST(KivMeshBuilding, PlaceholderUVsLayRightTrianglesOnAGrid) {
    std::unique_ptr<KivMesh> mesh = SeparateTriangles(4);
    int err = 0;
    // Each triangle gets one grid column of width 1/4. Face f has its corners at (f/4, 0),
    // ((f+1)/4, 0) and (f/4, 1), so face 3 gives (0.75, 0), (1, 0) and (0.75, 1).
    KivReplaceBadUVsWithNullUVs(err, mesh.get());
    EXPECT_EQ(err, 0);
    // s = 3, 4 columns, one row.
    ExpectUVs(*mesh, {{0, 0},
                      {0.25f, 0},
                      {0, 1},
                      {0.25f, 0},
                      {0.5f, 0},
                      {0.25f, 1},
                      {0.5f, 0},
                      {0.75f, 0},
                      {0.5f, 1},
                      {0.75f, 0},
                      {1, 0},
                      {0.75f, 1}});
    for (int f = 0; f < 4; ++f) {
        // There is one UV per vertex, so the vertex index serves as the UV index too.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->faces[f].uvIndices[k], mesh->faces[f].vertexIndices[k]);
    }

    std::unique_ptr<KivMesh> single = SeparateTriangles(1);
    KivReplaceBadUVsWithNullUVs(err, single.get());
    // A single face still gets its three UVs, but with no full row they all collapse to the
    // origin.
    ExpectUVs(*single, {{0, 0}, {0, 0}, {0, 0}});  // 2 columns, no row
}

TEST(KivMeshBuilding, PlaceholderUVsReplaceOnlyMissingOrSingleCoordinates) {
    std::unique_ptr<KivMesh> mesh = SeparateTriangles(4);
    int err = 0;
    mesh->uvCount = 2;
    mesh->uvs = static_cast<float(*)[2]>(KIV_ALLOC(sizeof(float[2]) * 2, true));
    mesh->uvs[0][0] = mesh->uvs[1][0] = 0.5f;
    KivReplaceBadUVsWithNullUVs(err, mesh.get());
    EXPECT_EQ(mesh->uvCount, 2) << "two coordinates are kept";
    // Only the count is lowered; the array stays. One coordinate counts as missing, so all twelve
    // vertices get placeholders and vertex 1 lands at 0.25, replacing 0.5.
    mesh->uvCount = 1;
    KivReplaceBadUVsWithNullUVs(err, mesh.get());
    EXPECT_EQ(mesh->uvCount, 12);
    EXPECT_EQ(mesh->uvs[1][0], 0.25f);
}

TEST(KivMeshBuilding, PlaceholderUVsKeepOtherIndicesOfSharedArrays) {
    // Face 0 has UV indices of its own, face 1 shares them with its normal indices, face 2
    // has none.
    std::unique_ptr<KivMesh> mesh = SeparateTriangles(3);
    int32_t* own = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), true));
    int32_t* shared = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), true));
    // 7 is no valid index for this mesh's nine vertices by accident of order: a corner that keeps
    // it was not written.
    for (int k = 0; k < 3; ++k)
        own[k] = shared[k] = 7;
    mesh->faces[0].uvIndices = own;
    mesh->faces[1].uvIndices = mesh->faces[1].normalIndices = shared;
    int err = 0;
    KivReplaceBadUVsWithNullUVs(err, mesh.get());
    // An array used for UVs alone is rewritten in place with the face's vertex indices 0, 1, 2.
    // Rewriting the shared array the same way would change face 1's normals as well.
    EXPECT_EQ(own[2], 2);
    EXPECT_EQ(mesh->faces[0].uvIndices, own);
    EXPECT_EQ(mesh->faces[1].normalIndices[0], 7) << "normal indices untouched";
    // This compares pointers: faces 1 and 2 refer to their own vertex index array and hold no copy
    // of it.
    for (int f = 1; f < 3; ++f)
        EXPECT_EQ(mesh->faces[f].uvIndices, mesh->faces[f].vertexIndices);
}

TEST(KivMeshBuilding, PlaceholderUVsOutOfMemoryLeaveNoCoordinates) {
    std::unique_ptr<KivMesh> mesh = SeparateTriangles(2);
    int err = 0;
    {
        // The mesh is built before this scope, so only allocations made for the placeholders are
        // refused.
        const RefusedAllocations refused;
        KivReplaceBadUVsWithNullUVs(err, mesh.get());
    }
    EXPECT_EQ(err, kKivErrOutOfMemory);
    EXPECT_EQ(mesh->uvCount, 0) << "the count follows the missing array";
    EXPECT_EQ(mesh->uvs, nullptr);
}

TEST(KivMeshBuilding, VisibilityBitsAddressBitNModEightOfByteNOverEight) {
    // Bit 13 is bit 5 of byte 1, since 13 = 8 + 5, and gives 32. Bit 8 is bit 0 of the same byte,
    // so 1 remains once 13 is cleared. Bit 23 is the top bit of byte 2 and turns 0xff into 0x7f.
    unsigned char bits[3] = {0, 0, 0xff};
    KivSetVisibilityBitfield(13, true, bits);
    EXPECT_EQ(bits[1], 32);
    EXPECT_TRUE(KivCheckVisibilityBitfield(13, bits));
    EXPECT_FALSE(KivCheckVisibilityBitfield(12, bits));
    KivSetVisibilityBitfield(8, true, bits);
    KivSetVisibilityBitfield(13, false, bits);
    EXPECT_EQ(bits[1], 1);
    EXPECT_EQ(bits[0], 0);
    KivSetVisibilityBitfield(23, false, bits);
    EXPECT_EQ(bits[2], 0x7f);
    // Without a mesh there is nothing out of order, so null counts as sorted.
    EXPECT_TRUE(DebugCheckIfMeshIsSortedByMaterials(nullptr));
}
