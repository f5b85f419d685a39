/*
 * Checks the matrices and viewport that the overlays' projection state derives from a render state
 * and a draw buffer. View sets up a camera at distance 10 from the origin with matching canvas and
 * tile rectangles, a test alters one of those inputs, and Fill turns them into a projection state.
 * Ndc then carries world points through the combined matrix, so results can be compared with plain
 * trigonometry or with a second, differently set up view. No GL context is involved; the matrices
 * are examined on the CPU.
 */
#include "ui/source/widgets/KivOverlayProjectionState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// π / 180, so the half angle of 20 degrees becomes about 0.349 radians.
constexpr float kDegrees = 0.017453292f;

// Rectangles are given as top, left, bottom, right, hence height before width. By default the tile
// covers the whole image, so the frustum is the full view until a test narrows tileRect.
struct View {
    RenderState state{kKivBlankRecord};
    RenderDrawBuffer buffer;
    View(int width = 400, int height = 300) {
        state.camera.z = 10.0f;  // on +z, looking down −z at the origin
        state.fieldOfView = 40.0f;
        state.pixelAspectRatio = 1.0f;
        state.groundPlaneBox = {-1, 1, 0, -1, 1, 0, -1, 1, 0};
        state.canvasRect = {0, 0, height, width};
        buffer.imageWidth = width;
        buffer.imageHeight = height;
        buffer.tileRect = {0, 0, height, width};
    }
    // The result can point into this View, as fHostFaceIDBuffer does with the state's
    // faceIDReadback, so the View has to outlive what Fill returns.
    KivOverlayProjectionState Fill() {
        KivOverlayProjectionState projection;
        projection.FillWithCurrentProjectionState(&state, nullptr, &buffer);
        return projection;
    }
};

// Dividing by w gives normalised coordinates, where the visible range is -1 to 1 on x and y. The
// point must not have a clip w of 0.
gml::Vector4f Ndc(const KivOverlayProjectionState& p, const gml::Vector4f& world) {
    const gml::Vector4f clip = p.fProjectionViewMatrix * world;
    return clip / clip[3];
}

}  // namespace

TEST(KivOverlayProjectionState, StartsWithIdentityProjectionAndNoViewport) {
    KivOverlayProjectionState projection;
    EXPECT_EQ(projection.fProjectionViewMatrix, gml::Matrix4f::Identity());
    EXPECT_EQ(projection.fInverseProjectionViewMatrix, gml::Matrix4f::Identity());
    for (int v : projection.fViewport)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(projection.fCanvasControlStates, nullptr);
}

TEST(KivOverlayProjectionState, ProjectsTheFieldOfViewOntoTheFrameEdges) {
    View view;
    view.state.hoveredFaceIDType = 17;
    const KivOverlayProjectionState p = view.Fill();
    EXPECT_EQ(p.fViewport[kKivViewportWidth], 400);
    EXPECT_EQ(p.fViewport[kKivViewportHeight], 300);
    EXPECT_EQ(p.fHoveredFaceIDType, 17);
    EXPECT_EQ(p.fHostFaceIDBuffer, &view.state.faceIDReadback);
    // The view's top edge at the origin's depth (distance 10) lies at y = 10 tan(20°). Like
    // the GL tile projection, the frustum runs from the buffer's first (top) row at clip
    // y = -1 to its last row at +1: what OpenGL renders first is the host's first row.
    const float top = 10.0f * std::tan(20.0f * kDegrees);
    // The half height is 10 × tan(20°) ≈ 3.64, and the 400 × 300 frame widens it by 4 / 3 to about
    // 4.85. This point is therefore the corner where x and y both reach their limits.
    const gml::Vector4f edge = Ndc(p, gml::Point(top * 4.0f / 3.0f, top, 0.0f));
    EXPECT_NEAR(edge[0], 1.0f, 1e-4f);
    EXPECT_NEAR(edge[1], -1.0f, 1e-4f);
    EXPECT_NEAR(Ndc(p, gml::Point(0.0f, -top, 0.0f))[1], 1.0f, 1e-4f);
    // The inverse view is the camera's placement.
    EXPECT_NEAR(p.fInverseViewMatrix(2, 3), 10.0f, 1e-5f);
    const gml::Matrix4f round = p.fInverseProjectionViewMatrix * p.fProjectionViewMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(round(r, c), r == c ? 1.0f : 0.0f, 1e-4f);
}

TEST(KivOverlayProjectionState, TileFrustumMagnifiesItsPartOfTheView) {
    View whole, quarter;
    // Half of 400 columns and half of 300 rows. The left half of the view, x from -1 to 0, must
    // fill the tile's -1 to 1, which is the mapping 2x + 1 checked below.
    quarter.buffer.tileRect = {0, 0, 150, 200};  // the top-left quarter
    const KivOverlayProjectionState a = whole.Fill();
    const KivOverlayProjectionState b = quarter.Fill();
    // The fixed seed gives the same points on every run. Coordinates stay within 2 of the origin,
    // so each point is at least 8 in front of the camera and the division by w is well behaved.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-2.0f, 2.0f);
    for (int i = 0; i < 20; ++i) {
        const gml::Vector4f p = gml::Point(spread(random), spread(random), spread(random));
        const gml::Vector4f full = Ndc(a, p), tile = Ndc(b, p);
        EXPECT_NEAR(tile[0], 2.0f * full[0] + 1.0f, 1e-3f);
        // The top half of the view fills the tile; clip y grows down the host's rows.
        EXPECT_NEAR(tile[1], 2.0f * full[1] + 1.0f, 1e-3f);
    }
}

TEST(KivOverlayProjectionState, EmptyCanvasStoresOnlyTheViewport) {
    View view;
    view.state.canvasRect = {5, 10, 300, 10};  // no width
    const KivOverlayProjectionState p = view.Fill();
    EXPECT_EQ(p.fViewport[kKivViewportX], 10);
    EXPECT_EQ(p.fViewport[kKivViewportY], 5);
    EXPECT_EQ(p.fViewport[kKivViewportWidth], 0);
    // The fill stops once it sees the width of 10 - 10 = 0, after storing the viewport, so both
    // matrices keep what construction gave them: identity for the combined one, the
    // value-initialised matrix for the view.
    EXPECT_EQ(p.fProjectionViewMatrix, gml::Matrix4f::Identity());
    EXPECT_EQ(p.fViewMatrix, gml::Matrix4f{});
}

TEST(KivOverlayProjectionState, CanvasRotationTurnsTheImageAboutItsCentre) {
    // The canvas is square so that one normalised unit is the same number of pixels on both axes.
    // At 400 × 300 a quarter turn would change the normalised length and the comparison below
    // would not hold.
    View plain(300, 300), turned(300, 300);
    turned.state.canvasRotationAngle = 90.0f;
    const KivOverlayProjectionState a = plain.Fill();
    const KivOverlayProjectionState b = turned.Fill();
    const gml::Vector4f p = gml::Point(1.0f, 0.5f, 0.0f);
    const gml::Vector4f before = Ndc(a, p), after = Ndc(b, p);
    // Equal lengths and a zero dot product together mean a quarter turn about the centre. They
    // hold for either direction, so the sense of the rotation is not fixed by this test.
    EXPECT_NEAR(before[0] * before[0] + before[1] * before[1],
                after[0] * after[0] + after[1] * after[1], 1e-4f);
    EXPECT_NEAR(before[0] * after[0] + before[1] * after[1], 0.0f, 1e-4f);
}

TEST(KivOverlayProjectionState, HorizontalPixelsSpanTheirShareOfTheViewWidth) {
    View view;
    const KivOverlayProjectionState p = view.Fill();
    // 40 pixels of 400 are a tenth of the half-width span 2 × half width: 0.1 × half width.
    const float halfWidth = 10.0f * std::tan(20.0f * kDegrees) * 4.0f / 3.0f;
    // halfWidth is about 4.85, so the expected result is about 0.485. That is half of the 0.97
    // units which 40 of 400 pixels cover at this depth.
    EXPECT_NEAR(p.CalculateWorldSizeAtPointFromHorizontalPixelSize(gml::Point(0, 0, 0), 40.0f),
                0.1f * halfWidth, 1e-4f);
}

TEST(KivOverlayProjectionState, RecordFillAlsoCopiesTheOverlaySettings) {
    static RenderRecord record;
    View view;
    record.state = view.state;
    record.destination = view.buffer;
    record.overlaySettings.overlayLayer = 1;
    KivOverlayProjectionState p;
    p.UpdateFromRenderRecord(&record);
    EXPECT_EQ(p.fOverlaySettings.overlayLayer, 1);
    EXPECT_EQ(p.fViewport[kKivViewportWidth], 400);
}
