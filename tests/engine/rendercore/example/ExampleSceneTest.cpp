// The example scene holds one placement of the fixed triangle under its key, never a
// second, and its parts reach their constant hashes on the second synchronisation and
// keep them afterwards.

#include "engine/rendercore/example/scene/TulExampleScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/rendercore/example/scene/TulExampleMesh.h"
#include "engine/rendercore/example/scene/TulExampleMeshMatrix.h"

namespace {

// The defaulted comparison lets one EXPECT_EQ check both hashes together.
struct Hashes {
    std::string geometry, transformation;
    bool operator==(const Hashes&) const = default;
};

// at() throws when the key is absent, so this may be called only after the first
// CreateOrUpdateMeshData has added the mesh.
Hashes HashesOf(const TulExampleScene& scene) {
    const auto& mesh = scene.mGeometries->mMeshes.at(kTulExampleMeshKey);
    return {mesh->mGeometry->GetHash(), mesh->mTransformation->GetHash()};
}

TEST(ExampleScene, OneMeshUnderItsKeyWhoseHashesSettleOnTheSecondCall) {
    TulExampleScene scene;
    ASSERT_NE(scene.mGeometries, nullptr);
    EXPECT_TRUE(scene.mGeometries->mMeshes.empty());
    EXPECT_EQ(scene.mMaterials, nullptr);
    EXPECT_EQ(scene.mLights, nullptr);

    scene.CreateOrUpdateMeshData();
    ASSERT_EQ(scene.mGeometries->mMeshes.size(), 1u);
    // These copies of the pointers are kept to compare with at the end: later calls must update
    // the same objects in place, not put new ones under the key.
    const auto placement = scene.mGeometries->mMeshes.at(kTulExampleMeshKey);
    const auto geometry = placement->mGeometry;
    EXPECT_EQ(placement->mBones, nullptr);
    EXPECT_EQ(placement->mMorphTargets, nullptr);
    EXPECT_EQ(HashesOf(scene), (Hashes{"", ""}));

    scene.CreateOrUpdateMeshData();
    const Hashes settled{kTulExampleMeshHash, kTulExampleMeshMatrixHash};
    EXPECT_EQ(HashesOf(scene), settled);
    // Three more calls make five in all, enough to show that neither the hashes nor the objects
    // change once settled.
    for (int call = 0; call < 3; ++call)
        scene.CreateOrUpdateMeshData();
    EXPECT_EQ(scene.mGeometries->mMeshes.size(), 1u);
    EXPECT_EQ(scene.mGeometries->mMeshes.at(kTulExampleMeshKey), placement);
    EXPECT_EQ(placement->mGeometry, geometry);
    EXPECT_EQ(HashesOf(scene), settled);

    const KivBoundingBox& box = scene.mGeometries->mSceneBoundingBox;
    EXPECT_EQ(box.xMin, -1.0f);
    EXPECT_EQ(box.zMax, 1.0f);
    EXPECT_EQ(box.yCenter, 0.0f);
    EXPECT_EQ(scene.mGeometries->mUpAxis, kKivYUp);
    // The identity placement leaves the triangle where it is.
    EXPECT_EQ(placement->mTransformation->GetMeshMatrix().col[3].x(), 0.0f);
    EXPECT_EQ(placement->mTransformation->GetMeshMatrix().col[0].x(), 1.0f);
}

TEST(ExampleScene, MeshIsOneTriangleWithAFaceFrameButNoTangentArrays) {
    const TulExampleMesh mesh;
    ASSERT_EQ(mesh.GetTriangleCount(), 1);
    ASSERT_EQ(mesh.GetVertexCount(), 3);
    EXPECT_EQ(mesh.GetTangentPtr(), nullptr);
    EXPECT_EQ(mesh.GetBinormalPtr(), nullptr);
    EXPECT_EQ(mesh.GetColorPtr(), nullptr);
    const float* p = mesh.GetVertexPtr();
    const float* uv = mesh.GetUVPtr();
    // UVs equal the positions' x and y: the texture lies on the triangle unstretched.
    for (int v = 0; v < 3; ++v) {
        // UVs advance by two floats per vertex and positions by three, so vertex 2 compares uv[4]
        // and uv[5] with p[6] and p[7].
        EXPECT_EQ(uv[2 * v], p[3 * v]);
        EXPECT_EQ(uv[2 * v + 1], p[3 * v + 1]);
        EXPECT_EQ(p[3 * v + 2], 0.0f);
        EXPECT_EQ(mesh.GetNormalPtr()[3 * v + 2], 1.0f);
        EXPECT_EQ(mesh.GetVertexIndex(0, v), v);
    }
    // The winding is counter-clockwise seen from +Z, as the normal says.
    const float cross = (p[3] - p[0]) * (p[7] - p[1]) - (p[4] - p[1]) * (p[6] - p[0]);
    // This is the z part of the cross product of the two edges leaving vertex 0. Corners (0, 0),
    // (1, 0), (0, 1) in that order would give 1 · 1 - 0 · 0 = 1, and swapping the last two would
    // give -1.
    EXPECT_GT(cross, 0.0f);
    // With one triangle of three corners, triangle 1 and corner 3 are the first indices out of
    // range; both are answered with -1, which callers must not use as an index.
    EXPECT_EQ(mesh.GetVertexIndex(1, 0), -1);
    EXPECT_EQ(mesh.GetVertexIndex(0, 3), -1);

    gml::Vector4f tangent, binormal, normal;
    // The frame comes back through the three output arguments although the mesh has no tangent or
    // binormal array. It is right-handed: x cross y gives the z of the normal.
    mesh.GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, 0, nullptr);
    EXPECT_EQ(tangent.x(), 1.0f);
    EXPECT_EQ(binormal.y(), 1.0f);
    EXPECT_EQ(normal.z(), 1.0f);
    EXPECT_EQ(mesh.GetTriangleNormal(0, nullptr).z(), 1.0f);
    // Equality of the whole mask also shows that no further visibility bit is set.
    EXPECT_EQ(mesh.GetNodeVisibilityMask(),
              TulNodeVisibility::CastsShadows | TulNodeVisibility::ReceivesShadows);
    EXPECT_EQ(mesh.GetName(), "Single Triangle");
    EXPECT_TRUE(mesh.UniqueID().empty());
}

}  // namespace
