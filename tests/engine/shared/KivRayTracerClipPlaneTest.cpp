/*
 * Checks how a clip plane and the render state's cross-section switch become a clipper on the ray
 * tracer's scene. UpdateClipPlane hands the plane over and records it in the bridge;
 * ClippingPlaneChanged then compares a plane with that record, so its answer depends on the last
 * update. The tests look at the clipper, the scene's own switch, the recorded values and the log.
 */
#include <gtest/gtest.h>

#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/transformers/QuorIClipper.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"

namespace {

class ClipProbe : public BridgeProbe {
  public:
    using KivRayTracer::fClipPlaneEquation;
    using KivRayTracer::fClipPlaneFlipped;

    explicit ClipProbe(bool preview = false) : mPreview(preview) {
        mpScene = mpContext->createScene();
        fRenderStatePtr = &state;
    }
    // Lets one probe type take both paths, with the answer fixed at construction.
    bool IsMaterialPreview() const override { return mPreview; }

    // Reads the scene's own switch, which is separate from whether the bridge holds a clipper; the
    // tests check both.
    bool SceneClips() {
        bool on = false;
        mpScene->getParam("Clipping Plane", &on);
        return on;
    }
    // Call this only while mpClipper is set, as it is dereferenced. The vector must already hold
    // four floats, because getParam receives a bare pointer to write through.
    std::vector<float> ClipperEquation() {
        std::vector<float> values(4, 0.0f);
        mpClipper->getParam("Plane Equation", values.data());
        return values;
    }

    RenderState state{kKivBlankRecord};

  private:
    bool mPreview;
};

// Also switches the plane on, so a test that needs a disabled plane must set the fields itself.
void SetPlane(KivClipPlane& plane, float a, float b, float c, float d) {
    plane.fEnabled = true;
    plane.fEquation[0] = a;
    plane.fEquation[1] = b;
    plane.fEquation[2] = c;
    plane.fEquation[3] = d;
}

}  // namespace

TEST(KivRayTracerClipPlane, ActiveCrossSectionHandsTheEquationToTheScene) {
    ClipProbe bridge;
    bridge.state.crossSection.on = 1;
    KivClipPlane plane;
    SetPlane(plane, 0.0f, 0.0f, 1.0f, -2.0f);
    LogCapture log;
    bridge.UpdateClipPlane(plane);

    ASSERT_TRUE(bridge.mpClipper);
    EXPECT_EQ(bridge.ClipperEquation(), (std::vector<float>{0.0f, 0.0f, 1.0f, -2.0f}));
    EXPECT_EQ(bridge.mpScene->getClipper().get(), bridge.mpClipper.get());
    EXPECT_TRUE(bridge.SceneClips());
    EXPECT_TRUE(
        log.Contains("\tQUOR: Clip plane enabled - passed clip plane equation ABCD = "
                     "0.000000 0.000000 1.000000 -2.000000\n"));
    EXPECT_TRUE(bridge.fClipPlaneEnabled);
    EXPECT_FALSE(bridge.ClippingPlaneChanged(plane));

    // The next render with the same plane keeps the clipper object.
    Quor::IClipper* first = bridge.mpClipper.get();
    bridge.UpdateClipPlane(plane);
    EXPECT_EQ(bridge.mpClipper.get(), first);
}

TEST(KivRayTracerClipPlane, CrossSectionSwitchedOffDropsTheClipperButRecordsThePlane) {
    ClipProbe bridge;
    bridge.state.crossSection.on = 1;
    KivClipPlane plane;
    SetPlane(plane, 1.0f, 0.0f, 0.0f, 0.5f);
    bridge.UpdateClipPlane(plane);
    ASSERT_TRUE(bridge.SceneClips());

    // The clipper has to exist first, hence the update with the switch on; otherwise there would
    // be nothing to drop.
    bridge.state.crossSection.on = 0;
    LogCapture log;
    bridge.UpdateClipPlane(plane);
    EXPECT_FALSE(bridge.mpClipper);
    EXPECT_FALSE(bridge.SceneClips());
    // This flag follows the plane's own fEnabled, not the cross-section switch, so it stays true
    // although nothing is clipped.
    EXPECT_TRUE(bridge.fClipPlaneEnabled);
    EXPECT_TRUE(log.Contains("\tQUOR: Clip plane disabled."));
    EXPECT_TRUE(log.Contains("\tQUOR: Disabling QUORscene clipper...\n"));
    // The equation handed over last is kept while clipping is off.
    EXPECT_EQ(bridge.fClipPlaneEquation[3], 0.5f);
}

TEST(KivRayTracerClipPlane, MaterialPreviewIsNeverClipped) {
    ClipProbe bridge(true);
    // The switch and the plane are both on, so the preview is the one thing left that can prevent
    // clipping.
    bridge.state.crossSection.on = 1;
    KivClipPlane plane;
    SetPlane(plane, 0.0f, 1.0f, 0.0f, 0.0f);
    bridge.UpdateClipPlane(plane);
    EXPECT_FALSE(bridge.mpClipper);
    EXPECT_FALSE(bridge.SceneClips());
    // Unlike the switched-off cross section, a preview does not even record the plane as enabled.
    EXPECT_FALSE(bridge.fClipPlaneEnabled);
}

TEST(KivRayTracerClipPlane, FlipIsAChangeUntilTheNegatedPlaneIsHandedOver) {
    ClipProbe bridge;
    bridge.state.crossSection.on = 1;
    KivClipPlane plane;
    SetPlane(plane, 0.0f, 0.0f, 1.0f, -2.0f);
    bridge.UpdateClipPlane(plane);
    ASSERT_FALSE(bridge.ClippingPlaneChanged(plane));

    plane.Flip();
    EXPECT_TRUE(bridge.ClippingPlaneChanged(plane));
    // The flag is already true although UpdateClipPlane has not yet been given the flipped plane.
    EXPECT_TRUE(bridge.fClipPlaneFlipped);
    // The stored equation is still the unflipped one.
    EXPECT_TRUE(bridge.ClippingPlaneChanged(plane));

    bridge.UpdateClipPlane(plane);
    // Negating (0, 0, 1, -2) yields negative zeros, but -0.0f equals 0.0f, so the comparison does
    // not depend on their sign.
    EXPECT_EQ(bridge.ClipperEquation(), (std::vector<float>{-0.0f, -0.0f, -1.0f, 2.0f}));
    EXPECT_FALSE(bridge.ClippingPlaneChanged(plane));
}

TEST(KivRayTracerClipPlane, ChangeTestComparesSwitchesThenCoefficients) {
    ClipProbe bridge;
    // A new bridge matches a default plane, so nothing counts as changed before the first update.
    KivClipPlane plane;  // off, (1, 0, 0, 0)
    EXPECT_FALSE(bridge.ClippingPlaneChanged(plane));
    plane.fEquation[3] = 4.0f;  // a disabled plane's coefficients do not count
    EXPECT_FALSE(bridge.ClippingPlaneChanged(plane));
    plane.fEnabled = true;
    EXPECT_TRUE(bridge.ClippingPlaneChanged(plane));
}
