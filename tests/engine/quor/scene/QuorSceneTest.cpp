/*
 * Drives a Scene through its setters, parameters and ray queries, mainly to pin down when it
 * rebuilds its acceleration structure. The tests change something, ask for the structure and then
 * read two witnesses: the rebuild messages in the captured log and the number of times the mesh
 * light was cleared. Both counters run on through a whole test, so the expected numbers are totals
 * since its start, not steps. Where squares emit light, the light's triangles must also match the
 * geometry of the latest build.
 */
#include "engine/quor/src/scene/QuorScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/cameras/QuorICamera.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/transformers/QuorClipper.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace {

using namespace Quor;

// Searches again one character after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Must match the scene's log text letter for letter, as the rebuild counts rest on it.
constexpr const char* kRebuild = "Rebuilding Acceleration structure";

// A mesh light that counts how often the scene empties it.
class CountingMeshLight final : public MeshLight {
  public:
    // Counts and then still empties the light through the base class. Without that call old
    // triangles would stay, and the triangle counts in the tests would be wrong.
    void clearVirtualLights() override {
        ++mnClears;
        MeshLight::clearVirtualLights();
    }
    int mnClears = 0;
};

struct QuorScene : ::testing::Test {
    // Declared ahead of the scene so that the pre-shaders, the log capture and the kit exist
    // before it and are destroyed after it.
    quor_test::PlainPreShaders preShaders;
    quor_test::LogCapture log;
    quor_test::SceneKit kit;
    Ref<Scene> scene{new Scene};
    Ref<CountingMeshLight> light{new CountingMeshLight};

    // Replaces the light the scene made for itself. The fixture keeps its own reference, so the
    // tests can read the counter while the scene uses the light.
    QuorScene() { scene->setMeshLight(light); }

    // Two instances of the unit square, the second with a shader of its own.
    Ref<GeometryGroupInst> TwoSquares(Ref<quor_test::SceneShader>& glowing) {
        // The second square alone gets the shader handed back through glowing, so switching that
        // shader on yields two light triangles, at z = 2, and the square at the origin stays dark.
        Ref<GeometryGroupInst> group(new GeometryGroupInst);
        group->addChild(kit.instance(kit.unitSquare()));
        Ref<GeometryInst> second = kit.instance(kit.unitSquare(), quor_test::Translation(0, 0, 2));
        glowing = new quor_test::SceneShader;
        second->setShader(glowing);
        group->addChild(second);
        return group;
    }
};

TEST_F(QuorScene, NewSceneHasThreeSeparateConstantBackgroundsAndAMeshLight) {
    // Uses a scene of its own, because the fixture has already replaced the mesh light in the
    // shared one.
    Ref<Scene> fresh(new Scene);
    BackgroundShader* eye = fresh->getEyeBackgroundShaderPtr();
    BackgroundShader* global = fresh->getGlobalEnvironmentShaderPtr();
    BackgroundShader* ibl = fresh->getIBLShaderPtr();
    // dynamic_cast of a null pointer gives null, so this checks both that a background exists and
    // that it has the expected class.
    ASSERT_NE(dynamic_cast<ConstantColorBackground*>(eye), nullptr);
    ASSERT_NE(dynamic_cast<ConstantColorBackground*>(global), nullptr);
    ASSERT_NE(dynamic_cast<ConstantColorBackground*>(ibl), nullptr);
    EXPECT_NE(eye, global);
    EXPECT_NE(global, ibl);
    EXPECT_NE(eye, ibl);
    EXPECT_NE(fresh->getMeshLightPtr(), nullptr);
    EXPECT_FALSE(fresh->getCamera());
    EXPECT_FALSE(fresh->getGeometry());
    EXPECT_FALSE(fresh->getClipper());
    EXPECT_EQ(fresh->getPrimitiveCollectionRawPtr(), nullptr);
    EXPECT_FLOAT_EQ(fresh->getRayEpsilon(), 1e-5f);
    EXPECT_FLOAT_EQ(fresh->getSecondEpsilon(), 1e-5f);
    EXPECT_FALSE(fresh->isEnabled(RENDER_MODE_BACKFACE_CULLING));
    EXPECT_FALSE(fresh->isClipperEnabled());
    EXPECT_EQ(fresh->getParamIndex("Backface Culling"), 0);
    EXPECT_EQ(fresh->getParamIndex("Clipping Plane"), 1);
}

TEST_F(QuorScene, CullingFlagAnswersWhateverTheMaskAndFollowsItsParameter) {
    // The stored mask and the culling flag are separate. Enabling with the value 2 stores it and
    // turns culling on; disabling and setParam then change the flag but leave the mask at 2, and
    // isEnabled answers from the flag whichever mask is asked for.
    scene->enable(static_cast<eRenderModeMask>(2));
    EXPECT_TRUE(scene->isEnabled(RENDER_MODE_BACKFACE_CULLING));
    EXPECT_EQ(scene->getRenderModeMask(), 2u);
    scene->disable(RENDER_MODE_BACKFACE_CULLING);
    EXPECT_FALSE(scene->isEnabled(static_cast<eRenderModeMask>(2)));
    EXPECT_EQ(scene->getRenderModeMask(), 2u);
    EXPECT_TRUE(scene->setParam("Backface Culling", true));
    EXPECT_TRUE(scene->isEnabled(RENDER_MODE_BACKFACE_CULLING));
    EXPECT_EQ(scene->getRenderModeMask(), 2u);
    EXPECT_TRUE(scene->setParam("Clipping Plane", true));
    EXPECT_TRUE(scene->isClipperEnabled());
    scene->enableClipper(false);
    EXPECT_FALSE(scene->isClipperEnabled());
}

// Interface setters keep only the scene's own classes; the primitive collection alone keeps
// the old one and reports.
TEST_F(QuorScene, SettersDropObjectsOfAnotherClass) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::resolve());
    ASSERT_TRUE(context);
    scene->setEyeBackgroundShader(context->createBackgroundShader("ConstantColorBackground"));
    EXPECT_NE(scene->getEyeBackgroundShaderPtr(), nullptr);
    scene->setEyeBackgroundShader(nullptr);
    EXPECT_EQ(scene->getEyeBackgroundShaderPtr(), nullptr);
    scene->setMeshLight(nullptr);
    EXPECT_EQ(scene->getMeshLightPtr(), nullptr);
    scene->setGeometry(nullptr);
    EXPECT_FALSE(scene->getGeometry());

    Ref<IPrimitiveCollection> collection = context->createPrimitiveCollection();
    scene->setPrimitiveCollection(collection);
    EXPECT_EQ(scene->getPrimitiveCollection().get(), collection.get());
    // Empties the log so that the two searches below can match just what the null collection
    // causes.
    log.clear();
    scene->setPrimitiveCollection(Ref<IPrimitiveCollection>());
    EXPECT_EQ(scene->getPrimitiveCollection().get(), collection.get());
    EXPECT_NE(log.text().find("[ false ]"), std::string::npos);
    EXPECT_NE(log.text().find("Primitive Collection is NULL"), std::string::npos);
    // A scene with a collection keeps it on load.
    scene->loadPrimitiveCollection("any");
    scene->createTestPrimitives();
    EXPECT_EQ(scene->getPrimitiveCollection().get(), collection.get());

    Ref<Scene> other(new Scene);
    // Despite the method's name the scene ends up with a collection that exists but holds no
    // primitives.
    other->createTestPrimitives();
    EXPECT_NE(other->getPrimitiveCollectionRawPtr(), nullptr);
    EXPECT_FALSE(other->getPrimitiveCollectionRawPtr()->hasPrimitives());
}

TEST_F(QuorScene, SceneWithoutCameraRefusesToRender) {
    EXPECT_FALSE(scene->prepareToRender(64, 32));
    EXPECT_NE(log.text().find("\tQUORLOG: Can't render, no camera on scene...\n"),
              std::string::npos);
}

TEST_F(QuorScene, SceneWithoutGeometryHasNoStructure) {
    // Asking without geometry logs the preparation and stops there: no rebuild is reported, and
    // the mesh light is not cleared.
    EXPECT_EQ(scene->getRayQueryStruct(), nullptr);
    EXPECT_EQ(Count(log.text(), "Preparing Ray Query structure"), 1);
    EXPECT_EQ(Count(log.text(), kRebuild), 0);
    EXPECT_EQ(light->mnClears, 0);
}

// The structure is built once for unchanged renders; setGeometry, a shader that starts
// emitting and a dropped structure each rebuild it and refill the mesh light.
TEST_F(QuorScene, RebuildsExactlyWhenTheGeometryChangesAndRefillsTheMeshLight) {
    Ref<quor_test::SceneShader> glowing;
    scene->setGeometry(TwoSquares(glowing));
    ASSERT_NE(scene->getRayQueryStruct(), nullptr);
    // Asked twice with nothing changed in between, so the second call must reuse the first
    // structure.
    ASSERT_NE(scene->getRayQueryStruct(), nullptr);
    EXPECT_EQ(Count(log.text(), kRebuild), 1);
    EXPECT_EQ(light->mnClears, 1);
    // No shader emits yet, so the light was cleared and then had nothing to collect.
    EXPECT_EQ(light->getNumberOfTriangles(), 0);

    // The scene is not told about this change; the next query has to notice it from the shader
    // itself.
    glowing->setLightSource(true);
    RayQueryStruct* structure = scene->getRayQueryStruct();
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(Count(log.text(), kRebuild), 2);
    EXPECT_EQ(light->mnClears, 2);
    ASSERT_EQ(light->getNumberOfTriangles(), 2);
    // The light's own hierarchy must be up to date by the time the query returns, not at its first
    // use.
    EXPECT_FALSE(light->isBVHDirty());
    EXPECT_EQ(light->getBVH().getNumberOfNodes(), 8);
    // The emitting square lies at z = 2; the grid box is the structure's.
    EXPECT_FLOAT_EQ(light->getTriangle(0)->T0[2], 2.0f);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(light->getGridMin()[axis], structure->getRootBounds().mvMin[axis]);
        EXPECT_EQ(light->getGridMax()[axis], structure->getRootBounds().mvMax[axis]);
    }

    scene->getRayQueryStruct();
    EXPECT_EQ(Count(log.text(), kRebuild), 2);
    EXPECT_EQ(light->mnClears, 2);

    // Setting the same geometry again still counts as a change; the scene does not compare it with
    // what it holds.
    scene->setGeometry(scene->getGeometry());
    scene->getRayQueryStruct();
    EXPECT_EQ(Count(log.text(), kRebuild), 3);
    EXPECT_EQ(light->mnClears, 3);
    EXPECT_EQ(light->getNumberOfTriangles(), 2);

    // Switching the emitter off is a change as well, and the refill has to leave the light empty
    // rather than keep the two old triangles.
    glowing->setLightSource(false);
    scene->getRayQueryStruct();
    EXPECT_EQ(Count(log.text(), kRebuild), 4);
    EXPECT_EQ(light->getNumberOfTriangles(), 0);
}

// As a render prepares: every worker's context asks in turn, and only the first of a render
// that follows a change rebuilds.
TEST_F(QuorScene, RendersPreparingSeveralContextsBuildOncePerChange) {
    Ref<quor_test::SceneShader> glowing;
    scene->setGeometry(TwoSquares(glowing));
    // Three contexts stand in for workers. A render prepares all of them, so the two renders below
    // make six requests yet may log one rebuild.
    RenderContext contexts[3];
    const auto render = [&] {
        for (RenderContext& context : contexts)
            ASSERT_TRUE(context.prepareRender(0, 0, 8, 8, 0, 0, 8, 8, scene.get(), nullptr, false,
                                              false, 1.0f, 1));
    };
    render();
    render();
    EXPECT_EQ(Count(log.text(), kRebuild), 1);
    // The contexts share the scene's structure; they do not build copies.
    EXPECT_EQ(contexts[2].getRayQueryStruct(), scene->getRayQueryStruct());
    glowing->setLightSource(true);
    // Six more requests after the emitter is switched on bring the total to two builds, which
    // shows that the first request settles the change for the rest.
    render();
    render();
    EXPECT_EQ(Count(log.text(), kRebuild), 2);
    EXPECT_EQ(light->mnClears, 2);
    EXPECT_EQ(light->getNumberOfTriangles(), 2);
}

// After the structure is dropped the rebuild realises the moved mesh anew; the mesh light
// must follow it rather than keep the old mesh's triangles and freed pre-shaders.
TEST_F(QuorScene, RebuildAfterClearingTemporaryMemoryRefillsTheMeshLight) {
    Ref<quor_test::SceneShader> glowing;
    Ref<GeometryGroupInst> group = TwoSquares(glowing);
    glowing->setLightSource(true);
    scene->setGeometry(group);
    ASSERT_NE(scene->getRayQueryStruct(), nullptr);
    ASSERT_EQ(light->getNumberOfTriangles(), 2);
    EXPECT_FLOAT_EQ(light->getTriangle(0)->T0[2], 2.0f);

    // Child 1 is the glowing square. The assertion stops the test if the child cannot be held as a
    // BaseGeometryInst, before it is used.
    Ref<BaseGeometryInst> moved(group->getChild(1));
    ASSERT_TRUE(moved);
    // The move comes before the structure is dropped, so the next query builds from the new
    // position. Triangles left from the first build would still report z = 2 instead of 5, which
    // the last two checks would catch.
    moved->setTransformer(quor_test::Translation(0, 0, 5));
    scene->clearTemporaryMemory();
    ASSERT_NE(scene->getRayQueryStruct(), nullptr);
    EXPECT_EQ(light->mnClears, 2);
    ASSERT_EQ(light->getNumberOfTriangles(), 2);
    EXPECT_FLOAT_EQ(light->getTriangle(0)->T0[2], 5.0f);
    EXPECT_FLOAT_EQ(light->getTriangle(1)->T0[2], 5.0f);
}

TEST_F(QuorScene, ContextMakesScenes) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::resolve());
    ASSERT_TRUE(context);
    Ref<IScene> made = context->createScene();
    ASSERT_TRUE(made);
    // The context hands back an interface, so the cast confirms the concrete class. The two
    // parameters are the culling and clipping switches looked up by name in the first test.
    EXPECT_NE(dynamic_cast<Scene*>(made.get()), nullptr);
    EXPECT_EQ(made->getNumberOfParameters(), 2);
}

}  // namespace
