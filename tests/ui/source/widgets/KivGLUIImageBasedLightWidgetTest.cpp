// The image-based light widget: the look it gives the host's widget scene, the box its camera
// frames, the turn of the spheres with the light against the view, and what it leaves alone
// without an environment texture.

#include "ui/source/widgets/KivGLUIImageBasedLightWidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "tests/ui/source/widgets/WidgetSceneServicesKit.h"

namespace {

// Checks the image-based light widget in two stages. The first three tests call the free functions
// that prepare the scene, choose the camera box and compute the turn, all on objects built in the
// test. The last two run a whole widget through its public pointers to a scene, a display list, a
// light and services, which must be set before a draw call. One gives it services that report no
// environment, the other services that lend a buffer, and counters in the services show how far
// each draw went.
std::unique_ptr<KivMaterial> Material(const char* name, const char* diffusePath) {
    auto material = std::make_unique<KivMaterial>();
    std::snprintf(material->name, sizeof(material->name), "%s", name);
    std::snprintf(material->maps[KivTexturePurpose::Diffuse].path,
                  sizeof(material->maps[KivTexturePurpose::Diffuse].path), "%s", diffusePath);
    // These start values differ from the 0 and 1 that the preparation writes, so a changed field
    // can be told from one left alone.
    material->emissive = {0.3f, 0.3f, 0.3f};
    material->transparency = 0.5f;
    return material;
}

// Services that count what they are asked and have no environment texture (so that no
// buffer is ever lent).
class NoEnvironment : public KivIWidgetSceneServices {
  public:
    // The counter shows whether the widget asked at all; the invalid name would lend it nothing
    // even then.
    uint32_t ActivateTheReusableExtraBuffer(int32_t&) override {
        ++activations;
        return kInvalidGLName;
    }
    void DeactivateTheReusableExtraBuffer() override {}
    bool ReusableExtraBufferSize(int32_t&, int32_t&) const override { return false; }
    // The widget takes this value as having no environment texture; the last test sets the same
    // number to stop a widget that has just drawn.
    uint32_t CachedIBLTextureID() const override { return 47789; }
    const RenderState* EngineRenderState() const override { return nullptr; }
    void DrawInfiniteLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                      const boost::shared_ptr<TulCamera>&, RenderState&,
                                      KivDisplayList*,
                                      const boost::shared_ptr<TulISceneDataSource>&) override {}
    void DrawImageBasedLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                        const boost::shared_ptr<TulCamera>&, const gml::Matrix4f&,
                                        KivDisplayList*,
                                        const boost::shared_ptr<TulISceneDataSource>&) override {
        ++draws;
    }
    int activations = 0;
    int draws = 0;
};

}  // namespace

TEST(KivImageBasedLightWidgetTest, WidgetSceneTakesTheEnvironmentLook) {
    auto scene = std::make_unique<KivScene>();
    KivLight second;
    KivLight first;
    // The lights are chained through their list headers and the scene points at the head, so
    // dimming the head alone would leave the second at 2.
    first.list.next = &second.list;
    first.intensity = second.intensity = 2.0f;
    scene->lights = &first;
    scene->ambient = {0.2f, 0.2f, 0.2f};
    // Text in front of outer_sphere_mat does not stop this material from counting as an outer
    // sphere. Its empty path is filled with outer_sphere, while the next one, which has a path,
    // keeps its own.
    auto outerBare = Material("my_outer_sphere_mat", "");
    auto outerMapped = Material("outer_sphere_mat2", "own/sky.hdr");
    auto inner = Material("inner_sphere_mat", "");
    auto other = Material("stand", "");
    KivDisplayList list;
    list.materials = {outerBare.get(), outerMapped.get(), inner.get(), other.get()};

    KivPrepareImageBasedLightWidgetScene(*scene, list);
    EXPECT_EQ(first.intensity, 0.0f);
    EXPECT_EQ(second.intensity, 0.0f);
    EXPECT_STREQ(outerBare->maps[KivTexturePurpose::Diffuse].path, "outer_sphere");
    EXPECT_STREQ(outerMapped->maps[KivTexturePurpose::Diffuse].path, "own/sky.hdr");
    EXPECT_EQ(outerBare->emissive.red, 0.0f);
    EXPECT_EQ(outerBare->ambient.green, 1.0f);
    EXPECT_EQ(inner->diffuse.red, 0.0f);
    EXPECT_EQ(inner->specular.blue, 0.0f);
    EXPECT_EQ(inner->reflectivity, 1.0f);
    EXPECT_EQ(other->emissive.red, 0.3f);  // untouched but made opaque
    for (const KivMaterial* m : list.materials)
        EXPECT_EQ(m->transparency, 0.0f);
    EXPECT_EQ(scene->ambient.red, 1.0f);

    auto bare = std::make_unique<KivScene>();
    KivDisplayList empty;
    KivPrepareImageBasedLightWidgetScene(*bare, empty);
    EXPECT_EQ(bare->ambient.red, 0.0f);  // no material: the ambient colour stays
}

TEST(KivImageBasedLightWidgetTest, CameraFramesTheInnerSphereOrTheWholeScene) {
    auto scene = std::make_unique<KivScene>();
    scene->boundingBox = {-5, 5, 0, -5, 5, 0, -5, 5, 0};
    KivMesh stand, sphere;
    std::snprintf(stand.name, sizeof(stand.name), "stand");
    // Each axis is given as minimum, maximum and centre: y from -5 to -4 has its centre at -4.5.
    // With no inner sphere among the meshes the scene's box is used, hence 5 below; the sphere's
    // own box then gives 1.
    stand.boundingBox = {-5, 5, 0, -5, -4, -4.5f, -5, 5, 0};
    scene->meshes = {&stand};
    EXPECT_EQ(KivImageBasedLightWidgetCameraBox(*scene).xMax, 5.0f);
    std::snprintf(sphere.name, sizeof(sphere.name), "the_inner_sphere");
    sphere.boundingBox = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
    scene->meshes = {&stand, &sphere};
    EXPECT_EQ(KivImageBasedLightWidgetCameraBox(*scene).xMax, 1.0f);
    // The meshes are declared after the scene and so are destroyed before it; clearing the list
    // leaves the scene no pointers to them by then.
    scene->meshes.clear();
}

// The spheres turn with the light as the view sees it: turning both by the same angle leaves
// them square to the view; translations play no part; a degenerate view refuses.
TEST(KivImageBasedLightWidgetTest, SpheresTurnWithTheLightAgainstTheView) {
    KivPosition camera;
    camera.x = 4.0f;
    camera.z = 9.0f;
    camera.rotY = 30.0f;
    gml::Matrix4f lightMatrix;
    // The light copies the camera's 30 degree turn but stands elsewhere, so an identity result
    // shows both that equal turns cancel and that position does not count.
    KivPosition lightPlace = camera;
    lightPlace.x = -7.0f;
    KivPositionToSSEMatrix(lightMatrix, lightPlace);
    KivLight light;
    KivConvertSSEMatrixToLegacyKivMatrix(light.orientation, lightMatrix);
    gml::Matrix4f turn;
    ASSERT_TRUE(KivImageBasedLightWidgetTurn(turn, camera, light));
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(turn.data()[i], identity.data()[i], 1e-5f) << i;

    // This camera keeps its default pose, so the light's 90 degrees are the whole turn. The x axis
    // then lands on the z axis, and the absolute value below leaves its sign open.
    KivPosition squareCamera;
    lightPlace.rotY = 90.0f;
    KivPositionToSSEMatrix(lightMatrix, lightPlace);
    KivConvertSSEMatrixToLegacyKivMatrix(light.orientation, lightMatrix);
    ASSERT_TRUE(KivImageBasedLightWidgetTurn(turn, squareCamera, light));
    const gml::Vector4f x = turn * gml::Direction(1, 0, 0);
    EXPECT_NEAR(std::fabs(x[2]), 1.0f, 1e-5f);  // a quarter turn about y
    // The light still stands at x = -7, yet the translation column has to be zero.
    EXPECT_NEAR(turn.col[3][0], 0.0f, 1e-6f);
}

TEST(KivImageBasedLightWidgetTest, NothingIsDrawnWithoutAnEnvironmentTexture) {
    auto scene = std::make_unique<KivScene>();
    KivDisplayListNode root;
    KivDisplayList list;
    list.root = &root;
    // Preparing the scene would write outer_sphere into this empty path, so finding it still empty
    // at the end shows that no preparation ran.
    auto outer = Material("outer_sphere_mat", "");
    list.materials = {outer.get()};
    KivLight light;
    NoEnvironment services;
    auto widget = std::make_unique<KivImageBasedLightWidget>();
    // The widget gets plain pointers to the test's locals. It is declared after them and so is
    // destroyed first.
    widget->mWidgetScene = scene.get();
    widget->mWidgetDisplayList = &list;
    widget->mLight = &light;
    widget->mSceneServices = &services;
    widget->DrawLightWidget();
    widget->DrawLightWidgetFaceIDs();
    EXPECT_EQ(services.activations, 0);
    EXPECT_EQ(services.draws, 0);
    EXPECT_STREQ(outer->maps[KivTexturePurpose::Diffuse].path, "");  // the scene is not touched
}

// The widget scene goes through the lent buffer and over the canvas at 0.75 opacity, the
// part the canvas uses; the buffer is given back.
TEST_F(WidgetGL, ImageBasedWidgetCompositesItsSceneAtThreeQuarters) {
    auto scene = std::make_unique<KivScene>();
    scene->boundingBox = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
    KivDisplayListNode root;
    KivDisplayList list;
    list.root = &root;
    KivLight light;
    kivtest::LendingSceneServices lending;
    auto widget = std::make_unique<KivImageBasedLightWidget>();
    widget->mWidgetScene = scene.get();
    widget->mWidgetDisplayList = &list;
    widget->mLight = &light;
    widget->mSceneServices = &lending;
    widget->DrawLightWidget();
    EXPECT_EQ(lending.scenes, 1);
    // Equal counts mean that a buffer taken for the draw was also handed back.
    EXPECT_EQ(lending.activations, lending.deactivations);
    const std::vector<uint8_t> image = Read();
    const kivtest::PixelBox box = kivtest::CoveredBox(image, kWidth, kHeight);
    EXPECT_EQ(box.x0, 0);
    EXPECT_NEAR(box.Width(), kWidth / 2, 1);
    EXPECT_NEAR(box.Height(), kHeight / 2, 1);
    // The red byte of pixel (10, 10): 0.75 × 255 is 191.25, and the tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(image[(10 * kWidth + 10) * 4], 191, 2);  // 0.75 of full red over black

    lending.environment = 47789;  // no environment: nothing more is drawn
    widget->DrawLightWidget();
    EXPECT_EQ(lending.scenes, 1);
    // Both clean-ups run in the test body, while the GL context and the local scene and list still
    // exist; the engine scene is registered by name and would otherwise outlive them.
    widget->ReleaseGPUResources();
    DestroyEngineScene(kKivImageBasedLightWidgetSceneName);
}
