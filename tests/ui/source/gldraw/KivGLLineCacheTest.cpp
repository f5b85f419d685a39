// The line cache: growth, the segment counts of its circle and arc adders (the angle summed
// in single precision), tagged read-back, the compact layout's refusal, release and copy, and
// lines drawn by GL where KivProjectVertex puts them.

#include "ui/source/gldraw/KivGLLineCache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

const gml::Vector4f kRed(1, 0, 0, 1);
const gml::Vector4f kGreen(0, 1, 0, 1);
const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

// Scales x, y and z and leaves w at 1, so scaled points stay points.
gml::Matrix4f Scale(float s) {
    gml::Matrix4f m = kIdentity;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

// Compares all four components, so a wrong w fails as well as a wrong position.
void ExpectNear(const gml::Vector4f& a, const gml::Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

}  // namespace

// The sixth edge finds 10 vertices used and 6 free, which is enough. The seventh finds 12 used and
// 4 free; two would fit, but fewer than six are free, so the capacity becomes 2 * 12 = 24.
TEST(GLLineCache, GrowsToTwiceTheCountOnlyWhenFewerThanSixVerticesAreFree) {
    GLLineCache cache;
    EXPECT_EQ(cache.mCapacity, 16u);
    for (int i = 0; i < 6; ++i)
        cache.AddEdge(gml::Point(0, 0, 0), kRed, gml::Point(1, 0, 0), kRed, 0);
    EXPECT_EQ(cache.mVertexCount, 12u);
    EXPECT_EQ(cache.mCapacity, 16u);
    cache.AddEdge(gml::Point(2, 0, 0), kGreen, gml::Point(3, 0, 0), kGreen, 0);
    EXPECT_EQ(cache.mCapacity, 24u);
    EXPECT_EQ(cache.mVertexCount, 14u);
    // The vertices written before the growth survive it.
    gml::Vector4f p0, p1;
    // Edges count from 0, so edge 5 is the last one written before the growth and edge 6 the first
    // one after it.
    ASSERT_TRUE(cache.GetEdge(p0, p1, 5, 0));
    ExpectNear(p1, gml::Point(1, 0, 0));
    ASSERT_TRUE(cache.GetEdge(p0, p1, 6, 0));
    ExpectNear(p0, gml::Point(2, 0, 0));
    EXPECT_EQ(cache.mColors[13], kGreen);
}

TEST(GLLineCache, UnitCircleStepsUntilTheFloatSummedAngleReachesAFullTurn) {
    struct Case {
        int step;
        std::size_t segments;
    };
    // With 90 degrees, 4 steps close the circle. With 30, the sum of 12 rounded steps stays just
    // short of a full turn, so a 13th segment is added and ends at 390 degrees. With 7, 51 steps
    // reach 357 degrees and the 52nd goes on to 364.
    for (const Case c : {Case{90, 4}, Case{30, 13}, Case{7, 52}}) {
        GLLineCache cache;
        cache.AddUnitCircleWithMatrix(Scale(2.0f), c.step, kRed, 3);
        EXPECT_EQ(cache.mVertexCount, 2 * c.segments) << "step " << c.step;
        // Segments join end to start, start on the scaled circle at angle 0 and carry the tag.
        ExpectNear(cache.mVertices[0], gml::Point(2, 0, 0));
        for (std::size_t s = 1; s < c.segments; ++s)
            ExpectNear(cache.mVertices[2 * s], cache.mVertices[2 * s - 1]);
        // The end angle in radians, from one product instead of a running sum. The two differ by
        // rounding, so the comparison below allows a wider tolerance.
        const float lastAngle = static_cast<float>(c.segments * c.step) * 0.017453292f;
        ExpectNear(cache.mVertices[2 * c.segments - 1],
                   gml::Point(2 * std::cos(lastAngle), 2 * std::sin(lastAngle), 0), 1e-4f);
        EXPECT_EQ(cache.mTags[2 * c.segments - 1], 3);
    }
}

// A step of zero or less would never bring the angle to its end. A negative or NaN sweep likewise
// adds nothing, even with a valid step.
TEST(GLLineCache, NonPositiveStepsAddNothingInsteadOfLoopingForEver) {
    for (int step : {0, -30}) {
        GLLineCache cache;
        cache.AddUnitCircleWithMatrix(kIdentity, step, kRed, 0);
        cache.AddArcOutlineWithMatrix(kIdentity, Scale(2), 0.0f, 90.0f, step, kRed, 0);
        EXPECT_EQ(cache.mVertexCount, 0u) << "step " << step;
    }
    GLLineCache cache;
    cache.AddArcOutlineWithMatrix(kIdentity, Scale(2), 0.0f, -90.0f, 30, kRed, 0);
    cache.AddArcOutlineWithMatrix(kIdentity, Scale(2), 0.0f, NAN, 30, kRed, 0);
    EXPECT_EQ(cache.mVertexCount, 0u);
}

TEST(GLLineCache, ArcOutlineAddsTheSecondRingAndTheClosingSidesOnlyWhenTheRingsDiffer) {
    GLLineCache same;
    // Both matrices are equal, so a single ring is drawn: 90 degrees in steps of 30 give 3
    // segments, or 6 vertices.
    same.AddArcOutlineWithMatrix(kIdentity, kIdentity, 0.0f, 90.0f, 30, kRed, 0);
    EXPECT_EQ(same.mVertexCount, 2u * 3);

    GLLineCache band;
    band.AddArcOutlineWithMatrix(kIdentity, Scale(2), 10.0f, 90.0f, 30, kRed, 0);
    // Two rings of 3 segments and 2 closing sides make 8 segments, or 16 vertices.
    ASSERT_EQ(band.mVertexCount, 2u * (3 + 3 + 2));
    // The first closing side joins the two rings at the start angle, the last at the end.
    const float start = 10.0f * 0.017453292f, end = 100.0f * 0.017453292f;
    const gml::Vector4f inner0 = gml::Point(std::cos(start), std::sin(start), 0);
    ExpectNear(band.mVertices[4], inner0);
    // Doubling the point also doubles its w to 2; subtracting 1 brings it back to 1. The first
    // closing side is the third segment, so it stands among the ring segments and not after them.
    ExpectNear(band.mVertices[5], inner0 * 2.0f + gml::Vector4f(0, 0, 0, -1));
    const gml::Vector4f inner1 = gml::Point(std::cos(end), std::sin(end), 0);
    ExpectNear(band.mVertices[band.mVertexCount - 1], inner1);

    GLLineCache fullTurn;
    fullTurn.AddArcOutlineWithMatrix(kIdentity, Scale(2), 0.0f, 360.0f, 90, kRed, 0);
    // A full turn has no open ends, so the rings differ but no closing sides are added: 4 + 4
    // segments.
    EXPECT_EQ(fullTurn.mVertexCount, 2u * (4 + 4));
}

TEST(GLLineCache, TickAndParaboloidOutlineFollowTheirCurves) {
    GLLineCache cache;
    // The tick joins the points at one angle on two circles; at 90 degrees these are (0, 1) under
    // the identity and (0, 3) under the scale of 3.
    cache.AddUnitCircleTickWithMatrix(kIdentity, Scale(3), 90.0f, kRed, 7);
    ExpectNear(cache.mVertices[0], gml::Point(0, 1, 0));
    ExpectNear(cache.mVertices[1], gml::Point(0, 3, 0));
    EXPECT_EQ(cache.mTags[0], 7);

    GLLineCache parabola;
    parabola.AddInvertedUnitHalfParaboloidWithMatrix(Scale(2), 99, kRed, 9);
    ASSERT_EQ(parabola.mVertexCount, 36u);
    for (std::size_t v = 0; v < parabola.mVertexCount; ++v) {
        // Dividing by 2 undoes the matrix, so the points can be checked against the unit curve y =
        // x * x - 1, which runs from x = -1 to x = 1 in 18 segments.
        const float x = parabola.mVertices[v].x() / 2, y = parabola.mVertices[v].y() / 2;
        EXPECT_NEAR(y, x * x - 1.0f, 1e-5f);
        // The stored tags are 0 although 9 was passed, so these segments cannot be found again by
        // that tag.
        EXPECT_EQ(parabola.mTags[v], 0);
    }
    ExpectNear(parabola.mVertices[0], gml::Point(-2, 0, 0));
    ExpectNear(parabola.mVertices[35], gml::Point(2, 0, 0));
}

TEST(GLLineCache, GetEdgeCountsOnlySegmentsWhoseBothEndsCarryTheTag) {
    GLLineCache cache;
    cache.AddEdge(gml::Point(0, 0, 0), kRed, gml::Point(1, 0, 0), kRed, 5);
    cache.AddEdge(gml::Point(0, 1, 0), kRed, gml::Point(1, 1, 0), kRed, 0);
    cache.AddEdge(gml::Point(0, 2, 0), kRed, gml::Point(1, 2, 0), kRed, 5);
    gml::Vector4f p0, p1;
    // The index counts matching segments: among those tagged 5, number 1 is the third one added.
    ASSERT_TRUE(cache.GetEdge(p0, p1, 1, 5));
    ExpectNear(p0, gml::Point(0, 2, 0));
    ExpectNear(p1, gml::Point(1, 2, 0));
    // Tag 0 matches every segment, whatever its own tag, so number 1 is simply the second one
    // added.
    ASSERT_TRUE(cache.GetEdge(p0, p1, 1, 0));
    ExpectNear(p0, gml::Point(0, 1, 0));
    const gml::Vector4f untouched(9, 9, 9, 9);
    // When no segment matches, both outputs must keep what the caller had in them.
    p0 = p1 = untouched;
    EXPECT_FALSE(cache.GetEdge(p0, p1, 2, 5));
    EXPECT_FALSE(cache.GetEdge(p0, p1, 3, 0));
    EXPECT_EQ(p0, untouched);
    EXPECT_EQ(p1, untouched);
}

// The compact layout leaves the ordinary vertex and tag arrays null, so each line adder has to
// return before it writes to them.
TEST(GLLineCache, CompactCacheHasNoNormalArraysAndItsLineAddersAddNothing) {
    GLLineCache compact(true);
    EXPECT_EQ(compact.mVertices, nullptr);
    EXPECT_EQ(compact.mTags, nullptr);
    ASSERT_NE(compact.mCompactVertices, nullptr);
    compact.AddEdge(gml::Point(0, 0, 0), kRed, gml::Point(1, 0, 0), kRed, 1);
    compact.AddQuadLines(gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(1, 1, 0),
                         gml::Point(0, 1, 0), kRed, 1);
    compact.AddUnitCircleWithMatrix(kIdentity, 30, kRed, 1);
    compact.AddArcOutlineWithMatrix(kIdentity, Scale(2), 0, 90, 30, kRed, 1);
    compact.AddUnitCircleTickWithMatrix(kIdentity, Scale(2), 0, kRed, 1);
    compact.AddInvertedUnitHalfParaboloidWithMatrix(kIdentity, 0, kRed, 1);
    EXPECT_EQ(compact.mVertexCount, 0u);
}

class GLLineCacheDrawing : public GLDrawing {};

TEST_F(GLLineCacheDrawing, LinesLandWhereKivProjectVertexPredictsInConstantAndVertexColours) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    // Half a pixel of shift puts whole-number coordinates on pixel centres, so a line at y = 20
    // falls within row 20 and not on the border between two rows.
    KivMultiplyCurrentModelviewMatrixByTranslate(0.5f, 0.5f, 0.0f);
    GLLineCache cache;
    // A horizontal line along row 20 in red, a vertical one along column 40 red to green.
    cache.AddEdge(gml::Point(4, 20, 0), kRed, gml::Point(30, 20, 0), kRed, 0);
    cache.AddEdge(gml::Point(40, 4, 0), kRed, gml::Point(40, 60, 0), kGreen, 0);
    cache.PushOntoGPU();
    KivActivateDefaultShader();
    KivSetConstantColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    // False draws in the constant colour, so the line is blue although its vertices are red; true
    // further down uses the vertex colours.
    cache.DrawLines(false);
    ExpectColor(PixelAt(Landing(15, 20, 0)), 0, 0, 1, 1);
    ExpectCleared(PixelAt(Landing(15, 23, 0)));
    ExpectCleared(PixelAt(Landing(35, 20, 0)));

    // Removes the blue lines, so the colours read next come from the second draw.
    glClear(GL_COLOR_BUFFER_BIT);
    cache.DrawLines(true);
    ExpectColor(PixelAt(Landing(15, 20, 0)), 1, 0, 0, 1);
    // Halfway up the vertical line the colour is halfway from red to green.
    const auto middle = PixelAt(Landing(40, 32, 0));
    EXPECT_NEAR(middle[0], 127, 8);
    EXPECT_NEAR(middle[1], 127, 8);
    ExpectCleared(PixelAt(Landing(43, 32, 0)));
    cache.ReleaseGPUResources();
    ExpectNoGLError();
}

TEST_F(GLLineCacheDrawing, ReleasedCacheIsEmptyAndDrawsNothing) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    GLLineCache cache;
    cache.AddEdge(gml::Point(4, 20.5f, 0), kRed, gml::Point(30, 20.5f, 0), kRed, 0);
    cache.PushOntoGPU();
    // Any value other than the invalid name will do here; it shows that the release resets the
    // field.
    cache.mShaderID = 12;
    cache.ReleaseGPUResources();
    EXPECT_EQ(cache.mVertexCount, 0u);
    EXPECT_EQ(cache.mShaderID, kInvalidGLName);
    EXPECT_EQ(cache.mPositionStream.mBufferID, kInvalidGLName);
    EXPECT_EQ(cache.mCapacity, 16u);
    // Drawing after a release is allowed: it leaves the picture as it was and raises no GL error.
    cache.DrawLines(true);
    ExpectCleared(PixelAt(Landing(15, 20.5f, 0)));
    ExpectNoGLError();
}

TEST_F(GLLineCacheDrawing, CopyHoldsTheSameSegmentsInItsOwnBuffers) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    GLLineCache original;
    // Ten edges make 20 vertices, more than the initial 16, so the copy has to reproduce a cache
    // that has already grown.
    for (int i = 0; i < 10; ++i)
        original.AddEdge(gml::Point(4, 4.5f + i, 0), kRed, gml::Point(30, 4.5f + i, 0), kGreen,
                         static_cast<uint8_t>(i));
    original.PushOntoGPU();
    GLLineCache copy(original);
    EXPECT_EQ(copy.mVertexCount, original.mVertexCount);
    EXPECT_EQ(copy.mCapacity, original.mCapacity);
    // Vertex 19 is the end of the tenth edge, which was tagged 9.
    EXPECT_EQ(copy.mTags[19], 9);
    EXPECT_NE(copy.mVertices.get(), original.mVertices.get());
    EXPECT_NE(copy.mPositionStream.mBufferID, original.mPositionStream.mBufferID);
    // Releasing the original first means the copy can draw only from GPU buffers of its own. It
    // was not pushed separately, so copying must have filled them.
    original.ReleaseGPUResources();
    copy.DrawLines(true);
    // This is the edge with i = 5, read 0.5 units into its length of 26. The colour there is about
    // 2 percent of the way to green, roughly 5 of 255.
    ExpectColor(PixelAt(Landing(4.5f, 9.5f, 0)), 1, 0, 0, 1, 12);
    copy.ReleaseGPUResources();
    ExpectNoGLError();
}
