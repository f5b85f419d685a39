// The cross-section plane through the scene renderer: a pass keeps exactly the side the
// plane keeps, the flipped plane draws the other half in the second side's own mode, and the
// avatar draws where the plane lies, only in passes that make a picture.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

// A lit square of half size 1.5 at z = 0 under the kit's orthographic camera (4 units over
// 64 pixels: x = 0 is the column boundary 32), cut by the plane x = 0 of an X cross section
// over the box ±1, which keeps x ≤ 0.
class RendererClipPlane : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        if (HasFatalFailure()) return;
        scene.host.AddMaterial();
        scene.AddSquare(1.5f, 0.0f, 0);
        scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
        scene.Prepare();
        KivCrossSection& record = scene.host.record->state.crossSection;
        record.axis = KivCrossSectionAxis::X;
        record.on = 1;
        record.avatarColor = {0.0f, 0.0f, 1.0f};
        record.avatarOpacity = 0.25f;
        record.showAvatar = 1;
        box = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
        scene.renderer.BindCrossSectionInputs(&record, &box, &box);
        int error = -1;
        scene.renderer.UpdateClipPlane(error);
        EXPECT_EQ(error, 0);
    }

    static bool Drawn(const std::array<uint8_t, 4>& p) { return p[0] + p[1] + p[2] > 0; }

    RendererScene scene;
    KivBoundingBox box{};
};

}  // namespace

TEST_F(RendererClipPlane, PassKeepsTheNegativeEndAndTheFlippedPlaneTheOtherInItsOwnMode) {
    OffscreenTarget target;
    KivClipPlane& plane = scene.renderer.GetClipPlane();
    ASSERT_TRUE(plane.fEnabled);
    EXPECT_NEAR(plane.fEquation[0], -1.0f, 1e-6f);
    // Switching the cross section on asked the cache for new shaders.
    EXPECT_TRUE(scene.cacher.fRecompileAllShaders);

    EXPECT_EQ(scene.Draw(rendertest::SolidFacesMode()), 0);
    for (const int y : {12, 32, 52}) {
        EXPECT_TRUE(Drawn(target.At(12, y)));
        EXPECT_TRUE(Drawn(target.At(30, y)));
        EXPECT_FALSE(Drawn(target.At(34, y)));
        EXPECT_FALSE(Drawn(target.At(52, y)));
    }
    const auto first = target.At(20, 32);

    // The second side: the flipped plane, drawn unlit in red.
    scene.renderer.FlipClipPlane();
    KivRenderMode red = rendertest::SolidFacesMode(KivRenderStyle::ConstantColor);
    red.fLit = false;
    red.fColor[0] = 1.0f;
    red.fColor[1] = red.fColor[2] = 0.0f;
    EXPECT_EQ(scene.Draw(red), 0);
    scene.renderer.FlipClipPlane();
    EXPECT_FALSE(plane.fFlipped);
    rendertest::KeepPNG("cross_section_two_sides.png", target.Pixels(), rendertest::kTargetPixels);
    for (const int y : {12, 32, 52}) {
        EXPECT_EQ(target.At(20, y), first);
        const auto second = target.At(44, y);
        EXPECT_EQ(second[0], 255);
        EXPECT_EQ(second[1], 0);
    }
    ExpectNoGLError();
}

TEST_F(RendererClipPlane, AvatarDrawsWhereThePlaneLiesInPicturePassesOnly) {
    OffscreenTarget target;
    RenderState& state = scene.host.record->state;
    // The avatar is the square of half the scene box's diagonal (√3) in the plane x = 0,
    // seen edge-on by the camera looking down -z: turn the plane to face the camera.
    state.crossSection.axis = KivCrossSectionAxis::Z;
    int error = -1;
    scene.renderer.UpdateClipPlane(error);

    struct Case {
        uint64_t style;
        uint8_t visibleUnlit;
        KivTextureSpaceMode space;
        bool drawn;
    };
    const Case cases[] = {
        {KivFaceStyle::Smooth, 1, KivTextureSpaceMode::CameraView, true},
        {KivFaceStyle::FaceIDs, 1, KivTextureSpaceMode::CameraView, false},
        {KivFaceStyle::UnlitTexture, 0, KivTextureSpaceMode::CameraView, false},
        {KivFaceStyle::UnlitTexture, 1, KivTextureSpaceMode::CameraView, true},
        {KivFaceStyle::Smooth, 1, KivTextureSpaceMode::TextureSpace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style * 10 + c.visibleUnlit);
        state.settings.faceStyle = c.style;
        state.settings.unlitTextureVisible = c.visibleUnlit;
        state.settings.textureSpaceMode = c.space;
        target.Clear();
        scene.renderer.DrawClipPlaneAvatar(false, false, true);
        // Blue at the square root of the opacity, added over transparent black.
        const auto centre = target.At(32, 32);
        if (c.drawn) {
            EXPECT_NEAR(centre[2], 128, 2);
            EXPECT_NEAR(centre[3], 128, 2);
        } else {
            EXPECT_EQ(centre[2], 0);
        }
        // The corners of the view lie beyond the avatar's √3 half size.
        EXPECT_EQ(target.At(1, 1)[2], 0);
    }
    state.crossSection.on = 0;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    state.settings.textureSpaceMode = KivTextureSpaceMode::CameraView;
    target.Clear();
    scene.renderer.DrawClipPlaneAvatar(false, false, false);
    EXPECT_EQ(target.At(32, 32)[2], 0);
    RCONTEXT()->DisableBlending();
    ExpectNoGLError();
}

TEST_F(RendererClipPlane, SectionRendersKeepTheEyeSpaceEquation) {
    KivClipPlane& plane = scene.renderer.GetClipPlane();
    const gml::Vector4f kept(1.0f, 2.0f, 3.0f, 4.0f);
    plane.SetSSEEyeSpaceClipPlaneEquation(kept);
    scene.renderer.fBound.fSectionRenderFlag = true;
    scene.renderer.ActivateClipPlane(nullptr, false);
    gml::Vector4f eye;
    plane.GetSSEEyeSpaceClipPlaneEquation(eye);
    EXPECT_EQ(eye, kept);
    scene.renderer.fBound.fSectionRenderFlag = false;
    // Under the identity the eye-space plane is the model-space one.
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    scene.renderer.ActivateClipPlane(&identity, false);
    plane.GetSSEEyeSpaceClipPlaneEquation(eye);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(eye[k], plane.fEquation[k]);
}
