// Shadow catchers and the streaming of shadow casters, on a host scene cached through the
// GPU resource cacher and seen by an orthographic camera down -z: two squares side by side,
// left and right of x = 0. Streaming is read back from the depth buffer: a caster that was
// drawn leaves a depth below 1 where it covers the target, a clipped one leaves 1.

#include "engine/gl/renderer/KivGLShadowCatchers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/renderer/KivGLScenePassParts.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/platform/LookPNG.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

constexpr int kLeftPixel = 16;
constexpr int kRightPixel = 48;

float DepthAt(int x, int y) {
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// A square of half size 0.8 centred at (x, 0) at depth 0.
KivMesh* AddSquareAt(RendererScene& scene, float x, int material) {
    KivMesh* mesh = scene.AddSquare(0.8f, 0.0f, material);
    for (int v = 0; v < mesh->vertexCount; ++v)
        mesh->vertices[v][0] += x;
    mesh->untransformedBox.xMin += x;
    mesh->untransformedBox.xMax += x;
    mesh->untransformedBox.xCenter = x;
    mesh->boundingBox = mesh->untransformedBox;
    return mesh;
}

// The target as a PNG named name in the folder MARVANE_LOOK_DIR, when set, for a developer
// to look at.
void KeepPNG(const OffscreenTarget& target, const std::string& name) {
    const std::vector<uint8_t> pixels = target.Pixels();
    kivtest::KeepLookPNG(name, pixels.data(), target.Size(), target.Size(),
                         kivtest::LookRows::BottomFirst);
}

class ShadowCatchers : public CacherTest {
  protected:
    // Both squares cast; the left one is at x = -1, the right one at x = 1.
    void MakeCasters() {
        mScene.host.AddMaterial();
        for (const float x : {-1.0f, 1.0f}) {
            KivMesh* mesh = AddSquareAt(mScene, x, 0);
            mesh->castsShadows = 1;
            mesh->shadowOpacity = 1.0f;
        }
        mScene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
        mScene.Prepare();
        RenderState& state = mScene.host.record->state;
        mScene.renderer.BindCrossSectionInputs(&state.crossSection, nullptr, nullptr);
    }

    RendererScene mScene;
};

}  // namespace

TEST_F(ShadowCatchers, CastersStreamWithEachSideOfTheCrossSectionThatDrawsFaces) {
    MakeCasters();
    OffscreenTarget target;
    KivGLRenderer& renderer = mScene.renderer;
    RenderState& state = mScene.host.record->state;
    KivClipPlane& plane = renderer.fCrossSectionInputs.fClipPlane;
    plane.fEnabled = true;
    // Keeps eye-space x >= 0: the right square.
    const gml::Vector4f rightHalf(1.0f, 0.0f, 0.0f, 0.0f);

    struct Case {
        const char* what;
        bool firstFaces, sectionOn, secondFaces;
        bool leftDrawn, rightDrawn;
    };
    const Case cases[] = {
        {"first side only", true, false, false, false, true},
        {"both sides", true, true, true, true, true},
        {"second side only", false, true, true, true, false},
        {"section without second faces", true, true, false, false, true},
    };
    for (const Case& c : cases) {
        state.settings.facesOn = c.firstFaces ? 1 : 0;
        state.crossSection.on = c.sectionOn ? 1 : 0;
        state.crossSection.secondSide.facesOn = c.secondFaces ? 1 : 0;
        plane.SetSSEEyeSpaceClipPlaneEquation(rightHalf);
        renderer.fRenderMode = rendertest::SolidFacesMode();
        renderer.fRenderMode.fLit = false;

        target.Clear();
        RCONTEXT()->EnableDepthTest();
        RCONTEXT()->EnableDepthWriteMask();
        renderer.SetGLMatrices();
        KivGLShadowCatchers(renderer).StreamTrianglesForShadowBufferRendering(nullptr);

        EXPECT_EQ(DepthAt(kLeftPixel, 32) < 1.0f, c.leftDrawn) << c.what;
        EXPECT_EQ(DepthAt(kRightPixel, 32) < 1.0f, c.rightDrawn) << c.what;
        // Style, lit flag and the plane as they were.
        EXPECT_EQ(renderer.fRenderMode.fStyle, KivRenderStyle::Smooth) << c.what;
        EXPECT_FALSE(renderer.fRenderMode.fLit) << c.what;
        EXPECT_FALSE(plane.fFlipped) << c.what;
        gml::Vector4f equation;
        plane.GetSSEEyeSpaceClipPlaneEquation(equation);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(equation[k], rightHalf[k]) << c.what;
    }
    plane.fEnabled = false;
    RCONTEXT()->DisableDepthTest();
    ExpectNoGLError();
}

TEST_F(ShadowCatchers, OnlyACasterOrAHiddenCasterStreams) {
    mScene.host.AddMaterial();
    KivMesh* left = AddSquareAt(mScene, -1.0f, 0);
    left->castsShadows = 1;
    left->shadowOpacity = 1.0f;
    left->invisible = 1;  // hidden, still casting
    left->catchesShadows = 0;
    KivMesh* right = AddSquareAt(mScene, 1.0f, 0);
    right->castsShadows = 0;
    mScene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    mScene.Prepare();
    mScene.host.record->state.settings.facesOn = 1;
    OffscreenTarget target;
    RCONTEXT()->EnableDepthTest();
    mScene.renderer.SetGLMatrices();
    KivGLShadowCatchers(mScene.renderer).StreamTrianglesForShadowBufferRendering(nullptr);
    EXPECT_LT(DepthAt(kLeftPixel, 32), 1.0f);
    EXPECT_EQ(DepthAt(kRightPixel, 32), 1.0f);
    RCONTEXT()->DisableDepthTest();
    ExpectNoGLError();
}

TEST_F(ShadowCatchers, CatchersStreamWithTheSceneOnlyWhenIncludedAndSomethingFallsOnThem) {
    KivMaterial* object = mScene.host.AddMaterial();
    KivMaterial* ground = mScene.host.AddMaterial();
    ground->groundPlane = 1;
    (void)object;
    AddSquareAt(mScene, -1.0f, 0);
    KivLight* light = mScene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    mScene.Prepare();
    KivGLRenderer& renderer = mScene.renderer;
    ASSERT_EQ(renderer.GetGroundPlaneMaterialIndex(), 1);

    // Not included: always left out.
    renderer.fIncludeInvisibleCatchers = false;
    ground->reflectivity = 0.5f;
    EXPECT_TRUE(KivNeedToSkipInvisibleShadowCatchers(renderer));

    renderer.fIncludeInvisibleCatchers = true;
    EXPECT_FALSE(KivNeedToSkipInvisibleShadowCatchers(renderer)) << "a reflecting ground";
    ground->reflectivity = 0.0f;
    EXPECT_TRUE(KivNeedToSkipInvisibleShadowCatchers(renderer)) << "nothing falls on them";

    light->castsShadows = 1;
    mScene.host.host.List().changed = 1;
    mScene.Prepare();
    EXPECT_FALSE(KivNeedToSkipInvisibleShadowCatchers(renderer)) << "a shadow-casting light";

    // Bound as the pass parts, the renderer's own question gets the same answers.
    KivGLScenePassParts parts;
    renderer.BindPassParts(&parts);
    EXPECT_FALSE(renderer.NeedToSkipInvisibleShadowCatchers());
    renderer.fIncludeInvisibleCatchers = false;
    EXPECT_TRUE(renderer.NeedToSkipInvisibleShadowCatchers());
    renderer.BindPassParts(nullptr);
}

TEST_F(ShadowCatchers, InvisibleCatcherPassDrawsTheCatcherWithoutShadingOfItsOwn) {
    mScene.host.AddMaterial();
    KivMesh* catcher = AddSquareAt(mScene, -1.0f, 0);
    catcher->catchesShadows = 1;
    catcher->invisible = 1;
    mScene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    mScene.Prepare();
    KivGLRenderer& renderer = mScene.renderer;
    OffscreenTarget target;

    // The scene pass leaves the catcher out.
    EXPECT_EQ(mScene.Draw(rendertest::SolidFacesMode()), 0);
    EXPECT_EQ(DepthAt(kLeftPixel, 32), 1.0f);

    struct Case {
        const char* what;
        bool flag, streamed, drawn;
    };
    const Case cases[] = {
        {"asked for", true, false, true},
        {"not asked for", false, false, false},
        {"already streamed", true, true, false},
    };
    for (const Case& c : cases) {
        target.Clear();
        renderer.BindRenderMode(rendertest::SolidFacesMode());
        renderer.fRenderMode.fDrawInvisibleShadowCatchers = c.flag;
        renderer.fCatchers.fCatchersStreamed = c.streamed;
        renderer.SetGLMatrices();
        RCONTEXT()->EnableDepthTest();
        RCONTEXT()->EnableDepthWriteMask();
        KivGLShadowCatchers(renderer).RenderInvisibleShadowCatchingObjects();
        EXPECT_EQ(DepthAt(kLeftPixel, 32) < 1.0f, c.drawn) << c.what;
        // No light is blocked: the catcher adds no colour and no opacity.
        const auto pixel = target.At(kLeftPixel, 32);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pixel[k], 0) << c.what << " channel " << k;
        EXPECT_EQ(renderer.fRenderMode.fStyle, KivRenderStyle::Smooth) << c.what;
        EXPECT_FALSE(renderer.fCatchers.fShadowCatcherPass) << c.what;
    }
    renderer.fCatchers.fCatchersStreamed = false;
    RCONTEXT()->DisableDepthTest();
    ExpectNoGLError();
}

// A square casting onto the ground plane under a light from (1, 0, 1): the catcher pass
// shows the shadow, in the ground material's diffuse colour and fully opaque (v = 0 without
// ambient), and nothing where the light arrives.
TEST_F(ShadowCatchers, GroundPlaneCatcherShowsOnlyTheShadowThatFallsOnIt) {
    mScene.host.AddMaterial();
    KivMaterial* groundMaterial = mScene.host.AddMaterial();
    groundMaterial->groundPlane = 1;
    groundMaterial->diffuse = {0.6f, 0.4f, 0.2f};
    KivMesh* caster = AddSquareAt(mScene, 0.5f, 0);
    for (int v = 0; v < caster->vertexCount; ++v)
        caster->vertices[v][2] = 1.0f;
    caster->untransformedBox.zMin = caster->untransformedBox.zMax = 1.0f;
    caster->untransformedBox.zCenter = 1.0f;
    caster->boundingBox = caster->untransformedBox;
    caster->castsShadows = 1;
    caster->shadowOpacity = 1.0f;
    caster->catchesShadows = 0;
    KivMesh* ground = mScene.AddSquare(1.8f, 0.0f, 1);
    ground->kind = KivMeshKind::GroundPlane;
    ground->catchesShadows = 1;
    ground->castsShadows = 0;
    KivLight* light = mScene.AddInfiniteLight(1.0f, 0.0f, 1.0f);
    light->castsShadows = 1;
    RenderState& state = mScene.host.record->state;
    state.shadowQuality = 3;
    state.settings.facesOn = 1;
    mScene.Prepare();

    KivGLRenderer& renderer = mScene.renderer;
    ASSERT_NE(mScene.cacher.GeometryCacher()->GetGroundPlane(), nullptr);
    const auto meshes = mScene.host.adapter->SceneGeometries();
    const KivPosition position{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    float stereo = 0.0f;
    ASSERT_TRUE(mScene.camera->UpdateShadowFrustums(meshes, mScene.sceneBox, position, true, 4.0f,
                                                    40.0f, stereo, 1.0f));
    KivGLShadowManager shadows(true);
    shadows.InitializeGLObjects(state.shadowQuality);
    shadows.AttachLightData(mScene.cacher.ActiveLightCacher()->CachedLightListPtr());
    shadows.AttachKivCamera(mScene.camera);
    KivGLShadowCatchers catchers(renderer);
    shadows.RenderShadowMap(catchers);

    OffscreenTarget target;
    renderer.BindRenderMode(rendertest::SolidFacesMode());
    renderer.fRenderMode.fDrawInvisibleShadowCatchers = true;
    renderer.SetGLMatrices();
    RCONTEXT()->EnableDepthTest();
    catchers.RenderInvisibleShadowCatchingObjects();
    KeepPNG(target, "ground_catcher_shadow.png");

    // The shadow of x in [-0.3, 1.3] at z = 1 falls on x in [-1.3, 0.3] at z = 0.
    const auto shadowed = target.At(24, 32);  // x = -0.5
    const float diffuse[3] = {0.6f, 0.4f, 0.2f};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(shadowed[k], diffuse[k] * 255.0f, 3.0f) << "channel " << k;
    EXPECT_GE(shadowed[3], 250);
    for (const int x : {5, 51}) {  // x = -1.7 and 1.2, on the lit ground
        const auto lit = target.At(x, 32);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lit[k], 0) << "x " << x << " channel " << k;
    }
    shadows.DestroyGLObjects();
    RCONTEXT()->DisableDepthTest();
    ExpectNoGLError();
}
