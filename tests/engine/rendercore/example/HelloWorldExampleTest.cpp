// The hello-world example draws the example triangle with the host's checkerboard in a
// 256 × 256 viewport at (128, 128), (192, 128), (128, 192), as 8-pixel squares of grey 200
// and 10; the simple switcher paints it red and the shader-cache switcher (0, 0, 0.9).
// Its geometry uploads on the first two frames only, and a second Initialize replaces
// every object without loading GL again.

#include "engine/rendercore/example/hello_world/TulHelloWorldExample.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherExternalResourceCache.h"
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherShaderCache.h"
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherSimple.h"
#include "engine/rendercore/example/resources/TulExampleResourceCache.h"
#include "engine/rendercore/example/scene/TulExampleScene.h"
#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "log/TulLog.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using Pixel = std::array<uint8_t, 4>;
// The corner is the middle of the 256-pixel view: 256 / 2 = 128.
constexpr int32_t kCorner = 128;  // the triangle's right angle, in window pixels
constexpr int32_t kLeg = 64;      // its legs
// The texture's 256 texels span one 64-pixel leg, so a square of 32 texels covers 64 · 32 / 256 =
// 8 pixels.
constexpr int32_t kSquare = 8;    // the checkerboard's squares on screen

// The example globals hold GL objects: they go before the context, and the provider the
// examples install is put back.
class HelloWorld : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // asked for here before GL is called without a context.
        if (HasFatalFailure()) return;
        mPreviousProvider = gShaderProviderCallbackPtr;
        glViewport(0, 0, kTulHelloWorldViewSize, kTulHelloWorldViewSize);
        // With depth test, blending and culling off, each drawn fragment reaches the colour buffer
        // unchanged, and the pixels read back are the shader's own output.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        Clear();
        // Both matrices start as the identity, so nothing set by an earlier test can move the
        // triangle.
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override {
        TulHelloWorldExample::ReleaseResources();
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    static void Clear() {
        // Alpha is cleared to zero while the drawn colours have alpha 255, so even a black drawn
        // pixel could be told from an untouched one.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pixel d pixels right and up of the right angle, inside a square's middle for
    // d = square × k + 4.
    static Pixel At(int32_t dx, int32_t dy) {
        return kivtest::ReadPixelRGBA(kCorner + dx, kCorner + dy);
    }
    // Compares the channels one by one with a small tolerance for rounding in the shader and the
    // frame buffer. The values are widened to int so that a failure prints numbers and not
    // characters.
    static void ExpectNear(const Pixel& pixel, const Pixel& expected, const std::string& where,
                           int tolerance = 3) {
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(pixel[c]) - int(expected[c])), tolerance)
                << where << ": channel " << c << " is " << int(pixel[c]) << ", expected "
                << int(expected[c]);
    }
    // Every square's middle inside the triangle in one colour, and points just outside
    // each edge cleared.
    static void ExpectTriangleOf(const Pixel& colour, const std::string& what) {
        // The limit keeps squares with i + j up to 6. Their middles satisfy x + y = 8 · (i + j) +
        // 8, at most 56, inside the hypotenuse at 64. A square with i + j = 7 has its middle
        // exactly on that edge, where coverage depends on the rasteriser. That leaves 28 squares.
        for (int32_t i = 0; i < kLeg / kSquare; ++i)
            for (int32_t j = 0; i + j < kLeg / kSquare - 1; ++j)
                ExpectNear(At(kSquare * i + 4, kSquare * j + 4), colour, what);
        ExpectOutsideCleared(what);
    }
    static void ExpectOutsideCleared(const std::string& what) {
        const Pixel cleared = {0, 0, 0, 0};
        // The points lie left of, below and diagonally off the right angle, past the end of each
        // leg, and beyond the hypotenuse, where 35 + 35 = 70 exceeds 64. Nothing is drawn there,
        // so the tolerance is zero.
        const int32_t outside[][2] = {{-3, 10},      {10, -3},      {-3, -3},
                                      {kLeg + 3, 2}, {2, kLeg + 3}, {kLeg / 2 + 3, kLeg / 2 + 3}};
        for (const auto& p : outside)
            ExpectNear(At(p[0], p[1]), cleared, what + " outside", 0);
    }

    KivResourceProviderCallback mPreviousProvider = nullptr;
};

TEST_F(HelloWorld, DrawsTheTriangleWithTheCheckerboardInEightPixelSquares) {
    TulHelloWorldExample::Initialize();
    TulHelloWorldExample::Render();
    for (int32_t i = 0; i < kLeg / kSquare; ++i)
        for (int32_t j = 0; i + j < kLeg / kSquare - 1; ++j) {
            // Square (0, 0) at the right angle is light and the parity of i + j alternates from
            // there. The pixel (29, 29) checked after the loop lies in square (3, 3), sum 6, so it
            // is light too.
            const uint8_t grey = (i + j) % 2 == 0 ? 200 : 10;
            ExpectNear(At(kSquare * i + 4, kSquare * j + 4), {grey, grey, grey, 255},
                       "square " + std::to_string(i) + ", " + std::to_string(j));
        }
    // The hypotenuse runs from (192, 128) to (128, 192).
    ExpectNear(At(kLeg / 2 - 3, kLeg / 2 - 3), {200, 200, 200, 255}, "below the hypotenuse", 3);
    ExpectOutsideCleared("textured");
    // Initialize leaves the sample provider installed, which is why the fixture must restore the
    // earlier one.
    EXPECT_EQ(gShaderProviderCallbackPtr, &ShaderProviderFunction);
    ExpectNoGLError();
}

TEST_F(HelloWorld, SimpleSwitcherPaintsRedAndShaderCacheSwitcherDeepBlue) {
    TulHelloWorldExample::Initialize();
    // This frame uploads the triangle into the geometry cacher. The renderers below share that
    // cacher and change just the switcher, so without it they would have no geometry to draw.
    TulHelloWorldExample::Render();
    // The expected blue is 0.9 · 255 = 229.5, which may be stored as 229 or 230; the tolerance
    // takes both.
    const struct {
        const char* what;
        boost::shared_ptr<TulIMaterialSwitcher> switcher;
        Pixel colour;
    } cases[] = {
        {"simple", TulHelloWorldExample::Objects().simpleSwitcher, {255, 0, 0, 255}},
        {"shader cache", TulHelloWorldExample::Objects().shaderCacheSwitcher, {0, 0, 230, 255}},
    };
    for (const auto& c : cases) {
        Clear();
        TulSceneRenderer renderer(TulHelloWorldExample::Objects().geometryCacher, c.switcher);
        renderer.WalkDisplayListTreeStreamGeometry(false, 4, nullptr);
        ExpectTriangleOf(c.colour, c.what);
    }

    // Released, the cache switcher builds its shader again on the next frame.
    TulHelloWorldExample::Objects().shaderCacheSwitcher->ReleaseCachedResources();
    EXPECT_EQ(TulHelloWorldExample::Objects().shaderCacheSwitcher->CurrentShader(), nullptr);
    Clear();
    // The temporary renderer lives until the end of the whole expression, so the walk has finished
    // before it is destroyed.
    TulSceneRenderer(TulHelloWorldExample::Objects().geometryCacher,
                     TulHelloWorldExample::Objects().shaderCacheSwitcher)
        .WalkDisplayListTreeStreamGeometry(false, 4, nullptr);
    EXPECT_NE(TulHelloWorldExample::Objects().shaderCacheSwitcher->CurrentShader(), nullptr);
    ExpectTriangleOf({0, 0, 230, 255}, "shader cache rebuilt");
    ExpectNoGLError();
}

TEST_F(HelloWorld, GeometryUploadsOnTheFirstTwoFramesOnly) {
    TulHelloWorldExample::Initialize();
    uint64_t pushed[4];
    for (uint64_t& bytes : pushed) {
        // The counter is a running total, so one frame's share is the difference between the
        // readings before and after Render.
        const uint64_t before = KivTotalBytesPushedToGeometryGPUMemory();
        TulHelloWorldExample::Render();
        bytes = KivTotalBytesPushedToGeometryGPUMemory() - before;
    }
    // Built, refreshed once as the example hashes settle, then untouched.
    EXPECT_GT(pushed[0], 0u);
    EXPECT_GT(pushed[1], 0u);
    EXPECT_EQ(pushed[2], 0u);
    EXPECT_EQ(pushed[3], 0u);
    // The second frame's upload refreshed the node it already had: a second cached node or mesh
    // would mean the refresh had added a copy.
    EXPECT_EQ(TulHelloWorldExample::Objects().geometryCacher->CachedNodeCount(), 1u);
    EXPECT_EQ(TulHelloWorldExample::Objects().scene->mGeometries->mMeshes.size(), 1u);
}

TEST_F(HelloWorld, SecondInitializeReplacesEveryObjectWithoutLoadingGLAgain) {
    TulHelloWorldExample::Initialize();
    TulHelloWorldExample::Render();
    // Weak pointers watch the old objects without keeping them alive; shared ones would make the
    // expiry check below fail by themselves.
    const boost::weak_ptr<const void> old[] = {TulHelloWorldExample::Objects().scene,
                                               TulHelloWorldExample::Objects().camera,
                                               TulHelloWorldExample::Objects().simpleSwitcher,
                                               TulHelloWorldExample::Objects().shaderCacheSwitcher,
                                               TulHelloWorldExample::Objects().resourceCache,
                                               TulHelloWorldExample::Objects().texturedSwitcher,
                                               TulHelloWorldExample::Objects().geometryCacher,
                                               TulHelloWorldExample::Objects().renderer};

    // Logging goes to stderr just around this one Initialize, so the captured text is its own. A
    // "GL Extension" line in it is taken as the sign that GL was loaded again.
    tulSetLogMode(kTulLogStdErr, "", nullptr);
    testing::internal::CaptureStderr();
    TulHelloWorldExample::Initialize();
    const std::string logged = testing::internal::GetCapturedStderr();
    tulSetLogMode(kTulLogOff, "", nullptr);
    EXPECT_EQ(logged.find("GL Extension"), std::string::npos) << logged;

    for (const auto& object : old)
        EXPECT_TRUE(object.expired());
    Clear();
    TulHelloWorldExample::Render();
    // The middle of square (0, 0) is light, so a single pixel shows that the new objects draw with
    // their texture.
    ExpectNear(At(4, 4), {200, 200, 200, 255}, "after the second initialisation");
}

TEST_F(HelloWorld, RenderWithoutObjectsDrawsNothing) {
    // Nothing has been initialised in this test, so releasing must cope with absent objects, and
    // the tear-down then does it a second time.
    TulHelloWorldExample::ReleaseResources();
    TulHelloWorldExample::Render();
    ExpectNear(At(4, 4), {0, 0, 0, 0}, "nothing drawn", 0);
    EXPECT_EQ(TulHelloWorldExample::Objects().renderer, nullptr);
}

TEST_F(HelloWorld, SwitchersAcceptEveryMaterialAndSetNoStateBeforeInitialising) {
    const auto camera = boost::make_shared<const TulCamera>();
    TulExampleMaterialSwitcherSimple simple(camera);
    TulExampleMaterialSwitcherShaderCache cached(camera);
    const auto resources = boost::make_shared<TulExampleResourceCache>();
    TulExampleMaterialSwitcherExternalResourceCache textured(camera, resources);
    // Starting with no program bound lets the query below show that neither building the switchers
    // nor switching materials makes one current.
    glUseProgram(0);
    for (TulIMaterialSwitcher* switcher :
         std::initializer_list<TulIMaterialSwitcher*>{&simple, &cached, &textured}) {
        // The material index is not checked against any range: -1 and 99 are accepted just like 0
        // and 1.
        for (int material : {-1, 0, 1, 99})
            EXPECT_TRUE(switcher->SwitchMaterial(material));
        EXPECT_TRUE(switcher->IsMaterialSwitchNeeded());
        EXPECT_FALSE(switcher->IsFlatShadingMode());
    }
    // The start value of -1 keeps a query that writes nothing from passing as program 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(simple.Program(), kInvalidGLName);

    // The textured switcher finds its texture in the resource cache it borrows.
    textured.InitializeShadingState();
    EXPECT_NE(textured.CurrentShader(), nullptr);
    EXPECT_NE(textured.Texture(), kInvalidGLName);
    // GL reports a name as a texture only after it has been bound once, so this asks for more than
    // a reserved name.
    EXPECT_EQ(glIsTexture(textured.Texture()), GL_TRUE);
    ASSERT_EQ(resources->TextureCache().Textures().size(), 1u);
    textured.InitializeShadingState();  // reused, not cached twice
    EXPECT_EQ(resources->TextureCache().Textures().size(), 1u);
    // The cache's GL objects are released before the error check, so an error raised while
    // deleting them is caught as well.
    resources->ReleaseCachedResources();
    glUseProgram(0);
    ExpectNoGLError();
}

}  // namespace
