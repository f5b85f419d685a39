// The light widgets' scenes on the GL scene renderer: which meshes each walk draws and which
// side of them the two blended passes keep, the environment shown on the named diffuse map,
// the engine's cached environment texture, and the image-based light widget drawn end to end
// through a private renderer into a lent buffer, its mirror reflecting the engine's environment.

#include "engine/gl/renderer/KivGLWidgetSceneRenderer.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/KivGLCachedIBLTexture.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/RenderState.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "ui/source/widgets/KivGLUIImageBasedLightWidget.h"
#include "ui/source/widgets/KivGLUIInfiniteLightWidget.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

// A square of half size h centred at (x, 0, z); facing away from the camera (down -z) when
// away is set.
KivMesh* AddSquareAt(RendererScene& scene, const char* name, float x, float z, bool away,
                     int material) {
    KivMesh* mesh = scene.AddSquare(0.5f, z, material);
    std::snprintf(mesh->name, sizeof(mesh->name), "%s", name);
    for (int v = 0; v < mesh->vertexCount; ++v)
        mesh->vertices[v][0] += x;
    if (away)
        for (int f = 0; f < mesh->faceCount; ++f) {
            std::swap(mesh->triangles[f][1], mesh->triangles[f][2]);
            std::swap(mesh->faces[f].vertexIndices[1], mesh->faces[f].vertexIndices[2]);
        }
    mesh->untransformedBox.xMin += x;
    mesh->untransformedBox.xMax += x;
    mesh->boundingBox = mesh->untransformedBox;
    return mesh;
}

KivMaterial* AddMaterial(RendererScene& scene, float transparency) {
    KivMaterial* material = scene.host.AddMaterial();
    material->transparency = transparency;
    material->twoSided = 1;
    material->ambient = {0.5f, 0.5f, 0.5f};
    return material;
}

bool Covered(const std::array<uint8_t, 4>& rgba) {
    return rgba[0] != 0 || rgba[1] != 0 || rgba[2] != 0 || rgba[3] != 0;
}

// The window x of world x on the fixture's 4-unit-high orthographic view of 64 pixels.
int32_t PixelOf(float x) {
    return static_cast<int32_t>((x / 4.0f + 0.5f) * rendertest::kTargetPixels);
}

}  // namespace

class WidgetSceneRenderer : public CacherTest {};

// Four squares side by side: an opaque one, a transparent one facing the camera, a
// transparent one facing away and an opaque one named as the widget's own environment part.
TEST_F(WidgetSceneRenderer, WalksSplitByTransparencyAndTheBlendedPassesKeepOneSideEach) {
    RendererScene scene;
    AddMaterial(scene, 0.0f);
    AddMaterial(scene, 0.5f);
    const float xs[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
    AddSquareAt(scene, "stand", xs[0], 0.0f, false, 0);
    AddSquareAt(scene, "glass_front", xs[1], 0.0f, false, 1);
    AddSquareAt(scene, "glass_back", xs[2], 0.0f, true, 1);
    AddSquareAt(scene, "outer_sphere", xs[3], 0.0f, false, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    OffscreenTarget target;
    KivGLRenderer& renderer = scene.renderer;

    const struct {
        const char* pass;
        bool transparent, farSides, nearSides;
        std::array<bool, 4> drawn;
    } cases[] = {
        {"opaque", false, false, false, {true, false, false, false}},
        {"transparent", true, false, false, {false, true, true, false}},
        {"far sides", true, true, false, {false, false, true, false}},
        {"near sides", true, false, true, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        target.Clear();
        RCONTEXT()->DisableBlending();
        renderer.BindRenderMode(rendertest::SolidFacesMode());
        renderer.SetGLMatrices();
        renderer.fWidgetShading.farSidePass = c.farSides;
        renderer.fWidgetShading.nearSidePass = c.nearSides;
        renderer.InfiniteLightWidgetWalkDisplayListTree(scene.host.host.Root(), c.transparent);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Covered(target.At(PixelOf(xs[i]), 32)), c.drawn[i])
                << c.pass << ", square " << i;
    }
    renderer.fWidgetShading.farSidePass = renderer.fWidgetShading.nearSidePass = false;
    ExpectNoGLError();
}

// A texture of one colour, RGBA8, 4 × 4.
class SolidTexture {
  public:
    explicit SolidTexture(std::array<uint8_t, 4> rgba) {
        std::vector<uint8_t> pixels(16 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = rgba[i % 4];
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~SolidTexture() { glDeleteTextures(1, &mName); }
    SolidTexture(const SolidTexture&) = delete;
    SolidTexture& operator=(const SolidTexture&) = delete;
    GLuint Name() const { return mName; }

  private:
    GLuint mName = 0;
};

// The environment shows on the material whose diffuse map carries the override's name once
// its cache lets the shaders sample a map that the renderer supplies.
TEST_F(WidgetSceneRenderer, OverrideShowsTheEnvironmentOnTheNamedDiffuseMap) {
    RendererScene scene;
    KivMaterial* dome = AddMaterial(scene, 0.0f);
    dome->diffuse = dome->ambient = {1.0f, 1.0f, 1.0f};
    dome->specular = {0.0f, 0.0f, 0.0f};
    kivtest::CacherScene::SetMap(*dome, KivTexturePurpose::Diffuse, -1, "outer_sphere");
    AddSquareAt(scene, "dome", 0.0f, 0.0f, false, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    OffscreenTarget target;
    const SolidTexture blue({0, 0, 255, 255});

    const auto drawCentre = [&] {
        target.Clear();
        scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
        scene.renderer.SetGLMatrices();
        scene.renderer.InfiniteLightWidgetWalkDisplayListTree(scene.host.host.Root(), false);
        return target.At(32, 32);
    };
    const std::array<uint8_t, 4> plain = drawCentre();
    EXPECT_GT(plain[0], 100) << "white material without the override";
    EXPECT_GT(plain[1], 100);

    scene.cacher.fWidgetSettings.rendererSuppliedDiffuseMap = "outer_sphere";
    scene.cacher.fRecompileAllShaders = true;
    scene.cacher.MainSynchronizeTexturesAndShaders();
    scene.renderer.fWidgetShading.imageBasedLightName = "outer_sphere";
    scene.renderer.fWidgetShading.imageBasedLightTexture = blue.Name();
    const std::array<uint8_t, 4> shown = drawCentre();
    rendertest::KeepPNG("widget_environment_override.png", target.Pixels(), target.Size());
    EXPECT_GT(shown[2], 100) << "blue environment";
    EXPECT_LT(shown[0], 20);
    EXPECT_LT(shown[1], 20);
    ExpectNoGLError();
}

// The engine's cached environment: none before the cache is ready or without an image-based
// light.
TEST_F(WidgetSceneRenderer, CachedEnvironmentTextureIsMissingUntilOneIsCached) {
    EXPECT_EQ(KivGetCachedIBLTextureID(nullptr), kKivRendererNoTexture);
    RendererScene scene;
    AddMaterial(scene, 0.0f);
    AddSquareAt(scene, "stand", 0.0f, 0.0f, false, 0);
    EXPECT_EQ(KivGetCachedIBLTextureID(&scene.cacher), kKivRendererNoTexture);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.Prepare();
    EXPECT_EQ(KivGetCachedIBLTextureID(&scene.cacher), kKivRendererNoTexture);
}

namespace {

// Stands in for the engine's side of the widgets' scene services: a 128 × 128 colour and
// depth buffer of its own lent as the reusable extra buffer (the previous framebuffer,
// viewport and matrices come back when the loan ends), the engine's render state and environment
// texture, and the widget scene draws forwarded to the private renderers under test.
class ForwardingSceneServices : public KivIWidgetSceneServices, private KivIGLBufferLender {
  public:
    static constexpr int32_t kPixels = 128;

    ForwardingSceneServices() : mBuffer(kPixels) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        mState->canvasRect = {0, 0, rendertest::kTargetPixels, rendertest::kTargetPixels};
        engine.engineRenderState = mState.get();
        engine.supports = &supports;
        engine.disableShadows = &disableShadows;
        supports.fLineWidthRange[0] = 1.0f;
        supports.fLineWidthRange[1] = 16.0f;
        supports.fProgrammableShaders = true;
    }

    KivGLBufferLoan LendTheReusableExtraBuffer(int32_t& framebuffer) override {
        framebuffer = static_cast<int32_t>(mBuffer.Framebuffer());
        ++lent;
        return KivGLBufferLoan(*this, StRestoreRenderTarget(framebuffer), mBuffer.Colour());
    }
    bool ReusableExtraBufferSize(int32_t& width, int32_t& height) const override {
        width = height = kPixels;
        return true;
    }
    uint32_t CachedIBLTextureID() const override { return engine.imageBasedLightTexture; }
    const RenderState* EngineRenderState() const override { return mState.get(); }
    void DrawInfiniteLightWidgetScene(
        std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
        const boost::shared_ptr<TulCamera>& camera, RenderState& state, KivDisplayList* list,
        const boost::shared_ptr<TulISceneDataSource>& scene) override {
        KivDrawInfiniteLightWidgetScene(engine, renderer, camera, state, list, scene);
    }
    void DrawImageBasedLightWidgetScene(
        std::unique_ptr<KivIWidgetSceneRenderer>& renderer,
        const boost::shared_ptr<TulCamera>& camera, const gml::Matrix4f& extraModel,
        KivDisplayList* list, const boost::shared_ptr<TulISceneDataSource>& scene) override {
        KivDrawImageBasedLightWidgetScene(engine, renderer, camera, extraModel, list, scene);
    }

    KivWidgetSceneEngine engine;
    KivHardwareSupportFlags supports;
    bool disableShadows = false;
    int lent = 0;

  private:
    void GiveBack() override { --lent; }
    OffscreenTarget mBuffer;
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
};

}  // namespace

// A widget scene of one white square (the scene's box frames it) under a light of the display
// list, seen by the image-based light widget through a private renderer and laid over the
// canvas at 0.75 opacity (alpha 0.75 × 0.75 after alpha blending over clear black): with the
// engine's environment a GL texture the square wears it, with any other name it stays white,
// without one the widget skips itself. The corners stay clear; the buffer, the shadows switch
// and the simple-environment switch come back. The renderer is kept while its scene lives,
// made anew for a new scene, and neither remaking nor releasing it drops the engine's scenes.
TEST_F(WidgetSceneRenderer, ImageBasedWidgetDrawsItsSceneThroughItsOwnRenderer) {
    ForwardingSceneServices services;
    const SolidTexture blue({0, 0, 255, 255});
    services.engine.imageBasedLightTexture = blue.Name();
    RendererScene scene;
    KivMaterial* outer = AddMaterial(scene, 0.0f);
    std::snprintf(outer->name, sizeof(outer->name), "outer_sphere_mat");
    outer->diffuse = {1.0f, 1.0f, 1.0f};
    outer->specular = {0.0f, 0.0f, 0.0f};
    AddSquareAt(scene, "dome", 0.0f, 0.0f, false, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.host.scene.boundingBox = {-0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    KivLight light;
    auto widget = std::make_unique<KivImageBasedLightWidget>();
    widget->mWidgetScene = &scene.host.scene;
    widget->mWidgetDisplayList = &scene.host.host.List();
    widget->mLight = &light;
    widget->mSceneServices = &services;
    const boost::shared_ptr<TulISceneDataSource> mainScene = GetEngineScene(kKivMainSceneName);
    OffscreenTarget canvas;
    constexpr int kCompositedAlpha = 143;  // 255 × 0.75 × 0.75

    const auto drawCentre = [&] {
        canvas.Clear();
        widget->DrawLightWidget();
        return canvas.At(32, 32);
    };
    const struct {
        const char* environment;
        uint32_t texture;
        bool wearsIt;
    } cases[] = {{"a GL texture", blue.Name(), true},
                 {"no GL texture", 4242, false},
                 {"none", 47789, false}};
    for (const auto& c : cases) {
        services.engine.imageBasedLightTexture = c.texture;
        const auto centre = drawCentre();
        if (c.texture == 47789) {
            EXPECT_EQ(centre[3], 0) << "the widget skips itself without an environment";
            continue;
        }
        EXPECT_NEAR(centre[3], kCompositedAlpha, 2) << c.environment;
        EXPECT_NEAR(centre[2], 191, 3) << c.environment;
        if (c.wearsIt)
            EXPECT_LT(centre[0] + centre[1], 20) << c.environment;
        else
            EXPECT_NEAR(centre[0], centre[2], 3) << c.environment;
        EXPECT_EQ(canvas.At(1, 1)[3], 0) << c.environment;
        EXPECT_EQ(services.lent, 0);
        EXPECT_FALSE(services.disableShadows);
        EXPECT_FALSE(KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction());
    }
    rendertest::KeepPNG("image_based_widget_scene.png", canvas.Pixels(), canvas.Size());

    const KivIWidgetSceneRenderer* first = widget->mSceneRenderer.get();
    ASSERT_NE(first, nullptr);
    services.engine.imageBasedLightTexture = blue.Name();
    drawCentre();
    EXPECT_EQ(widget->mSceneRenderer.get(), first) << "kept while its scene lives";

    DestroyEngineScene(kKivImageBasedLightWidgetSceneName);
    EXPECT_FALSE(widget->mSceneRenderer->IsBoundToLiveScene());
    EXPECT_NEAR(drawCentre()[3], kCompositedAlpha, 2);
    EXPECT_TRUE(widget->mSceneRenderer->IsBoundToLiveScene()) << "made anew for the new scene";
    widget->ReleaseGPUResources();
    EXPECT_EQ(widget->mSceneRenderer, nullptr);
    EXPECT_EQ(GetEngineScene(kKivMainSceneName), mainScene) << "the engine's scene survives";
    DestroyEngineScene(kKivImageBasedLightWidgetSceneName);
    DestroyEngineScene(kKivMainSceneName);
    ExpectNoGLError();
}

namespace {

// A latitude-longitude image whose left half (directions of negative x) is left and whose
// right half is right, 16 × 8 texels, deleted with the scope.
class HalvesTexture {
  public:
    HalvesTexture(std::array<uint8_t, 4> left, std::array<uint8_t, 4> right) {
        constexpr int kWidth = 16, kHeight = 8;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels.push_back(x < kWidth / 2 ? left[c] : right[c]);
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~HalvesTexture() { glDeleteTextures(1, &mName); }
    HalvesTexture(const HalvesTexture&) = delete;
    HalvesTexture& operator=(const HalvesTexture&) = delete;
    GLuint Name() const { return mName; }

  private:
    GLuint mName = 0;
};

// Half of a sphere of radius r about the origin, the front (facing +z) or the back one, as a
// grid of n × n squares lifted onto it (the corners outside the disc stay flat at z 0).
KivMesh* AddHemisphere(RendererScene& scene, const char* name, float r, int n, bool back,
                       int material) {
    KivMesh* mesh = scene.AddGrid(n, n, r, material);
    std::snprintf(mesh->name, sizeof(mesh->name), "%s", name);
    const float side = back ? -1.0f : 1.0f;
    for (int v = 0; v < mesh->vertexCount; ++v) {
        float* p = mesh->vertices[v];
        p[2] = side * std::sqrt(std::max(0.0f, r * r - p[0] * p[0] - p[1] * p[1]));
    }
    if (back)
        for (int f = 0; f < mesh->faceCount; ++f) {
            std::swap(mesh->triangles[f][1], mesh->triangles[f][2]);
            std::swap(mesh->faces[f].vertexIndices[1], mesh->faces[f].vertexIndices[2]);
        }
    mesh->untransformedBox.zMin = -r;
    mesh->untransformedBox.zMax = r;
    mesh->boundingBox = mesh->untransformedBox;
    return mesh;
}

// The light's orientation turned half a turn about y.
void TurnHalfAboutY(KivLight& light) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            light.orientation[r][c] = r == c ? 1.0f : 0.0f;
    light.orientation[0][0] = light.orientation[2][2] = -1.0f;
}

}  // namespace

// The image-based light widget's inner mirror sphere reflects the engine's image-based light:
// with an environment whose directions of negative x are red and of positive x blue, and
// light and view unturned, a mirror facing the eye reflects -V - 2(N·-V)N, whose x has the sign
// of the normal's, so the sphere's left half is red and its right half blue, in the image's own
// colours whatever the light's tint and intensity (0.3 would give at most 58). A light turned
// half a turn about y turns the reflected directions with it (the main scene's mirror looks
// them up through the inverse orientation), so the halves change sides. Without the engine's
// light the mirror has nothing to reflect and stays dark. The private cache's shaders are
// built for plain environment mapping.
TEST_F(WidgetSceneRenderer, ImageBasedWidgetMirrorReflectsTheEnvironmentOnItsOwnSides) {
    ForwardingSceneServices services;
    const HalvesTexture environment({255, 0, 0, 255}, {0, 0, 255, 255});
    KivLight imageBasedLight;
    imageBasedLight.kind = KivLightKind::ImageBased;
    imageBasedLight.color[0] = 0.6f;
    imageBasedLight.color[1] = 0.75f;
    imageBasedLight.color[2] = 0.9f;
    imageBasedLight.intensity = 0.3f;
    imageBasedLight.on = 1;
    const auto engineLight = boost::make_shared<KivGLCachedImageBasedLight>();
    engineLight->SetImageBasedLightPtr(&imageBasedLight);
    engineLight->GetCachedIBLTexture().lock()->SetGLID(environment.Name());
    services.engine.imageBasedLightTexture = environment.Name();

    RendererScene scene;
    KivMaterial* mirror = AddMaterial(scene, 0.0f);
    std::snprintf(mirror->name, sizeof(mirror->name), "inner_sphere_mat");
    AddHemisphere(scene, "inner_sphere", 0.5f, 24, false, 0);
    AddHemisphere(scene, "inner_sphere_back", 0.5f, 24, true, 0);
    scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
    scene.host.scene.boundingBox = {-0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    auto widget = std::make_unique<KivImageBasedLightWidget>();
    widget->mWidgetScene = &scene.host.scene;
    widget->mWidgetDisplayList = &scene.host.host.List();
    widget->mLight = &imageBasedLight;
    widget->mSceneServices = &services;
    OffscreenTarget canvas;

    const struct {
        const char* engine;
        bool lends;
        bool turned;
    } cases[] = {{"lends its image-based light", true, false},
                 {"lends its light turned half about y", true, true},
                 {"lends none", false, false}};
    for (const auto& c : cases) {
        if (c.turned) TurnHalfAboutY(imageBasedLight);
        engineLight->SetImageBasedLightPtr(&imageBasedLight);
        services.engine.imageBasedLight.reset();
        if (c.lends) services.engine.imageBasedLight = engineLight;
        canvas.Clear();
        widget->DrawLightWidget();
        const std::vector<uint8_t> image = canvas.Pixels();
        if (c.lends)
            rendertest::KeepPNG(
                c.turned ? "image_based_widget_mirror_turned.png" : "image_based_widget_mirror.png",
                image, canvas.Size());
        // The sphere's span on the middle row, and a pixel a quarter of it in from each side.
        const int32_t row = canvas.Size() / 2;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < canvas.Size(); ++x)
            if (Covered(canvas.At(x, row))) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GT(last - first, 8) << c.engine;
        auto left = canvas.At(first + (last - first) / 4, row);
        auto right = canvas.At(last - (last - first) / 4, row);
        if (c.turned) std::swap(left, right);
        if (c.lends) {
            EXPECT_GT(left[0], 150) << c.engine << ": red on the left";
            EXPECT_LT(left[2], 30) << c.engine << ": red on the left";
            EXPECT_GT(right[2], 150) << c.engine << ": blue on the right";
            EXPECT_LT(right[0], 30) << c.engine << ": blue on the right";
        } else {
            EXPECT_LT(left[0] + left[1] + left[2], 20) << c.engine;
            EXPECT_LT(right[0] + right[1] + right[2], 20) << c.engine;
        }
        EXPECT_EQ(services.lent, 0);
        EXPECT_FALSE(KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction());
    }

    const auto* own = dynamic_cast<const KivGLWidgetSceneRenderer*>(widget->mSceneRenderer.get());
    ASSERT_NE(own, nullptr);
    const KivGLShaderCacher* shaders = own->mCacher.ShaderCacher();
    ASSERT_NE(shaders, nullptr);
    ASSERT_FALSE(shaders->IsEmpty());
    // The set as the widget's cacher set it up, built or not.
    const auto& signature =
        shaders->GetPerMaterialShaders(0).Signature(KivMaterialShaderSlot::NoShadow);
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->sceneSignature.simpleEnvironmentMapping, 1);

    engineLight->GetCachedIBLTexture().lock()->SetGLID(kKivRendererNoTexture);
    widget->ReleaseGPUResources();
    DestroyEngineScene(kKivImageBasedLightWidgetSceneName);
    ExpectNoGLError();
}

// The infinite light widget's scene (an opaque square named like the sphere and a
// transparent one beside it) drawn by its private renderer and laid over the whole view at
// full opacity: both squares show, the opaque one straight (alpha 1), the transparent one
// blended; the view's corners stay clear, the buffer comes back, the light nodes are put at
// the widget's origin, and the renderer is kept.
TEST_F(WidgetSceneRenderer, InfiniteLightWidgetDrawsItsOpaqueAndTransparentMeshes) {
    ForwardingSceneServices services;
    RendererScene scene;
    AddMaterial(scene, 0.0f);
    AddMaterial(scene, 0.5f);
    AddSquareAt(scene, "Sphere", -0.5f, 0.0f, false, 0);
    AddSquareAt(scene, "halo", 0.5f, 0.0f, false, 1);
    scene.AddInfiniteLight(0.0f, 0.6f, 0.8f);  // its node turned away from the identity
    scene.host.scene.boundingBox = {-1.0f, 1.0f, 0.0f, -0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    KivOverlayProjectionState view;
    view.fViewMatrix = view.fInverseViewMatrix = gml::Matrix4f::Identity();
    view.fViewport[2] = view.fViewport[3] = rendertest::kTargetPixels;
    KivLight light;
    light.kind = KivLightKind::Infinite;
    auto widget = std::make_unique<KivInfiniteLightWidget>();
    widget->mProjectionState = &view;
    widget->mWidgetScene = &scene.host.scene;
    widget->mWidgetDisplayList = &scene.host.host.List();
    widget->mLight = &light;
    widget->mSceneServices = &services;
    OffscreenTarget canvas;

    widget->DrawLightWidget(false, nullptr);
    const std::vector<uint8_t> image = canvas.Pixels();
    rendertest::KeepPNG("infinite_widget_scene.png", image, canvas.Size());
    int opaque = 0, blended = 0;
    for (size_t i = 3; i < image.size(); i += 4) {
        opaque += image[i] == 255;
        blended += image[i] > 0 && image[i] < 255;
    }
    EXPECT_GT(opaque, 20) << "the opaque square";
    EXPECT_GT(blended, 20) << "the transparent square";
    EXPECT_EQ(canvas.At(0, 0)[3], 0);
    EXPECT_EQ(canvas.At(63, 63)[3], 0);
    EXPECT_EQ(services.lent, 0);
    EXPECT_FALSE(services.disableShadows);
    EXPECT_FALSE(KivDisableShadowsAndTextures());
    // The widget's light nodes stand at the widget's origin, unturned.
    for (const KivDisplayListNode* node = scene.host.host.Root()->firstChild; node != nullptr;
         node = node->nextSibling) {
        if (node->kind != KivNodeKind::Light) continue;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(node->matrix[r][c], r == c ? 1.0f : 0.0f) << r << c;
    }

    const KivIWidgetSceneRenderer* first = widget->mSceneRenderer.get();
    ASSERT_NE(first, nullptr);
    widget->DrawLightWidget(false, nullptr);
    EXPECT_EQ(widget->mSceneRenderer.get(), first);
    widget->ReleaseGPUResources();
    DestroyEngineScene(kKivInfiniteLightWidgetSceneName);
    ExpectNoGLError();
}
