// The reference host's demo scene, textures and all, drawn by the GL scene renderer from the
// demo's camera as the engine will draw it: solid with the host's 1024 × 1024 ground checker
// and the box's picture, with the lights' shadow maps, and cut by an X cross section
// through the scene's centre. Each frame is checked against something the renderer did not
// compute: the texture's contrast against the untextured frame, rays from the ground to the
// lights against the host's spheres, and the depth buffer unprojected to world points
// against the plane's own equation. Kept as opaque PNGs in MARVANE_LOOK_DIR for a developer
// to look at.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/renderer/KivGLPlanarReflectionRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivGLShadowCatchers.h"
#include "engine/gl/renderer/KivGLShadows.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/DemoScene.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/gl/renderer/ExtraBufferEngine.h"
#include "tests/engine/gl/renderer/HostFrameKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

constexpr int kDemoPixels = 192;

// One frame's colour and depth, rows from the bottom as GL reads them.
struct Frame {
    std::vector<uint8_t> rgba;
    std::vector<float> depth;

    bool Covered(std::size_t pixel) const { return depth[pixel] < 1.0f; }
    const uint8_t* At(std::size_t pixel) const { return &rgba[pixel * 4]; }
};

enum class DemoGround { AsMesh, Reflecting };

// The demo scene cached and bound to a renderer over an offscreen target.
class DemoDrawing {
  public:
    explicit DemoDrawing(bool textured, DemoGround ground = DemoGround::AsMesh) {
        std::string error;
        EXPECT_TRUE(marvane_host::AddDemoScene(mHost, mTextures, error)) << error;
        if (!textured)
            for (KivMaterial* material : mHost.Scene()->materials)
                for (KivTextureMatProp& map : material->maps)
                    map = KivTextureMatProp{};
        if (ground == DemoGround::Reflecting) MakeGroundAReflectingPlane();
        EXPECT_TRUE(mHost.Finish(error)) << error;
        mAdapter->UpdateWithKivDataStructures(mHost.DisplayList(), mHost.Scene(), 0);

        RenderState& state = mRecord->state;
        state.settings.facesOn = 1;
        state.settings.faceStyle = KivRenderStyle::Smooth;
        state.settings.shadowsOn = 0;
        state.settings.unlitTextureVisible = 1;
        state.textureRequestFlag = 1;
        state.textureContext = mTextures.Context();
        state.textureSizeCallback = &marvane_host::HostTextureStore::SizeCallback;
        state.texturePixelsCallback = &marvane_host::HostTextureStore::PixelsCallback;
        state.groundPlaneBox = mHost.Box();
        const marvane_host::HostCamera view = marvane_host::DemoCamera();
        KivCamera camera;
        std::copy(view.eye.begin(), view.eye.end(), camera.eye);
        std::copy(view.target.begin(), view.target.end(), camera.target);
        camera.fieldOfView = view.fieldOfView;
        KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
        mProvider = std::make_unique<rendertest::ScopedTextureProvider>(state);

        mEngine.record = mRecord.get();
        mEngine.displayList = mHost.DisplayList();
        mRecord->displayList = mHost.DisplayList();
        mCacher.fHardwareFlags = &mEngine.flags;
        mCacher.BindEngine(&mEngine);
        mCacher.BindRenderState(&state);
        mCacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
        mCacher.UpdateMeshesInTileList();
        if (KivGLCachedBackground* background = mCacher.CachedBackground())
            background->CacheBackgroundImages();
        mCacher.WalkDisplayListAndCache(false);
        mCacher.BindScene(mHost.DisplayList(), boost::weak_ptr<TulISceneDataSource>(mAdapter));
        mCacher.fRecompileAllShaders = true;
        mCacher.MainSynchronizeTexturesAndShaders();
        mCacher.AnalyzeModelMaterials();

        mCamera->AdjustBase3DLayerSize(KivVPoint{kDemoPixels, kDemoPixels});
        mCamera->AdjustTileRect(KivVRect{0, 0, kDemoPixels, kDemoPixels});
        float stereoOffset = 0.0f;
        // The reflection mirrors the eye of the frame's camera, which only placing it records.
        if (ground == DemoGround::Reflecting)
            mCamera->UpdateCamera(mAdapter->SceneGeometries(), mHost.Box(), state.camera, false,
                                  8.0f, view.fieldOfView, stereoOffset, 1.0f, true);
        // The camera of a frame with shadows, so that every frame here has the same planes.
        EXPECT_TRUE(mCamera->UpdateShadowFrustums(mAdapter->SceneGeometries(), mHost.Box(),
                                                  state.camera, false, 8.0f, view.fieldOfView,
                                                  stereoOffset, 1.0f));
        mFlags.fLineWidthRange[1] = 16.0f;
        mRenderer.BindShaderTextureCacher(&mCacher);
        mRenderer.BindEngineInfo(mCamera, &state, &mFlags);
        mRenderer.fSceneDataSource = mAdapter;
        mRenderer.fCrossSectionInputs.fSceneBoundingBox = &mHost.Box();
    }

    // One solid pass; err is the pass's error code.
    Frame Draw(int& err) {
        rendertest::OffscreenTarget target(kDemoPixels);
        KivRenderMode mode = rendertest::SolidFacesMode();
        mode.fAmbientColor[0] = mode.fAmbientColor[1] = mode.fAmbientColor[2] = 0.1f;
        mRenderer.BindRenderMode(mode);
        err = -1;
        mRenderer.RenderScene(err);
        Frame frame;
        frame.rgba = target.Pixels();
        frame.depth.resize(std::size_t(kDemoPixels) * kDemoPixels);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kDemoPixels, kDemoPixels, GL_DEPTH_COMPONENT, GL_FLOAT,
                     frame.depth.data());
        return frame;
    }

    // The solid pass, then the ground plane with the scene mirrored in it, as the catcher
    // pass of a frame draws it.
    Frame DrawWithReflection(int& err) {
        rendertest::OffscreenTarget target(kDemoPixels);
        // The demo's ground: y = 0, facing up.
        mReflectionEngine.normal[1] = 1.0f;
        mReflectionEngine.normal[2] = 0.0f;
        mReflectionEngine.Create();
        KivGLPlanarReflectionRenderer reflection(&mReflectionEngine, &mRenderer);
        mRenderer.fReflectionRenderer = &reflection;
        KivRenderMode mode = rendertest::SolidFacesMode();
        mode.fAmbientColor[0] = mode.fAmbientColor[1] = mode.fAmbientColor[2] = 0.1f;
        mRenderer.BindRenderMode(mode);
        err = -1;
        mRenderer.RenderScene(err);
        mRenderer.fRenderMode.fDrawInvisibleShadowCatchers = true;
        mRenderer.SetGLMatrices();
        RCONTEXT()->EnableDepthTest();
        KivGLShadowCatchers catchers(mRenderer);
        catchers.RenderInvisibleShadowCatchingObjects();
        Frame frame;
        frame.rgba = target.Pixels();
        frame.depth.resize(std::size_t(kDemoPixels) * kDemoPixels);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kDemoPixels, kDemoPixels, GL_DEPTH_COMPONENT, GL_FLOAT,
                     frame.depth.data());
        mRenderer.fReflectionRenderer = nullptr;
        reflection.ReleaseGPUResources();
        RCONTEXT()->DisableDepthTest();
        return frame;
    }

    // Pixel (x, y), rows from the bottom, of a world point; false behind the eye.
    bool Project(const gml::Vector4d& point, int& x, int& y) const {
        const gml::Matrix4f& p = mCamera->GetFullViewportProjectionMatrixSSE();
        const gml::Matrix4f& mv = mCamera->GetModelViewMatrixSSE();
        double eye[4] = {}, clip[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                eye[r] += double{mv(r, c)} * point[c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                clip[r] += double{p(r, c)} * eye[c];
        if (clip[3] <= 0.0) return false;
        x = static_cast<int>(std::floor((clip[0] / clip[3] + 1.0) * 0.5 * kDemoPixels));
        y = static_cast<int>(std::floor((clip[1] / clip[3] + 1.0) * 0.5 * kDemoPixels));
        return true;
    }

    // The sharpest shadows of the point and infinite lights: the atlas drawn through the
    // renderer's caster stream and handed to the cached lights, as the engine's frame does
    // before the scene pass.
    void RenderShadowMaps(KivGLShadowManager& shadows) {
        for (KivLight* light = mHost.Scene()->lights; light != nullptr;
             light = KivListNext(light)) {
            light->shadowSoftness = 0.0f;
            light->castsShadows = light->kind != KivLightKind::ImageBased ? 1 : 0;
        }
        RenderState& state = mRecord->state;
        state.settings.shadowsOn = 1;
        state.shadowQuality = 3;
        mCacher.fRecompileAllShaders = true;
        mCacher.WalkDisplayListAndCache(false);
        mCacher.MainSynchronizeTexturesAndShaders();
        shadows.InitializeGLObjects(state.shadowQuality);
        shadows.AttachLightData(mCacher.ActiveLightCacher()->CachedLightListPtr());
        shadows.AttachKivCamera(mCamera);
        KivGLShadowCatchers catchers(mRenderer);
        shadows.RenderShadowMap(catchers);
    }

    // Cuts the scene along X through the centre of its box.
    void CutAlongX(int& err) {
        KivCrossSection& section = mRecord->state.crossSection;
        section.axis = KivCrossSectionAxis::X;
        section.on = 1;
        section.showAvatar = 0;
        section.showOutline = 0;
        mRenderer.BindCrossSectionInputs(&section, &mHost.Box(), &mHost.Box());
        err = -1;
        mRenderer.UpdateClipPlane(err);
    }

    // The world point under pixel (x, y) (rows from the bottom) at its depth.
    gml::Vector4d Unproject(int x, int y, float depth) const {
        const gml::Matrix4f& p = mCamera->GetFullViewportProjectionMatrixSSE();
        const gml::Matrix4f& mv = mCamera->GetModelViewMatrixSSE();
        gml::Matrix4d pmv;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += double{p(r, k)} * double{mv(k, c)};
                pmv(r, c) = sum;
            }
        const gml::Matrix4d inverse = gml::Inverse(pmv);
        const double ndc[4] = {(x + 0.5) / kDemoPixels * 2.0 - 1.0,
                               (y + 0.5) / kDemoPixels * 2.0 - 1.0, 2.0 * depth - 1.0, 1.0};
        double world[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                world[r] += inverse(r, c) * ndc[c];
        return gml::Vector4d(world[0] / world[3], world[1] / world[3], world[2] / world[3], 1.0);
    }

    // Signed distance of a world point from the cut, positive on the kept side.
    double KeptSideDistance(const gml::Vector4d& point) const {
        const float* e = mRenderer.GetClipPlane().fEquation;
        const double length = std::sqrt(double{e[0]} * e[0] + double{e[1]} * e[1] + e[2] * e[2]);
        return (e[0] * point[0] + e[1] * point[1] + e[2] * point[2] + e[3]) / length;
    }
    const KivClipPlane& Plane() const { return mRenderer.GetClipPlane(); }

  private:
    // The demo's "Ground" becomes the engine's ground plane, a white mirror: the plane shows
    // the reflection in its specular colour.
    void MakeGroundAReflectingPlane() {
        for (KivMaterial* material : mHost.Scene()->materials)
            if (std::string(material->name) == "Ground") {
                material->groundPlane = 1;
                material->reflectivity = 0.8f;
                material->specular = {1.0f, 1.0f, 1.0f};
            }
        for (KivMesh* mesh : mHost.Scene()->meshes)
            if (std::string(mesh->name) == "Ground") {
                mesh->kind = KivMeshKind::GroundPlane;
                mesh->catchesShadows = 1;
                mesh->castsShadows = 0;
            }
    }

    rendertest::ExtraBufferEngine mReflectionEngine{kDemoPixels};
    marvane_host::HostScene mHost;
    marvane_host::HostTextureStore mTextures;
    boost::shared_ptr<KivSceneDataSourceAdapterImplementation> mAdapter =
        boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    std::unique_ptr<RenderRecord> mRecord = std::make_unique<RenderRecord>();
    std::unique_ptr<rendertest::ScopedTextureProvider> mProvider;
    kivtest::CacherEngine mEngine;
    KivGLCacher mCacher;
    boost::shared_ptr<TulCamera> mCamera = boost::make_shared<TulCamera>();
    KivHardwareSupportFlags mFlags;
    KivGLRenderer mRenderer;
};

// The demo's opaque spheres (centre, radius), as the host lays them out; the glass sphere
// and the box are left to the ambiguous margin below.
struct Ball {
    gml::Vector4d centre;
    double radius;
};
const Ball kMirrorSphere{gml::Vector4d(1.25, 1.0, -0.9, 1.0), 1.0};
const Ball kClayBall{gml::Vector4d(-0.2, 0.45, -2.3, 1.0), 0.45};
const Ball kGlassSphere{gml::Vector4d(-1.35, 1.0, 0.2, 1.0), 1.0};
// The picture box (1.2 wide, turned about y) inside its bounding sphere.
const Ball kBoxBound{gml::Vector4d(0.55, 0.6, 1.55, 1.0), 0.6 * std::sqrt(3.0)};

// Whether the ray from origin along direction meets the ball for t in (0, tMax).
bool RayMeetsBall(const gml::Vector4d& origin, const gml::Vector4d& direction, double tMax,
                  const Ball& ball, double grow) {
    double oc[3], dd = 0.0, b = 0.0, c = 0.0;
    for (int k = 0; k < 3; ++k) {
        oc[k] = origin[k] - ball.centre[k];
        dd += direction[k] * direction[k];
        b += oc[k] * direction[k];
        c += oc[k] * oc[k];
    }
    const double r = ball.radius + grow;
    c -= r * r;
    const double discriminant = b * b - dd * c;
    if (discriminant < 0.0) return false;
    const double root = std::sqrt(discriminant);
    const double t0 = (-b - root) / dd, t1 = (-b + root) / dd;
    return (t0 > 1e-6 && t0 < tMax) || (t1 > 1e-6 && t1 < tMax);
}

// For looking at: the frame with full alpha, so that a viewer shows the colour drawn.
void KeepOpaque(const std::string& name, Frame frame) {
    for (std::size_t p = 3; p < frame.rgba.size(); p += 4)
        frame.rgba[p] = 255;
    rendertest::KeepPNG(name, frame.rgba, kDemoPixels);
}

// Neighbouring pixels, both covered, whose colours differ by more than a lit checker edge's
// smallest contrast.
int SharpEdges(const Frame& frame) {
    int edges = 0;
    for (int y = 0; y < kDemoPixels; ++y)
        for (int x = 0; x + 1 < kDemoPixels; ++x) {
            const std::size_t a = std::size_t(y) * kDemoPixels + x;
            if (!frame.Covered(a) || !frame.Covered(a + 1)) continue;
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(frame.At(a)[c] - frame.At(a + 1)[c]);
            if (difference > 90) ++edges;
        }
    return edges;
}

class RendererDemoViews : public CacherTest {};

TEST_F(RendererDemoViews, TexturedFrameShowsTheHostTexturesOverTheSameCoverage) {
    int err = -1;
    DemoDrawing plainScene(false);
    const Frame plain = plainScene.Draw(err);
    ASSERT_EQ(err, 0);
    DemoDrawing texturedScene(true);
    const Frame textured = texturedScene.Draw(err);
    ASSERT_EQ(err, 0);
    KeepOpaque("demo_scene_textured.png", textured);

    // Textures change colours, not what is covered.
    int covered = 0, mismatched = 0;
    for (std::size_t p = 0; p < textured.depth.size(); ++p) {
        covered += textured.Covered(p);
        mismatched += textured.Covered(p) != plain.Covered(p);
    }
    EXPECT_GT(covered, kDemoPixels * kDemoPixels / 2);
    EXPECT_LT(mismatched, covered / 200);
    // The ground's checker squares (24 over 1024 texels) put hundreds of sharp edges where
    // the untextured ground is smooth.
    const int plainEdges = SharpEdges(plain), texturedEdges = SharpEdges(textured);
    EXPECT_GT(texturedEdges, 2 * plainEdges + 300) << plainEdges << " without textures";
    ExpectNoGLError();
}

TEST_F(RendererDemoViews, CrossSectionRemovesExactlyTheOtherSide) {
    DemoDrawing scene(true);
    int err = -1;
    const Frame whole = scene.Draw(err);
    ASSERT_EQ(err, 0);
    scene.CutAlongX(err);
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(scene.Plane().fEnabled);
    const Frame cut = scene.Draw(err);
    ASSERT_EQ(err, 0);
    KeepOpaque("demo_scene_cross_section.png", cut);

    // Depth precision at the demo's distances: a few hundredths of a unit.
    constexpr double kSlack = 0.05;
    constexpr float kSameDepth = 1e-5f;
    int keptSide = 0, keptChanged = 0, otherSide = 0, otherStill = 0, drawn = 0, drawnOutside = 0;
    for (int y = 0; y < kDemoPixels; ++y)
        for (int x = 0; x < kDemoPixels; ++x) {
            const std::size_t p = std::size_t(y) * kDemoPixels + x;
            if (cut.Covered(p)) {
                ++drawn;
                if (scene.KeptSideDistance(scene.Unproject(x, y, cut.depth[p])) < -kSlack)
                    ++drawnOutside;
            }
            if (!whole.Covered(p)) continue;
            const double side = scene.KeptSideDistance(scene.Unproject(x, y, whole.depth[p]));
            if (side > kSlack) {
                ++keptSide;
                keptChanged += std::abs(cut.depth[p] - whole.depth[p]) > kSameDepth;
            } else if (side < -kSlack) {
                ++otherSide;
                // What was in front is gone: the pixel shows something farther, or nothing.
                otherStill += cut.Covered(p) && cut.depth[p] <= whole.depth[p] + kSameDepth;
            }
        }
    ASSERT_GT(keptSide, 2000);
    ASSERT_GT(otherSide, 2000);
    EXPECT_EQ(drawnOutside, 0) << "of " << drawn << " drawn pixels";
    EXPECT_LT(keptChanged, keptSide / 200) << "of " << keptSide << " on the kept side";
    // A pixel whose footprint straddles the cut may keep a sliver of the removed side.
    EXPECT_LE(otherStill, otherSide / 1000) << "of " << otherSide << " on the removed side";
    ExpectNoGLError();
}

TEST_F(RendererDemoViews, KeyLightShadowFallsWhereRaysToTheLightMeetTheBalls) {
    DemoDrawing scene(true);
    int err = -1;
    const Frame unshadowed = scene.Draw(err);
    ASSERT_EQ(err, 0);
    KivGLShadowManager shadows(false);
    scene.RenderShadowMaps(shadows);
    const Frame shadowed = scene.Draw(err);
    ASSERT_EQ(err, 0);
    KeepOpaque("demo_scene_shadows.png", shadowed);

    const gml::Vector4d keyLight(-4.0, 7.0, 4.5, 1.0);
    const gml::Vector4d toFill(5.0, 4.0, -2.0, 0.0);  // the infinite fill light's direction
    // Clear of every occluder's outline by this much (atlas texels and the facets of the
    // host's spheres), a ground point's classification is certain.
    constexpr double kMargin = 0.12;
    int inShadow = 0, darkened = 0, inFillShadow = 0, fillDarkened = 0, inLight = 0, kept = 0;
    for (int y = 0; y < kDemoPixels; ++y)
        for (int x = 0; x < kDemoPixels; ++x) {
            const std::size_t p = std::size_t(y) * kDemoPixels + x;
            if (!unshadowed.Covered(p) || unshadowed.depth[p] != shadowed.depth[p]) continue;
            const gml::Vector4d g = scene.Unproject(x, y, unshadowed.depth[p]);
            if (std::abs(g[1]) > 0.02 || std::abs(g[0]) > 3.8 || std::abs(g[2]) > 3.8) continue;
            const gml::Vector4d toKey(keyLight[0] - g[0], keyLight[1] - g[1], keyLight[2] - g[2],
                                      0.0);
            const auto meets = [&](const gml::Vector4d& d, double tMax, double grow) {
                for (const Ball& ball : {kMirrorSphere, kClayBall, kGlassSphere, kBoxBound})
                    if (RayMeetsBall(g, d, tMax, ball, grow)) return true;
                return false;
            };
            const bool surelyLit = !meets(toKey, 1.0, kMargin) && !meets(toFill, 1e6, kMargin);
            const bool keyBlocked = RayMeetsBall(g, toKey, 1.0, kMirrorSphere, -kMargin) ||
                                    RayMeetsBall(g, toKey, 1.0, kClayBall, -kMargin);
            const auto luminance = [&](const Frame& f) {
                return f.At(p)[0] + f.At(p)[1] + f.At(p)[2];
            };
            const bool onlyFillBlocked = !meets(toKey, 1.0, kMargin) &&
                                         (RayMeetsBall(g, toFill, 1e6, kMirrorSphere, -kMargin) ||
                                          RayMeetsBall(g, toFill, 1e6, kClayBall, -kMargin));
            if (onlyFillBlocked) {
                // The fill light gives the ground about a seventh of its light.
                ++inFillShadow;
                fillDarkened += luminance(shadowed) < 0.95 * luminance(unshadowed);
            } else if (keyBlocked) {
                ++inShadow;
                darkened += luminance(shadowed) < 0.8 * luminance(unshadowed);
            } else if (surelyLit) {
                ++inLight;
                kept += std::abs(luminance(shadowed) - luminance(unshadowed)) <= 9;
            }
        }
    ASSERT_GT(inShadow, 100);
    ASSERT_GT(inLight, 2000);
    EXPECT_GT(darkened, inShadow * 98 / 100) << "of " << inShadow << " in the key light's shadow";
    // The fill light's shadows fall mostly behind the spheres: few ground pixels show them.
    ASSERT_GT(inFillShadow, 10);
    EXPECT_GT(fillDarkened, inFillShadow * 9 / 10)
        << "of " << inFillShadow << " in the fill light's shadow alone";
    EXPECT_GT(kept, inLight * 98 / 100) << "of " << inLight << " lit by both lights";
    shadows.DestroyGLObjects();
    ExpectNoGLError();
}

// The ground is an invisible catcher here: unshadowed, it is opaque only where it mirrors
// something, whatever the colour mirrored (the mirror sphere's own is mostly near black).
TEST_F(RendererDemoViews, ReflectingGroundShowsTheMirrorSphereAtItsMirroredPlace) {
    DemoDrawing scene(false, DemoGround::Reflecting);
    int err = -1;
    const Frame frame = scene.DrawWithReflection(err);
    ASSERT_EQ(err, 0);
    KeepOpaque("demo_scene_reflecting_ground.png", frame);

    // Points of the mirror sphere's horizontal great circle's chord, mirrored in y = 0:
    // inside its reflection at 0 and ±0.6 radii, beside it at 1.4 radii where nothing stands.
    const Ball& ball = kMirrorSphere;
    const auto mirrored = [&](double dx) {
        return gml::Vector4d(ball.centre[0] + dx * ball.radius, -ball.centre[1], ball.centre[2],
                             1.0);
    };
    const auto opaque = [&](const gml::Vector4d& point, int& lit) {
        int x = 0, y = 0;
        EXPECT_TRUE(scene.Project(point, x, y));
        int patch = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t* c = frame.At(std::size_t(y + dy) * kDemoPixels + x + dx);
                patch += c[3] > 100;
            }
        lit = patch;
        return y;
    };
    int centreLit = 0, leftLit = 0, rightLit = 0, besideLit = 0, ballLit = 0;
    const int mirroredRow = opaque(mirrored(0.0), centreLit);
    opaque(mirrored(-0.6), leftLit);
    opaque(mirrored(0.6), rightLit);
    opaque(mirrored(1.4), besideLit);
    const int ballRow = opaque(ball.centre, ballLit);
    EXPECT_LT(mirroredRow, ballRow) << "the reflection lies below the sphere on screen";
    EXPECT_GE(ballLit, 7) << "the sphere itself";
    EXPECT_GE(centreLit, 7);
    EXPECT_GE(leftLit, 7);
    EXPECT_GE(rightLit, 7);
    EXPECT_EQ(besideLit, 0) << "beside the reflection the ground mirrors nothing";
    ExpectNoGLError();
}

}  // namespace
