// Reverse texture projection against closed forms: a dot painted on the screen lands at the
// texel of the surface point seen there under both camera kinds, hidden faces get nothing,
// and the facing weight, tile and boundary rules follow their formulas.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivReverseProjection.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/RenderState.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Projects a painted screen image back onto the texture of a small mesh and compares the painted
// texels with positions and areas worked out by hand. The fixture builds a square, a paint image
// with a face-ID map behind it and an empty target texture; a test then changes paint, map, mesh
// or state, calls Render and measures the texture. Render never clears the texture, so paint adds
// up over several calls unless a test wipes it. The rule tests at the end call the helper
// functions for weights, tiles and neighbours directly.
constexpr int kScreen = 64;    // the paint image (the view), square
constexpr int kTexture = 64;   // the target texture
constexpr float kHalf = 1.0f;  // the square spans [-1, 1]² at z = 0, u = (x + 1) / 2

// Face i's face-ID-map code in the host's byte order.
uint32_t Code(int face) {
    // Number and opaque mark share one word, so the face number must not reach into the bits of
    // the mark.
    return uint32_t(face) | kKivFaceIDMapOpaque;
}

// The host list, the paint buffer and the target all hold plain pointers into members of this
// fixture, so a test that swaps the mesh has to put the square back.
class ReverseProjection : public ::testing::Test {
  protected:
    void SetUp() override {
        host.AddMaterial();
        square.reset(KivMesh::CreateAndInitializeMesh("square", 4, 2, 4, 4, 0, 0));
        // Vertices 0 to 3 are lower left, lower right, upper left and upper right.
        const float corners[4][2] = {
            {-kHalf, -kHalf}, {kHalf, -kHalf}, {-kHalf, kHalf}, {kHalf, kHalf}};
        for (int v = 0; v < 4; ++v) {
            square->vertices[v][0] = corners[v][0];
            square->vertices[v][1] = corners[v][1];
            square->normals[v][2] = 1.0f;
            square->uvs[v][0] = (corners[v][0] + kHalf) / (2 * kHalf);
            square->uvs[v][1] = (corners[v][1] + kHalf) / (2 * kHalf);
        }
        // Both triangles run counterclockwise as seen from +z, where the camera stands, and share
        // the diagonal from vertex 0 to vertex 3. Face 0 is the lower right half, face 1 the upper
        // left half.
        const int faces[2][3] = {{0, 1, 3}, {0, 3, 2}};
        for (int f = 0; f < 2; ++f) {
            KivFace& face = square->faces[f];
            face.cornerCount = 3;
            face.flags = KivFaceFlags::Visible;
            face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), true));
            for (int k = 0; k < 3; ++k)
                face.vertexIndices[k] = faces[f][k];
        }
        square->untransformedBox = {-kHalf, kHalf, 0, -kHalf, kHalf, 0, 0, 0, 0};
        square->boundingBox = square->untransformedBox;
        host.AddMesh(host.Root(), square.get());
        // The adapter reads the display list here, so the mesh has to be complete and in the list
        // by now.
        adapter->UpdateWithKivDataStructures(&host.List(), &scene, 0);

        // The paint image and, directly after its pixels, its face-ID map.
        paint.assign(std::size_t(kScreen) * kScreen * 4 * 2, 0);
        RenderDrawBuffer& p = state.paintBuffer;
        p.pixels = paint.data();
        p.rowBytes = kScreen * 4;
        p.imageWidth = p.imageHeight = kScreen;
        p.tileRect = KivVRect{0, 0, kScreen, kScreen};
        p.bitsPerChannel = 8;
        state.uvTexturePurpose = 0;
        state.faceIDMaterialFilter = -1;
        // Every screen pixel starts out showing face 0. Tests that need another visible face fill
        // the map again.
        FillFaceIDMap(Code(0));

        texture.assign(std::size_t(kTexture) * kTexture * 4, 0);
        target.pixels = texture.data();
        target.rowBytes = kTexture * 4;
        target.imageWidth = target.imageHeight = kTexture;
        target.tileRect = KivVRect{0, 0, kTexture, kTexture};
        target.bitsPerChannel = 8;
    }

    // The map begins 16384 bytes into the block. Each code is copied as four bytes, which keeps
    // the host's byte order and needs no aligned access.
    void FillFaceIDMap(uint32_t code) {
        uint8_t* map = paint.data() + std::size_t(kScreen) * kScreen * 4;
        for (int i = 0; i < kScreen * kScreen; ++i)
            std::memcpy(map + 4 * i, &code, 4);
    }
    // Paints a 3 × 3 block of opaque white around the given pixel. Column and row must lie in 1 to
    // kScreen - 2: a column of 0 would spill into the row above, and a row of kScreen - 1 would
    // write into the face-ID map behind the image.
    void PaintDot(int column, int row) {
        for (int r = row - 1; r <= row + 1; ++r)
            for (int c = column - 1; c <= column + 1; ++c) {
                uint8_t* px = &paint[(std::size_t(r) * kScreen + c) * 4];
                px[0] = px[1] = px[2] = px[3] = 255;
            }
    }

    // Sets up a new camera at z = 10 whose layer and tile match the paint image, binds state,
    // scene and target to the renderer, and runs one projection. The view is 4 units high when
    // orthographic and 40 degrees when in perspective.
    void Render(bool orthographic) {
        camera = boost::make_shared<TulCamera>();
        camera->AdjustBase3DLayerSize(KivVPoint{kScreen, kScreen});
        camera->AdjustTileRect(KivVRect{0, 0, kScreen, kScreen});
        float stereoOffset = 0.0f;
        const KivPosition position{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f};
        camera->UpdateCamera(adapter->SceneGeometries(), square->boundingBox, position,
                             orthographic, 4.0f, 40.0f, stereoOffset, 1.0f, false);
        // The square lies 10 units from the camera, well between the two planes.
        camera->SetNearFarPlanes(1.0f, 30.0f);
        renderer.BindEngineInfo(camera, &state, &flags);
        renderer.fSceneDataSource = adapter;
        renderer.fReverseProjection.displayList = &host.List();
        rasterizer.SetTargetDrawBuffer(&target);
        renderer.BindPaintRasterizer(&rasterizer);
        // Starts at -1, so the expected 0 has to come from the renderer.
        int error = -1;
        EXPECT_EQ(renderer.RenderSceneReverseProjection(error), 0);
        EXPECT_EQ(error, 0);
    }

    // The centre of the painted texels in texture coordinates (v upwards); false when none.
    bool PaintedCentre(float& u, float& v, int& count) const {
        double su = 0, sv = 0;
        count = 0;
        for (int r = 0; r < kTexture; ++r)
            for (int c = 0; c < kTexture; ++c)
                if (texture[(std::size_t(r) * kTexture + c) * 4 + 3] > 127) {
                    // Texels are mapped on a grid of size - 1, so row 0 is v = 1 and row 63 is v =
                    // 0. The sums are doubles, because thousands of texels may be added.
                    su += (c + 0.5) / (kTexture - 1);
                    sv += 1.0 - double(r) / (kTexture - 1);
                    ++count;
                }
        // With nothing painted there is no centre; u and v stay untouched and count is 0.
        if (count == 0) return false;
        u = float(su / count);
        v = float(sv / count);
        return true;
    }

    DisplayListBuilder host;
    KivScene scene;
    std::unique_ptr<KivMesh> square;
    boost::shared_ptr<KivSceneDataSourceAdapterImplementation> adapter =
        boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    RenderState state;
    KivHardwareSupportFlags flags;
    boost::shared_ptr<TulCamera> camera;
    KivGLRenderer renderer;
    KivSimpleRasterizer rasterizer;
    // The paint buffer and the target hold raw pointers into these vectors, so after SetUp they
    // may be refilled but not resized.
    std::vector<uint8_t> paint, texture;
    RenderDrawBuffer target{};
};

// Each camera sees the same world point at a different pixel. The dot is painted there, and the
// centre and size of the painted texels are compared with the dot carried back to the square by
// hand.
TEST_F(ReverseProjection, AScreenDotLandsAtTheTexelOfThePointSeenThereUnderBothCameraKinds) {
    // The world point (0.3, -0.45, 0): u = 0.65, v = 0.275.
    const float x = 0.3f, y = -0.45f;
    struct Camera {
        bool orthographic;
        float halfHeight;  // of the view at the square's depth
    };
    // Half the view height at distance 10 for a 40 degree field: 10 × tan 20°, about 3.64.
    const float perspective = 10.0f * std::tan(20.0f * float(M_PI) / 180.0f);
    for (const Camera cam : {Camera{true, 2.0f}, Camera{false, perspective}}) {
        SCOPED_TRACE(cam.orthographic ? "orthographic" : "perspective");
        // Only the image half of the block is cleared; the face-ID codes behind it have to stay.
        std::fill(paint.begin(), paint.begin() + kScreen * kScreen * 4, 0);
        std::fill(texture.begin(), texture.end(), 0);
        // Screen rows run downwards and y upwards, hence the opposite signs. The orthographic
        // camera gives column 36 and row 39, the perspective one column 34 and row 35.
        const int column = int(std::floor((x / cam.halfHeight + 1) / 2 * kScreen));
        const int row = int(std::floor((1 - y / cam.halfHeight) / 2 * kScreen));
        PaintDot(column, row);
        Render(cam.orthographic);
        float u = 0, v = 0;
        int count = 0;
        ASSERT_TRUE(PaintedCentre(u, v, count));
        // The dot's screen centre, back on the square.
        const float sx = ((column + 0.5f) / kScreen * 2 - 1) * cam.halfHeight;
        const float sy = (1 - (row + 0.5f) / kScreen * 2) * cam.halfHeight;
        // Rounding to a whole pixel moves the dot off the chosen point, so its own centre is the
        // reference. In the orthographic case sx is 0.28125, which makes u about 0.641 instead of
        // 0.65.
        EXPECT_NEAR(u, (sx + kHalf) / (2 * kHalf), 1.5f / kTexture);
        EXPECT_NEAR(v, (sy + kHalf) / (2 * kHalf), 1.5f / kTexture);
        // Three screen pixels cover 3 × 2h / 64 of the square's 2 units: that many texels.
        const float side = 3.0f * 2 * cam.halfHeight / kScreen / (2 * kHalf) * kTexture;
        // The expected side is 6 texels for the orthographic camera and about 10.9 for the
        // perspective one.
        EXPECT_NEAR(std::sqrt(float(count)), side, 2.0f);
    }
}

TEST_F(ReverseProjection, FacesTheFaceIDMapDoesNotShowGetNoPaint) {
    // The clamp keeps dot centres within 1 to 62, and their 3 × 3 blocks still reach the outermost
    // pixels, so the whole image is painted.
    for (int r = 0; r < kScreen; ++r)
        for (int c = 0; c < kScreen; ++c)
            PaintDot(std::clamp(c, 1, kScreen - 2), std::clamp(r, 1, kScreen - 2));
    // The square has only faces 0 and 1, so code 7 matches neither of them nor a neighbour.
    FillFaceIDMap(Code(7));  // another mesh's face in front everywhere
    Render(true);
    float u, v;
    int count = 0;
    EXPECT_FALSE(PaintedCentre(u, v, count));
    // The square's own code lets paint through again.
    FillFaceIDMap(Code(1));
    Render(true);
    EXPECT_TRUE(PaintedCentre(u, v, count));
    // The bound is 2048 of 4096 texels, about the share of one triangle.
    EXPECT_GT(count, kTexture * kTexture / 2);
}

// Each of the three causes is undone before the next one is tried, so only one can be at work at a
// time. The texture is never wiped: it has to stay empty throughout.
TEST_F(ReverseProjection,
       PurposesPastTheMapRecordsMissingCoordinatesAndEmptyPaintImagesPaintNothing) {
    for (int r = 1; r < kScreen - 1; ++r)
        for (int c = 1; c < kScreen - 1; ++c)
            PaintDot(c, r);
    float u, v;
    int count = 0;
    state.uvTexturePurpose = 32;
    Render(true);
    EXPECT_FALSE(PaintedCentre(u, v, count));
    state.uvTexturePurpose = 0;
    // A mesh without texture coordinates is skipped.
    const int uvCount = square->uvCount;
    square->uvCount = 0;
    Render(true);
    EXPECT_FALSE(PaintedCentre(u, v, count));
    square->uvCount = uvCount;
    state.paintBuffer.tileRect = KivVRect{0, 0, 0, 0};
    Render(true);
    EXPECT_FALSE(PaintedCentre(u, v, count));
}

TEST_F(ReverseProjection, SeamEdgesCarryThePaintAcrossTheIslandBorder) {
    // The square's layout is the island [0.25, 0.75]²; its four border edges are seams.
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 2; ++k)
            square->uvs[v][k] = 0.25f + 0.5f * square->uvs[v][k];
    // Seam marks sit on the edges, so the edge lists must exist before any are set.
    int err = 0;
    KivBuildEdgeLists(err, square.get());
    ASSERT_NE(square->edges, nullptr);
    for (int r = 1; r < kScreen - 1; ++r)
        for (int c = 1; c < kScreen - 1; ++c)
            PaintDot(c, r);
    // Painted texels whose centre lies a whole texel or more outside the island.
    auto outside = [&] {
        int count = 0;
        for (int r = 0; r < kTexture; ++r)
            for (int c = 0; c < kTexture; ++c) {
                const float u = (c + 0.5f) / (kTexture - 1), v = 1.0f - float(r) / (kTexture - 1);
                // The largest signed distance past the four sides, negative inside the island. At
                // u = 0.77 it is 0.02, or 1.28 texels, which counts; at u = 0.76 it is 0.64
                // texels, which does not.
                const float beyond = std::max({0.25f - u, u - 0.75f, 0.25f - v, v - 0.75f});
                count += beyond * kTexture >= 1.0f &&
                         texture[(std::size_t(r) * kTexture + c) * 4 + 3] > 127;
            }
        return count;
    };
    auto setSeams = [&](uint8_t on) {
        for (int e = 0; e < square->edgeCount; ++e) {
            const KivEdge& edge = square->edges[e];
            // A border edge has a face on one side only. The diagonal has one on both sides, so it
            // never becomes a seam.
            const bool border = (edge.halves[0].present != 0) != (edge.halves[1].present != 0);
            square->edges[e].textureSeam = border ? on : 0;
        }
    };
    setSeams(0);
    Render(true);
    EXPECT_EQ(outside(), 0);
    // Wiped so that what is counted next comes from the second projection alone.
    std::fill(texture.begin(), texture.end(), 0);
    setSeams(1);
    // The bound of 64 texels is half the island's perimeter of 128.
    Render(true);
    // Lines 3 texels wide along the island's perimeter of 4 × 32 texels.
    EXPECT_GT(outside(), 4 * kTexture / 2 / 2);
}

TEST_F(ReverseProjection, FacesOfMoreThanEightCornersArePaintedWhole) {
    // A regular decagon of radius 0.8 as one untessellated face.
    constexpr int kCorners = 10;
    constexpr float kRadius = 0.8f;
    std::unique_ptr<KivMesh> decagon(
        KivMesh::CreateAndInitializeMesh("decagon", kCorners, 1, kCorners, kCorners, 0, 0));
    // One face takes all ten vertices in counterclockwise order, so the projection has to split it
    // up itself.
    KivFace& face = decagon->faces[0];
    face.cornerCount = kCorners;
    face.flags = KivFaceFlags::Visible;
    face.vertexIndices = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t) * kCorners, true));
    for (int v = 0; v < kCorners; ++v) {
        const float a = 2.0f * float(M_PI) * v / kCorners;
        decagon->vertices[v][0] = kRadius * std::cos(a);
        decagon->vertices[v][1] = kRadius * std::sin(a);
        decagon->normals[v][2] = 1.0f;
        decagon->uvs[v][0] = (decagon->vertices[v][0] + kHalf) / (2 * kHalf);
        decagon->uvs[v][1] = (decagon->vertices[v][1] + kHalf) / (2 * kHalf);
        face.vertexIndices[v] = v;
    }
    decagon->untransformedBox = {-kRadius, kRadius, 0, -kRadius, kRadius, 0, 0, 0, 0};
    decagon->boundingBox = decagon->untransformedBox;
    host.Root()->firstChild->mesh = decagon.get();
    // The adapter from SetUp was filled from the square, so a new one reads the list after the
    // swap. The camera still uses the square's box, which encloses the decagon.
    adapter = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    adapter->UpdateWithKivDataStructures(&host.List(), &scene, 0);
    for (int r = 1; r < kScreen - 1; ++r)
        for (int c = 1; c < kScreen - 1; ++c)
            PaintDot(c, r);
    Render(true);
    float u, v;
    int count = 0;
    ASSERT_TRUE(PaintedCentre(u, v, count));
    // The decagon's area, 5 r² sin 36°, in texture space (a quarter) over the target's
    // (size - 1)² pixel grid; eight of its corners alone would cover 13% less.
    const float area = 5.0f * kRadius * kRadius * std::sin(float(M_PI) / 5.0f) / 4.0f *
                       float((kTexture - 1) * (kTexture - 1));
    // The area comes to about 1866 texels with a tolerance of about 75. Losing 13% would cost over
    // 240 texels and fail.
    EXPECT_NEAR(float(count), area, 0.04f * area);
    EXPECT_NEAR(u, 0.5f, 1.0f / kTexture);
    EXPECT_NEAR(v, 0.5f, 1.0f / kTexture);
    // The decagon is freed at the end of this test while the host list lives on in the fixture, so
    // the list gets its square back.
    host.Root()->firstChild->mesh = square.get();
}

TEST(ReverseProjectionRules, FacingWeightIsTheSquareOfTheRampBetweenTheThresholds) {
    struct Case {
        float c, upper, lower, weight;
    };
    // The ramp is (c - lower) / (upper - lower), held within 0 to 1 and then squared: 0.35 between
    // 0.2 and 0.8 gives 0.25² = 0.0625. With equal thresholds the division has no meaning; c on
    // the threshold then has to give 0.25, and c above it 1.
    const Case cases[] = {
        {0.3f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.8f, 0.2f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.25f},
        {0.6f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.8f, 0.2f, 0.0f},  {0.9f, 0.8f, 0.2f, 1.0f},
        {0.8f, 0.8f, 0.2f, 1.0f}, {0.2f, 0.8f, 0.2f, 0.0f},  {0.35f, 0.8f, 0.2f, 0.0625f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(ReverseProjectionFacingWeight(k.c, k.upper, k.lower), k.weight)
            << k.c << " in [" << k.lower << ", " << k.upper << "]";
}

TEST(ReverseProjectionRules, FacesAreDrawnInTheTilesTheyTouchAtMostTwoAndBoundariesAreCounted) {
    EXPECT_EQ(ReverseProjectionTiles(0.9f, 1.1f), (std::vector<int>{0, 1}));
    EXPECT_EQ(ReverseProjectionTiles(0.25f, 0.75f), (std::vector<int>{0}));
    // A range that ends exactly on a boundary does not open the next tile.
    EXPECT_EQ(ReverseProjectionTiles(0.5f, 1.0f), (std::vector<int>{0}));
    // This range also reaches into tile 2, but the list stops after two tiles.
    EXPECT_EQ(ReverseProjectionTiles(0.5f, 2.5f), (std::vector<int>{0, 1}));
    EXPECT_EQ(ReverseProjectionTiles(-0.5f, 0.5f), (std::vector<int>{-1, 0}));
    // The result starts with the whole part of the lower end, so 0.2 to 2.7 gives 0, 1 and 2. An
    // empty range, a reversed one and one as wide as 0 to 7.5 all give an empty list.
    EXPECT_EQ(uvBoundaryCross(0.2f, 2.7f), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(uvBoundaryCross(1.0f, 1.0f), (std::vector<int>{}));
    EXPECT_EQ(uvBoundaryCross(2.0f, 1.0f), (std::vector<int>{}));
    EXPECT_EQ(uvBoundaryCross(0.0f, 7.5f), (std::vector<int>{}));
}

// The two triangles share one edge, so each has the other as its only neighbour. Codes are built
// from the base plus the local face index: face 0 with base 100 gives 100 for itself and 101 for
// face 1.
TEST_F(ReverseProjection, NeighbourListHoldsTheOwnCodeFirstThenEachNeighbourOnce) {
    int err = 0;
    KivBuildEdgeLists(err, square.get());
    ASSERT_NE(square->edges, nullptr);
    uint32_t list[4];
    int count = 4;
    // The count goes in as the list's capacity and comes out as the number of different codes,
    // here 4 and then 2.
    AccumulateNeighborFaceList(square.get(), 0, 100, count, list);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[0], Code(100));
    EXPECT_EQ(list[1], Code(101));
    EXPECT_EQ(list[2], Code(100));  // the rest repeats the own code
    // A capacity of one keeps the face alone.
    count = 1;
    // The count was overwritten by the first call, so the capacity has to be set again before this
    // one.
    AccumulateNeighborFaceList(square.get(), 1, 0, count, list);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], Code(1));
}

}  // namespace
