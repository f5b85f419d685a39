// The triangle cache: its adders' triangle counts and shapes, the layouts keeping apart, GL
// drawing where KivProjectVertex predicts, and the same triangles through the software
// rasterizer with the face-ID shader, which must not stay attached.

#include "ui/source/gldraw/KivGLTriangleCache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLSL.h"
#include "softraster/KivSimpleRasterizer.h"
#include "tests/opengl_core/GLDrawingFixture.h"
#include "tests/softraster/RasterTestBuffer.h"

namespace {

const gml::Vector4f kRed(1, 0, 0, 1);
const gml::Matrix4f kIdentity = gml::Matrix4f::Identity();

// The w entry stays 1. Scaling it too would cancel out in the divide by w and leave the points
// where they were.
gml::Matrix4f Scale(float s) {
    gml::Matrix4f m = kIdentity;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

void ExpectNear(const gml::Vector4f& a, const gml::Vector4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// Takes the line cache type so that line and triangle caches can both be passed. The division
// drops a rest of one or two vertices.
std::size_t Triangles(const GLLineCache& cache) {
    return cache.mVertexCount / 3;
}

// Twice the signed area of the triangle starting at vertex first, in the xy plane.
float SignedArea2(const GLTriangleCache& c, std::size_t first) {
    // The cross product of the two edges from the first vertex: positive when the triangle runs
    // counter-clockwise, negative when clockwise. For (0,0), (1,0), (0,1) it is 1, twice the area
    // of one half.
    const gml::Vector4f a = c.mVertices[first], b = c.mVertices[first + 1],
                        d = c.mVertices[first + 2];
    return (b.x() - a.x()) * (d.y() - a.y()) - (b.y() - a.y()) * (d.x() - a.x());
}

}  // namespace

TEST(GLTriangleCache, SolidCircleAddsWedgesWhileTheirEndAngleStaysWithinTheTurn) {
    struct Case {
        int step;
        std::size_t wedges;
    };
    // The count is 360 / step rounded down. Step 7 gives 51 wedges, ending at 357°, as another
    // would end at 364°. Steps of zero or less would never reach the end of the turn and must add
    // nothing.
    for (const Case c : {Case{30, 12}, Case{7, 51}, Case{90, 4}, Case{0, 0}, Case{-10, 0}}) {
        GLTriangleCache cache;
        cache.AddSolidUnitCircleWithMatrix(Scale(2), c.step, kRed, 1);
        EXPECT_EQ(Triangles(cache), c.wedges) << "step " << c.step;
        float area = 0.0f;
        for (std::size_t t = 0; t < Triangles(cache); ++t) {
            ExpectNear(cache.mVertices[3 * t], gml::Point(0, 0, 0));
            // The area is summed with its sign, so a wedge wound the wrong way would lower the
            // total instead of going unnoticed.
            area += SignedArea2(cache, 3 * t) / 2;
        }
        // A whole turn fills nearly the disc of radius 2; 51 wedges of 7° leave 3° open.
        if (c.step == 30) {
            // A wedge has the area 0.5 * r * r * sin(step). With r = 2 and 30° that is 1, so
            // twelve wedges make 12, a little under the disc's 12.57.
            EXPECT_NEAR(area, 12 * 0.5f * 4 * std::sin(30 * 0.0174533f), 1e-3f);
        }
        if (c.step == 7) {
            EXPECT_NEAR(area, 51 * 0.5f * 4 * std::sin(7 * 0.0174533f), 1e-3f);
        }
    }
}

TEST(GLTriangleCache, QuadAddsNothingWhenInvisibleAndMovesCornersInwardByTheInset) {
    const gml::Vector4f a = gml::Point(0, 0, 0), b = gml::Point(1, 0, 0), c = gml::Point(1, 1, 0),
                        d = gml::Point(0, 1, 0);
    GLTriangleCache invisible;
    // Alpha 0 skips the quad altogether, whereas the alpha of 0.001 below is enough to add both
    // triangles.
    invisible.AddQuad(a, b, c, d, gml::Vector4f(1, 1, 1, 0), 0, 0.0f);
    EXPECT_EQ(invisible.mVertexCount, 0u);

    GLTriangleCache faint;
    faint.AddQuad(a, b, c, d, gml::Vector4f(1, 1, 1, 0.001f), 0, 0.0f);
    ASSERT_EQ(faint.mVertexCount, 6u);
    // The second triangle is a, c, d, so c and d are its vertices 4 and 5.
    ExpectNear(faint.mVertices[4], c);
    ExpectNear(faint.mVertices[5], d);

    GLTriangleCache inset;
    // Each corner moves by 0.1 along both edges that meet there, so (1, 1, 0) becomes (0.9, 0.9,
    // 0). The third and the fourth vertex are compared as well, so both triangles must use the
    // moved corners.
    inset.AddQuad(a, b, c, d, kRed, 4, 0.1f);
    ASSERT_EQ(inset.mVertexCount, 6u);
    const gml::Vector4f expected[6] = {gml::Point(0.1f, 0.1f, 0), gml::Point(0.9f, 0.1f, 0),
                                       gml::Point(0.9f, 0.9f, 0), gml::Point(0.1f, 0.1f, 0),
                                       gml::Point(0.9f, 0.9f, 0), gml::Point(0.1f, 0.9f, 0)};
    for (int v = 0; v < 6; ++v)
        ExpectNear(inset.mVertices[v], expected[v], 1e-3f);
    EXPECT_EQ(inset.mTags[5], 4);
}

TEST(GLTriangleCache, NegativeSweepBuildsTheBandClockwiseAndZeroStepAddsNothing) {
    GLTriangleCache cache;
    // The inner rim has radius 1 from the identity, the outer one radius 2. A sweep of -90° in
    // steps of 30° makes three steps of two triangles each; the step is given as positive although
    // the sweep runs backwards.
    cache.AddSolidArcWithMatrix(kIdentity, Scale(2), 90.0f, -90.0f, 30, kRed, 0);
    ASSERT_EQ(Triangles(cache), 6u);
    ExpectNear(cache.mVertices[0], gml::Point(0, 1, 0));  // P0 at 90°
    ExpectNear(cache.mVertices[1], gml::Point(0, 2, 0));  // Q0 at 90°
    const float a1 = 60.0f * 0.017453292f;                // the first step goes clockwise
    // The third vertex is the outer point one step on, at 90 - 30 = 60°. Had the sign of the sweep
    // been lost, it would lie at 120°, with a negative x.
    ExpectNear(cache.mVertices[2], gml::Point(2 * std::cos(a1), 2 * std::sin(a1), 0));
    ExpectNear(cache.mVertices[17], gml::Point(1, 0, 0));  // P1 of the last step at 0°

    GLTriangleCache none;
    // A step of zero can never cover the sweep, and a colour with alpha 0 would not be seen.
    // Either one alone is enough to add nothing.
    none.AddSolidArcWithMatrix(kIdentity, Scale(2), 0.0f, 90.0f, 0, kRed, 0);
    none.AddSolidArcWithMatrix(kIdentity, Scale(2), 0.0f, 90.0f, 30, gml::Vector4f(1, 1, 1, 0), 0);
    EXPECT_EQ(none.mVertexCount, 0u);
}

TEST(GLTriangleCache, FanSkipsTrianglesTouchingAnInvisibleRimPoint) {
    const gml::Vector4f rim[4] = {gml::Point(1, 0, 0), gml::Point(0, 1, 0), gml::Point(-1, 0, 0),
                                  gml::Point(0, -1, 0)};
    bool visible[4] = {true, true, true, true};
    GLTriangleCache all;
    // Four rim points give four triangles, not three, because the fan closes: the last triangle
    // joins rim point 3 back to rim point 0.
    all.AddTriangleFan(Scale(2), gml::Point(0, 0, 0), rim, visible, 4, kRed);
    ASSERT_EQ(Triangles(all), 4u);
    // Multiplying a point by 2 also doubles its w from 1 to 2, so 1 is taken off again to match a
    // point scaled by the matrix.
    ExpectNear(all.mVertices[10], rim[0] * 2.0f + gml::Vector4f(0, 0, 0, -1));  // rim[j = 0]
    ExpectNear(all.mVertices[11], rim[3] * 2.0f + gml::Vector4f(0, 0, 0, -1));  // rim[i - 1 = 3]

    // Rim point 1 belongs to two of the four triangles, those towards points 0 and 2, so two
    // remain.
    visible[1] = false;
    GLTriangleCache some;
    some.AddTriangleFan(kIdentity, gml::Point(0, 0, 0), rim, visible, 4, kRed);
    ASSERT_EQ(Triangles(some), 2u);
    for (std::size_t v = 0; v < some.mVertexCount; ++v)
        EXPECT_NE(some.mVertices[v], rim[1]);
}

TEST(GLTriangleCache, ArrowsAndRotatorsPointWhereTheirMatricesSendThem) {
    GLTriangleCache arrow;
    arrow.AddRotatedUnitArrowWithMatrix(Scale(2), 90.0f, 0.2f, 0.3f, 0.25f, kRed, 2);
    ASSERT_EQ(Triangles(arrow), 3u);
    ExpectNear(arrow.mVertices[7], gml::Point(0, 2, 0));  // the tip: (1, 0) turned up, scaled
    // Undoing the scale gives (-0.3, 0.75), and undoing the turn gives (0.75, 0.3). So the head
    // begins 0.25 behind the tip and reaches 0.3 to the side, the last two of the four sizes
    // passed.
    ExpectNear(arrow.mVertices[6], gml::Point(-0.6f, 1.5f, 0));

    GLTriangleCache rotator;
    rotator.AddUnitCircleRotatorTriangle(Scale(2), 1.0f, 90.0f, kRed, 0, 0.0f);
    ASSERT_EQ(Triangles(rotator), 1u);
    // The wedge's apex sits on the transformed circle at angle 0, then turns by 90°.
    ExpectNear(rotator.mVertices[0], gml::Point(0, 2, 0));
    // Seen from the apex at (0, 2) this corner is (0.5, 0.866) away, which is a distance of 1. The
    // triangle's size is therefore not scaled by the matrix, which only decides where the apex
    // sits.
    ExpectNear(rotator.mVertices[1], gml::Point(0.5f, 2.8660254f, 0));

    gml::Matrix4f projective = kIdentity;
    // The matrix turns w into 2, so (2, 4, 6) must be stored as (1, 2, 3) with w back at 1.
    // Storing it without the divide would leave w at 2.
    projective(3, 3) = 2.0f;
    GLTriangleCache divided;
    divided.AddTriangleWithMatrix(projective, gml::Point(2, 4, 6), gml::Point(0, 0, 0),
                                  gml::Point(2, 0, 0), kRed, 0);
    ExpectNear(divided.mVertices[0], gml::Vector4f(1, 2, 3, 1));
}

TEST(GLTriangleCache, ParaboloidFillCoversTheSameRegionAsItsOutlineUnderOneMatrix) {
    // Squeezes and shifts y only, so a curve that skipped the matrix, or applied just a part of
    // it, would miss the other one.
    gml::Matrix4f squash = kIdentity;
    squash(1, 1) = 0.75f;
    squash(1, 3) = 0.1f;
    GLTriangleCache fill;
    fill.AddInvertedUnitHalfParaboloidWithMatrix(squash, 3, kRed, 6);
    ASSERT_EQ(Triangles(fill), 8u);
    GLLineCache outline;
    outline.AddInvertedUnitHalfParaboloidWithMatrix(squash, 3, kRed, 6);
    // Both curves start and end on the same transformed points.
    ExpectNear(fill.mVertices[0], outline.mVertices[0]);
    // Vertex 22 is the middle one of the eighth and last triangle, and holds the far end of the
    // curve.
    ExpectNear(fill.mVertices[22], outline.mVertices[35]);
    // The first triangle's third vertex is the transformed origin, which belongs to the filled
    // region but isn't one of the curve's end points checked above.
    ExpectNear(fill.mVertices[2], squash * gml::Point(0, 0, 0));
    // The 6 passed as the last argument does not end up as the tag.
    EXPECT_EQ(fill.mTags[0], 0);
}

TEST(GLTriangleCache, LayoutsKeepTheirOwnAdders) {
    const uint8_t rgb[3] = {10, 20, 30};
    // The compact layout is chosen at construction. Adders that take a four-component colour leave
    // such a cache empty, as the three calls below show.
    GLTriangleCache compact(true);
    compact.AddTriangle(gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(0, 1, 0), kRed, 1);
    compact.AddQuad(gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(1, 1, 0),
                    gml::Point(0, 1, 0), kRed, 1, 0.0f);
    compact.AddSolidUnitCircleWithMatrix(kIdentity, 30, kRed, 1);
    EXPECT_EQ(compact.mVertexCount, 0u);
    // The compact layout stores two floats per position, so the z of 9 is dropped.
    compact.AddTriangle(gml::Point(0.25f, 0.5f, 9), gml::Point(1, 0, 0), gml::Point(0, 1, 0), rgb);
    ASSERT_EQ(compact.mVertexCount, 3u);
    EXPECT_EQ(compact.mCompactVertices[0], gml::Vector2f(0.25f, 0.5f));
    // Colours take three bytes per vertex, so index 8 is the third byte of the third vertex, the
    // blue of 30.
    EXPECT_EQ(compact.mCompactColors[8], 30);

    GLTriangleCache normal;
    // The byte colour adder belongs to the compact layout and must do nothing on a normal cache.
    normal.AddTriangle(gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(0, 1, 0), rgb);
    // Null arrays must be turned away rather than read.
    normal.AddColoredTriangle(nullptr, nullptr, 0);
    EXPECT_EQ(normal.mVertexCount, 0u);
}

class GLTriangleCacheDrawing : public GLDrawing {};

TEST_F(GLTriangleCacheDrawing, TrianglesFillWhereKivProjectVertexPredictsInBothColourModes) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    // Moves the triangle off the viewport's edge, so that there are pixels to its left which must
    // stay clear.
    KivMultiplyCurrentModelviewMatrixByTranslate(8.0f, 4.0f, 0.0f);
    const gml::Vector4f corners[3] = {gml::Point(0, 0, 0), gml::Point(48, 0, 0),
                                      gml::Point(0, 48, 0)};
    const gml::Vector4f colours[3] = {gml::Vector4f(1, 0, 0, 1), gml::Vector4f(0, 1, 0, 1),
                                      gml::Vector4f(0, 0, 1, 1)};
    GLTriangleCache cache;
    cache.AddColoredTriangle(corners, colours, 0);
    cache.PushOntoGPU();

    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    // Passing false ignores the stored corner colours and draws the whole triangle in the constant
    // yellow.
    cache.DrawTriangles(false);
    ExpectColor(PixelAt(Landing(2, 2, 0)), 1, 1, 0, 1);
    // The hypotenuse is the line x + y = 48. This point sums to 44 and is just inside, while (30,
    // 30) below sums to 60 and is outside.
    ExpectColor(PixelAt(Landing(40, 4, 0)), 1, 1, 0, 1);
    ExpectCleared(PixelAt(Landing(30, 30, 0)));  // beyond the hypotenuse
    ExpectCleared(PixelAt(Landing(-2, 10, 0)));

    glClear(GL_COLOR_BUFFER_BIT);
    cache.DrawTriangles(true);
    // At the centroid the three corner colours weigh a third each.
    ExpectColor(PixelAt(Landing(16, 16, 0)), 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1, 6);
    // Half a unit in from the corner, red still weighs 47/48 and the other two share the rest, so
    // the colour is not quite pure and gets a wider tolerance.
    ExpectColor(PixelAt(Landing(0.5f, 0.5f, 0)), 1, 0, 0, 1, 8);
    cache.ReleaseGPUResources();
    ExpectNoGLError();
}

TEST_F(GLTriangleCacheDrawing, CallersProgramDrawsWhenTheDefaultOneIsNotWanted) {
    unsigned magenta = CreateGLSLProgram(
        "#version 120\nattribute vec4 kiv_position;\nuniform mat4 kiv_mvp_matrix;\n"
        "void main() { gl_Position = kiv_mvp_matrix * kiv_position; }\n",
        "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    ASSERT_NE(magenta, kInvalidGLName);
    GLTriangleCache cache;
    // Tells the cache to leave the program in use alone. The caller must then make its own program
    // current before drawing.
    cache.mUseDefaultShader = false;
    // A single triangle over the whole clip square: its long side passes through (1, 1), so any
    // pixel can be read.
    cache.AddTriangle(gml::Point(-1, -1, 0), gml::Point(3, -1, 0), gml::Point(-1, 3, 0), kRed, 0);
    cache.PushOntoGPU();
    glUseProgram(magenta);
    // Asks for vertex colours, and the triangle's are red, so magenta can only come from the
    // caller's program.
    cache.DrawTriangles(true);
    ExpectColor(kivtest::ReadPixelRGBA(10, 10), 1, 0, 1, 1);
    cache.ReleaseGPUResources();
    DeleteGLSLProgram(magenta);
    ExpectNoGLError();
}

TEST(GLTriangleCacheSoftware, CompactFaceIDTrianglesFillTheRasterizerAndLeaveNoShaderBehind) {
    RasterTestBuffer target(33, 33, 8);
    KivSimpleRasterizer rasterizer;
    rasterizer.SetTargetDrawBuffer(&target.buffer);
    GLTriangleCache cache(true);
    cache.BindSoftwareRasterizer(&rasterizer);
    const uint8_t id[3] = {51, 102, 204};
    // The lower-left half of the image (positions are fractions, y up).
    cache.AddTriangle(gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(0, 1, 0), id);
    cache.PushOntoGPU();
    // With a rasterizer bound, pushing creates no GL buffer, and the test runs without the drawing
    // fixture.
    EXPECT_EQ(cache.mPositionStream.mBufferID, kInvalidGLName);
    cache.DrawTriangles(false);
    // Row 0 in memory is the top of the image.
    const uint32_t inside = target.Word(28, 4);
    // The shader truncates, so a byte may come back one lower.
    EXPECT_NEAR(Channel(inside, 16), 51, 1);
    EXPECT_NEAR(Channel(inside, 8), 102, 1);
    EXPECT_NEAR(Channel(inside, 0), 204, 1);
    EXPECT_EQ(Channel(inside, 24), 255);
    // Row 2, column 28 is near the top right, beyond the triangle's diagonal, so the word must
    // still be zero.
    EXPECT_EQ(target.Word(2, 28), 0u);
    EXPECT_TRUE(target.GuardIntact());

    // Without a pack the rasterizer's own path writes no blue: the face-ID pack is gone.
    rasterizer.SetTargetDrawBuffer(&target.buffer);
    // The same triangle fed by hand with a blue of 0.8. If the cache had left its face-ID pack
    // attached, that blue would appear in the pixel.
    rasterizer.BeginPolygon();
    for (const gml::Vector4f& p : {gml::Point(0, 0, 0), gml::Point(1, 0, 0), gml::Point(0, 1, 0)}) {
        rasterizer.AddUVW0(gml::Vector4f(0.2f, 0.4f, 0.8f, 1.0f));
        rasterizer.AddVertex(p);
    }
    rasterizer.EndPolygon();
    EXPECT_EQ(Channel(target.Word(28, 4), 0), 0);
    // Red at 0.2 * 255 = 51 shows that the polygon really was drawn, so the zero blue above is not
    // just an empty pixel.
    EXPECT_NEAR(Channel(target.Word(28, 4), 16), 51, 1);
}

TEST(GLTriangleCacheSoftware, NormalLayoutPassesItsColoursAndAPartialTriangleDrawsNothing) {
    RasterTestBuffer target(17, 17, 8);
    KivSimpleRasterizer rasterizer;
    rasterizer.SetTargetDrawBuffer(&target.buffer);
    GLTriangleCache cache;
    cache.BindSoftwareRasterizer(&rasterizer);
    cache.AddTriangle(gml::Point(0, 0, 5), gml::Point(1, 0, 5), gml::Point(1, 1, 5),
                      gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f), 0);
    // Four vertices are not a whole number of triangles. The draw is refused as a whole, including
    // the complete triangle at the front.
    ++cache.mVertexCount;  // a stray vertex
    cache.DrawTriangles(true);
    EXPECT_EQ(target.Word(12, 12), 0u);
    // Taking the extra vertex away makes the same call draw, so its presence alone was the reason
    // for the empty pixel.
    --cache.mVertexCount;
    cache.DrawTriangles(true);
    const uint32_t green = target.Word(12, 12);  // alpha forced to 1
    EXPECT_EQ(Channel(green, 24), 255);
    EXPECT_NEAR(Channel(green, 8), 255, 1);
    // Both channels are unsigned amounts, so a sum of zero means that each of them is zero.
    EXPECT_EQ(Channel(green, 16) + Channel(green, 0), 0);
}
