/*
 * Checks the merging of all meshes of a scene into one, which is the first mesh that takes part
 * and keeps its address. Small cubes and tetrahedra with known counts and positions make the
 * expected numbers easy to derive: the vertices and faces of later meshes follow those of the
 * target, and their indices move up by what was there before. The tests cover transforms, UVs and
 * normals, meshes that share geometry, meshes that are left out, hiding by transparency and failed
 * allocations. The scene owns the meshes given to it and the merge releases those it drops, so
 * sizes, areas and indices needed for comparison are taken beforehand.
 */
#include "scene/source/KivSceneMerging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshMeasurements.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneRecord.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/MeshShapes.h"

namespace {

// The scene owns its meshes, materials and key frames; it is released with everything.
struct SceneDeleter {
    void operator()(KivScene* scene) const { KivKillScene(scene); }
};
using ScenePtr = std::unique_ptr<KivScene, SceneDeleter>;

// A cube of 8 shared vertices and 12 visible triangles, outward-wound, at the given offset.
KivMesh* Cube8(float dx = 0) {
    std::vector<MeshShapes::Point> corners;
    // The three bits of i are the x, y and z of the corner: 5 is binary 101 and gives (1, 0, 1),
    // and 7 gives (1, 1, 1). The face lists and the checked vertex numbers rely on this order.
    for (int i = 0; i < 8; ++i)
        corners.push_back({float(i & 1) + dx, float((i >> 1) & 1), float((i >> 2) & 1)});
    const std::vector<std::vector<int>> faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                                 {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                                 {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    KivMesh* mesh = MeshShapes::FromPolygons(corners, faces).release();
    // A scene without a visible face is not merged at all, so the helper has to set this flag for
    // the tests to get a result.
    for (int f = 0; f < mesh->faceCount; ++f)
        mesh->faces[f].flags = KivFaceFlags::Visible;
    return mesh;
}

// A tetrahedron of 4 vertices with 6 visible faces (two of them twice).
KivMesh* Tetrahedron6(float dx = 0) {
    // Vertex 3 is the one with z = 1, which the sharing test uses to see a shift along z. The
    // repeated faces must survive the merge, as the expected counts include them.
    KivMesh* mesh =
        MeshShapes::FromPolygons({{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}, {dx, 0, 1}},
                                 {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 2, 1}, {1, 2, 3}})
            .release();
    for (int f = 0; f < mesh->faceCount; ++f)
        mesh->faces[f].flags = KivFaceFlags::Visible;
    return mesh;
}

// Per-vertex UVs (u = x, v = y) or normals ((0, 0, 1)), with every face's index array for
// them being its vertex index array.
void GiveAliasedUVs(KivMesh& mesh) {
    mesh.uvCount = mesh.vertexCount;
    mesh.uvs = static_cast<float(*)[2]>(KIV_ALLOC(sizeof(float[2]) * mesh.vertexCount, true));
    for (int v = 0; v < mesh.vertexCount; ++v) {
        mesh.uvs[v][0] = mesh.vertices[v][0];
        mesh.uvs[v][1] = mesh.vertices[v][1];
    }
    // The pointer is copied, not the indices, so one array serves two purposes. A merge that adds
    // an offset to this array in place would change both numberings at once, though they need
    // different offsets.
    for (int f = 0; f < mesh.faceCount; ++f)
        mesh.faces[f].uvIndices = mesh.faces[f].vertexIndices;
}
void GiveAliasedNormals(KivMesh& mesh) {
    mesh.normalCount = mesh.vertexCount;
    mesh.normals = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]) * mesh.vertexCount, true));
    for (int v = 0; v < mesh.vertexCount; ++v) {
        mesh.normals[v][0] = 1;
        mesh.normals[v][1] = 0;
        mesh.normals[v][2] = 0;
    }
    for (int f = 0; f < mesh.faceCount; ++f)
        mesh.faces[f].normalIndices = mesh.faces[f].vertexIndices;
}

// The meshes pass to the scene here. A test may keep its raw pointers for comparing addresses, but
// must not read through one whose mesh the merge has dropped.
ScenePtr SceneOf(std::initializer_list<KivMesh*> meshes) {
    ScenePtr scene(KivCreateAndInitializeScene());
    for (KivMesh* mesh : meshes)
        scene->meshes.push_back(mesh);
    return scene;
}

void AddKeyFrame(KivScene& scene) {
    KivKeyFrame* key = KivCreateKeyframe();
    KivListAdd(KivListHead(scene.keyFrames), &key->list);
}

// The areas are summed over the meshes in the scene at the time of the call, so this has to run
// before a merge to serve as the reference.
double TotalArea(const KivScene& scene) {
    double area = 0;
    for (KivMesh* mesh : scene.meshes)
        area += KivComputeMeshSurfaceArea(mesh);
    return area;
}

KivMaterial* AddMaterial(KivScene& scene, float transparency) {
    KivMaterial* material = KivCreateMaterial();
    material->transparency = transparency;
    scene.materials.push_back(material);
    return material;
}

}  // namespace

TEST(KivSceneMerging, AppendsVerticesAndShiftsFaceIndicesKeepingTheArea) {
    KivMesh* cube = Cube8();
    KivMesh* tetra = Tetrahedron6(3);
    ScenePtr scene = SceneOf({cube, tetra});
    AddKeyFrame(*scene);
    AddKeyFrame(*scene);
    const double area = TotalArea(*scene);
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_EQ(merged, cube);
    ASSERT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->meshes[0], cube);
    // The cube brings 8 vertices and 12 faces, the tetrahedron 4 and 6, and nothing is welded or
    // removed.
    EXPECT_EQ(merged->vertexCount, 12);
    EXPECT_EQ(merged->faceCount, 18);
    // Faces 12 to 17 are those of the tetrahedron. Its indices 0 to 3 move up by 8 and must end up
    // as 8 to 11.
    for (int f = 12; f < 18; ++f) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(merged->faces[f].vertexIndices[k], 8);
            EXPECT_LT(merged->faces[f].vertexIndices[k], 12);
        }
    }
    EXPECT_EQ(merged->vertices[8][0], 3.0f);
    EXPECT_NEAR(KivComputeMeshSurfaceArea(merged), area, 1e-5);
    // The two key frames added above are gone after the merge.
    EXPECT_EQ(scene->keyFrames, nullptr);
}

TEST(KivSceneMerging, TransformsGoIntoThePositions) {
    KivMesh* cube = Cube8();
    KivMesh* moved = Cube8();
    KivLegacyMatrix scale, shift;
    SetMatrixToScaleXYZ(scale, 2, 2, 2);
    const float offset[3] = {10, 0, 0};
    KivSetTranslate(offset, shift);
    // The scale comes first and the shift second: corner (1, 1, 1) becomes (2, 2, 2) and then (12,
    // 2, 2). In the opposite order its x would be 22.
    KivMatrixMultiply(scale, shift, moved->transform);
    moved->hasTransform = 1;
    GiveAliasedNormals(*moved);
    ScenePtr scene = SceneOf({cube, moved});
    // The area function already takes the transform into account: scaling by 2 makes the moved
    // cube's area four times 6. The sum of 30 must be the same once the transform is part of the
    // positions.
    const double area = TotalArea(*scene);  // 6 + 24
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_NE(merged, nullptr);
    // The flag has to be off now, or the positions would be transformed a second time by whoever
    // uses the mesh.
    EXPECT_EQ(merged->hasTransform, 0);
    EXPECT_EQ(merged->vertices[8 + 7][0], 12.0f);
    EXPECT_EQ(merged->vertices[8 + 7][2], 2.0f);
    EXPECT_NEAR(KivComputeMeshSurfaceArea(merged), area, 1e-4);
    EXPECT_NEAR(area, 30.0, 1e-4);
    // Normals turn with the rotation part: the scale doubles their length.
    EXPECT_EQ(merged->normalCount, 8);
    EXPECT_EQ(merged->normals[0][0], 2.0f);
}

TEST(KivSceneMerging, AliasedIndicesFollowTheirOwnArrays) {
    // The first mesh has neither UVs nor normals: the second's UV and normal indices must
    // stay in its own numbering, while its vertex indices move on by 8.
    KivMesh* plain = Cube8();
    KivMesh* textured = Tetrahedron6(3);
    GiveAliasedUVs(*textured);
    GiveAliasedNormals(*textured);
    KivMesh* third = Tetrahedron6(6);
    GiveAliasedUVs(*third);
    ScenePtr scene = SceneOf({plain, textured, third});
    // The indices are copied out before the merge, which releases these meshes. The entries run
    // over the textured mesh and then the third, six faces each, so entry f - 12 belongs to merged
    // face f.
    std::vector<std::vector<int>> original;
    for (KivMesh* mesh : {textured, third})
        for (int f = 0; f < mesh->faceCount; ++f)
            original.emplace_back(mesh->faces[f].vertexIndices, mesh->faces[f].vertexIndices + 3);
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->faceCount, 24);
    EXPECT_EQ(merged->uvCount, 8);
    EXPECT_EQ(merged->normalCount, 4);
    for (int f = 12; f < 24; ++f) {
        const KivFace& face = merged->faces[f];
        const bool fromThird = f >= 18;
        for (int k = 0; k < 3; ++k) {
            const int before =
                original[static_cast<std::size_t>(f - 12)][static_cast<std::size_t>(k)];
            // The third mesh follows 8 + 4 vertices but only 4 UVs. Its index 2 therefore becomes
            // 14 for the vertex and 6 for the UV.
            EXPECT_EQ(face.vertexIndices[k], before + (fromThird ? 12 : 8));
            EXPECT_EQ(face.uvIndices[k], before + (fromThird ? 4 : 0));
            // UV (u, v) of a corner is its vertex's (x, y).
            EXPECT_EQ(merged->uvs[face.uvIndices[k]][0],
                      merged->vertices[face.vertexIndices[k]][0]);
            // The third mesh has no normals, so normal indices are checked for the textured mesh
            // alone. They stay as they were, because no normals come before them.
            if (!fromThird) {
                EXPECT_EQ(face.normalIndices[k], before);
            }
        }
    }
}

TEST(KivSceneMerging, GroundPlanesAndUnmergedMeshesAreDroppedNotMerged) {
    // The ground plane is put first to show that the target is the first mesh that takes part, not
    // simply the first in the scene.
    KivMesh* ground = Cube8(-50);
    ground->kind = KivMeshKind::GroundPlane;
    KivMesh* kept = Cube8();
    KivMesh* aside = Tetrahedron6(5);
    aside->displayMode = KivMeshDisplayMode::NotMerged;
    KivMesh* tetra = Tetrahedron6(3);
    ScenePtr scene = SceneOf({ground, kept, aside, tetra});
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_EQ(merged, kept);
    ASSERT_EQ(scene->meshes.size(), 1u);
    // 8 + 4 vertices and 12 + 6 faces are those of the kept cube and one tetrahedron. Neither of
    // the two excluded meshes adds to them.
    EXPECT_EQ(merged->vertexCount, 12);
    EXPECT_EQ(merged->faceCount, 18);
    EXPECT_EQ(merged->vertices[8][0], 3.0f) << "the tetrahedron at 3, not the one set aside";
    EXPECT_EQ(merged->kind, KivMeshKind::Ordinary);
}

TEST(KivSceneMerging, NothingToMergeGivesNull) {
    EXPECT_EQ(KivMergeSceneIntoSingleMesh(nullptr, 0.0f), nullptr);
    ScenePtr empty = SceneOf({});
    EXPECT_EQ(KivMergeSceneIntoSingleMesh(empty.get(), 0.0f), nullptr);
    KivMesh* hidden = Cube8();
    for (int f = 0; f < hidden->faceCount; ++f)
        hidden->faces[f].flags = 0;
    ScenePtr invisible = SceneOf({hidden, Tetrahedron6()});
    for (int f = 0; f < invisible->meshes[1]->faceCount; ++f)
        invisible->meshes[1]->faces[f].flags = 0;
    EXPECT_EQ(KivMergeSceneIntoSingleMesh(invisible.get(), 0.0f), nullptr);
    // When there is nothing visible to merge, the scene keeps both of its meshes.
    EXPECT_EQ(invisible->meshes.size(), 2u);
    // Cube8 makes all of these faces visible, so it is the kind of the mesh that leads to null
    // here.
    KivMesh* ground = Cube8();
    ground->kind = KivMeshKind::GroundPlane;
    ScenePtr onlyGround = SceneOf({ground});
    EXPECT_EQ(KivMergeSceneIntoSingleMesh(onlyGround.get(), 0.0f), nullptr)
        << "a ground plane's faces do not count as visible";
}

TEST(KivSceneMerging, SharingMeshesMergeCopiesUnderTheirOwnTransform) {
    KivMesh* source = Tetrahedron6();
    // The instance has no arrays of its own and borrows those of the source, but its transform is
    // its own.
    KivMesh* instance = new KivMesh("instance");
    instance->sharesGeometry = 1;
    instance->geometrySource = source;
    const float offset[3] = {0, 0, 5};
    KivSetTranslate(offset, instance->transform);
    instance->hasTransform = 1;
    ScenePtr scene = SceneOf({source, instance});
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_EQ(merged, source);
    // The shared geometry counts twice: 4 + 4 vertices and 6 + 6 faces. The source is the target,
    // so its vertices stay at 0 to 3 and the copy takes 4 to 7.
    EXPECT_EQ(merged->vertexCount, 8);
    EXPECT_EQ(merged->faceCount, 12);
    EXPECT_EQ(merged->vertices[3][2], 1.0f) << "the source stays where it was";
    EXPECT_EQ(merged->vertices[7][2], 6.0f) << "the instance's copy is moved";
    // Face 11 is the copy of the source's last face {1, 2, 3}, so its last index is 3 + 4 = 7.
    EXPECT_EQ(merged->faces[11].vertexIndices[2], 7);
}

TEST(KivSceneMerging, ASharingTargetIsNotAppendedToItself) {
    KivMesh* source = Tetrahedron6();
    // Setting the source aside makes the instance the target. It then needs the geometry for
    // itself, because the source is released with the other dropped meshes.
    source->displayMode = KivMeshDisplayMode::NotMerged;
    KivMesh* instance = new KivMesh("instance");
    instance->sharesGeometry = 1;
    instance->geometrySource = source;
    ScenePtr scene = SceneOf({source, instance});
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_EQ(merged, instance);
    // These are the counts of a single tetrahedron. Had the shared geometry been taken over and
    // then appended again, they would be 8 and 12.
    EXPECT_EQ(merged->vertexCount, 4);
    EXPECT_EQ(merged->faceCount, 6);
    EXPECT_EQ(merged->sharesGeometry, 0) << "its source is gone";
    EXPECT_EQ(merged->geometrySource, nullptr);
}

TEST(KivSceneMerging, TransparentFacesAboveTheThresholdAreHidden) {
    KivMesh* cube = Cube8();
    KivMesh* tetra = Tetrahedron6(3);
    for (int f = 0; f < tetra->faceCount; ++f)
        tetra->faces[f].materialIndex = 1;
    ScenePtr scene = SceneOf({cube, tetra});
    AddMaterial(*scene, 0.0f);
    AddMaterial(*scene, 0.6f);
    // Material 1 has a transparency of 0.6, above the threshold of 0.5, so the six tetrahedron
    // faces lose their flag. They are hidden, not removed: the merged mesh still has 18 faces.
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.5f);
    ASSERT_NE(merged, nullptr);
    for (int f = 0; f < 18; ++f)
        EXPECT_EQ(merged->faces[f].flags, f < 12 ? KivFaceFlags::Visible : 0u) << f;

    // Without transparent materials no threshold hides anything.
    KivMesh* other = Cube8();
    ScenePtr opaque = SceneOf({other});
    AddMaterial(*opaque, 0.0f);
    // The material's transparency of 0 is above -1, so a plain comparison would hide every face.
    // They stay visible because the scene has no transparent material.
    ASSERT_NE(KivMergeSceneIntoSingleMesh(opaque.get(), -1.0f), nullptr);
    EXPECT_EQ(other->faces[0].flags, KivFaceFlags::Visible);
}

TEST(KivSceneMerging, TargetLosesWhatPreparationDerives) {
    KivMesh* cube = Cube8();
    // The arrays and counts set here start out non-null or nonzero, so the checks after the merge
    // cannot pass just because a field was never filled.
    cube->weldMap = static_cast<int32_t*>(KIV_ALLOC(8 * sizeof(int32_t), true));
    cube->triangleCount = 1;
    cube->triangles = static_cast<int32_t(*)[3]>(KIV_ALLOC(sizeof(int32_t[3]), true));
    cube->colorCount = 1;
    cube->colors = static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]), true));
    cube->materialRunCount = 1;
    cube->materialRuns = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t), true));
    cube->kind = KivMeshKind::Extrusion;
    cube->weldSuppression = 5;
    cube->volume = 1;
    cube->partCount = 3;
    cube->displayMode = 7;
    // With a single mesh there is nothing to append, yet the target still has to be reset and its
    // derived arrays dropped.
    ScenePtr scene = SceneOf({cube});
    KivMesh* merged = KivMergeSceneIntoSingleMesh(scene.get(), 0.0f);
    ASSERT_EQ(merged, cube);
    EXPECT_EQ(merged->weldMap, nullptr);
    EXPECT_EQ(merged->triangles, nullptr);
    EXPECT_EQ(merged->triangleCount, 0);
    EXPECT_EQ(merged->colorCount, 0);
    EXPECT_EQ(merged->materialRunCount, 0);
    EXPECT_EQ(merged->kind, KivMeshKind::Ordinary);
    EXPECT_EQ(merged->weldSuppression, 0u);
    EXPECT_EQ(merged->volume, 0);
    EXPECT_EQ(merged->partCount, 0);
    EXPECT_EQ(merged->displayMode, KivMeshDisplayMode::Default);
    // The faces are no derived data, so all 12 remain.
    EXPECT_EQ(merged->faceCount, 12);
}

TEST(KivSceneMerging, RunningOutOfMemoryLeavesAConsistentScene) {
    // The scene has UVs, normals and a sharing instance, so the failures can strike in the paths
    // for each of them. Setup runs inside Reliably to keep the failures to the merge itself.
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivScene* scene = nullptr;
        hooks.Reliably([&] {
            KivMesh* tetra = Tetrahedron6(3);
            GiveAliasedUVs(*tetra);
            GiveAliasedNormals(*tetra);
            KivMesh* instance = new KivMesh("instance");
            instance->sharesGeometry = 1;
            instance->geometrySource = tetra;
            // The scene leaves its smart pointer because the lambda releases it explicitly at the
            // end, whether the merge succeeded or not.
            scene = SceneOf({Cube8(), tetra, instance}).release();
        });
        KivMesh* merged = KivMergeSceneIntoSingleMesh(scene, 0.0f);
        EXPECT_EQ(merged == nullptr, hooks.FailureHappened());
        if (merged != nullptr) {
            // The instance adds a copy of the tetrahedron: 8 + 4 + 4 vertices and 12 + 6 + 6
            // faces.
            EXPECT_EQ(merged->vertexCount, 16);
            EXPECT_EQ(merged->faceCount, 24);
        }
        // Every array has one owner: releasing the scene frees each block once.
        KivKillScene(scene);
    });
}
