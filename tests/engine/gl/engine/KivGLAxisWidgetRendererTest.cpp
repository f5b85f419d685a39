// The axis widget drawn by its renderer on the real context from a host widget scene of two
// named handle squares: handles in their material colours, hidden by the mask, highlighted
// larger and in the highlight colour, and in the face-ID pass in face-ID colours with the
// pick vectors written back into the block (checked against the closed form of the
// orthographic view).

#include "engine/gl/engine/KivGLAxisWidgetRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "base/math/KivProjections.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/KivAxisWidgetBlock.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/scene/DisplayListBuilder.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

constexpr int kPixels = rendertest::kTargetPixels;
constexpr float kHalfView = 4.0f;  // the orthographic view spans -4 to 4

// The host's widget scene: a square handle of half size h at (x, 0) per name.
struct WidgetScene {
    DisplayListBuilder builder;
    KivScene scene;
    void AddHandle(const char* name, float x, float h, float r, float g, float b) {
        KivMaterial* material = builder.AddMaterial();
        material->diffuse = {r, g, b};
        KivMesh* mesh = builder.NewMesh(2);
        std::snprintf(mesh->name, sizeof mesh->name, "%s", name);
        const float corners[4][2] = {{x - h, -h}, {x + h, -h}, {x - h, h}, {x + h, h}};
        for (int v = 0; v < 4; ++v) {
            mesh->vertices[v][0] = corners[v][0];
            mesh->vertices[v][1] = corners[v][1];
            mesh->vertices[v][2] = 0.0f;
        }
        const int triangles[2][3] = {{0, 1, 3}, {0, 3, 2}};
        for (int t = 0; t < 2; ++t) {
            mesh->faces[t].materialIndex = static_cast<int>(builder.List().materials.size()) - 1;
            for (int k = 0; k < 3; ++k)
                mesh->triangles[t][k] = mesh->faces[t].vertexIndices[k] = triangles[t][k];
        }
        mesh->untransformedBox = {x - h, x + h, x, -h, h, 0, 0, 0, 0};
        mesh->boundingBox = mesh->untransformedBox;
        builder.AddMesh(builder.Root(), mesh);
    }
};

int WindowX(float x) {
    return static_cast<int>((x + kHalfView) / (2 * kHalfView) * kPixels);
}

// Pixels of the middle row that are not background.
int CoveredAcross(const rendertest::OffscreenTarget& target) {
    int covered = 0;
    for (int x = 0; x < kPixels; ++x) {
        const std::array<uint8_t, 4> p = target.At(x, kPixels / 2);
        covered += (p[0] | p[1] | p[2]) != 0;
    }
    return covered;
}

}  // namespace

class AxisWidgetRenderer : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        if (HasFatalFailure()) return;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
        mScene = std::make_unique<rendertest::RendererScene>();
        mScene->AddSquare(0.5f, -5.0f, 0);
        mScene->Prepare();
        mWidget = std::make_unique<WidgetScene>();
        mWidget->AddHandle("kiv_widget_x_translate", 2.0f, 0.5f, 1, 0, 0);
        mWidget->AddHandle("kiv_widget_y_translate", -2.0f, 0.5f, 0, 1, 0);
        mBlock.axisWidgetList = &mWidget->builder.List();
        mBlock.axisWidgetScene = &mWidget->scene;
        mRenderer = std::make_unique<KivGLAxisWidgetRenderer>(nullptr, &mScene->renderer);
        mRenderer->mBlock = &mBlock;
        mTarget = std::make_unique<rendertest::OffscreenTarget>();
        gml::Matrix4f ortho;
        KivMakeSSEMatrixOrtho(ortho, -kHalfView, kHalfView, -kHalfView, kHalfView, -10, 10);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, ortho);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    }
    void TearDown() override {
        mRenderer->ReleaseGPUResources();
        mRenderer.reset();
        mTarget.reset();
        mScene.reset();
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivSetShaderSourceProvider(nullptr);
    }
    void Draw() {
        mTarget->Clear();
        mRenderer->DoRender();
    }

    std::unique_ptr<rendertest::RendererScene> mScene;
    std::unique_ptr<WidgetScene> mWidget;
    KivAxisWidgetBlock mBlock;
    std::unique_ptr<KivGLAxisWidgetRenderer> mRenderer;
    std::unique_ptr<rendertest::OffscreenTarget> mTarget;
};

TEST_F(AxisWidgetRenderer, HandlesShowInTheirColoursAndHideByTheMask) {
    Draw();
    const std::array<uint8_t, 4> x = mTarget->At(WindowX(2.0f), kPixels / 2);
    const std::array<uint8_t, 4> y = mTarget->At(WindowX(-2.0f), kPixels / 2);
    EXPECT_GT(x[0], 60);
    EXPECT_LT(x[1], 10);
    EXPECT_GT(y[1], 60);
    EXPECT_LT(y[0], 10);
    EXPECT_EQ(mTarget->At(WindowX(0.0f), kPixels / 2)[0], 0);
    EXPECT_EQ(CoveredAcross(*mTarget), 16);  // two handles of 8 pixels

    mBlock.hiddenHandles = 1u << kKivAxisWidgetXTranslate;
    Draw();
    EXPECT_EQ(mTarget->At(WindowX(2.0f), kPixels / 2)[0], 0);
    EXPECT_EQ(CoveredAcross(*mTarget), 8);
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, ActiveHandleDrawsLargerInTheHighlightColour) {
    mBlock.activeHandle = kKivAxisWidgetXTranslate;
    Draw();
    const std::array<uint8_t, 4> x = mTarget->At(WindowX(2.0f), kPixels / 2);
    EXPECT_GT(x[0], 60);
    EXPECT_GT(x[1], 60);  // yellow
    // 1.2 times its 8 pixels about its centre.
    EXPECT_NEAR(CoveredAcross(*mTarget), 8 + 9.6, 1.0);
    EXPECT_TRUE(mRenderer->NeedToHighlightAxisWidgetControl(kKivAxisWidgetXTranslate));
    EXPECT_FALSE(mRenderer->NeedToHighlightAxisWidgetControl(kKivAxisWidgetYTranslate));
    mRenderer->AddExtraAxisWidgetHandleToHighlight(kKivAxisWidgetYTranslate);
    mRenderer->AddExtraAxisWidgetHandleToHighlight(kKivAxisWidgetYTranslate);
    EXPECT_EQ(mRenderer->mExtraHighlights.size(), 1u);
    EXPECT_TRUE(mRenderer->NeedToHighlightAxisWidgetControl(kKivAxisWidgetYTranslate));
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, FaceIDPassDrawsFaceIDsLargerAndWritesPickVectors) {
    mScene->host.record->state.settings.faceStyle = 64;
    Draw();
    // Every handle 1.3 times as large: two handles of 10.4 pixels.
    EXPECT_NEAR(CoveredAcross(*mTarget), 2 * 10.4, 1.5);
    const std::array<uint8_t, 4> x = mTarget->At(WindowX(2.0f), kPixels / 2);
    const uint32_t code = (uint32_t{x[0]} << 16) | (uint32_t{x[1]} << 8) | x[2];
    EXPECT_GE(code, 20000u);
    EXPECT_LT(code, 20004u);
    // 256 units along x span 256 / 8 × 64 pixels.
    EXPECT_NEAR(mBlock.screenAxes[0][0], 2048.0f, 0.5f);
    EXPECT_NEAR(mBlock.screenAxes[0][1], 0.0f, 0.5f);
    EXPECT_NEAR(mBlock.screenAxes[1][1], 2048.0f, 0.5f);
    // The x and y rings are seen edge-on and get drag directions; the z ring is face-on.
    EXPECT_NEAR(mBlock.rotationDragDirections[0][1], 32.0f, 1e-3f);
    EXPECT_NEAR(mBlock.rotationDragDirections[1][0], -32.0f, 1e-3f);
    for (float v : mBlock.rotationDragDirections[2])
        EXPECT_EQ(v, 0.0f);
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, PlainModeDrawsThreeAxesAndNoHandles) {
    mBlock.flags = KivAxisWidgetFlags::PlainAxesA | KivAxisWidgetFlags::PlainAxesB;
    Draw();
    // The x axis runs right from the centre in red; the handles are not drawn.
    const std::array<uint8_t, 4> onAxis = mTarget->At(kPixels / 2 + 20, kPixels / 2);
    EXPECT_GT(onAxis[0], 100);
    EXPECT_EQ(mTarget->At(WindowX(-2.0f), kPixels / 2 + 8)[1], 0);
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, OverlayRoadShowsTheOffscreenWidgetAtTheOrigin) {
    // The host's offscreen buffer.
    rendertest::OffscreenTarget offscreen(128);
    GLint framebuffer = 0, texture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
    KivPelagoOffscreenBuffer buffer{static_cast<uint32_t>(texture),
                                    static_cast<uint32_t>(framebuffer), 0, 128, 128};
    mTarget = std::make_unique<rendertest::OffscreenTarget>();

    KivOverlayProjectionState state;
    gml::Matrix4f view;
    KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0), gml::Direction(0, 1, 0));
    gml::Matrix4f projection;
    KivMakeSSEMatrixPerspective(projection, 40.0f, 1.0f, 0.1f, 100.0f);
    state.fViewMatrix = view;
    state.fInverseViewMatrix = gml::Inverse(view);
    state.fProjectionViewMatrix = projection * view;
    state.fInverseProjectionViewMatrix = gml::Inverse(state.fProjectionViewMatrix);
    state.fViewport[2] = state.fViewport[3] = kPixels;
    state.fOverlaySettings.axisWidget = mBlock;
    state.fOverlaySettings.offscreenBuffer = &buffer;
    state.fOverlaySettings.axisWidgetSize = 1.0f;
    state.fOverlaySettings.deviceScale = 0.25f;  // 128 × 0.25: a 32-pixel square
    mWidget->scene.boundingBox = {-2.5f, 2.5f, 0, -2.5f, 2.5f, 0, -1, 1, 0};

    gml::Matrix4f at = gml::Matrix4f::Identity();
    at.col[3] = gml::Point(0.5f, 0, 0);
    mTarget->Clear();
    KivRenderAxisWidgetAsPartOfOverlay(mRenderer.get(), state, nullptr, 0, false, at, 0);
    const gml::Vector4f window =
        KivProjectIntoBufferSpace(state.fProjectionViewMatrix, state.fViewport, at.col[3]);
    EXPECT_NEAR(state.fOverlaySettings.axisWidget.originWindow[0], window.x(), 1e-3f);
    EXPECT_NEAR(state.fOverlaySettings.axisWidget.originWindow[1], window.y(), 1e-3f);
    // The two handles sit at ±2 of the ±2.6 box, so across the 32 pixels at ±12.3.
    const int row = static_cast<int>(window.y());
    int left = kPixels, right = -1;
    for (int x = 0; x < kPixels; ++x) {
        const std::array<uint8_t, 4> p = mTarget->At(x, row);
        if ((p[0] | p[1] | p[2]) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
    }
    ASSERT_LE(left, right);
    EXPECT_NEAR(0.5f * (left + right + 1), window.x(), 1.5f);
    EXPECT_NEAR(right + 1 - left, 32.0f * (2.5f / 2.675f), 2.0f);
    // The red x handle on the right, the green y handle on the left.
    EXPECT_GT(mTarget->At(right - 1, row)[0], mTarget->At(right - 1, row)[1]);
    EXPECT_GT(mTarget->At(left + 1, row)[1], mTarget->At(left + 1, row)[0]);
    // Without a widget scene nothing is drawn.
    state.fOverlaySettings.axisWidget.axisWidgetScene = nullptr;
    state.fOverlaySettings.axisWidget.originWindow[0] = -1;
    KivRenderAxisWidgetAsPartOfOverlay(mRenderer.get(), state, nullptr, 0, false, at, 0);
    EXPECT_EQ(state.fOverlaySettings.axisWidget.originWindow[0], -1);
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, HoveredCagePartsHighlightTheirHandles) {
    struct Case {
        int32_t hovered;
        std::set<KivAxisWidgetHandleType> handles;
    };
    const Case cases[] = {
        {98, {kKivAxisWidgetXTranslate, kKivAxisWidgetYTranslate}},
        {80, {kKivAxisWidgetZTranslate}},
        {95, {kKivAxisWidgetXRotate}},
        {115, {kKivAxisWidgetZRotate}},
        {79, {}},
        {116, {}},
    };
    for (const Case& c : cases) {
        mRenderer->ClearExtraAxisWidgetHandlesToHighlight();
        KivAddAxisWidgetHighlightsForHoveredType(*mRenderer, c.hovered);
        EXPECT_EQ(mRenderer->mExtraHighlights, c.handles) << "hovered " << c.hovered;
    }
}

TEST_F(AxisWidgetRenderer, CentreAxisRunsThroughTheBoxAndNotForBadDirections) {
    // Centred half a pixel up, in the middle of row 32.
    const KivBoundingBox box = {-1, 1, 0, -0.9375f, 1.0625f, 0.0625f, -1, 1, 0};
    const float alongX[4] = {1, 0, 0, 0};
    mTarget->Clear();
    DrawCenterSceneAxis(box, alongX, gml::Vector4f(1, 1, 1, 1));
    // 1.5 diagonals (5.2) to each side cross the whole ±4 view.
    EXPECT_EQ(CoveredAcross(*mTarget), kPixels);
    const float bad[4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    mTarget->Clear();
    DrawCenterSceneAxis(box, bad, gml::Vector4f(1, 1, 1, 1));
    EXPECT_EQ(CoveredAcross(*mTarget), 0);
    ExpectNoGLError();
}

TEST_F(AxisWidgetRenderer, HighlightedRotationHandleShowsItsRingAndAngleSectors) {
    // The x rotation handle sets the rings' radius: its distance from the widget's origin.
    mWidget->AddHandle("kiv_widget_x_rotate", 2.5f, 0.25f, 0, 0, 1);
    mBlock.activeHandle = kKivAxisWidgetYRotate;  // its ring lies in the view plane
    mBlock.rotationAngles[0] = 90.0f;
    Draw();
    EXPECT_NEAR(mRenderer->mRingRadius, 2.5f, 1e-5f);
    const auto window = [](float v) { return static_cast<int>((v + kHalfView) / 8.0f * kPixels); };
    // On the ring straight above the origin: the ring's yellow.
    const std::array<uint8_t, 4> ring = mTarget->At(window(0.0f), window(2.5f));
    EXPECT_GT(ring[0], 150);
    EXPECT_GT(ring[1], 150);
    EXPECT_LT(ring[2], 60);
    // The ring's frame is turned a quarter about z, so the 90-degree sector covers the second
    // quarter in translucent blue, and nothing else.
    EXPECT_GT(mTarget->At(window(-0.9f), window(0.9f))[2], 80);
    EXPECT_EQ(mTarget->At(window(0.9f), window(0.9f))[2], 0);
    EXPECT_EQ(mTarget->At(window(-0.9f), window(-0.9f))[2], 0);
    ExpectNoGLError();
}
