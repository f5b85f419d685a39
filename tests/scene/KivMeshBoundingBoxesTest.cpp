/*
 * Checks how bounding boxes are built for bones, for skinned meshes and for plain or shared
 * geometry. Bone boxes come from the vertices a bone lists; an approximate mesh box joins those
 * boxes after the bone matrices have moved them, while other mesh boxes come from the vertices. A
 * mesh stores one box before its final matrix and one after it, unless the caller supplies an
 * output box. Several tests first fill the stored boxes with 7 to 8, values no computation here
 * yields, so an untouched box can be told from a rewritten one.
 */
#include "scene/source/KivMeshBoundingBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivBoneInfo.h"
#include "scene/source/KivMesh.h"
#include "tests/scene/MeshShapes.h"

namespace {

// Holds no centre, because both helpers below derive it as the midpoint of the two ends.
struct Extremes {
    float lo[3], hi[3];
};

// The default tolerance of zero demands exact values; only results that pass through a rotation
// need some slack.
void ExpectBox(const KivBoundingBox& box, const Extremes& e, float tolerance = 0.0f) {
    const float got[3][3] = {{box.xMin, box.xMax, box.xCenter},
                             {box.yMin, box.yMax, box.yCenter},
                             {box.zMin, box.zMax, box.zCenter}};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(got[a][0], e.lo[a], tolerance) << "axis " << a;
        EXPECT_NEAR(got[a][1], e.hi[a], tolerance) << "axis " << a;
        EXPECT_NEAR(got[a][2], (e.lo[a] + e.hi[a]) / 2, tolerance) << "axis " << a;
    }
}

// Stricter than comparing numbers, since 0 and -0 differ in their bytes. It suits boxes that
// should be copies or untouched.
bool SameBytes(const KivBoundingBox& a, const KivBoundingBox& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void SetTranslation(KivLegacyMatrix& m, float x, float y, float z) {
    KivIdentityMatrix(m);
    // The legacy matrix keeps its translation in row 3, whereas the gml matrix used for bone boxes
    // has it in column 3. Mixing up the two layouts would lose the shift.
    m[3][0] = x, m[3][1] = y, m[3][2] = z;
}

// The braces follow the field order of the box: minimum, maximum and centre for each axis. The
// ends are not sorted, which lets a test build an inverted box.
KivBoundingBox Box(const Extremes& e) {
    return {e.lo[0], e.hi[0], (e.lo[0] + e.hi[0]) / 2, e.lo[1], e.hi[1], (e.lo[1] + e.hi[1]) / 2,
            e.lo[2], e.hi[2], (e.lo[2] + e.hi[2]) / 2};
}

TEST(KivMeshBoundingBoxes, BoneBoxCoversItsListedVerticesWhateverTheirWeight) {
    const std::unique_ptr<KivMesh> mesh =
        MeshShapes::FromPolygons({{0, 0, 0}, {5, 5, 5}, {1, 2, 3}}, {});
    // Out-of-range pairs (negative, past the end) are passed over.
    MeshShapes::AddBones(*mesh, {{{0, 0.5f}, {2, 0.0f}, {-1, 1.0f}, {3, 1.0f}}, {}});
    KivGenerateBoneBoundingBox(mesh.get(), gml::Matrix4f::Identity(), &mesh->bones[0]);
    // Vertex 2 has weight 0 and still stretches the box to (1, 2, 3). Vertex 1 at (5, 5, 5) is not
    // listed and has no effect.
    ExpectBox(mesh->bones[0].boundingBox, {{0, 0, 0}, {1, 2, 3}});

    gml::Matrix4f shift = gml::Matrix4f::Identity();
    shift(0, 3) = 10;  // column-vector translation
    KivGenerateBoneBoundingBox(mesh.get(), shift, &mesh->bones[0]);
    ExpectBox(mesh->bones[0].boundingBox, {{10, 0, 0}, {11, 2, 3}});

    const KivBoundingBox before = mesh->bones[1].boundingBox;  // a bone without weights
    KivGenerateBoneBoundingBox(mesh.get(), shift, &mesh->bones[1]);
    // With no vertex to bound, the old box stays instead of turning into an empty or inverted one.
    EXPECT_TRUE(SameBytes(mesh->bones[1].boundingBox, before));
}

// Two bone boxes under a translation and a quarter turn, then the mesh matrix.
TEST(KivMeshBoundingBoxes, ApproximateBoxTransformsTheBoneBoxes) {
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons({{0, 0, 0}}, {});
    MeshShapes::AddBones(*mesh, {{}, {}});
    // The translation takes this box to (0, 2, 0) to (1, 3, 1), and the quarter turn takes the
    // other to (-1, -1, 0) to (0, 0, 3). Their union is the untransformed box expected below, and
    // doubling it gives the final one.
    mesh->bones[0].boundingBox = Box({{0, 0, 0}, {1, 1, 1}});
    mesh->bones[1].boundingBox = Box({{-1, 0, 0}, {0, 1, 3}});
    auto info = std::make_unique<KivBoneInfo>();
    SetTranslation(info->boneMatrices[0], 0, 2, 0);
    SetMatrixToRotateZ(info->boneMatrices[1], static_cast<float>(std::numbers::pi / 2));
    KivLegacyMatrix scale2;
    SetMatrixToScaleXYZ(scale2, 2, 2, 2);

    KivGenerateApproximateMeshBoundingBox(mesh.get(), &scale2, info.get());
    // The quarter turn takes (x, y, z) to (-y, x, z).
    ExpectBox(mesh->untransformedBox, {{-1, -1, 0}, {1, 3, 3}}, 1e-6f);
    ExpectBox(mesh->boundingBox, {{-2, -2, 0}, {2, 6, 6}}, 1e-6f);

    KivGenerateApproximateMeshBoundingBox(mesh.get(), nullptr, info.get());
    ExpectBox(mesh->boundingBox, {{-1, -1, 0}, {1, 3, 3}}, 1e-6f);
}

TEST(KivMeshBoundingBoxes, ApproximateBoxKeepsTheOldBoxesWhenItCannotBeSound) {
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons({{0, 0, 0}}, {});
    // All boxes and matrices are made valid below, so the bone count is the only reason left for
    // refusing the first call.
    MeshShapes::AddBones(*mesh, std::vector<std::vector<KivBoneWeight>>(201));
    for (int b = 0; b < mesh->boneCount; ++b)
        mesh->bones[b].boundingBox = Box({{0, 0, 0}, {1, 1, 1}});
    auto info = std::make_unique<KivBoneInfo>();
    for (auto& m : info->boneMatrices)
        KivIdentityMatrix(m);
    const Extremes old{{7, 7, 7}, {8, 8, 8}};
    mesh->untransformedBox = mesh->boundingBox = Box(old);

    KivGenerateApproximateMeshBoundingBox(mesh.get(), nullptr, info.get());  // 201 bones
    ExpectBox(mesh->boundingBox, old);

    // Lowering the count gets past that limit. The NaN then sits in the last bone used, after two
    // good ones, so a partly built result must not reach the mesh.
    mesh->boneCount = 3;
    info->boneMatrices[2][1][1] = NAN;
    KivGenerateApproximateMeshBoundingBox(mesh.get(), nullptr, info.get());
    ExpectBox(mesh->boundingBox, old);

    // Restoring the matrix leaves the inverted box of bone 1, with xMin 1 above xMax 0, as the
    // only fault.
    KivIdentityMatrix(info->boneMatrices[2]);
    mesh->bones[1].boundingBox = Box({{1, 0, 0}, {0, 1, 1}});  // inverted
    KivGenerateApproximateMeshBoundingBox(mesh.get(), nullptr, info.get());
    ExpectBox(mesh->boundingBox, old);
    ExpectBox(mesh->untransformedBox, old);
}

TEST(KivMeshBoundingBoxes, MeshBoxAppliesTheGivenMatrixOrElseTheMeshTransform) {
    const std::unique_ptr<KivMesh> mesh =
        MeshShapes::FromPolygons({{0, 0, 0}, {1, -2, 3}, {0.5f, 0.5f, 4}}, {});
    mesh->hasTransform = 1;
    SetTranslation(mesh->transform, 10, 0, 0);

    // With no matrix given, the mesh's own transform applies, and x from 0 to 1 becomes 10 to 11.
    // The untransformed box ignores it.
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, nullptr, nullptr);
    ExpectBox(mesh->untransformedBox, {{0, -2, 0}, {1, 0.5f, 4}});
    ExpectBox(mesh->boundingBox, {{10, -2, 0}, {11, 0.5f, 4}});

    KivLegacyMatrix identity;
    KivIdentityMatrix(identity);
    // The mesh still has its transform switched on, so equal boxes show that a given matrix
    // replaces it and is not combined with it.
    KivGenerateMeshBoundingBox(mesh.get(), &identity, nullptr, nullptr);
    EXPECT_TRUE(SameBytes(mesh->untransformedBox, mesh->boundingBox));

    // The shift by 10 is still stored, but without the flag it is not applied.
    mesh->hasTransform = 0;
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(SameBytes(mesh->untransformedBox, mesh->boundingBox));
}

// A vertex with a NaN coordinate moves no extreme on that axis; once transformed, every
// coordinate of it is NaN.
TEST(KivMeshBoundingBoxes, NaNCoordinatesMoveNoExtreme) {
    const std::unique_ptr<KivMesh> mesh =
        MeshShapes::FromPolygons({{0, 0, 0}, {1, 1, 1}, {0.5f, NAN, 4}}, {});
    mesh->hasTransform = 1;
    SetTranslation(mesh->transform, 10, 0, 0);
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, nullptr, nullptr);
    ExpectBox(mesh->untransformedBox, {{0, 0, 0}, {1, 1, 4}});
    // In the source vertex only y is NaN, so its z of 4 counts in the untransformed box. The
    // matrix product mixes NaN into all three coordinates, and the transformed z therefore stops
    // at 1.
    ExpectBox(mesh->boundingBox, {{10, 0, 0}, {11, 1, 1}});
}

TEST(KivMeshBoundingBoxes, AnOutputBoxLeavesTheMeshBoxesAlone) {
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons({{0, 0, 0}, {1, 1, 1}}, {});
    const Extremes old{{7, 7, 7}, {8, 8, 8}};
    mesh->untransformedBox = mesh->boundingBox = Box(old);
    KivLegacyMatrix shift;
    SetTranslation(shift, 0, 0, -5);
    KivBoundingBox out{};
    // The shift of -5 turns z from 0 to 1 into -5 to -4. The result goes to the output box alone,
    // and even the untransformed box is not refreshed.
    KivGenerateMeshBoundingBox(mesh.get(), &shift, nullptr, &out);
    ExpectBox(out, {{0, 0, -5}, {1, 1, -4}});
    ExpectBox(mesh->boundingBox, old);
    ExpectBox(mesh->untransformedBox, old);
}

TEST(KivMeshBoundingBoxes, SharedGeometryIsBoundedThroughItsSource) {
    const std::unique_ptr<KivMesh> source =
        MeshShapes::FromPolygons({{0, 0, 0}, {2, 3, 4}, {-1, 0, 0}}, {});
    KivMesh shared;
    shared.vertexCount = 5;  // more than the source holds: only its three count
    shared.sharesGeometry = 1;
    // A plain borrowed pointer: the source is declared first, so it outlives the sharing mesh.
    // Checks in this test should stay EXPECTs, since an early return would skip the reset of the
    // vertex count at the end.
    shared.geometrySource = source.get();
    KivGenerateMeshBoundingBox(&shared, nullptr, nullptr, nullptr);
    ExpectBox(shared.untransformedBox, {{-1, 0, 0}, {2, 3, 4}});
    shared.vertexCount = 0;  // keeps the destructor off the source's arrays
}

TEST(KivMeshBoundingBoxes, SkinnedMeshRefreshesWhatTheBoneBlockAsksFor) {
    const std::unique_ptr<KivMesh> mesh = MeshShapes::FromPolygons({{0, 0, 0}, {1, 1, 1}}, {});
    MeshShapes::AddBones(*mesh, {{{0, 1.0f}, {1, 1.0f}}});
    const Extremes old{{7, 7, 7}, {8, 8, 8}};
    mesh->untransformedBox = mesh->boundingBox = mesh->bones[0].boundingBox = Box(old);
    auto info = std::make_unique<KivBoneInfo>();
    SetTranslation(info->boneMatrices[0], 0, 2, 0);

    KivBoundingBox out{};
    // Without a request the vertices are not looked at, and the output box receives the stored box
    // as it is.
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, info.get(), &out);  // no flag set
    ExpectBox(out, old);
    ExpectBox(mesh->untransformedBox, old);
    ExpectBox(mesh->bones[0].boundingBox, old);

    info->recalculatePerBoneBoxes = 1;
    info->recalculatePrecisely = 1;
    info->recalculateApproximately = 1;
    // The bone box ignores the bone matrix, while the precise mesh box follows it and moves up by
    // 2 in y. Requests that were served are cleared, so the next call does not repeat the work.
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, info.get(), &out);
    ExpectBox(mesh->bones[0].boundingBox, {{0, 0, 0}, {1, 1, 1}});  // the mesh's own space
    ExpectBox(mesh->untransformedBox, {{0, 2, 0}, {1, 3, 1}});
    ExpectBox(out, {{0, 2, 0}, {1, 3, 1}});
    EXPECT_EQ(info->recalculatePerBoneBoxes, 0);
    EXPECT_EQ(info->recalculatePrecisely, 0);
    EXPECT_EQ(info->recalculateApproximately, 1);  // cleared only when no precise box is made

    // Only the approximate request is still pending, so this call serves it and clears its flag.
    KivGenerateMeshBoundingBox(mesh.get(), nullptr, info.get(), nullptr);
    EXPECT_EQ(info->recalculateApproximately, 0);
}

}  // namespace
