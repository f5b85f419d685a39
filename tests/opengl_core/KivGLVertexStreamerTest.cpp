// The vertex streamer and the wire primitives drawn in the real context: pixels where
// KivProjectVertex predicts them, primitive counts from GL's own query, the count rules,
// and 60,000 create-push-draw-release cycles past the name 47789.

#include "opengl_core/KivGLVertexStreamer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLWirePrimitives.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

// GL's count of the primitives that the draws inside body generated.
template <typename Body>
GLuint PrimitivesGenerated(Body body) {
    // The count is taken before clipping, so geometry outside the view is included. Reading
    // GL_QUERY_RESULT waits until the draws have finished. The body must not start another query
    // of this kind, because GL allows one active query per target.
    GLuint query = 0, count = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    body();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

// Vertex colours and texturing are switched off explicitly, since earlier draws may have left
// either one on in the shared default shader.
void UseConstantColour(float r, float g, float b) {
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    KivDisableTextureForDefaultShader();
    KivSetConstantColor4f(r, g, b, 1.0f);
}

TEST_F(GLDrawing, StreamedTriangleInPerspectiveLandsWherePredictedWithItsVertexColours) {
    KivMultiplyCurrentProjectionMatrixByPerspective(40.0f, 1.0f, 1.0f, 50.0f);
    KivMultiplyCurrentModelviewMatrixByTranslate(0.0f, 0.0f, -6.0f);
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    // The corner heights -1, -1 and 1.5 average to -1/6, which is the centroid probed below.
    const float corners[3][3] = {{-1.5f, -1.0f, 0.0f}, {1.5f, -1.0f, 0.0f}, {0.0f, 1.5f, 0.0f}};
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KivGLVertexStreamer triangle(kKivStreamerTriangles, kKivStreamColors);
    // The colour must be set before its vertex, because AddVertex stores whatever colour is
    // current.
    for (int v = 0; v < 3; ++v) {
        triangle.SetColor(colours[v][0], colours[v][1], colours[v][2]);
        triangle.AddVertex(corners[v]);
    }
    // Draw works from the uploaded buffers, so the push has to come first.
    triangle.PushOntoGPU();
    triangle.Draw();
    KivDisableVertexColorsInDefaultShader();

    // All corners share one depth, so the centroid carries the mean colour.
    ExpectColor(PixelAt(Landing(0.0f, -1.0f / 6.0f, 0.0f)), 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1, 4);
    // The probes lie 1.5 pixels below and above the apex, just inside and just outside. The inner
    // one gets a tolerance of 40 because the red and green of the base corners already mix in
    // there.
    const gml::Vector4f apex = Landing(0.0f, 1.5f, 0.0f);
    ExpectColor(PixelAt(apex - gml::Vector4f(0, 1.5f, 0, 0)), 0, 0, 1, 1, 40);
    ExpectCleared(PixelAt(apex + gml::Vector4f(0, 1.5f, 0, 0)));
    ExpectCleared(PixelAt(Landing(0.0f, -1.2f, 0.0f)));
    ExpectNoGLError();
}

TEST_F(GLDrawing, StreamedQuadsSplitIntoTrianglesAndCarryTextureCoordinates) {
    const unsigned texture = KivGenGLName(KivGLNameKind::Texture);
    const uint8_t texels[8] = {255, 255, 0, 255, 0, 255, 255, 255};  // yellow | cyan
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // GL's default minification filter expects mipmaps. With only level 0 supplied, the texture
    // would be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The projection maps one unit to one pixel, so the quad corners below are pixel distances.
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    UseConstantColour(1.0f, 1.0f, 1.0f);
    KivEnableTextureForDefaultShader(texture);

    KivGLVertexStreamer quads(kKivStreamerQuads, kKivStreamUVWs);
    const float x[2][2] = {{4, 28}, {36, 60}};
    for (const auto& span : x) {
        // Coordinates stay current until changed, so the third corner reuses the 0.75 set for the
        // second. Across the quad s runs from 0.25 to 0.75 and passes 0.5 halfway, at x = 16 in
        // the first one; that is where nearest sampling switches from yellow to cyan.
        quads.SetUVW(0.25f, 0.5f, 0.0f);
        quads.AddVertex(span[0], 8, 0);
        quads.SetUVW(0.75f, 0.5f, 0.0f);
        quads.AddVertex(span[1], 8, 0);
        quads.AddVertex(span[1], 20, 0);
        quads.SetUVW(0.25f, 0.5f, 0.0f);
        quads.AddVertex(span[0], 20, 0);
    }
    quads.PushOntoGPU();
    // Each quad of 4 vertices is uploaded as two triangles, 6 vertices, so two quads give 12
    // vertices and 4 triangles.
    EXPECT_EQ(quads.UploadedVertexCount(), 12);
    EXPECT_EQ(PrimitivesGenerated([&] { quads.Draw(); }), 4u);
    KivDisableTextureForDefaultShader();

    // Each quad's left half samples the left texel; the gap between them stays clear.
    ExpectColor(PixelAt(Landing(6, 10, 0)), 1, 1, 0, 1);
    ExpectColor(PixelAt(Landing(26, 18, 0)), 0, 1, 1, 1);
    ExpectColor(PixelAt(Landing(38, 18, 0)), 1, 1, 0, 1);
    ExpectCleared(PixelAt(Landing(32, 14, 0)));
    ExpectCleared(PixelAt(Landing(14, 22, 0)));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    ExpectNoGLError();
}

TEST_F(GLDrawing, CountRulesDecideWhatIsUploadedAndDrawn) {
    struct Case {
        int mode;
        int vertices;
        int uploaded;  // 0: nothing uploaded
        GLuint drawn;  // primitives
    };
    // Triangles need a multiple of three and lines an even count; 7 triangle vertices are refused
    // outright, not trimmed to 6. A loop of 4 closes itself and gives 4 segments, a fan of 5 gives
    // 5 - 2 = 3 triangles, and 8 quad vertices become 12.
    const Case cases[] = {
        {kKivStreamerTriangles, 7, 0, 0}, {kKivStreamerTriangles, 6, 6, 2},
        {kKivStreamerLines, 5, 0, 0},     {kKivStreamerLines, 6, 6, 3},
        {kKivStreamerLineLoop, 1, 0, 0},  {kKivStreamerLineLoop, 4, 4, 4},
        {kKivStreamerPoints, 5, 5, 5},    {kKivStreamerTriangleFan, 5, 5, 3},
        {kKivStreamerQuads, 8, 12, 4},
    };
    UseConstantColour(1, 1, 1);
    for (const Case& c : cases) {
        KivGLVertexStreamer streamer(c.mode, 0);
        // The points follow a parabola, so no two coincide and no three lie on one line.
        for (int v = 0; v < c.vertices; ++v)
            streamer.AddVertex(0.1f * v, 0.05f * v * v, 0.0f);
        EXPECT_EQ(streamer.CheckStreamConsistency(), c.uploaded != 0) << "mode " << c.mode;
        streamer.PushOntoGPU();
        EXPECT_EQ(streamer.UploadedVertexCount(), c.uploaded) << "mode " << c.mode;
        EXPECT_EQ(streamer.NothingToDraw(), c.uploaded == 0) << "mode " << c.mode;
        // Draw is also called when nothing was uploaded; it must then generate nothing and raise
        // no GL error.
        EXPECT_EQ(PrimitivesGenerated([&] { streamer.Draw(); }), c.drawn) << "mode " << c.mode;
    }

    // Missing per-vertex colours: nothing goes up, and the earlier upload stays.
    KivGLVertexStreamer lines(kKivStreamerLines, kKivStreamColors);
    // No colour has been set yet, but the vertices take the streamer's initial one, so the first
    // push is consistent and uploads both.
    lines.AddVertex(0, 0, 0);
    lines.AddVertex(1, 0, 0);
    lines.PushOntoGPU();
    lines.SetColor(1, 0, 0);
    lines.AddVertex(1, 1, 0);
    lines.AddVertex(0, 1, 0);
    lines.AddVertex(0, 2, 0);  // an odd count
    lines.PushOntoGPU();
    EXPECT_EQ(lines.UploadedVertexCount(), 2);
    EXPECT_EQ(PrimitivesGenerated([&] { lines.Draw(); }), 1u);
    KivGLVertexStreamer bad(kKivStreamerTriangles, kKivStreamNormals);
    // A streamer that has no vertices yet is reported as inconsistent.
    EXPECT_FALSE(bad.CheckStreamConsistency());
    ExpectNoGLError();
}

TEST_F(GLDrawing, ModeOutsideTheTableThrowsFourAfterEmptying) {
    // The constructor rejects a mode outside the table just as Clear does, by throwing an int.
    EXPECT_THROW(KivGLVertexStreamer(6, 0), int);
    KivGLVertexStreamer streamer(kKivStreamerLines, kKivStreamColors);
    streamer.AddVertex(0, 0, 0);
    streamer.AddVertex(1, 0, 0);
    streamer.PushOntoGPU();
    // The name is kept because the streamer gives up its buffer during Clear.
    const unsigned buffer = streamer.PositionStream().mBufferID;
    EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);
    try {
        streamer.Clear(6, 0);
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, kKivBadStreamerMode);
    }
    // The emptying happens before the throw, so whoever catches the code holds a streamer with no
    // vertices and no buffer, not one with half of its old state.
    EXPECT_TRUE(streamer.Vertices().empty());
    EXPECT_TRUE(streamer.NothingToDraw());
    EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    ExpectNoGLError();
}

TEST(VertexStreamer, EachVertexCarriesTheColourSetBeforeIt) {
    KivGLVertexStreamer streamer(kKivStreamerTriangles, kKivStreamColors);
    streamer.AddVertex(0, 0, 0);
    // The three-argument form also sets alpha to 1, which the next two vertices show.
    streamer.SetColor(0.5f, 0.25f, 0.125f);
    streamer.AddVertex(1, 0, 0);
    streamer.AddVertex(0, 1, 0);
    ASSERT_EQ(streamer.Colors().size(), 3u);
    EXPECT_EQ(streamer.Colors()[0], gml::Vector4f(0, 0, 1, 0));  // a new streamer's alpha is 0
    EXPECT_EQ(streamer.Colors()[1], gml::Vector4f(0.5f, 0.25f, 0.125f, 1));
    EXPECT_EQ(streamer.Colors()[2], gml::Vector4f(0.5f, 0.25f, 0.125f, 1));
    // Clear puts the colour back to the initial blue but leaves the alpha of 1 from SetColor, so
    // the first vertex differs from that of a new streamer.
    streamer.Clear(kKivStreamerTriangles, kKivStreamColors);
    streamer.AddVertex(0, 0, 0);
    EXPECT_EQ(streamer.Colors()[0], gml::Vector4f(0, 0, 1, 1));  // Clear keeps the alpha
    // A null vertex pointer is ignored, so the count stays at 1.
    streamer.AddVertex(nullptr);
    EXPECT_EQ(streamer.Vertices().size(), 1u);
}

TEST(VertexStreamer, NormalGlyphIsTwoSegmentsAroundThePoint) {
    KivGLVertexStreamer glyph(kKivStreamerLines, kKivStreamColors);
    const float point[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    // With length 1 and gap 0.1, the front segment runs from 0.1 to 1 along the normal and the
    // back one from -0.1 to -0.75, three quarters of the length. The first colour goes to the
    // front segment and the second to the back.
    AddNormalGlyph(glyph, point, normal, 1.0f, 0.1f, 1, 0, 0, 0, 1, 0);
    const std::vector<gml::Vector3f> expected = {
        gml::Vector3f(0.0f, 0.0f, 0.1f), gml::Vector3f(0.0f, 0.0f, 1.0f),
        gml::Vector3f(0.0f, 0.0f, -0.1f), gml::Vector3f(0.0f, 0.0f, -0.75f)};
    EXPECT_EQ(glyph.Vertices(), expected);
    EXPECT_EQ(glyph.Colors()[1], gml::Vector4f(1, 0, 0, 1));
    EXPECT_EQ(glyph.Colors()[3], gml::Vector4f(0, 1, 0, 1));
}

TEST_F(GLDrawing, WirePrimitivesEmitTheirFloatStepCountsAndFillTheSector) {
    UseConstantColour(1, 1, 1);
    // The argument is a step in degrees and the count is 360 / step + 1: 37 for a step of 10, and
    // 73 for 5. A step of 0 would never get round the circle, and it draws nothing.
    EXPECT_EQ(PrimitivesGenerated([] { glDrawUnitCircleXY(10); }), 37u);
    EXPECT_EQ(PrimitivesGenerated([] { glDrawUnitCircleXY(5); }), 73u);
    EXPECT_EQ(PrimitivesGenerated([] { glDrawUnitCircleXY(0); }), 0u);
    EXPECT_EQ(PrimitivesGenerated([] { glDrawSpotlightCoil(30.0f, 2.0f); }), 37u);
    // The cage consists of three circles, each with the 37 primitives of a 10 degree step.
    EXPECT_EQ(PrimitivesGenerated([] { glDrawSphereCage(2.0f, 10); }), 3u * 37u);
    // The centre and a single rim point cannot form a triangle.
    EXPECT_EQ(PrimitivesGenerated([] { glDrawUnitSectorXY(0.0f, 90.0f, 1); }), 0u);

    KivMultiplyCurrentModelviewMatrixByScale(0.9f, 0.9f, 1.0f);
    // Swapping the two angles must fill the same quadrant. The clear at the top keeps the second
    // pass from succeeding on pixels left by the first.
    for (int order = 0; order < 2; ++order) {
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(PrimitivesGenerated([&] {
                      if (order == 0)
                          glDrawUnitSectorXY(0.0f, 90.0f, 150);
                      else
                          glDrawUnitSectorXY(90.0f, 0.0f, 150);
                  }),
                  149u);  // the centre and 150 rim points
        // cos 45° × 0.8 is about 0.57, so (c, c) lies at radius 0.8 on the sector's middle line.
        // Changing one sign moves the probe into a neighbouring quadrant, while (0.8, 0.8) is in
        // the right quadrant at radius 1.13.
        const float c = std::cos(0.7853982f) * 0.8f;
        ExpectColor(PixelAt(Landing(c, c, 0)), 1, 1, 1, 1);
        ExpectCleared(PixelAt(Landing(-c, c, 0)));
        ExpectCleared(PixelAt(Landing(c, -c, 0)));
        ExpectCleared(PixelAt(Landing(0.8f, 0.8f, 0)));  // outside the unit circle
    }
    ExpectNoGLError();
}

// The trap of this driver: names are never reused, so the 47,789th buffer would be the
// no-object marker. Every cycle here takes two fresh names.
TEST_F(GLDrawing, SixtyThousandStreamerCyclesAllDrawWithoutErrorsOrLeftoverBuffers) {
    constexpr int kCycles = 60000;
    constexpr int kSide = 4;  // each cycle covers a 4 × 4 pixel square
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    GLuint query = 0;
    glGenQueries(1, &query);
    // One query spans the whole loop. The squares return to the same 15 × 15 cells every 225
    // cycles, so the final pixels could not reveal a skipped draw, but the sample total can.
    glBeginQuery(GL_SAMPLES_PASSED, query);
    unsigned lastPositions = kInvalidGLName, lastColors = kInvalidGLName;
    bool everyNameValid = true;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // The cycle number picks a cell column by column, then row by row: cycle 16 gives x = 4, y
        // = 4.
        const float x = static_cast<float>(4 * (cycle % 15)),
                    y = static_cast<float>(4 * (cycle / 15 % 15));
        KivGLVertexStreamer square(kKivStreamerQuads, kKivStreamColors);
        square.SetColor(0.0f, 1.0f, 0.0f, 1.0f);
        square.AddVertex(x, y, 0);
        square.AddVertex(x + kSide, y, 0);
        square.AddVertex(x + kSide, y + kSide, 0);
        square.AddVertex(x, y + kSide, 0);
        square.PushOntoGPU();
        square.Draw();
        // The names are read while the buffers still exist, before the release below.
        lastPositions = square.PositionStream().mBufferID;
        lastColors = square.ColorStream().mBufferID;
        // Results are gathered in one flag, so a failure is reported once after the loop and not
        // thousands of times.
        everyNameValid = everyNameValid && lastPositions != kInvalidGLName &&
                         lastColors != kInvalidGLName && lastPositions != lastColors;
        square.ReleaseGPUResources();
    }
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    KivDisableVertexColorsInDefaultShader();

    EXPECT_TRUE(everyNameValid);
    EXPECT_GT(lastColors, kInvalidGLName);  // the run went past the marker
    // Each square covers 4 × 4 = 16 samples, so 60,000 cycles must add up to exactly 960,000; one
    // lost draw would break the equality.
    EXPECT_EQ(samples, static_cast<GLuint>(kCycles * kSide * kSide));
    // The last cycle's two names stand for the release step: GL must no longer know either as a
    // buffer.
    EXPECT_EQ(glIsBuffer(lastPositions), GL_FALSE);
    EXPECT_EQ(glIsBuffer(lastColors), GL_FALSE);
    ExpectColor(PixelAt(Landing(1, 1, 0)), 0, 1, 0, 1);
    ExpectNoGLError();
}

}  // namespace
