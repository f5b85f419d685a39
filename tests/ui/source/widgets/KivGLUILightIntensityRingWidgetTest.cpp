// The intensity ring and the 3D-scan stage rings on the real context: a half-done stage fills
// half its ring, points mapped through a type-25 state's matrix land on the ring's code, the
// value sector is rebuilt only past the threshold, and the state disk follows the stage.

#include "ui/source/widgets/KivGLUILightIntensityRingWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/math/KivSSEMatrix.h"
#include "tests/ui/source/widgets/LightWidgetKit.h"
#include "ui/source/widgets/Kiv3DScanProgressRings.h"
#include "ui/source/widgets/KivWidgetStyleSheets.h"

namespace {

// Tests the rings at three depths: the arithmetic of angles and buffer sizes, the elements a
// preparation builds, looked up by name, and the pixels and picking states a draw leaves behind. A
// single ring needs its projection state first, then a preparation with a style sheet, then the
// draw; the scan rings get all of this from one render call over an array of widgets. Preparation
// writes into the sheet it is given, so tests that prepare repeatedly hand it a scratch copy.
// Elements(false) holds the visible pass and Elements(true) the face-ID pass, and picking tests
// compare the recorded codes with the codes in the image.
constexpr float kPi = 3.14159265f;

// Colour bytes widened to int, so that a failed check prints them as numbers.
struct Rgba {
    int r, g, b, a;
};

// Takes the pixel that contains the point by rounding down, in rows of four-byte pixels. With a
// width of 300, the point (12.7, 3.2) is read at byte (3 × 300 + 12) × 4 = 3648. Nothing checks
// the range, so the point must lie inside the image.
Rgba PixelOf(const std::vector<uint8_t>& rgba, int width, float x, float y) {
    const auto ix = static_cast<int>(std::floor(x));
    const auto iy = static_cast<int>(std::floor(y));
    const uint8_t* p = &rgba[(static_cast<size_t>(iy) * width + ix) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A point of the ring's band, midway between its inner and outer circles, in design units.
gml::Vector4f BandPoint(const LightIntensityRingStyleSheet& sheet, float degrees) {
    // A quarter of the summed diameters is the mean of the two radii: diameters of 100 and 140
    // would give 60.
    const float radius = (sheet.mInnerDiameter + sheet.mOuterDiameter) / 4.0f;
    const float a = degrees * kPi / 180.0f;
    // The design square is 180 units wide, so its centre is (90, 90). Angles run counter-clockwise
    // from the right: 0 degrees gives (90 + radius, 90).
    return gml::Point(90.0f + radius * std::cos(a), 90.0f + radius * std::sin(a), 0.0f);
}

}  // namespace

TEST(KivLightIntensityRingTest, RotatorValuesAndAngles) {
    const float five = 5.0f, ninety = 90.0f, ten = 10.0f, minus = -45.0f;
    // The second argument is the value that stands for half a turn: 5 / 10 × 180 = 90 degrees.
    EXPECT_FLOAT_EQ(KivLightIntensityRotatorValueToAngleDegrees(five, 10.0f), 90.0f);
    EXPECT_FLOAT_EQ(KivLightIntensityRotatorValueToAngleDegrees(ten, 10.0f), 180.0f);
    // The inverse, with the sign kept: 90 / 180 × 4 = 2, and -45 / 180 × 4 = -1.
    EXPECT_FLOAT_EQ(KivLightIntensityRotatorAngleDegreesToValue(ninety, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ(KivLightIntensityRotatorAngleDegreesToValue(minus, 4.0f), -1.0f);

    Kiv3DScanProgress progress;
    progress.startTime = 1'000'000;
    // A million ticks after the start make a quarter turn, and whole turns drop out: 11,000,000 is
    // ten quarters, 900 degrees, which leaves 180.
    const struct {
        uint64_t ticker;
        int degrees;
    } spins[] = {
        {1'000'000, 0}, {2'000'000, 90}, {11'000'000, 180}, {5'000'000, 0}, {1'500'000, 45}};
    for (const auto& s : spins) {
        progress.frameTickerTime = s.ticker;
        EXPECT_EQ(KivScanSpinnerAngleDegrees(progress), s.degrees) << s.ticker;
    }
    // The fields after the braces are the done count and the total, so 50 of 100 is half a turn. A
    // finished stage stays at 360 and does not wrap to 0, which would empty its ring.
    EXPECT_FLOAT_EQ(KivScanStageValueAngleDegrees({0, {}, 50, 100}), 180.0f);
    EXPECT_FLOAT_EQ(KivScanStageValueAngleDegrees({0, {}, 100, 100}), 360.0f);
    // A total of zero or less gives an angle of 0 and not a division by it.
    EXPECT_FLOAT_EQ(KivScanStageValueAngleDegrees({0, {}, 5, 0}), 0.0f);
    EXPECT_FLOAT_EQ(KivScanStageValueAngleDegrees({0, {}, 3, -2}), 0.0f);
}

TEST(KivLightIntensityRingTest, BufferFollowsTheIntendedSize) {
    auto ring = std::make_unique<KivLightIntensityRingWidget>();
    // Before a size is set, the buffer has two pixels for each of the 180 design units.
    EXPECT_EQ(ring->BufferWidth(), 360);
    ring->SetWidgetIntendedSize(90.0f, 2.0f);
    EXPECT_EQ(ring->BufferWidth(), 180);  // one buffer pixel per design unit
    EXPECT_EQ(ring->BufferHeight(), 180);
    // The buffer side is the product of the two arguments: 120 × 1.5 = 180, the same as 90 × 2
    // above.
    ring->SetWidgetIntendedSize(120.0f, 1.5f);
    EXPECT_EQ(ring->BufferWidth(), 180);
}

TEST_F(LightWidgetGL, ValueSectorIsRebuiltOnlyPastATenthOfADegree) {
    UseCameraInState(false);
    auto ring = std::make_unique<KivLightIntensityRingWidget>();
    ring->mProjectionState = &mState;
    LightIntensityRingStyleSheet sheet;
    // Prepares the same ring at a given angle and returns the vertex count of its sector. The ring
    // is shared between calls because its memory of the last angle is what is tested; the sheet is
    // copied afresh each time.
    const auto sectorVertices = [&](float angle) {
        LightIntensityRingStyleSheet scratch(sheet);
        scratch.mValueAngle = angle;
        ring->PrepareLightIntensityRingWidget(false, &scratch, 0, 0);
        GLDrawableCollection& elements = ring->Elements(false);
        return elements.mTriangleElements[elements.FindTriangleElementByName("twist_degrees")]
            .mCache.mVertexCount;
    };
    // 18 five-degree steps of two triangles, and the rotator.
    const size_t at90 = sectorVertices(90.0f);
    // The sector is kept here, since 90.08 is less than 0.1 from 90. A rebuild would need a
    // nineteenth step and so raise the count, which is how the vertex count reveals one.
    EXPECT_EQ(sectorVertices(90.08f), at90);
    EXPECT_EQ(sectorVertices(90.05f), at90);
    EXPECT_GT(sectorVertices(90.2f), at90);  // 19 steps
    // A turn of 30 degrees the other way takes 6 steps of five degrees, so the sector must shrink.
    EXPECT_EQ(sectorVertices(-30.0f) < at90, true);
    // The face-ID pass keeps its own last value: its first preparation builds.
    LightIntensityRingStyleSheet scratch(sheet);
    scratch.mValueAngle = 90.0f;
    ring->PrepareLightIntensityRingWidget(true, &scratch, 0, 0);
    GLDrawableCollection& faceIDs = ring->Elements(true);
    EXPECT_EQ(faceIDs.mTriangleElements[faceIDs.FindTriangleElementByName("twist_degrees")]
                  .mCache.mVertexCount,
              at90);
    // GL objects can be deleted only while their context is current, so this is done in the test
    // body and not left to the destructor.
    ring->ReleaseGPUResources();
}

TEST_F(LightWidgetGL, VisibleRingLightsUpOnlyForItsOwnHoverType) {
    UseCameraInState(false);
    auto ring = std::make_unique<KivLightIntensityRingWidget>();
    ring->mProjectionState = &mState;
    const LightIntensityRingStyleSheet sheet;
    const struct {
        // The full hover value has to match. 180 is this ring for light 0; 180 + 256 has the same
        // low byte, so a comparison of that byte alone would wrongly light the ring.
        unsigned hovered;
        bool tool;
        gml::Vector4f edge;
    } cases[] = {
        {180, false, sheet.mEdgeColorHighlight},
        {179, false, sheet.mEdgeColor},
        {180 + 256, false, sheet.mEdgeColor},
        {0, true, gml::Vector4f(0, 0, 0, 0.25f)},  // the tool's opacity on the normal colour
    };
    for (const auto& c : cases) {
        LightIntensityRingStyleSheet scratch(sheet);
        scratch.mLightingEffectsOpacity = 0.25f;
        ring->mLightingEffectsToolActive = c.tool;
        ring->PrepareLightIntensityRingWidget(false, &scratch, c.hovered, 0);
        // The preparation leaves its chosen edge colour in the sheet, so the choice can be read
        // back from the scratch copy.
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(scratch.mEdgeColor[k], c.edge[k]) << c.hovered;
        // The chosen opacity must also reach the outline element that gets drawn, not just the
        // sheet.
        const GLDrawableCollection& elements = ring->Elements(false);
        EXPECT_FLOAT_EQ(
            elements.mLineElements[elements.FindLineElementByName("twist_ring_outline")].mColor[3],
            c.edge[3]);
    }
    ring->ReleaseGPUResources();
}

TEST_F(LightWidgetGL, StateDiskFollowsTheStageAndKeepsItsColourPastTheTotal) {
    UseCameraInState(false);
    // One widget goes through all the steps in order, because a step beyond the total shows the
    // colour left by the step before it: red after 50 of 100, green after 100 of 100.
    auto stage = std::make_unique<Kiv3DScanStageProgressWidget>();
    stage->mProjectionState = &mState;
    LightIntensityRingStyleSheet sheet;
    const gml::Vector4f red(1, 0, 0, 1), yellow(1, 1, 0, 1), green(0, 1, 0, 1);
    // A stage that is not busy gets a fully transparent spinner; the element itself still exists
    // and is looked up in each step.
    const gml::Vector4f spinning(0.5f, 0.5f, 0, 1), still(0, 0, 0, 0);
    const struct {
        ScanStage data;
        gml::Vector4f disk;
        gml::Vector4f spinner;
    } steps[] = {
        {{0, {}, 50, 100}, red, still},
        {{0, {}, 150, 100}, red, still},  // beyond the total: kept
        {{1, {}, 20, 100}, yellow, spinning},
        {{0, {}, 100, 100}, green, still},
        {{0, {}, 300, 100}, green, still},
    };
    for (const auto& step : steps) {
        // The stage data must be stored before the preparation, which builds the disk and spinner
        // for it.
        stage->UpdateStageProgressData(step.data);
        LightIntensityRingStyleSheet scratch(sheet);
        stage->PrepareLightIntensityRingWidget(false, &scratch, 0, 0);
        GLDrawableCollection& elements = stage->Elements(false);
        const GLTriangleElement& disk =
            elements.mTriangleElements[elements.FindTriangleElementByName("state_color_disk")];
        const GLTriangleElement& spinner =
            elements.mTriangleElements[elements.FindTriangleElementByName("spinner_arc")];
        for (int k = 0; k < 4; ++k) {
            // The busy field is widened to int in the message so that it prints as a number and
            // not as a character.
            EXPECT_FLOAT_EQ(disk.mColor[k], step.disk[k])
                << step.data.done << " busy " << int{step.data.busy};
            EXPECT_FLOAT_EQ(spinner.mColor[k], step.spinner[k]);
        }
    }
    stage->ReleaseGPUResources();
}

// Two stage rings in the pixel space of a 300 × 128 view: the half-done one is lit on its
// right half (the sector runs counter-clockwise from the zero tick at the bottom), the done
// one all round; only the counted stages are drawn.
TEST_F(LightWidgetGL, HalfDoneStageFillsHalfItsRing) {
    constexpr int kViewWidth = 300, kViewHeight = 128;
    UseCameraInState(false);
    glViewport(0, 0, kViewWidth, kViewHeight);
    Clear();
    // The projection state carries its own copy of the viewport, which has to agree with the one
    // set in GL, or the rings would be placed for another view size.
    mState.fViewport[2] = kViewWidth;
    mState.fViewport[3] = kViewHeight;
    Kiv3DScanProgress snapshot;
    snapshot.stageCount = 2;
    snapshot.stages[0] = {0, {}, 50, 100};
    snapshot.stages[1] = {0, {}, 100, 100};
    snapshot.stages[2] = {0, {}, 100, 100};  // beyond the count
    const LightIntensityRingStyleSheet sheet;
    // The array has room for the largest number of stages, not just the two counted here; the
    // caller owns the widgets and must release them.
    auto widgets = std::make_unique<Kiv3DScanStageProgressWidget[]>(kKivMaxScanStages);
    KivOverlayProjectionState pixelSpace;
    KivScanRingsPass pass;
    pass.sheet = &sheet;
    KivRender3DScanProgress(&snapshot, mState, pixelSpace, widgets.get(), pass);
    const std::vector<uint8_t> image = kivtest::ReadViewport(kViewWidth, kViewHeight);
    kivtest::KeepViewportPNG("scan_rings.png", kViewWidth, kViewHeight);

    // Radii in view pixels: the ring is 90 pixels for 180 design units.
    const float band = (sheet.mInnerDiameter + sheet.mOuterDiameter) / 4.0f * 0.5f;
    // Reads the middle of a stage's band at an angle, counter-clockwise from the right with y up,
    // so the zero tick at the bottom is at -90 or 270 degrees.
    const auto at = [&](int stage, float degrees) {
        const gml::Vector4f c = KivScanStageRingCentre(stage);
        const float a = degrees * kPi / 180.0f;
        return PixelOf(image, kViewWidth, c[0] + band * std::cos(a), c[1] + band * std::sin(a));
    };
    // Half a turn from the tick at -90 ends at 90. The samples stop 20 degrees short of both ends
    // to stay clear of the tick, the rotator and the smoothed edges.
    for (float degrees = -70.0f; degrees <= 70.0f; degrees += 10.0f) {
        const Rgba lit = at(0, degrees);
        EXPECT_GT(lit.r, 200) << degrees;
        EXPECT_GT(lit.g, 200) << degrees;
    }
    for (float degrees = 110.0f; degrees <= 250.0f; degrees += 10.0f) {
        const Rgba dark = at(0, degrees);
        EXPECT_LT(dark.r, 40) << degrees;
        EXPECT_GT(dark.a, 200) << degrees;  // the ring's background, not the empty canvas
    }
    for (float degrees = 0.0f; degrees < 360.0f; degrees += 20.0f) {
        // With steps of 20 degrees this skips 260 and 280, both 10 degrees from the tick.
        if (std::fabs(degrees - 270.0f) < 15.0f) continue;  // the zero tick and rotator
        EXPECT_GT(at(1, degrees).r, 200) << degrees;
    }
    const gml::Vector4f done = KivScanStageRingCentre(1);
    // The disk at the ring's centre shows the state colour: little red and strong green mean a
    // finished stage.
    const Rgba disk = PixelOf(image, kViewWidth, done[0], done[1]);
    EXPECT_LT(disk.r, 40);
    EXPECT_GT(disk.g, 200);
    // Stage 2 is finished in the snapshot, so drawing it would put a green disk here; an alpha of
    // 0 is the cleared canvas.
    const gml::Vector4f uncounted = KivScanStageRingCentre(2);
    EXPECT_EQ(PixelOf(image, kViewWidth, uncounted[0], uncounted[1]).a, 0);

    // The release covers the whole array, so it must also accept widgets that never drew.
    for (int i = 0; i < kKivMaxScanStages; ++i)
        widgets[i].ReleaseGPUResources();
}

// In the picking pass each stage ring takes a code of its own, face-ID type 181 + stage with
// index 0, in its pixels and in its type-25 state, so that none is read as light 0's
// intensity ring (code 180).
TEST_F(LightWidgetGL, ScanRingsTakeCodesOfTheirOwnInThePickingPass) {
    constexpr int kViewWidth = 300, kViewHeight = 128;
    UseCameraInState(false);
    glViewport(0, 0, kViewWidth, kViewHeight);
    Clear();
    mState.fViewport[2] = kViewWidth;
    mState.fViewport[3] = kViewHeight;
    mStates = std::make_unique<kivtest::RecordedStates>();
    // The state holds a plain pointer to the record array, so it has to be set again whenever the
    // recorder is replaced.
    mState.fCanvasControlStates = mStates->Array();
    Kiv3DScanProgress snapshot;
    snapshot.stageCount = 3;
    const LightIntensityRingStyleSheet sheet;
    auto widgets = std::make_unique<Kiv3DScanStageProgressWidget[]>(kKivMaxScanStages);
    KivOverlayProjectionState pixelSpace;
    KivScanRingsPass pass;
    pass.sheet = &sheet;
    pass.faceIDPass = true;
    {
        // Recording lasts for the render call alone; the states are read after this object is
        // gone.
        KivScopedCanvasControlRecording recording;
        KivRender3DScanProgress(&snapshot, mState, pixelSpace, widgets.get(), pass);
    }
    const std::vector<uint8_t> image = kivtest::ReadViewport(kViewWidth, kViewHeight);
    const auto rings = mStates->OfType(KivCanvasControlType::IntensityRing);
    // This stops the test on a wrong count, because the loop below indexes the recorded rings by
    // stage.
    ASSERT_EQ(rings.size(), 3u);
    const float band = (sheet.mInnerDiameter + sheet.mOuterDiameter) / 4.0f * 0.5f;
    for (int stage = 0; stage < 3; ++stage) {
        // With index 0 the code is just the face-ID type, so the three stages expect 181, 182 and
        // 183, in stage order.
        const uint32_t code = static_cast<uint32_t>(kKivScanRingFirstFaceIDType + stage);
        EXPECT_EQ(rings[stage]->code, code) << stage;
        const gml::Vector4f c = KivScanStageRingCentre(stage);
        EXPECT_EQ(kivtest::CodeAt(image, kViewWidth, static_cast<int>(c[0] + band),
                                  static_cast<int>(c[1])),
                  code)
            << stage;
    }
    for (int i = 0; i < kKivMaxScanStages; ++i)
        widgets[i].ReleaseGPUResources();
}

TEST_F(LightWidgetGL, NoSnapshotOrNoStagesDrawsNoRing) {
    UseCameraInState(false);
    const LightIntensityRingStyleSheet sheet;
    auto widgets = std::make_unique<Kiv3DScanStageProgressWidget[]>(kKivMaxScanStages);
    KivOverlayProjectionState pixelSpace;
    KivScanRingsPass pass;
    pass.sheet = &sheet;
    Kiv3DScanProgress none;
    none.stageCount = 0;
    // A null snapshot and a count of zero must both leave the view empty; the single read after
    // the two calls checks them together.
    KivRender3DScanProgress(nullptr, mState, pixelSpace, widgets.get(), pass);
    KivRender3DScanProgress(&none, mState, pixelSpace, widgets.get(), pass);
    EXPECT_TRUE(kivtest::CoveredBox(Read(), kWidth, kHeight).Empty());
    for (int i = 0; i < kKivMaxScanStages; ++i)
        widgets[i].ReleaseGPUResources();
}

// The face-ID ring of light 3 under the perspective camera: its type-25 state carries the
// code 3 × 65536 + 180, a plane through the ring's centre, and a matrix that takes design
// points of the band onto pixels of that code, all round.
TEST_F(LightWidgetGL, RingStateMapsDesignPointsOntoItsCode) {
    // Both projections are tried because the matrix in the state has to hold with and without
    // perspective.
    for (const bool orthographic : {false, true}) {
        UseCameraInState(orthographic);
        Clear();
        mStates = std::make_unique<kivtest::RecordedStates>();
        mState.fCanvasControlStates = mStates->Array();
        auto ring = std::make_unique<KivLightIntensityRingWidget>();
        ring->mProjectionState = &mState;
        LightIntensityRingStyleSheet sheet;
        // By the product rule this gives a buffer of 120 pixels for 180 design units, so the
        // mapping is tested at a scale other than one to one.
        ring->SetWidgetIntendedSize(60.0f, 2.0f);
        sheet.mValueAngle = 120.0f;
        const gml::Vector4f centre = gml::Point(0.2f, -0.1f, 0.5f);
        {
            KivScopedCanvasControlRecording recording;
            // Preparation gets the light index, 3, and builds the elements in the ring's code; the
            // draw then places them at the centre, and the last argument selects the face-ID pass.
            ring->PrepareLightIntensityRingWidget(true, &sheet, 0, 3);
            ring->DrawWidget(centre, &sheet, true);
        }
        const std::vector<uint8_t> image = Read();
        if (!orthographic) kivtest::KeepViewportPNG("ring_face_ids.png", kWidth, kHeight);

        const auto rings = mStates->OfType(KivCanvasControlType::IntensityRing);
        ASSERT_EQ(rings.size(), 1u);
        const KivCanvasControlState& entry = *rings[0];
        // The light index stands above the low 16 bits and the face-ID type in them: 3 × 65536 +
        // 180 = 196788.
        const uint32_t code = 3u * 65536u + kKivIntensityRingFaceIDType;
        EXPECT_EQ(entry.code, code);
        const gml::Vector4f plane(entry.plane[0], entry.plane[1], entry.plane[2], entry.plane[3]);
        // The centre has w = 1, so the four-part dot product includes the plane's offset and is
        // zero for a point on the plane.
        EXPECT_NEAR(gml::Dot4(plane, centre), 0.0f, 1e-4f);

        KivIntensityRingControlBlock block;
        // The block is stored in the state as raw bytes; copying it into a typed object avoids the
        // alignment and aliasing trouble of a cast.
        std::memcpy(&block, entry.intensityRing, sizeof(block));
        // Zero lies at the bottom of the ring, and the rotator may go 175 degrees either way from
        // it: -90 - 175 = -265 and -90 + 175 = 85.
        EXPECT_FLOAT_EQ(block.zeroAngle, -90.0f);
        EXPECT_FLOAT_EQ(block.lowestRotatorAngle, -265.0f);
        EXPECT_FLOAT_EQ(block.highestRotatorAngle, 85.0f);
        EXPECT_EQ(block.flag, 1);
        gml::Matrix4f designToWindow;
        KivConvertLegacyKivMatrixToSSEMatrix(designToWindow, block.designToWindow);
        int hits = 0;
        for (float degrees = 0.0f; degrees < 360.0f; degrees += 15.0f) {
            gml::Vector4f window = designToWindow * BandPoint(sheet, degrees);
            // Under perspective w varies from point to point, so the window position is right only
            // after this division.
            window = window / window[3];
            ASSERT_GE(window[0], 0.0f);
            ASSERT_LT(window[0], static_cast<float>(kWidth));
            const auto x = static_cast<int>(window[0]);
            const auto y = static_cast<int>(window[1]);
            EXPECT_EQ(kivtest::CodeAt(image, kWidth, x, y), code)
                << degrees << " degrees at " << x << ", " << y;
            ++hits;
        }
        // 360 / 15 makes 24 samples; the count confirms that the loop went all the way round.
        EXPECT_EQ(hits, 24);
        ring->ReleaseGPUResources();
    }
}
