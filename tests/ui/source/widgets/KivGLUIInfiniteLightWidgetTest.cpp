// The selected infinite light widget records the window rectangle of its sphere for picking;
// the icons of unselected lights: a light outside the view gets an icon on the border on its
// own side and a type-23 state carrying its record, a spot or point light in view gets none,
// icons of one frame keep clear of each other, and the icon image follows kind and brightness.

#include "ui/source/widgets/KivGLUIInfiniteLightWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math/KivSSEMatrix.h"
#include "opengl_core/KivGLNames.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "tests/ui/source/widgets/LightWidgetKit.h"
#include "tests/ui/source/widgets/WidgetSceneServicesKit.h"
#include "ui/source/widgets/InfiniteLightWidgetColorScheme.h"

namespace {

KivLight LightAt(KivLightKind kind, const gml::Vector4f& position, const char* name) {
    KivLight light;
    std::snprintf(light.list.name, sizeof(light.list.name), "%s", name);
    light.kind = kind;
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m.col[3] = position;
    KivConvertSSEMatrixToLegacyKivMatrix(light.orientation, m);
    return light;
}

}  // namespace

class LightIconGL : public LightWidgetGL {
  protected:
    static constexpr float kIconLayoutPixels = 16.0f;
    static constexpr float kIconPixels = kIconLayoutPixels * 0.75f;

    void SetUp() override {
        LightWidgetGL::SetUp();
        if (HasFatalFailure()) return;
        UseCameraInState(false);
        mScheme.mUnselectedIconPixelSize = kIconLayoutPixels;
        mScheme.mUnselectedIconColor = gml::Vector4f(0, 0, 60.0f / 255.0f, 1);
        mWidget = std::make_unique<KivUnselectedInfiniteLightWidget>();
        mWidget->mProjectionState = &mState;
        mWidget->mPlacementList = &mPlacements;
        mRenderState->settings.faceStyle = KivFaceStyle::FaceIDs;
    }
    void TearDown() override {
        mWidget->ReleaseGPUResources();
        LightWidgetGL::TearDown();
    }
    void Prepare(const KivLight& light) {
        KivScopedCanvasControlRecording recording;
        mWidget->PrepareUnselectedInfiniteLightWidget(mWidget->mFaceIDLineCache,
                                                      mWidget->mFaceIDTriangleCache, &light,
                                                      mScheme, mRenderState.get(), 0, false);
    }

    InfiniteLightWidgetColorScheme mScheme;
    std::unique_ptr<RenderState> mRenderState = std::make_unique<RenderState>();
    std::unique_ptr<KivUnselectedInfiniteLightWidget> mWidget;
    std::vector<ScreenPos> mPlacements;
};

// Window pixels, y up: the inset border lies half an icon inside the 96 × 64 view.
TEST_F(LightIconGL, OffScreenLightGetsABorderIconOnItsOwnSide) {
    const float half = kIconPixels / 2.0f;
    const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    const struct {
        const char* name;
        KivLightKind kind;
        gml::Vector4f position;
        float x, y;  // the icon's window position
    } cases[] = {
        {"left", KivLightKind::Point, gml::Point(-10, 0, 0), half, cy},
        {"right", KivLightKind::Spot, gml::Point(10, 0, 0), kWidth - half, cy},
        {"above", KivLightKind::Point, gml::Point(0, 10, 0), cx, kHeight - half},
        {"below", KivLightKind::Spot, gml::Point(0, -10, 1), cx, half},
        // An infinite light along the view axis: straight up from the view's centre.
        {"infinite along the view", KivLightKind::Infinite, gml::Point(0, 0, 0), cx,
         kHeight - half},
    };
    for (const auto& c : cases) {
        mPlacements.clear();
        mStates = std::make_unique<kivtest::RecordedStates>();
        mState.fCanvasControlStates = mStates->Array();
        KivLight light = LightAt(c.kind, c.position, c.name);
        light.color[0] = 0.9f;
        Prepare(light);
        ASSERT_EQ(mPlacements.size(), 1u) << c.name;
        EXPECT_NEAR(mPlacements[0].x, c.x, 1.0f) << c.name;
        EXPECT_NEAR(mPlacements[0].y, c.y, 1.0f) << c.name;

        const auto icons = mStates->OfType(KivCanvasControlType::LightIcon);
        ASSERT_EQ(icons.size(), 1u) << c.name;
        const KivCanvasControlState& entry = *icons[0];
        EXPECT_EQ(entry.code, 60u);
        for (float plane : entry.plane)
            EXPECT_EQ(plane, 0.0f);
        EXPECT_STREQ(entry.light.list.name, c.name);
        EXPECT_EQ(entry.light.kind, c.kind);
        EXPECT_EQ(entry.light.list.next, nullptr);
        EXPECT_FLOAT_EQ(entry.light.color[0], 0.9f);

        // The icon disc is drawn there, in its code.
        Clear();
        mWidget->DrawLightWidgetFaceIDs();
        const std::vector<uint8_t> image = Read();
        EXPECT_EQ(kivtest::CodeAt(image, kWidth, static_cast<int>(c.x), static_cast<int>(c.y)), 60u)
            << c.name;
    }
}

TEST_F(LightIconGL, LightInViewOrImageBasedGetsNoIcon) {
    const KivLight cases[] = {
        LightAt(KivLightKind::Point, gml::Point(0.5f, 0.2f, 0), "in view"),
        LightAt(KivLightKind::Spot, gml::Point(-1.0f, 0.5f, 1), "spot in view"),
        LightAt(KivLightKind::ImageBased, gml::Point(0, 0, 0), "image-based"),
    };
    for (const KivLight& light : cases) {
        Prepare(light);
        EXPECT_TRUE(mPlacements.empty()) << light.list.name;
        EXPECT_EQ(mStates->Count(), 0u) << light.list.name;
    }
    mWidget->mPlacementList = nullptr;  // without a placement list nothing is made
    Prepare(LightAt(KivLightKind::Point, gml::Point(-10, 0, 0), "no list"));
    EXPECT_EQ(mStates->Count(), 0u);
}

// Icons that would stand on one another turn about the view axis until they are half an icon
// apart; a crowd that fills every place still ends, each icon placed.
TEST_F(LightIconGL, IconsOfOneFrameKeepClearOfEachOther) {
    const KivLight light = LightAt(KivLightKind::Point, gml::Point(-10, 0, 0), "twin");
    Prepare(light);
    Prepare(light);
    ASSERT_EQ(mPlacements.size(), 2u);
    const float apart =
        std::hypot(mPlacements[1].x - mPlacements[0].x, mPlacements[1].y - mPlacements[0].y);
    EXPECT_GE(apart, kIconPixels / 2.0f);
    EXPECT_LT(apart, kIconPixels);  // the first clear place, not a far one

    for (int i = 0; i < 60; ++i)
        Prepare(light);
    EXPECT_EQ(mPlacements.size(), 62u);
    EXPECT_EQ(mStates->OfType(KivCanvasControlType::LightIcon).size(), 62u);
}

TEST(KivLightIconTest, ImageFollowsKindAndBrightness) {
    const struct {
        KivLightKind kind;
        float largest;
        const char* element;
        const char* image;
    } cases[] = {
        {KivLightKind::Spot, 0.39f, "light_icon_spot_dark", "SpotLightIcon_Dk.png"},
        {KivLightKind::Spot, 0.4f, "light_icon_spot", "SpotLightIcon.png"},
        {KivLightKind::Point, 0.1f, "light_icon_point_dark", "PointLightIcon_Dk.png"},
        {KivLightKind::Point, 1.0f, "light_icon_point", "PointLightIcon.png"},
        {KivLightKind::Infinite, 0.39f, "light_icon_infinite_dark", "DirectionalLightIcon_Dk.png"},
        {KivLightKind::Infinite, 0.7f, "light_icon_infinite", "DirectionalLightIcon.png"},
    };
    for (const auto& c : cases) {
        KivLight light;
        light.kind = c.kind;
        light.color[0] = 0.05f;
        light.color[1] = c.largest;  // the largest component decides, wherever it stands
        light.color[2] = 0.0f;
        const KivLightIconImage icon = KivLightIconImageFor(light);
        EXPECT_STREQ(icon.element, c.element);
        EXPECT_STREQ(icon.image, c.image);
    }
    KivLight imageBased;
    imageBased.kind = KivLightKind::ImageBased;
    EXPECT_EQ(KivLightIconImageFor(imageBased).element, nullptr);
}

namespace {

// Engine services that lend no extra buffer and count what they are asked.
class NoExtraBuffer : public KivIWidgetSceneServices {
  public:
    uint32_t ActivateTheReusableExtraBuffer(int32_t&) override {
        ++activations;
        return kInvalidGLName;
    }
    void DeactivateTheReusableExtraBuffer() override {}
    bool ReusableExtraBufferSize(int32_t&, int32_t&) const override { return false; }
    uint32_t CachedIBLTextureID() const override { return kInvalidGLName; }
    const RenderState* EngineRenderState() const override { return nullptr; }
    void DrawInfiniteLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                      const boost::shared_ptr<TulCamera>&, RenderState&,
                                      KivDisplayList*,
                                      const boost::shared_ptr<TulISceneDataSource>&) override {
        ++sceneDraws;
    }
    void DrawImageBasedLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                        const boost::shared_ptr<TulCamera>&, const gml::Matrix4f&,
                                        KivDisplayList*,
                                        const boost::shared_ptr<TulISceneDataSource>&) override {
        ++sceneDraws;
    }
    int activations = 0;
    int sceneDraws = 0;
};

}  // namespace

// A widget scene of one mesh placement in a box of side 400 about (10, 20, 30).
class InfiniteLightWidgetGL : public LightWidgetGL {
  protected:
    void SetUp() override {
        LightWidgetGL::SetUp();
        if (HasFatalFailure()) return;
        UseCameraInState(false);
        mScene->boundingBox = {-190, 210, 10, -180, 220, 20, -170, 230, 30};
        std::snprintf(mMesh->name, sizeof(mMesh->name), "Ball");
        mNode.kind = KivNodeKind::Mesh;
        mNode.mesh = mMesh.get();
        mList.root = &mNode;
        mWidget = std::make_unique<KivInfiniteLightWidget>();
        mWidget->mProjectionState = &mState;
        mWidget->mWidgetScene = mScene.get();
        mWidget->mWidgetDisplayList = &mList;
        mWidget->mSceneServices = &mServices;
        mLight = LightAt(KivLightKind::Infinite, gml::Point(0, 0, 0), "Sun");
        mWidget->mLight = &mLight;
    }
    void TearDown() override {
        mWidget->ReleaseGPUResources();
        // The registered widget scene holds data sources over this fixture's mesh.
        DestroyEngineScene(kKivInfiniteLightWidgetSceneName);
        LightWidgetGL::TearDown();
    }
    void DrawBothPasses() {
        KivScopedCanvasControlRecording recording;
        mWidget->DrawLightWidget(false, nullptr);
        mWidget->DrawLightWidgetFaceIDs(nullptr);
    }

    std::unique_ptr<KivScene> mScene = std::make_unique<KivScene>();
    std::unique_ptr<KivMesh> mMesh = std::make_unique<KivMesh>();
    KivDisplayListNode mNode;
    KivDisplayList mList;
    NoExtraBuffer mServices;
    KivLight mLight;
    std::unique_ptr<KivInfiniteLightWidget> mWidget;
};

TEST_F(InfiniteLightWidgetGL, SceneWithoutASphereNeverDrawsAndIsSearchedAgain) {
    DrawBothPasses();
    EXPECT_FALSE(mWidget->mProperties.analysed);
    EXPECT_EQ(mStates->Count(), 0u);
    EXPECT_EQ(mServices.activations, 0);

    std::snprintf(mMesh->name, sizeof(mMesh->name), "WidgetSphere01");
    DrawBothPasses();
    EXPECT_TRUE(mWidget->mProperties.analysed);
    EXPECT_FLOAT_EQ(mWidget->mProperties.centre[1], 20.0f);
    EXPECT_FLOAT_EQ(mWidget->mProperties.radius, 150.0f);
    // No extra buffer: the visible pass stops there; the face-ID pass still records.
    EXPECT_EQ(mServices.activations, 1);
    EXPECT_EQ(mServices.sceneDraws, 0);
    EXPECT_EQ(mStates->Count(), 1u);
}

// The face-ID pass draws no pixel and records one type-24 state without a code whose plane
// slot holds the sphere's square on screen: centred in the view, as wide as high, inside it.
TEST_F(InfiniteLightWidgetGL, FaceIDPassRecordsOnlyTheSpheresWindowRectangle) {
    std::snprintf(mMesh->name, sizeof(mMesh->name), "Sphere");
    Clear();
    {
        KivScopedCanvasControlRecording recording;
        mWidget->DrawLightWidgetFaceIDs(nullptr);
    }
    EXPECT_TRUE(kivtest::CoveredBox(Read(), kWidth, kHeight).Empty());
    EXPECT_EQ(mServices.activations, 0);
    ASSERT_EQ(mStates->Count(), 1u);
    const KivCanvasControlState& entry = (*mStates)[0];
    EXPECT_EQ(entry.type, static_cast<int32_t>(KivCanvasControlType::InfiniteLightWidget));
    EXPECT_EQ(entry.code, 0u);
    const float xMin = entry.plane[0], xMax = entry.plane[1];
    const float yMin = entry.plane[2], yMax = entry.plane[3];
    EXPECT_NEAR((xMin + xMax) / 2.0f, kWidth / 2.0f, 1.0f);
    EXPECT_NEAR((yMin + yMax) / 2.0f, kHeight / 2.0f, 1.0f);
    EXPECT_GT(xMax - xMin, 4.0f);
    EXPECT_NEAR(xMax - xMin, yMax - yMin, 0.5f);
    EXPECT_LT(yMax - yMin, static_cast<float>(kHeight));
}

// The visible pass lays the extra buffer over the whole view at full opacity, the part the
// view uses (its texture coordinates scaled to the buffer), and gives the buffer back.
TEST_F(InfiniteLightWidgetGL, VisiblePassLaysTheWidgetSceneOverTheView) {
    std::snprintf(mMesh->name, sizeof(mMesh->name), "Sphere");
    kivtest::LendingSceneServices lending;
    mWidget->mSceneServices = &lending;
    Clear();
    {
        KivScopedCanvasControlRecording recording;
        mWidget->DrawLightWidget(false, nullptr);
    }
    EXPECT_EQ(lending.scenes, 1);
    EXPECT_EQ(lending.activations, lending.deactivations);
    const std::vector<uint8_t> image = Read();
    kivtest::KeepViewportPNG("infinite_widget.png", kWidth, kHeight);
    const kivtest::PixelBox box = kivtest::CoveredBox(image, kWidth, kHeight);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    EXPECT_NEAR(box.Width(), kWidth / 2, 1);
    EXPECT_NEAR(box.Height(), kHeight / 2, 1);
    EXPECT_EQ(image[(10 * kWidth + 10) * 4], 255);
    EXPECT_EQ(mStates->OfType(KivCanvasControlType::InfiniteLightWidget).size(), 1u);
}
