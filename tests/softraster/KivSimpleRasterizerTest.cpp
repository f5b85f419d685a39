#include "softraster/KivSimpleRasterizer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/softraster/RasterTestBuffer.h"

namespace {

struct Point {
    float x, y;  // caller space: 0..1, y upwards
};
using Triangle = std::array<Point, 3>;

// Draws a triangle whose first texture coordinate is its position, so the built-in path
// without a texture paints red = x, green = y.
void DrawTriangle(KivSimpleRasterizer& r, const Triangle& t) {
    r.BeginPolygon();
    for (const Point& p : t) {
        const float uv[2] = {p.x, p.y};
        const float xy[2] = {p.x, p.y};
        r.AddTexCoord(uv);
        r.AddVertex(xy, 1.0f);
    }
    r.EndPolygon();
}

// A jittered grid over the unit square, each cell split along a random diagonal. With
// `snap`, interior points sit exactly on pixel centres of a 65 x 65 image, so that edges
// run through centres.
std::vector<Triangle> MakeTriangulation(unsigned seed, int nx, int ny, bool snap) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> jitter(-0.35f, 0.35f);
    std::vector<Point> grid;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            float x = float(i) / float(nx), y = float(j) / float(ny);
            if (i > 0 && i < nx && j > 0 && j < ny) {
                x += jitter(gen) / float(nx);
                y += jitter(gen) / float(ny);
                if (snap) {
                    x = (std::round(x * 64.0f - 0.5f) + 0.5f) / 64.0f;
                    y = 1.0f - (std::round((1.0f - y) * 64.0f - 0.5f) + 0.5f) / 64.0f;
                }
            }
            grid.push_back({x, y});
        }
    std::vector<Triangle> tris;
    std::bernoulli_distribution diagonal(0.5);
    auto at = [&](int i, int j) { return grid[std::size_t(j * (nx + 1) + i)]; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const Point a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (diagonal(gen)) {
                tris.push_back({a, b, c});
                tris.push_back({a, c, d});
            } else {
                tris.push_back({a, b, d});
                tris.push_back({b, c, d});
            }
        }
    return tris;
}

void WritePng(const char* path, const RasterTestBuffer& b) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(b.Width());
    image.height = png_uint_32(b.Height());
    image.format = PNG_FORMAT_BGRA;
    png_image_write_to_file(&image, path, 0, b.bytes.data(), b.buffer.rowBytes, nullptr);
}

}  // namespace

class RandomTriangulation : public ::testing::TestWithParam<bool> {};

// The union of the cells is the unit square, which maps to columns 0..columns - 2 and rows
// 0..rows - 2: the positions scale by (size - 1), so the last column and row stay empty.
TEST_P(RandomTriangulation, FillsEveryCoveredPixelExactlyOnce) {
    const int columns = 65, rows = 65;
    RasterTestBuffer target(columns, rows, 8);
    std::vector<int> count(std::size_t(columns * rows), 0);
    KivSimpleRasterizer r;
    for (const Triangle& t : MakeTriangulation(1234u, 9, 7, GetParam())) {
        r.SetTargetDrawBuffer(&target.buffer);
        DrawTriangle(r, t);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                count[std::size_t(y * columns + x)] += Channel(target.Word(y, x), 24) != 0;
    }
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int expected = (x <= columns - 2 && y <= rows - 2) ? 1 : 0;
            wrong += count[std::size_t(y * columns + x)] != expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(target.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(JitteredAndOnPixelCentres, RandomTriangulation, ::testing::Bool());

TEST(SimpleRasterizer, TilesJoinToTheUntiledImageAndWriteNothingOutside) {
    const int columns = 64, rows = 48;
    const auto tris = MakeTriangulation(99u, 6, 5, false);
    RasterTestBuffer whole(columns, rows, 8);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&whole.buffer);
    for (const Triangle& t : tris)
        DrawTriangle(r, t);
    WritePng((::testing::TempDir() + "softraster_ramp.png").c_str(), whole);

    const int cuts[] = {0, 20, 45, 64};
    const int rowCuts[] = {0, 17, 48};
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            const KivVRect tile{rowCuts[ty], cuts[tx], rowCuts[ty + 1], cuts[tx + 1]};
            RasterTestBuffer part(columns, rows, 8, tile);
            r.SetTargetDrawBuffer(&part.buffer);
            for (const Triangle& t : tris)
                DrawTriangle(r, t);
            int mismatches = 0;
            for (int y = tile.top; y < tile.bottom; ++y)
                for (int x = tile.left; x < tile.right; ++x) {
                    const uint32_t a = whole.Word(y, x), b = part.Word(y, x);
                    mismatches += Channel(a, 24) != Channel(b, 24);
                    for (int shift : {16, 8, 0})
                        mismatches += std::abs(Channel(a, shift) - Channel(b, shift)) > 1;
                }
            EXPECT_EQ(mismatches, 0) << "tile " << tx << "," << ty;
            EXPECT_TRUE(part.GuardIntact());
        }
}

TEST(SimpleRasterizer, RampOfAFullQuadIsItsTextureCoordinate) {
    RasterTestBuffer target(65, 65, 8);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&target.buffer);
    DrawTriangle(r, {Point{0, 0}, Point{1, 0}, Point{1, 1}});
    DrawTriangle(r, {Point{0, 0}, Point{1, 1}, Point{0, 1}});
    // Pixel (row, column) is at x = (column + 0.5) / 64 and y = 1 - (row + 0.5) / 64. Row 63
    // meets the diagonal in a one-pixel span, which takes its left edge's values.
    for (int y = 0; y < 63; y += 9)
        for (int x = 0; x < 64; x += 7) {
            const uint32_t w = target.Word(y, x);
            EXPECT_EQ(Channel(w, 24), 255);
            EXPECT_NEAR(Channel(w, 16), (x + 0.5) / 64.0 * 255.0, 1.01);
            EXPECT_NEAR(Channel(w, 8), (1.0 - (y + 0.5) / 64.0) * 255.0, 1.01);
            EXPECT_EQ(Channel(w, 0), 0);
        }
}

// A vertex at infinity (projected from w = 0) or NaN has no shape: nothing is drawn. Far but
// finite vertices are clipped, without walking the rows above the tile.
TEST(SimpleRasterizer, NonFinitePolygonsAreRejectedAndFarOnesClipped) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        RasterTestBuffer target(65, 65, 8);
        KivSimpleRasterizer r;
        r.SetTargetDrawBuffer(&target.buffer);
        DrawTriangle(r, {Point{0.1f, 0.1f}, Point{bad, 0.5f}, Point{0.9f, 0.9f}});
        DrawTriangle(r, {Point{0.1f, 0.1f}, Point{0.5f, bad}, Point{0.9f, 0.9f}});
        int drawn = 0;
        for (int y = 0; y < 65; ++y)
            for (int x = 0; x < 65; ++x)
                drawn += target.Word(y, x) != 0;
        EXPECT_EQ(drawn, 0) << bad;
    }
    // A band x in [0.25, 0.75] reaching 1e12 image heights up and down, into a lower tile.
    RasterTestBuffer tile(65, 65, 8, KivVRect{30, 0, 65, 65});
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&tile.buffer);
    r.BeginPolygon();
    for (Point p :
         {Point{0.25f, -1e12f}, Point{0.75f, -1e12f}, Point{0.75f, 1e12f}, Point{0.25f, 1e12f}}) {
        const float xy[2] = {p.x, p.y};
        r.AddVertex(xy, 1.0f);
    }
    r.EndPolygon();
    // X = x * 64 - 0.5: 15.5 and 47.5, so columns 16..47 are strictly right of the left edge.
    for (int y = 30; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
            ASSERT_EQ(Channel(tile.Word(y, x), 24) != 0, x >= 16 && x <= 47) << y << "," << x;
    EXPECT_TRUE(tile.GuardIntact());
}

TEST(SimpleRasterizer, TwoVertexPolygonIsALineOfTheSetWidth) {
    RasterTestBuffer target(65, 65, 8);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&target.buffer);
    r.SetLineWidth(3.0f);
    r.BeginPolygon();
    const float centreRow32 = 1.0f - 32.5f / 64.0f;
    for (Point p : {Point{0.2f, centreRow32}, Point{0.8f, centreRow32}}) {
        const float xy[2] = {p.x, p.y};
        r.AddVertex(xy, 1.0f);
    }
    r.EndPolygon();
    // Centre Y = 32.5, half width 1.5 / 65 * 64 = 1.48 rows: centres 31.5, 32.5 and 33.5.
    for (int y = 0; y < 65; ++y)
        EXPECT_EQ(Channel(target.Word(y, 32), 24) != 0, y >= 31 && y <= 33) << y;
}

TEST(SimpleRasterizer, AttachedMatrixMovesVertices) {
    RasterTestBuffer target(65, 65, 8);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&target.buffer);
    gml::Matrix4f shift = gml::Matrix4f::Identity();
    shift.col[3] = gml::Vector4f(0.25f, 0.0f, 0.0f, 1.0f);
    r.AttachVertexTransformationMatrix(&shift);
    r.BeginPolygon();
    for (Point p : {Point{0.0f, 0.0f}, Point{0.5f, 0.0f}, Point{0.5f, 1.0f}, Point{0.0f, 1.0f}})
        r.AddVertex(gml::Vector4f(p.x, p.y, 0.0f, 1.0f));
    r.EndPolygon();
    // x in [0.25, 0.75] again: columns 16..47.
    for (int x = 0; x < 65; ++x)
        EXPECT_EQ(Channel(target.Word(20, x), 24) != 0, x >= 16 && x <= 47) << x;
}

namespace {

// A 65 x 65 texture of one colour, drawn over the whole target with texel = pixel + 0.5.
struct TexturedQuad {
    RasterTestBuffer target{65, 65, 8};
    RasterTestBuffer texture{65, 65, 8};
    RasterTestBuffer faceIDs{65, 65, 8};  // 32-bit IDs: 7 left of column 32, 9 from it on
    KivSimpleRasterizer r;

    explicit TexturedQuad(uint32_t texel) {
        for (int y = 0; y < 65; ++y)
            for (int x = 0; x < 65; ++x) {
                texture.SetWord(y, x, texel);
                faceIDs.SetWord(y, x, x < 32 ? 7u : 9u);
            }
        r.SetTargetDrawBuffer(&target.buffer);
        r.SetTexture(&texture.buffer);
    }
    void Draw(float opacity) {
        r.BeginPolygon();
        for (Point p : {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}}) {
            const float uv[2] = {p.x, 1.0f - p.y};
            const float xy[2] = {p.x, p.y};
            r.AddTexCoord(uv);
            r.AddVertex(xy, opacity);
        }
        r.EndPolygon();
    }
};

}  // namespace

TEST(SimpleRasterizer, EightBitTextureIsMaskedByTheFaceIDMap) {
    struct Case {
        const char* name;
        bool map;
        int neighbours;
        bool ignore;
        int lastColumn;  // -1: nothing drawn
    };
    const Case cases[] = {
        {"no map", false, 1, false, -1},
        {"no map, test off", false, 1, true, 63},
        // Texel u = column + 0.5 rounds to column + 1, which shows face 7 up to column 30.
        {"listed face", true, 1, false, 30},
        {"empty list", true, 0, false, -1},
    };
    for (const Case& c : cases) {
        TexturedQuad q(0xC8336699u);  // alpha 200, red 0x33, green 0x66, blue 0x99
        unsigned int listed[] = {7u};
        if (c.map) q.r.SetFaceIDMap(&q.faceIDs.buffer, 1.0f);
        q.r.SetFaceNeighbors(c.neighbours, listed);
        q.r.fIgnoreFaceIDs = c.ignore;
        q.Draw(0.5f);
        for (int y = 0; y < 64; y += 5)
            for (int x = 0; x < 65; ++x) {
                const uint32_t w = q.target.Word(y, x);
                if (x <= c.lastColumn)
                    ASSERT_EQ(w, 0x64336699u) << c.name << " " << y << "," << x;
                else
                    ASSERT_EQ(w, 0u) << c.name << " " << y << "," << x;
            }
    }
}

TEST(SimpleRasterizer, TransparentTexelsLeaveTheTargetUnchanged) {
    TexturedQuad q(0x00FFFFFFu);
    q.r.fIgnoreFaceIDs = true;
    q.r.ClearTargetBuffer(gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    q.Draw(1.0f);
    for (int y = 0; y < 65; y += 4)
        for (int x = 0; x < 65; x += 4)
            ASSERT_EQ(q.target.Word(y, x), 0xFF00FF00u);
}

TEST(SimpleRasterizer, FloatTextureNeedsAFaceIDMapEvenWithTheTestOff) {
    for (bool withMap : {false, true}) {
        RasterTestBuffer target(33, 33, 32), texture(33, 33, 32), ids(33, 33, 8);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x) {
                float* t = texture.Float4(y, x);
                t[0] = 0.25f, t[1] = 0.5f, t[2] = 2.0f, t[3] = 0.8f;
            }
        KivSimpleRasterizer r;
        r.SetTargetDrawBuffer(&target.buffer);
        r.SetTexture(&texture.buffer);
        if (withMap) r.SetFaceIDMap(&ids.buffer, 1.0f);
        r.fIgnoreFaceIDs = true;
        r.BeginPolygon();
        for (Point p : {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}}) {
            const float uv[2] = {p.x, p.y};
            const float xy[2] = {p.x, p.y};
            r.AddTexCoord(uv);
            r.AddVertex(xy, 0.5f);
        }
        r.EndPolygon();
        const float* px = target.Float4(10, 10);
        if (withMap) {
            EXPECT_FLOAT_EQ(px[2], 2.0f);  // no clamping at 32 bits
            EXPECT_FLOAT_EQ(px[3], 0.4f);
        } else {
            EXPECT_EQ(px[3], 0.0f);
        }
    }
}

// Switched on, the coordinate is read as the GPU does (u width - 0.5, clamped to the edge):
// the outermost drawn pixels take the edge texels, not blends of their neighbours.
TEST(SimpleRasterizer, TexelSpaceBilinearReachesTheTextureEdges) {
    RasterTestBuffer target(65, 65, 8), texture(4, 1, 8);
    const uint32_t texels[4] = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (int x = 0; x < 4; ++x)
        texture.SetWord(0, x, texels[x]);
    texture.buffer.tileRect = KivVRect{0, 0, 2, 4};  // a second row repeats the first
    std::vector<uint8_t> twoRows(texture.bytes.begin(), texture.bytes.begin() + 16);
    twoRows.insert(twoRows.end(), twoRows.begin(), twoRows.end());
    texture.buffer.pixels = twoRows.data();
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&target.buffer);
    r.SetTexture(&texture.buffer);
    r.fIgnoreFaceIDs = true;
    r.SetTexelSpaceBilinearSampling(true);
    DrawTriangle(r, {Point{0, 0}, Point{1, 0}, Point{1, 1}});
    DrawTriangle(r, {Point{0, 0}, Point{1, 1}, Point{0, 1}});
    EXPECT_EQ(target.Word(63, 0), texels[0]);
    EXPECT_EQ(target.Word(63, 63), texels[3]);
    // Column 24: u = 24.5 / 64 * 4 - 0.5 = 1.03, mostly texel 1 (blue) with a little green.
    const uint32_t mid = target.Word(63, 24);
    EXPECT_NEAR(Channel(mid, 0), 255 * 0.97, 1.5);
    EXPECT_NEAR(Channel(mid, 8), 255 * 0.03, 1.5);
}

TEST(SimpleRasterizer, ClearFillsEightAndThirtyTwoBitTargetsOnly) {
    const gml::Vector4f colour(0.5f, 0.25f, 1.0f, 0.75f);
    RasterTestBuffer b8(5, 3, 8), b16(5, 3, 16), b32(5, 3, 32);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&b8.buffer);
    r.ClearTargetBuffer(colour);
    EXPECT_EQ(b8.Word(2, 4), 0xBF8040FFu);  // 191, 128, 64, 255: halves round up
    r.SetTargetDrawBuffer(&b16.buffer);
    r.ClearTargetBuffer(colour);
    for (std::size_t i = 0; i < 5 * 3 * 8; ++i)
        ASSERT_EQ(b16.bytes[i], 0);
    r.SetTargetDrawBuffer(&b32.buffer);
    r.ClearTargetBuffer(colour);
    EXPECT_FLOAT_EQ(b32.Float4(2, 4)[3], 0.75f);
    EXPECT_TRUE(b8.GuardIntact() && b16.GuardIntact() && b32.GuardIntact());
    unsigned int word = 0, *cursor = &word;
    r.ShadeConstantColor(colour, &cursor);
    EXPECT_EQ(word, 0xBF8040FFu);
    EXPECT_EQ(cursor, &word + 1);
}

TEST(SimpleRasterizer, DumpWritesTheTileBytesUnderItsSizeName) {
    RasterTestBuffer target(6, 4, 8);
    KivSimpleRasterizer r;
    r.SetTargetDrawBuffer(&target.buffer);
    r.ClearTargetBuffer(gml::Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    KivSimpleRasterizer::SetDumpFolder(::testing::TempDir());
    r.DumpRawDest(3);
    const std::string path = ::testing::TempDir() + "3_Paint_6_x_4.raw";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> read(200);
    const std::size_t n = std::fread(read.data(), 1, read.size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    KivSimpleRasterizer::SetDumpFolder({});
    ASSERT_EQ(n, 6u * 4u * 4u);
    EXPECT_EQ(read[2], 0xFF);  // red of the first pixel, in blue, green, red, alpha order
    EXPECT_EQ(read[0], 0x00);
}
