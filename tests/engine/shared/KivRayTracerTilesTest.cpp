// Host tiles handed to the renderer: their place in the canvas, the slices of side-by-side
// views, the face-ID image and the tile statistics written back for the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"
#include "tests/engine/shared/FakeQuorRenderer.h"

namespace {

// Fixes the argument order as top, left, bottom, right. Rect(0, 256, 256, 512) is a tile of 256
// rows and 256 columns that starts at column 256.
KivVRect Rect(int top, int left, int bottom, int right) {
    return {top, left, bottom, right};
}

// Puts a fake renderer into the bridge. It records the arguments of each render call and can be
// told what to return and what to paint, so the tests check the bridge's arithmetic without
// tracing rays.
class TileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer = new FakeQuorRenderer;
        bridge.mpRenderer = renderer;
        bridge.fRenderStatePtr = state.get();
    }

    BridgeProbe bridge;
    FakeQuorRenderer* renderer = nullptr;  // held by the bridge
    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
};

// The tile's place is its corner minus the corner of the document rectangle, and the full size is
// that rectangle's width and height.
TEST_F(TileFixture, TilePlacementIsMeasuredFromTheCanvasCorner) {
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(0, 256, 256, 512);
    buffer.documentRect = Rect(0, 0, 600, 800);
    ASSERT_TRUE(bridge.RenderDrawbufferTile(buffer, nullptr));
    ASSERT_EQ(renderer->calls.size(), 1u);
    const RenderCall& call = renderer->calls[0];
    EXPECT_EQ(call.x, 0);
    EXPECT_EQ(call.y, 0);
    EXPECT_EQ(call.width, 256);
    EXPECT_EQ(call.height, 256);
    EXPECT_EQ(call.offsetX, 256);
    EXPECT_EQ(call.offsetY, 0);
    EXPECT_EQ(call.fullWidth, 800);
    EXPECT_EQ(call.fullHeight, 600);
    // A single view passes neither viewport nor clip; these two are set when side-by-side views
    // are rendered.
    EXPECT_FALSE(call.viewport.has_value());
    EXPECT_FALSE(call.clip.has_value());

    // A canvas offset in the frame reader moves the tile's place by the same amount.
    buffer.tileRect = Rect(110, 70, 126, 86);
    buffer.documentRect = Rect(100, 50, 200, 250);
    ASSERT_TRUE(bridge.RenderDrawbufferTile(buffer, nullptr));
    // Column 70 - 50 = 20 and row 110 - 100 = 10; the canvas is 250 - 50 = 200 wide and 200 - 100
    // = 100 high.
    EXPECT_EQ(renderer->calls[1].offsetX, 20);
    EXPECT_EQ(renderer->calls[1].offsetY, 10);
    EXPECT_EQ(renderer->calls[1].fullWidth, 200);
    EXPECT_EQ(renderer->calls[1].fullHeight, 100);
}

TEST_F(TileFixture, EmptyCanvasOrMissingRendererRendersNothing) {
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(0, 0, 16, 16);
    // Sixteen columns but no rows: one side of length zero is enough for the canvas to count as
    // empty.
    buffer.documentRect = Rect(0, 0, 0, 16);
    EXPECT_FALSE(bridge.RenderDrawbufferTile(buffer, nullptr));
    EXPECT_TRUE(renderer->calls.empty());
    buffer.documentRect = Rect(0, 0, 16, 16);
    // This may end the fake renderer's life, because the bridge holds it, so the test does not
    // touch the renderer pointer after this line. The check for recorded calls has to come before
    // it.
    bridge.mpRenderer = nullptr;
    EXPECT_FALSE(bridge.RenderDrawbufferTile(buffer, nullptr));
}

// The tile runs 10 pixels past the right and the bottom edge. Each side is logged by itself, and
// the result is still true.
TEST_F(TileFixture, TileOutsideTheCanvasIsLoggedAndStillRendered) {
    LogCapture log;
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(90, 90, 110, 110);
    buffer.documentRect = Rect(0, 0, 100, 100);
    EXPECT_TRUE(bridge.RenderDrawbufferTile(buffer, nullptr));
    EXPECT_EQ(renderer->calls.size(), 1u);
    EXPECT_TRUE(
        log.Contains("\tQUOR: ERROR: Right Tile boundary is greater than Right Frame "
                     "boundary (110 > 100) (CANVAS c.s)\n"));
    EXPECT_TRUE(
        log.Contains("\tQUOR: ERROR: Bottom Tile boundary is greater than Bottom Frame "
                     "boundary (110 > 100) (CANVAS c.s)\n"));
}

// Four side-by-side views of 100 columns each over a 400 × 50 canvas, no gap.
class SideBySideFixture : public TileFixture {
  protected:
    void SetUp() override {
        // The base class creates the fake renderer, so it has to run first; without it the
        // renderer pointer would stay null in every test of this fixture.
        TileFixture::SetUp();
        bridge.fViewLayout.fLenticularSettings.fSideBySide = true;
        bridge.fViewLayout.fLenticularSettings.fViewCount = 4;
        bridge.fViewLayout.fSideBySideViews = 4;
        bridge.fViewLayout.fSideBySideEyeOffset = 0.5f;
        bridge.fViewLayout.fSideBySideFocalDistance = 10.0f;
        // Each eye a translation along x, as model-view matrices (row vectors, translation
        // in the last row).
        for (int v = 0; v < 4; ++v) {
            // These matrices are global and outlive a test. Writing all four before each test
            // keeps the singular matrix set further down from reaching the next one.
            float(&m)[4][4] = gSideBySideCameraMatrices[v];
            std::memset(m, 0, sizeof m);
            for (int i = 0; i < 4; ++i)
                m[i][i] = 1.0f;
            // Moving the scene by -v along x and by -10 along z puts the eye of view v at x = v
            // and z = 10.
            m[3][0] = -static_cast<float>(v);
            m[3][2] = -10.0f;
        }
        buffer.documentRect = Rect(0, 0, 50, 400);
    }

    RenderDrawBuffer buffer;
};

// View 2 takes columns 200 to 300 and view 3 columns 300 to 400. The tile from 250 to 350 cuts
// them to 250-300 and 300-350. The viewport stays the full view, so the picture keeps its scale,
// and only the clip shrinks to the tile's share.
TEST_F(SideBySideFixture, TileOverTwoViewsRendersThoseTwoClippedToTheTile) {
    buffer.tileRect = Rect(0, 250, 50, 350);  // halves of views 2 and 3
    ASSERT_TRUE(bridge.RenderDrawbufferTile(buffer, nullptr));
    ASSERT_EQ(renderer->calls.size(), 2u);
    const int expectedViewportX[2] = {200, 300};
    const int expectedClipX[2] = {250, 300};
    for (int i = 0; i < 2; ++i) {
        const RenderCall& call = renderer->calls[i];
        ASSERT_TRUE(call.viewport && call.clip);
        EXPECT_EQ(call.viewport->getX(), expectedViewportX[i]);
        EXPECT_EQ(call.viewport->getY(), 0);
        EXPECT_EQ(call.viewport->getWidth(), 100);
        EXPECT_EQ(call.viewport->getHeight(), 50);
        EXPECT_EQ(call.clip->getX(), expectedClipX[i]);
        EXPECT_EQ(call.clip->getWidth(), 50);
        EXPECT_EQ(call.clip->getHeight(), 50);
        EXPECT_EQ(call.offsetX, 250);
    }
}

TEST_F(SideBySideFixture, ResultIsFalseWhenAnyDueViewFails) {
    buffer.tileRect = Rect(0, 250, 50, 350);
    // Results are handed out in the order of the calls. The failing view comes first, so two
    // recorded calls show that the next view is rendered all the same, and the later success does
    // not cover up the failure.
    renderer->results = {false, true};  // view 2 fails, view 3 renders
    EXPECT_FALSE(bridge.RenderDrawbufferTile(buffer, nullptr));
    EXPECT_EQ(renderer->calls.size(), 2u);
}

// With no view to render, the result is true: nothing due is not a failure.
TEST_F(SideBySideFixture, TileInTheGapBetweenViewsHasNothingDue) {
    state->settings.sideBySideGap = 20.0f;  // views 90 wide, 20 apart: 0-90, 110-200, ...
    buffer.tileRect = Rect(0, 92, 50, 108);
    EXPECT_TRUE(bridge.RenderDrawbufferTile(buffer, nullptr));
    EXPECT_TRUE(renderer->calls.empty());
}

TEST_F(SideBySideFixture, SingularViewMatrixFailsTheViewItCovers) {
    // A matrix of zeros has no inverse, so no camera can be derived from it. The tile lies between
    // columns 100 and 200, which makes view 1 the only one due, and the renderer is not even
    // called.
    std::memset(gSideBySideCameraMatrices[1], 0, sizeof gSideBySideCameraMatrices[1]);
    buffer.tileRect = Rect(0, 120, 50, 180);  // inside view 1 only
    EXPECT_FALSE(bridge.RenderDrawbufferTile(buffer, nullptr));
    EXPECT_TRUE(renderer->calls.empty());
}

// The renderer paints face ids into the float frame buffer's red channel.
void PaintFaceIDs(Quor::IFramebuffer& framebuffer, const std::vector<uint32_t>& ids) {
    // Rows are reached through the frame buffer's own row size in bytes, which need not equal the
    // width times the pixel size.
    auto* rows = static_cast<uint8_t*>(framebuffer.getRawData());
    for (int y = 0; y < framebuffer.getHeight(); ++y) {
        auto* row =
            reinterpret_cast<float*>(rows + static_cast<ptrdiff_t>(y) * framebuffer.getRowBytes());
        for (int x = 0; x < framebuffer.getWidth(); ++x) {
            const uint32_t id = ids[static_cast<size_t>(y) * framebuffer.getWidth() + x];
            // The id's bits are copied into the float unchanged. An assignment would convert the
            // number to a float value, and large ids would lose their low bits.
            std::memcpy(&row[4 * x], &id, sizeof id);
            row[4 * x + 1] = 0.25f;  // other channels must not leak into the id
        }
    }
}

// Ids travel through a float channel, so their bit patterns can be NaNs. Any float arithmetic or
// conversion on the way could change them, hence the comparison of whole words.
TEST_F(TileFixture, FaceIDTileCarriesTheRedFloatsBitForBit) {
    constexpr int kWidth = 10;
    constexpr int kHeight = 2;
    std::vector<uint32_t> ids(kWidth * kHeight);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = 0xFF000000u | static_cast<uint32_t>(i * 7);
    ids[3] = 0x7FC00001u;  // a quiet NaN with payload
    ids[4] = 0xFFFFFFFFu;  // another NaN
    renderer->paint = [&](Quor::IFramebuffer& f) { PaintFaceIDs(f, ids); };

    // Runs the same picture through a top-down and a bottom-up host buffer, the latter marked by a
    // negative row size.
    for (const int sign : {1, -1}) {
        std::vector<uint32_t> host(kWidth * kHeight, 0);
        RenderDrawBuffer buffer;
        buffer.tileRect = Rect(0, 0, kHeight, kWidth);
        buffer.documentRect = buffer.tileRect;
        // The host offers 64 bytes a row while ten pixels need 40. The bridge sets the row size to
        // 40, with the sign kept, and writes rows without gaps; the vector has room for just two
        // such rows, 80 bytes in all.
        buffer.rowBytes = sign * 64;
        // A bottom-up buffer: its first row is the last in memory.
        buffer.pixels = reinterpret_cast<uint8_t*>(sign > 0 ? &host[0] : &host[kWidth]);
        ASSERT_TRUE(bridge.DoRenderFaceIDs(buffer));
        EXPECT_EQ(buffer.rowBytes, sign * kWidth * 4);
        EXPECT_EQ(bridge.GetPassStateWord(), Quor::PIXEL_FORMAT_RGBA);
        for (int y = 0; y < kHeight; ++y) {
            // In the bottom-up case, image row 0 is in memory row 1 and image row 1 in memory row
            // 0.
            const int memoryRow = sign > 0 ? y : kHeight - 1 - y;
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_EQ(host[memoryRow * kWidth + x], ids[y * kWidth + x])
                    << "sign " << sign << " pixel " << x << "," << y;
            }
        }
    }
}

// Rows too short for the tile are refused as a whole. A cut-off or partly written picture is not
// accepted.
TEST_F(TileFixture, FaceIDTileRefusesHostRowsTooShortForItsPixels) {
    constexpr int kWidth = 10;
    constexpr int kHeight = 2;
    // Ten pixels of 4 bytes need 40 bytes; this row has 36, one pixel too few.
    constexpr int kShortRowBytes = kWidth * 4 - 4;
    std::vector<uint32_t> ids(kWidth * kHeight, 0xFF000001u);
    renderer->paint = [&](Quor::IFramebuffer& f) { PaintFaceIDs(f, ids); };
    // The host's rows end after 36 bytes; whatever lies beyond its two rows is not its.
    std::vector<uint8_t> host(kShortRowBytes * kHeight + 64, 0xAB);
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(0, 0, kHeight, kWidth);
    buffer.documentRect = buffer.tileRect;
    buffer.rowBytes = kShortRowBytes;
    buffer.pixels = host.data();
    LogCapture log;
    EXPECT_FALSE(bridge.DoRenderFaceIDs(buffer));
    // Not one byte may change, so the row size has to be checked before the first pixel is copied.
    EXPECT_TRUE(std::all_of(host.begin(), host.end(), [](uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(log.ContainsText("cannot hold 10 pixels"));
}

TEST_F(TileFixture, FailedFaceIDRenderIsReported) {
    LogCapture log;
    renderer->results = {false};
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(0, 0, 4, 4);
    buffer.documentRect = buffer.tileRect;
    EXPECT_FALSE(bridge.DoRenderFaceIDs(buffer));
    EXPECT_TRUE(log.Contains("\tQUOR: ERROR: Face ID render failed\n"));
}

// Checks the figures handed to the host for a pass in which none of the tiles is active any more,
// along with the messages that announce the end.
TEST_F(TileFixture, ConvergedPassReportsZeroActiveTilesAndFinishes) {
    LogCapture log;
    state->progressivePass = 3;
    RenderDrawBuffer buffer;
    // 48 columns and 32 rows in tiles of 16 make 3 across and 2 down, which matches the 3 x 2
    // statistics image below.
    buffer.tileRect = Rect(0, 0, 32, 48);
    buffer.documentRect = buffer.tileRect;
    Quor::Ref<Quor::IFramebuffer> stats(
        new FakeStatsFramebuffer(3, 2, std::vector<bool>(6, false)));
    bridge.ReportQuorTileStatistics(buffer, stats);
    const KivQuorInternalTileStats& block = state->tileStats;
    EXPECT_EQ(block.tileSize, 16);
    EXPECT_EQ(block.tilesAcross, 3);
    EXPECT_EQ(block.tilesDown, 2);
    // This figure is separate from the one in the log: the message reports 100 percent because 0
    // of 6 tiles are active, while the block holds 42.
    EXPECT_FLOAT_EQ(block.progressPercent, 42.0f);
    EXPECT_FLOAT_EQ(block.timeSpent, 7.0f);
    EXPECT_FLOAT_EQ(block.projectedTotalTime, 10.0f);
    EXPECT_FLOAT_EQ(block.projectedRemainingTime, 3.0f);
    ASSERT_NE(block.activeTiles, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(block.activeTiles[i], 0);
    EXPECT_TRUE(log.Contains(
        "\tQUOR: PROGRESSIVE: Total number of active tiles: 0/6 (100 percent done)\n"));
    // The pass number in the message is the progressive pass set in the state above.
    EXPECT_TRUE(
        log.Contains("\tQUOR: PROGRESSIVE: Rendering FINISHED (Zero active tiles) on pass #3!\n"));
    // The test itself releases the map, after its last read.
    KivMemoryFree(block.activeTiles);
}

// Reports twice into the same state, a small tile grid and then a far larger one, so the map kept
// from the first report cannot hold the second.
TEST_F(TileFixture, ActiveTileMapFollowsTheTilesAndGrowsWithTheCanvas) {
    RenderDrawBuffer buffer;
    buffer.tileRect = Rect(0, 0, 32, 32);
    buffer.documentRect = buffer.tileRect;
    const std::vector<bool> small = {true, false, false, true};
    bridge.ReportQuorTileStatistics(
        buffer, Quor::Ref<Quor::IFramebuffer>(new FakeStatsFramebuffer(2, 2, small)));
    uint8_t* first = state->tileStats.activeTiles;
    ASSERT_NE(first, nullptr);
    // One byte for each tile, row by row: 1 for active and 0 for finished.
    EXPECT_EQ((std::vector<uint8_t>(first, first + 4)), (std::vector<uint8_t>{1, 0, 0, 1}));

    // A larger canvas later: every entry written lands inside the map (the sanitizer run
    // checks the bounds).
    std::vector<bool> large(40 * 30, false);
    // 40 * 29 + 39 = 1199, the last of the 1200 entries. A map that kept its old four entries
    // would be overrun here.
    large[40 * 29 + 39] = true;
    bridge.ReportQuorTileStatistics(
        buffer, Quor::Ref<Quor::IFramebuffer>(new FakeStatsFramebuffer(40, 30, large)));
    // The pointer is read again from the state because the second report may have replaced the
    // map; the first pointer must not be used from here on.
    const uint8_t* map = state->tileStats.activeTiles;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[40 * 29 + 39], 1);
    EXPECT_EQ(map[0], 0);
    KivMemoryFree(state->tileStats.activeTiles);
}

}  // namespace

namespace {

using BridgeSceneKit::Float3;
using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;

// In degrees, from the top to the bottom of the picture. The frames and the ray cast used for
// comparison share it; if they differed, their rays would not meet the same faces.
constexpr float kFieldOfView = 40.0f;

// Two walls, a floor and a hard light: the same pixels whatever the tiling.
void BuildRoom(HostScene& scene) {
    // Each of the three meshes has a material of its own. The face-ID test below expects exactly
    // three meshes in view, so a mesh added here changes that number too.
    scene.AddMesh(BridgeSceneKit::Quad(3.0f, 3.0f, -6.0f, -1.0f, 0.5f), scene.AddMaterial("left"));
    scene.AddMesh(BridgeSceneKit::Quad(3.0f, 2.0f, -5.0f, 1.5f, -0.5f),
                  scene.AddMaterial("right", {0.9f, 0.3f, 0.1f}));
    scene.AddMesh(BridgeSceneKit::Floor(10.0f, -1.5f, -5.0f), scene.AddMaterial("floor"));
    scene.AddLight(KivLightKind::Point, {2.0f, 3.0f, -2.0f}, {0.0f, -1.5f, -5.0f});
    scene.Finish();
}

// Renders the room once as a whole and once tile by tile, each with its own bridge and frame, and
// compares the two images pixel by pixel.
TEST(RayTracedTilesTest, HostTilesAssembleIntoTheWholeImageWithoutSeams) {
    constexpr int kWidth = 72;
    constexpr int kHeight = 48;
    HostScene scene;
    BuildRoom(scene);

    HostFrame whole(kWidth, kHeight, kFieldOfView);
    whole.state->renderQuality = KivRenderQuality::Interactive;
    KivRayTracer wholeBridge{KivRayTracerViewServices()};
    ASSERT_TRUE(whole.Pass(wholeBridge, scene));

    // Tiles of 40 × 20 that do not fall on the ray tracer's 16-pixel grid, the last ones
    // narrower; each host tile in a buffer of its own.
    HostFrame tiled(kWidth, kHeight, kFieldOfView);
    tiled.state->renderQuality = KivRenderQuality::Interactive;
    KivRayTracer tiledBridge{KivRayTracerViewServices()};
    int counter = 0;
    // Rows start at 0, 20 and 40 and columns at 0 and 40, which makes six tiles. The limits below
    // cut the last one to 32 x 8 pixels.
    for (int top = 0; top < kHeight; top += 20) {
        for (int left = 0; left < kWidth; left += 40) {
            // Numbers the host tiles 0 to 5 in the order in which they are rendered.
            tiled.state->hostTileCounters[0] = counter++;
            const KivVRect tile = {top, left, std::min(top + 20, kHeight),
                                   std::min(left + 40, kWidth)};
            ASSERT_TRUE(tiled.Pass(tiledBridge, scene, tile)) << top << "," << left;
        }
    }
    // A pixel's jitter is drawn by the worker that takes its tile, in no fixed order: a pixel
    // whose sample lies within a hair of a shadow's or a wall's edge may fall either way,
    // and light sampling leaves the rest far below a grey level. A misplaced or missing
    // tile would move the edges of hundreds.
    int differing = 0;
    // Four floats make a pixel. A pixel counts once, however many of its channels differ by 0.01
    // or more.
    for (size_t i = 0; i < whole.Image().size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs = differs || std::fabs(whole.Image()[i + c] - tiled.Image()[i + c]) >= 0.01f;
        differing += differs ? 1 : 0;
    }
    // Three of 72 x 48 = 3456 pixels.
    EXPECT_LE(differing, 3);
    // The picture is not empty: both walls and the floor show.
    EXPECT_GT(whole.Pixel(10, 40)[3], 0.5f);
    whole.Keep("bridge_room_whole.png", true);
    tiled.Keep("bridge_room_tiled.png", true);
}

// The nearest face hit by the camera ray through a pixel centre, as the global face number
// (meshes in the given order, faces in mesh order), or -1 when the ray misses or passes
// within margin (barycentric) of an edge of the face it hits.
int BruteForceFaceNumber(const std::vector<const KivMesh*>& meshes, const Float3& eye,
                         const Float3& direction, float margin) {
    float nearest = 1e30f;
    int found = -1;
    bool nearEdge = false;
    // The number of faces in the meshes already done. With two faces in the first mesh, face 1 of
    // the second has the number 2 + 1 = 3.
    int base = 0;
    for (const KivMesh* mesh : meshes) {
        for (int f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            // A face that is not a triangle cannot be hit here, but it keeps its number because
            // base grows by the full face count.
            if (face.cornerCount != 3) continue;
            const float* a = mesh->vertices[face.vertexIndices[0]];
            const float* b = mesh->vertices[face.vertexIndices[1]];
            const float* c = mesh->vertices[face.vertexIndices[2]];
            // The Möller-Trumbore test: two edges from corner a, then the hit's barycentric
            // weights u and v and its distance t along the ray.
            const Float3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const Float3 e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Float3 p = {direction[1] * e2[2] - direction[2] * e2[1],
                              direction[2] * e2[0] - direction[0] * e2[2],
                              direction[0] * e2[1] - direction[1] * e2[0]};
            const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
            // The determinant is close to zero when the ray runs parallel to the triangle's plane;
            // dividing by it would give meaningless weights.
            if (std::fabs(det) < 1e-12f) continue;
            const Float3 s = {eye[0] - a[0], eye[1] - a[1], eye[2] - a[2]};
            const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
            const Float3 q = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                              s[0] * e1[1] - s[1] * e1[0]};
            const float v = (direction[0] * q[0] + direction[1] * q[1] + direction[2] * q[2]) / det;
            const float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
            // Rejects hits outside the triangle, behind the eye, or no nearer than the best so
            // far. At equal distance the face met first keeps its place.
            if (u < 0.0f || v < 0.0f || u + v > 1.0f || t <= 0.0f || t >= nearest) continue;
            nearest = t;
            found = base + f;
            // Set anew with each nearer hit, so in the end it speaks only of the face that is
            // returned. The smallest of the three weights tells how close the hit is to an edge.
            nearEdge = std::min({u, v, 1.0f - u - v}) < margin;
        }
        base += mesh->faceCount;
    }
    return nearEdge ? -1 : found;
}

// Compares the rendered ids with a simple ray cast that shares no code with the ray tracer, pixel
// by pixel and over all meshes of the room.
TEST(RayTracedTilesTest, FaceIDImageAgreesWithABruteForceRayCastAcrossMeshes) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    HostScene scene;
    BuildRoom(scene);
    HostFrame frame(kWidth, kHeight, kFieldOfView);
    frame.state->settings.faceStyle = KivFaceStyle::FaceIDs;
    KivRayTracer bridge{KivRayTracerViewServices()};
    ASSERT_TRUE(frame.Pass(bridge, scene));
    // Four bytes for each pixel without gaps; the reads below step by this row size.
    ASSERT_EQ(frame.lastBuffer.rowBytes, kWidth * 4);

    // Half of 40 degrees: tan(20°) is about 0.364, the height of the view's upper edge at distance
    // 1.
    const float tanHalf = std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(kWidth) / kHeight;
    int compared = 0;
    int agreed = 0;
    int meshesSeen = 0;
    // Faces are numbered over the placements in the order of their keys.
    const std::vector<const KivMesh*> meshes = scene.MeshesInKeyOrder();
    std::vector<bool> meshSeen(meshes.size(), false);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A ray through the pixel's centre. For x = 0 it is (1 / 64 - 1) * 0.364 * 1.333,
            // about -0.478. The vertical term is turned round because row 0 is the top of the
            // image.
            const Float3 direction = {(2.0f * (x + 0.5f) / kWidth - 1.0f) * tanHalf * aspect,
                                      (1.0f - 2.0f * (y + 0.5f) / kHeight) * tanHalf, -1.0f};
            const int expected = BruteForceFaceNumber(meshes, {0, 0, 0}, direction, 0.02f);
            // Misses and hits within 0.02 of an edge are left out, since a slight shift of the
            // sample there could land on another face.
            if (expected < 0) continue;
            uint32_t id = 0;
            std::memcpy(&id, frame.lastBuffer.pixels + y * frame.lastBuffer.rowBytes + x * 4, 4);
            ++compared;
            // The id is the face number with the top byte set: face 3 reads 0xFF000003.
            agreed += id == (0xFF000000u | static_cast<uint32_t>(expected));
            // Walks through the meshes again to find the one whose range holds this number, so the
            // test can tell which meshes were really seen.
            int base = 0;
            for (size_t m = 0; m < meshSeen.size(); ++m) {
                const int faces = meshes[m]->faceCount;
                if (expected >= base && expected < base + faces) meshSeen[m] = true;
                base += faces;
            }
        }
    }
    for (const bool seen : meshSeen)
        meshesSeen += seen;
    EXPECT_EQ(meshesSeen, 3);
    // More than half of the 3072 pixels must take part. Otherwise too many skipped pixels could
    // make full agreement mean little.
    EXPECT_GT(compared, kWidth * kHeight / 2);
    EXPECT_EQ(agreed, compared);
}

}  // namespace
