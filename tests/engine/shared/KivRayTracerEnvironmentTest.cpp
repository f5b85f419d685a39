/*
 * Checks how an image-based light, its image and the host's switches end up as parameters of the
 * scene's three background shaders: the one the eye sees, the global environment and the IBL
 * shader. Most tests share a fixture and follow one path: a walk over the display list finds the
 * light, the install calls attach shaders, and the update calls write transforms and ambient
 * colour into them. Other tests cover the matrix derived from the light, the spherical harmonics
 * taken from a GL texture, and the material preview. The last one renders a mirror sphere through
 * a whole pass and measures how much its colour varies.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "engine/shared/KivMaterialPreviewRayTracer.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivLight.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/engine/shared/RampTextureHost.h"
#include "tests/engine/shared/ShaderParameterReads.h"
#include "tests/state/FakeTextureHost.h"

namespace {

using Background = Quor::Ref<Quor::IBackgroundShader>;

using Colour = std::vector<float>;

const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// A template because the two probe types open up mpScene and mpContext separately. The global
// environment starts at grey 0.5 while the others start black, so a test that later reads 0 there
// knows that the bridge wrote it.
template <class Bridge>
void AttachDefaultBackgrounds(Bridge& bridge) {
    bridge.mpScene = bridge.mpContext->createScene();
    // Makes a new shader per call, so that writing to one slot cannot change another.
    const auto make = [&](float grey) {
        Background shader = bridge.mpContext->createBackgroundShader("ConstantColorBackground");
        const float colour[4] = {grey, grey, grey, 0.0f};
        shader->setParam(shader->getParamIndex("Background Color"), colour, 4);
        return shader;
    };
    bridge.mpScene->setEyeBackgroundShader(make(0.0f));
    bridge.mpScene->setGlobalEnvironmentShader(make(0.5f));
    bridge.mpScene->setIBLShader(make(0.0f));
}

// Opens the preview's protected members so that it can be given the same default backgrounds as
// the fixture's bridge.
class PreviewProbe : public KivMaterialPreviewRayTracer {
  public:
    PreviewProbe() : KivMaterialPreviewRayTracer(KivRayTracerViewServices()) {}
    using KivRayTracer::fEnvironment;
    using KivRayTracer::fRenderStatePtr;
    using KivRayTracer::mpContext;
    using KivRayTracer::mpScene;
};

// The bridge keeps pointers to the fixture's state and light rather than copies, so a test may
// change either between calls.
class KivRayTracerEnvironmentTest : public ::testing::Test {
  protected:
    KivRayTracerEnvironmentTest() {
        mState->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
        mBridge.fRenderStatePtr = mState.get();
        AttachDefaultBackgrounds(mBridge);
        mLight.kind = KivLightKind::ImageBased;
        // Three different channels and an intensity other than 1, so that swapped channels or an
        // intensity mixed into the colour would show.
        mLight.color[0] = 0.2f;
        mLight.color[1] = 0.4f;
        mLight.color[2] = 0.6f;
        mLight.intensity = 2.0f;
        std::strcpy(mLight.list.name, "sky light");
    }

    // Walks a display list of one node. The switch has to be set before the walk, since the walk
    // is what carries it into fIBLLightOff.
    void UseLight(bool on) {
        mLight.on = on ? 1 : 0;
        mNode.kind = KivNodeKind::Light;
        mNode.light = &mLight;
        mBridge.WalkDisplayListAndFindImageBasedLight(&mNode);
    }
    // Sets the texture key directly, without a material naming the image. The mirror sphere test
    // goes the longer way, through the ground material's IBL map.
    void UseIBLTexture() {
        mBridge.fEnvironment.fHasIBLTextureKey = true;
        mBridge.fEnvironment.fIBLTextureKey.MakeDefaultMarvaneTextureKey(5, "coordinates");
    }
    // The installs come first because the updates write into whatever shaders the scene holds by
    // then. The IBL shader goes in before the global environment, which stays constant when the
    // IBL step has left fIBLTextureBound false, as the hidden-image test shows.
    void InstallAndUpdate() {
        mBridge.InstallBackgroundShader();
        mBridge.InstallIBLShader();
        mBridge.InstallGlobalEnvironmentShader();
        mBridge.UpdateShadersWithEnvironmentTransform(kIdentity, kIdentity, mBuffer);
        mBridge.UpdateEnvironmentShaderWithGlobalAmbient(KivColor{});
    }
    // These three ask the scene each time instead of keeping a reference, because an install may
    // replace the shader.
    Background Eye() { return mBridge.mpScene->getEyeBackgroundShader(); }
    Background Global() { return mBridge.mpScene->getGlobalEnvironmentShader(); }
    Background IBL() { return mBridge.mpScene->getIBLShader(); }

    // Declared before mBridge and so destroyed after it, like the light and the node, because the
    // bridge points into all of them.
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
    RenderDrawBuffer mBuffer{};
    KivLight mLight;
    KivDisplayListNode mNode;
    BridgeProbe mBridge;
    LogCapture mLog;
};

TEST_F(KivRayTracerEnvironmentTest, WalkFindsTheImageBasedLightExaminedLast) {
    // Set beforehand so that the check below can tell a kept value from one that the walk reset.
    mBridge.fEnvironment.fIBLLightOff = true;
    KivDisplayListNode root;
    root.kind = KivNodeKind::Group;
    mBridge.WalkDisplayListAndFindImageBasedLight(&root);
    EXPECT_EQ(mBridge.fEnvironment.fIBLLight, nullptr);
    EXPECT_TRUE(mBridge.fEnvironment.fIBLLightOff);  // kept without a light
    EXPECT_TRUE(mLog.Contains("\tQUOR: No Image-Based Light detected, IBL will be disabled.\n"));

    // Children are pushed in chain order and popped last first, so the first of two sibling
    // lights is examined last; a light deeper in the tree is found too.
    KivLight first = mLight;
    KivLight second = mLight;
    // The two lights differ in their switch as well as their address, so fIBLLightOff also shows
    // which one was taken.
    first.on = 0;
    std::strcpy(first.list.name, "first");
    std::strcpy(second.list.name, "second");
    KivLight spot;
    spot.kind = KivLightKind::Spot;
    KivDisplayListNode a, b, group, c;
    a.kind = b.kind = c.kind = KivNodeKind::Light;
    group.kind = KivNodeKind::Group;
    a.light = &first;
    b.light = &second;
    c.light = &spot;
    root.firstChild = &a;
    a.nextSibling = &group;
    group.nextSibling = &b;
    group.firstChild = &c;
    // The order of examination is b, group, c, a. The spot light c is skipped, and a comes after
    // b, so its light replaces the second one.
    mBridge.WalkDisplayListAndFindImageBasedLight(&root);
    EXPECT_EQ(mBridge.fEnvironment.fIBLLight, &first);
    EXPECT_TRUE(mBridge.fEnvironment.fIBLLightOff);
    EXPECT_TRUE(
        mLog.Contains("\tQUOR: Light 'first' successfully bound to raytracer as an IBL light.\n"));

    // Now the order is group, b, a. The node examined last carries a spot light, which must not
    // displace the image-based light found before it.
    group.firstChild = &b;
    group.nextSibling = nullptr;
    a.light = &spot;
    mBridge.WalkDisplayListAndFindImageBasedLight(&root);
    EXPECT_EQ(mBridge.fEnvironment.fIBLLight, &second);
    EXPECT_FALSE(mBridge.fEnvironment.fIBLLightOff);
    // The walk never writes the render state's switch.
    EXPECT_FALSE(mBridge.fEnvironment.fGlobalEnvironmentOff);
}

TEST_F(KivRayTracerEnvironmentTest, BackgroundTransformIsTheInverseOrientationTurnedAboutX) {
    float out[4][4];
    // Without a light the result is the identity matrix.
    KivRayTracer::ComputeIBLTransformationMatrix(nullptr, out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(out[i][j], kIdentity[i][j]);

    // L: a turn about z by a, then a translation. L⁻¹ has the transposed block, and
    // R_X(π/2) maps y to z and z to -y (row vectors).
    const double a = 0.7;
    KivLight light;
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    // Row vectors again: the last row is the translation (1, 2, 3), which must leave no trace in
    // the result.
    const float orientation[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    std::memcpy(light.orientation, orientation, sizeof orientation);
    KivRayTracer::ComputeIBLTransformationMatrix(&light, out);
    // The inverse of a rotation is its transpose, so the sign of s moves to the other element.
    const double inverse[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    // Applied after the inverse. For a = 0.7, row 0 of the product is (c, 0, -s), about (0.765, 0,
    // -0.644).
    const double turn[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double expected = 0.0;
            for (int k = 0; k < 3; ++k)
                expected += inverse[i][k] * turn[k][j];
            EXPECT_NEAR(out[i][j], expected, 1e-6) << i << j;
        }
        EXPECT_NEAR(out[i][3], 0.0f, 1e-6);
        // Exactly zero: a background is looked up by direction, so the light's position has no
        // place in its transform.
        EXPECT_EQ(out[3][i], 0.0f);
    }
    EXPECT_NEAR(out[3][3], 1.0f, 1e-6);
}

TEST_F(KivRayTracerEnvironmentTest, WithoutAnImageBasedLightEverythingIsDark) {
    // A null root is accepted and counts as a list without a light.
    mBridge.WalkDisplayListAndFindImageBasedLight(nullptr);
    InstallAndUpdate();
    EXPECT_EQ(FloatsOf(*IBL(), "Brightness", 1), Colour({0.0f}));
    EXPECT_EQ(FloatsOf(*IBL(), "Background Color", 4), Colour({0, 0, 0, 0}));
    EXPECT_TRUE(BoolOf(*IBL(), "Use Constant Color"));
    EXPECT_FALSE(mBridge.fEnvironment.fIBLTextureBound);
    EXPECT_EQ(FloatsOf(*Global(), "Brightness", 1), Colour({0.0f}));
    EXPECT_EQ(FloatsOf(*Global(), "Background Color", 4), Colour({0, 0, 0, 0}));
    // The constant default background has no ColorAdd parameter, so this also shows that the
    // global shader was replaced although there is no light.
    EXPECT_EQ(FloatsOf(*Global(), "ColorAdd", 4), Colour({0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(*Eye(), "Background Color", 4), Colour({0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(*Eye(), "EnvironmentTransform", 16),
              Colour({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(KivRayTracerEnvironmentTest, ASwitchedOnLightWithItsImageLightsTheScene) {
    FakeTextureHost host({64, 32, 32, 4});
    UseLight(true);
    UseIBLTexture();
    Quor::Ref<Quor::IShader> material = mBridge.mpContext->createShader("MarvaneUberShader");
    // Listing the shader with the bridge's materials is what lets the environment transform reach
    // it further down.
    mBridge.fMaterials.fShaders.push_back(material);
    InstallAndUpdate();
    const Quor::Ref<Quor::ITexture2D> image =
        mBridge.GetQuorTexture(mBridge.fEnvironment.fIBLTextureKey);
    // Fatal, because with a null image the comparisons below could pass by matching null against
    // null.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FloatsOf(*IBL(), "Brightness", 1), Colour({2.0f}));
    // The colour arrives unscaled with alpha 1; the intensity of 2 travels separately as
    // Brightness.
    EXPECT_EQ(FloatsOf(*IBL(), "Background Color", 4), Colour({0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(TextureOf(*IBL(), "Environment Map"), image);
    EXPECT_FALSE(BoolOf(*IBL(), "Use Constant Color"));
    EXPECT_TRUE(mBridge.fEnvironment.fIBLTextureBound);
    EXPECT_EQ(TextureOf(*Global(), "Environment Map"), image);
    EXPECT_FALSE(BoolOf(*Global(), "Use Constant Color"));
    EXPECT_EQ(FloatsOf(*Global(), "Brightness", 1), Colour({2.0f}));
    // No background image: the eye goes back to transparent black, even over the light's
    // colour.
    EXPECT_EQ(FloatsOf(*Eye(), "Background Color", 4), Colour({0, 0, 0, 0}));
    // Not shown as the backdrop unless the host asks for it.
    EXPECT_EQ(TextureOf(*Eye(), "Environment Map"), nullptr);

    // A quarter turn about z. It follows the identity written by InstallAndUpdate(), so reading it
    // back shows that a later update overwrites the earlier one, in both parameters and in the
    // same element order.
    float turned[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    mBridge.UpdateShadersWithEnvironmentTransform(turned, kIdentity, mBuffer);
    EXPECT_EQ(FloatsOf(*material, "EnvironmentTransform", 16),
              Colour({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(FloatsOf(*material, "EnvironmentTransformLinearArray", 16),
              FloatsOf(*material, "EnvironmentTransform", 16));
}

TEST_F(KivRayTracerEnvironmentTest, ASwitchedOffLightKeepsOnlyItsColourOnTheEye) {
    FakeTextureHost host({64, 32, 32, 4});
    UseLight(false);
    UseIBLTexture();
    // One background image that the display list does not name: the eye keeps the colour.
    mState->backgroundImageCount = 1;
    InstallAndUpdate();
    EXPECT_EQ(FloatsOf(*IBL(), "Brightness", 1), Colour({0.0f}));
    EXPECT_EQ(FloatsOf(*IBL(), "Background Color", 4), Colour({0, 0, 0, 0}));
    EXPECT_TRUE(BoolOf(*IBL(), "Use Constant Color"));
    // Black with alpha 1, whereas the case without any light gives alpha 0.
    EXPECT_EQ(FloatsOf(*Global(), "Background Color", 4), Colour({0, 0, 0, 1}));
    EXPECT_TRUE(BoolOf(*Global(), "Use Constant Color"));
    // The previous test leaves the background image count alone and gets black here; the count of
    // 1 is what lets the light's colour stay, even with the light off.
    EXPECT_EQ(FloatsOf(*Eye(), "Background Color", 4), Colour({0.2f, 0.4f, 0.6f, 1.0f}));
}

// The render state's switch and the light's own are two flags: the switch makes the light
// count as off without touching what the walk found.
TEST_F(KivRayTracerEnvironmentTest, GlobalEnvironmentOffKeepsTheConstantDefault) {
    FakeTextureHost host({64, 32, 32, 4});
    UseLight(true);
    UseIBLTexture();
    // The switch is set in two places, the render state and the bridge's fEnvironment, and after
    // the walk, so that the walk's own finding can be checked separately.
    mState->globalEnvironmentOff = 1;
    mBridge.fEnvironment.fGlobalEnvironmentOff = true;
    InstallAndUpdate();
    EXPECT_FALSE(mBridge.fEnvironment.fIBLLightOff);
    EXPECT_EQ(Global()->getParamIndex("ColorAdd"), -1);  // still the constant background
    // The default was grey 0.5, so the zeros show that the update darkened the constant shader
    // without replacing it.
    EXPECT_EQ(FloatsOf(*Global(), "Background Color", 4), Colour({0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(*Global(), "Brightness", 1), Colour({0.0f}));
    EXPECT_EQ(FloatsOf(*IBL(), "Brightness", 1), Colour({0.0f}));
    EXPECT_TRUE(BoolOf(*IBL(), "Use Constant Color"));
}

TEST_F(KivRayTracerEnvironmentTest, AHiddenImageLeavesTheGlobalEnvironmentConstant) {
    FakeTextureHost host({64, 32, 32, 4});
    UseLight(true);
    UseIBLTexture();
    // Puts the image's key on the hidden list before the installs, which is why they leave it
    // unbound.
    mBridge.fTextures.Hidden().push_back(
        {TulAbstractTextureKey(mBridge.fEnvironment.fIBLTextureKey), false, {}});
    mBridge.InstallIBLShader();
    mBridge.InstallGlobalEnvironmentShader();
    EXPECT_FALSE(mBridge.fEnvironment.fIBLTextureBound);
    EXPECT_TRUE(BoolOf(*Global(), "Use Constant Color"));
    EXPECT_EQ(TextureOf(*Global(), "Environment Map"), nullptr);
    // The update binds the image to the IBL shader although the install did not. The value of
    // fIBLTextureBound therefore depends on which of the two steps ran last.
    mBridge.UpdateShadersWithEnvironmentTransform(kIdentity, kIdentity, mBuffer);
    EXPECT_NE(TextureOf(*IBL(), "Environment Map"), nullptr);
    EXPECT_TRUE(mBridge.fEnvironment.fIBLTextureBound);
}

TEST_F(KivRayTracerEnvironmentTest, TheEyeShowsTheLightsImageWhenTheHostAsks) {
    FakeTextureHost host({64, 32, 32, 4});
    // No light is walked in this test; the key and the host's request are enough to show the
    // image.
    UseIBLTexture();
    mState->environmentAsBackground = 1;
    mBridge.InstallBackgroundShader();
    EXPECT_EQ(TextureOf(*Eye(), "Environment Map"),
              mBridge.GetQuorTexture(mBridge.fEnvironment.fIBLTextureKey));
    EXPECT_FALSE(BoolOf(*Eye(), "Use Constant Color"));
    EXPECT_FALSE(BoolOf(*Eye(), "Derive Spherical Harmonics From Image"));
    EXPECT_TRUE(mBridge.fEnvironment.fEyeBackgroundUsesIBLImage);
    EXPECT_TRUE(mLog.Contains("\tQUOR: Attaching shader to a scene....\n"));
    // A second install must undo the first: image removed, constant colour back, flag cleared.
    mState->environmentAsBackground = 0;
    mBridge.InstallBackgroundShader();
    EXPECT_EQ(TextureOf(*Eye(), "Environment Map"), nullptr);
    EXPECT_TRUE(BoolOf(*Eye(), "Use Constant Color"));
    EXPECT_FALSE(mBridge.fEnvironment.fEyeBackgroundUsesIBLImage);
}

TEST_F(KivRayTracerEnvironmentTest, TheMaterialPreviewKeepsItsConstantBackgrounds) {
    PreviewProbe preview;
    preview.fRenderStatePtr = mState.get();
    AttachDefaultBackgrounds(preview);
    // Held as references so that the checks below compare the very same objects, not equal ones.
    const Background eye = preview.mpScene->getEyeBackgroundShader();
    const Background global = preview.mpScene->getGlobalEnvironmentShader();
    const Background ibl = preview.mpScene->getIBLShader();
    // Starts as true so that the install has something to clear; the preview resets the flag even
    // though it attaches no shader.
    preview.fEnvironment.fIBLTextureBound = true;
    preview.InstallBackgroundShader();
    preview.InstallIBLShader();
    preview.InstallGlobalEnvironmentShader();
    EXPECT_EQ(preview.mpScene->getEyeBackgroundShader(), eye);
    EXPECT_EQ(preview.mpScene->getGlobalEnvironmentShader(), global);
    EXPECT_EQ(preview.mpScene->getIBLShader(), ibl);
    EXPECT_FALSE(preview.fEnvironment.fIBLTextureBound);
    preview.UpdateShadersWithEnvironmentTransform(kIdentity, kIdentity, mBuffer);
    preview.UpdateEnvironmentShaderWithGlobalAmbient(KivColor{0.1f, 0.2f, 0.3f});
    // In the preview the ambient colour replaces the default grey directly in Background Color,
    // with alpha kept at 0.
    EXPECT_EQ(FloatsOf(*global, "Background Color", 4), Colour({0.1f, 0.2f, 0.3f, 0.0f}));
}

TEST_F(KivRayTracerEnvironmentTest, SphericalHarmonicsComeFromTheGLSidesTexture) {
    mBridge.InstallIBLShader();
    // A recognisable value that shows whether a matrix was touched. An empty texture pointer must
    // leave it in place, while a disabled texture, further down, writes zeros.
    const float marker[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    IBL()->setParam(IBL()->getParamIndex("Diffuse Spherical Harmonic Matrix Red"), marker, 16);
    mBridge.UpdateShadersWithSphericalHarmonicsMatrices({});
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: No IBL Texture from KIV engine passed - spherical harmonics won't be set.\n"));
    EXPECT_EQ(FloatsOf(*IBL(), "Diffuse Spherical Harmonic Matrix Red", 16)[0], 7.0f);

    auto cached = boost::make_shared<TulGLCachedTexture>();
    const KivColor white{1.0f, 1.0f, 1.0f};
    cached->ComputeSphericalHarmonic(RenderDrawBuffer{}, &white);
    mBridge.UpdateShadersWithSphericalHarmonicsMatrices(cached);
    EXPECT_TRUE(mLog.Contains("\tQUOR: IBL enabled, getting the matrices...\n"));
    EXPECT_FALSE(BoolOf(*IBL(), "Derive Spherical Harmonics From Image"));
    for (int c = 0; c < 3; ++c) {
        static const char* names[3] = {"Diffuse Spherical Harmonic Matrix Red",
                                       "Diffuse Spherical Harmonic Matrix Green",
                                       "Diffuse Spherical Harmonic Matrix Blue"};
        const std::vector<float> passed = FloatsOf(*IBL(), names[c], 16);
        EXPECT_EQ(passed, Colour(cached->SphericalHarmonicMatrix(c),
                                 cached->SphericalHarmonicMatrix(c) + 16));
    }
    // Guards the comparison above: two matrices of zeros would also have matched.
    EXPECT_NE(FloatsOf(*IBL(), "Diffuse Spherical Harmonic Matrix Red", 16)[15], 0.0f);

    cached->SetEnabled(false);
    mBridge.UpdateShadersWithSphericalHarmonicsMatrices(cached);
    EXPECT_TRUE(mLog.Contains("\tQUOR: IBL disabled, setting the SHM matrices to zero...\n"));
    EXPECT_EQ(FloatsOf(*IBL(), "Diffuse Spherical Harmonic Matrix Blue", 16), Colour(16, 0.0f));

    // A constant background lacks the matrices: each is reported, none is passed.
    mBridge.mpScene->setIBLShader(
        mBridge.mpContext->createBackgroundShader("ConstantColorBackground"));
    // The earlier calls have already filled the log, so it is emptied before checking that a
    // message is absent.
    mLog.Clear();
    mBridge.UpdateShadersWithSphericalHarmonicsMatrices(cached);
    EXPECT_TRUE(mLog.Contains(
        "\tQUOR: Parameter 'Diffuse Spherical Harmonic Matrix Green' is missing in an "
        "environment shader...\n"));
    EXPECT_FALSE(mLog.Contains("\tQUOR: Passing Spherical Harmonic Matrices...\n"));
}

// A sphere of radius r around centre, its triangles counter-clockwise seen from outside.
BridgeSceneKit::MeshShape Sphere(BridgeSceneKit::Float3 centre, float r, int rings, int segments) {
    BridgeSceneKit::MeshShape shape;
    // Wraps the segment number, so the last column joins the first without a duplicate seam. The
    // poles are still stored once per segment: 24 rings and 48 segments make 25 x 48 = 1200
    // positions.
    const auto index = [&](int i, int j) { return i * segments + (j % segments); };
    for (int i = 0; i <= rings; ++i) {
        const double theta = std::numbers::pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * std::numbers::pi * j / segments;
            shape.positions.push_back(
                {centre[0] + static_cast<float>(r * std::sin(theta) * std::cos(phi)),
                 centre[1] + static_cast<float>(r * std::cos(theta)),
                 centre[2] + static_cast<float>(r * std::sin(theta) * std::sin(phi))});
        }
    }
    // Takes the triangle's normal from a cross product and compares it with the direction from the
    // centre to a. If they disagree, b and c are swapped, which turns the triangle over, so
    // callers need not care about winding.
    const auto add = [&](int a, int b, int c) {
        const auto& p = shape.positions;
        float e1[3], e2[3], n[3], out[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[b][k] - p[a][k];
            e2[k] = p[c][k] - p[a][k];
            out[k] = p[a][k] - centre[k];
        }
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const float facing = n[0] * out[0] + n[1] * out[1] + n[2] * out[2];
        // Each pole collapses one of the two triangles in every segment, as two of its corners
        // coincide. For 24 rings and 48 segments that drops 96 of 2304 and leaves 2208.
        if (std::abs(facing) < 1e-9f) return;  // the poles' collapsed triangles
        if (facing > 0.0f)
            shape.triangles.push_back({a, b, c});
        else
            shape.triangles.push_back({a, c, b});
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            add(index(i, j), index(i + 1, j), index(i + 1, j + 1));
            add(index(i, j), index(i + 1, j + 1), index(i, j + 1));
        }
    }
    return shape;
}

// Highest minus lowest value of each channel. Near zero means one flat colour; blue is not
// measured.
struct Spread {
    float red = 0.0f;
    float green = 0.0f;
};

// A mirror sphere lit by an image-based light, rendered whole; the colour spread over the
// sphere's inner pixels.
Spread RenderMirrorSphere(bool withImage, const char* png) {
    BridgeSceneKit::HostScene scene;
    const int32_t ground = scene.AddMaterial("ground");
    // The image hangs on the ground plane's material, so this material is needed in both cases and
    // just the map is optional.
    scene.Material(ground)->groundPlane = 1;
    if (withImage) {
        KivTextureMatProp& map = scene.Material(ground)->maps[KivTexturePurpose::IBL];
        std::strcpy(map.path, "/images/sky.png");
        map.layerID = 5;
        std::strcpy(map.textureName, "sky");
    }
    // Black diffuse and specular with full reflectivity, so that what varies across the sphere
    // comes from what it reflects.
    const int32_t mirror = scene.AddMaterial("mirror", KivColor{0.0f, 0.0f, 0.0f});
    scene.Material(mirror)->specular = {0.0f, 0.0f, 0.0f};
    scene.Material(mirror)->reflectivity = 1.0f;
    scene.AddMesh(Sphere({0.0f, 0.0f, -4.0f}, 1.0f, 24, 48), mirror);
    scene.AddLight(KivLightKind::ImageBased, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    scene.Finish();
    BridgeSceneKit::HostFrame frame(64, 64);
    frame.state->textureSizeCallback = &BridgeSceneKit::HostHasSizes;
    frame.state->texturePixelsCallback = &BridgeSceneKit::HostHasSizes;
    KivRayTracer bridge{KivRayTracerViewServices()};
    // Not a fatal assertion, because those cannot be used in a function that returns a value.
    EXPECT_TRUE(frame.Pass(bridge, scene));
    frame.Keep(png);
    // Starts beyond any expected colour, so the first pixel visited sets both limits.
    float low[2] = {1e9f, 1e9f};
    float high[2] = {-1e9f, -1e9f};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float dx = x + 0.5f - 32.0f;
            const float dy = y + 0.5f - 32.0f;
            // Pixel centres within 16 pixels of the frame's centre (32, 32). Staying inside keeps
            // the sphere's outline and the backdrop from widening the spread.
            if (dx * dx + dy * dy > 16.0f * 16.0f) continue;
            for (int c = 0; c < 2; ++c) {
                low[c] = std::min(low[c], frame.Pixel(x, y)[c]);
                high[c] = std::max(high[c], frame.Pixel(x, y)[c]);
            }
        }
    }
    return {high[0] - low[0], high[1] - low[1]};
}

TEST(KivRayTracerEnvironmentPassTest, AMirrorSphereShowsTheEnvironment) {
    RampTextureHost host(128, 64);
    // The control run: same sphere and light without the image, so that a spread in the second run
    // can be put down to the image.
    const Spread plain = RenderMirrorSphere(false, "mirror-plain.png");
    const Spread mirrored = RenderMirrorSphere(true, "mirror-environment.png");
    // Without an image the environment is one colour; with it the sphere reflects the ramp
    // across both of its directions.
    EXPECT_LT(plain.red, 0.05f);
    EXPECT_LT(plain.green, 0.05f);
    EXPECT_GT(mirrored.red, 0.3f);
    EXPECT_GT(mirrored.green, 0.3f);
}

}  // namespace
