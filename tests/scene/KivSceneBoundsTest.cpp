/*
 * Checks which mesh boxes count when a scene is framed, how far away the camera's orbit point
 * lies, and how panorama and volume scenes are recognised. BoundsScene assembles small scenes
 * whose mesh boxes, kinds and materials are set by hand, so the expected boxes and distances can
 * be worked out on paper. Cameras sit on the z axis, which reduces the orbit distances to sums
 * along one line.
 */
#include "scene/source/KivSceneBounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"

namespace {

// The values are listed per axis as minimum, maximum and centre, the order in which KivBoundingBox
// is filled. Box(2, 3, ...) gets an x centre of 2.5.
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, 0.5f * (x0 + x1), y0, y1, 0.5f * (y0 + y1), z0, z1, 0.5f * (z0 + z1)};
}

// Meshes owned by the test; each has one face using the given material.
struct BoundsScene {
    // Owns the meshes, while scene.meshes holds plain pointers to them. Growth of this vector
    // moves the owning pointers and not the meshes, so references returned by Add stay valid.
    std::vector<std::unique_ptr<KivMesh>> owned;
    KivScene scene;

    // The default of one face matters: a mesh names its material through its faces, and a faceless
    // mesh is left out of framing.
    KivMesh& Add(const char* name, const KivBoundingBox& box, int material = 0,
                 KivMeshKind kind = KivMeshKind::Ordinary, int faces = 1) {
        owned.emplace_back(KivMesh::CreateAndInitializeMesh(name, 0, faces, 0, 0, 0, 0));
        KivMesh& mesh = *owned.back();
        mesh.boundingBox = box;
        mesh.kind = kind;
        for (int i = 0; i < faces; ++i)
            mesh.faces[i].materialIndex = material;
        scene.meshes.push_back(&mesh);
        return mesh;
    }
};

// Walks nine floats from xMin, so the centres are compared as well as the limits.
void ExpectBox(const KivBoundingBox& actual, const KivBoundingBox& expected) {
    const float* a = &actual.xMin;
    const float* e = &expected.xMin;
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(a[i], e[i]) << "float " << i;
}

// Looking down −Z from (0, 0, z).
KivPosition CameraOnZ(float z) {
    return KivPosition{0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f};
}

}  // namespace

TEST(KivSceneBounds, FramingBoxesLeaveOutGroundPlanesFacelessMeshesAndGroundMaterial) {
    BoundsScene s;
    s.Add("Box", Box(0, 1, 0, 1, 0, 1), 0);
    s.Add("Empty", Box(5, 6, 5, 6, 5, 6), 0, KivMeshKind::Ordinary, 0);
    s.Add("Ground", Box(-50, 50, -1, -1, -50, 50), 3, KivMeshKind::GroundPlane);
    s.Add("Catcher", Box(-9, 9, -9, 9, -9, 9), 3);  // drawn with the ground plane's material
    s.Add("Cone", Box(2, 3, -1, 4, 0, 1), 1);
    const std::vector<KivBoundingBox> boxes = GetValidBBOXList(&s.scene);
    ASSERT_EQ(boxes.size(), 2u);
    ExpectBox(boxes[0], Box(0, 1, 0, 1, 0, 1));
    ExpectBox(boxes[1], Box(2, 3, -1, 4, 0, 1));

    KivBoundingBox all;
    // The union of the two remaining boxes takes x from 0 to 3 and y from -1 to 4, and its centre
    // is worked out anew: 1.5 in x and y.
    CalculateMultiMeshBoundingBox(all, &s.scene);
    ExpectBox(all, Box(0, 3, -1, 4, 0, 1));
    EXPECT_TRUE(GetValidBBOXList(nullptr).empty());
}

TEST(KivSceneBounds, WithoutAGroundPlaneEveryMaterialFrames) {
    BoundsScene s;
    // Material 3 is the one left out in the test above; here no face of a ground plane uses it, so
    // this mesh counts.
    s.Add("A", Box(0, 1, 0, 1, 0, 1), 3);
    s.Add("B", Box(0, 1, 0, 1, 0, 1), 0, KivMeshKind::GroundPlane, 0);  // no faces: no material
    EXPECT_EQ(GetValidBBOXList(&s.scene).size(), 1u);
}

TEST(KivSceneBounds, UnionOfNoBoxesIsTheEmptyBox) {
    BoundsScene s;
    KivBoundingBox all;
    CalculateMultiMeshBoundingBox(all, &s.scene);
    // Minima start at 1e7 and maxima at -1e7, so a box within that range replaces both. With no
    // box they stay inverted, and the centre is 0.
    ExpectBox(all, {1e7f, -1e7f, 0.0f, 1e7f, -1e7f, 0.0f, 1e7f, -1e7f, 0.0f});
}

TEST(KivSceneBounds, OrbitDistanceReachesTheMiddleOfTheScene) {
    BoundsScene s;
    s.Add("Box", Box(-1, 1, -1, 1, -1, 1));
    s.Add("Far", Box(-1, 1, -1, 1, -5, -3));
    // The line of sight enters the union at z = 1 and leaves at z = −5: its middle is 12 away.
    EXPECT_NEAR(KivCalculateCameraOrbitDistance(&s.scene, CameraOnZ(10.0f)), 12.0f, 1e-4f);
    // Without a scene the distance is exactly 0.
    EXPECT_EQ(KivCalculateCameraOrbitDistance(nullptr, CameraOnZ(10.0f)), 0.0f);
}

TEST(KivSceneBounds, OrbitDistanceFallsBackToTheSceneBox) {
    BoundsScene s;
    s.Add("Box", Box(-1, 1, -1, 1, -1, 1));
    // From z = 0.5 the faces are 0.5 and 4.5 away, and their mean is 2.5.
    s.scene.boundingBox = Box(-2, 2, -2, 2, -4, 0);
    // Inside the only mesh box: the scene box decides, through its faces at z = 0 and −4.
    EXPECT_NEAR(KivCalculateCameraOrbitDistance(&s.scene, CameraOnZ(0.5f)), 2.5f, 1e-4f);
}

TEST(KivSceneBounds, PanoramaOrbitsAboutTheSceneBoxCentre) {
    BoundsScene s;
    s.Add("Spherical_Panorama", Box(-100, 100, -100, 100, -100, 100));
    s.Add("Ground", Box(-1, 1, -1, 1, -1, 1), 1, KivMeshKind::GroundPlane);
    // The camera is inside the panorama's own box. The scene box has its centre at z = 2, so the
    // distance is 10 - 2 = 8.
    s.scene.boundingBox = Box(-1, 1, -1, 1, 1, 3);
    ASSERT_TRUE(IsSphericalPanorama(&s.scene));
    EXPECT_NEAR(KivCalculateCameraOrbitDistance(&s.scene, CameraOnZ(10.0f)), 8.0f, 1e-4f);
}

// The name alone is not enough, nor is an ordinary mesh beside it, and a ground plane that carries
// the name does not count as the panorama. The accepted pairing is asserted in the test above.
TEST(KivSceneKind, PanoramaNeedsTheNamedMeshBesideAGroundPlane) {
    BoundsScene one;
    one.Add("Spherical_Panorama", Box(0, 1, 0, 1, 0, 1));
    EXPECT_FALSE(IsSphericalPanorama(&one.scene));
    BoundsScene two;
    two.Add("Spherical_Panorama", Box(0, 1, 0, 1, 0, 1));
    two.Add("Box", Box(0, 1, 0, 1, 0, 1));
    EXPECT_FALSE(IsSphericalPanorama(&two.scene));
    BoundsScene grounds;
    grounds.Add("Spherical_Panorama", Box(0, 1, 0, 1, 0, 1), 0, KivMeshKind::GroundPlane);
    grounds.Add("Ground", Box(0, 1, 0, 1, 0, 1), 0, KivMeshKind::GroundPlane);
    EXPECT_FALSE(IsSphericalPanorama(&grounds.scene));
    EXPECT_FALSE(IsSphericalPanorama(nullptr));
}

TEST(KivSceneKind, VolumeSceneIsDecidedByItsFirstMesh) {
    BoundsScene s;
    // A scene without meshes is no volume.
    EXPECT_FALSE(KivIsVolume(&s.scene));
    s.Add("Slices", Box(0, 1, 0, 1, 0, 1)).volume = 1;
    EXPECT_TRUE(KivIsVolume(&s.scene));
    // Swaps the flags: the first mesh loses its own and the second has one, and the answer must
    // turn to false.
    s.owned.front()->volume = 0;
    s.Add("Second", Box(0, 1, 0, 1, 0, 1)).volume = 1;
    EXPECT_FALSE(KivIsVolume(&s.scene));
    EXPECT_FALSE(KivIsVolume(nullptr));
}
