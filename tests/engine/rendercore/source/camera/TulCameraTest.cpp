// The camera without a GL context: defaults, the projection window in closed form, tiles
// that join to the vertically mirrored full view (checked by projecting points), the host
// buffer's tiling, unprojection as the inverse of projection, the viewing direction and
// far corners, the normal matrix, canvas rotation and the environment matrices.

#include "engine/rendercore/source/camera/TulCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/math/KivPlanes.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/RenderDrawBuffer.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"

namespace {

using camtest::Ndc;

constexpr double kPi = 3.14159265358979323846;

// Compares sixteen elements one by one with an absolute tolerance, so the same bound applies to a
// rotation entry near 1 and to a large translation. A failure names the flat index into data().
void ExpectMatrixNear(const gml::Matrix4f& a, const gml::Matrix4f& b, float tolerance) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], tolerance) << "element " << i;
}

// A single box two units on a side, centred on the origin, so a camera looking at the origin sees
// it symmetrically.
camtest::Scene UnitBoxScene() {
    camtest::Scene scene;
    scene.Add("box", gml::Point(-1, -1, -1), gml::Point(1, 1, 1), TulNodeVisibility::CastsShadows);
    return scene;
}

TEST(TulCamera, NewCameraIsOrthographic150HighFromMinusOneToHundred) {
    TulCamera camera;
    EXPECT_TRUE(camera.IsOrtho());
    EXPECT_EQ(camera.GetFOV(), 40.0f);
    EXPECT_EQ(camera.GetOrthographicViewHeight(), 150.0f);
    EXPECT_EQ(camera.GetNearPlane(), -1.0f);
    EXPECT_EQ(camera.GetFarPlane(), 100.0f);
    EXPECT_EQ(camera.GetScreenWidth(), 1);
    EXPECT_EQ(camera.GetScreenHeight(), 1);
    EXPECT_FALSE(camera.IsTiled());
    // These matrices are compared exactly, without a tolerance: a new camera must hold true
    // identities, not results that merely come close to them.
    for (const gml::Matrix4f* m :
         {&camera.GetTileProjectionMatrixSSE(), &camera.GetFullViewportProjectionMatrixSSE(),
          &camera.GetModelViewMatrixSSE(), &camera.GetReflectionMatrixSSE(),
          &camera.GetExtraGlobalSceneTransformationSSE(),
          &camera.GetCanvasRotationModelviewMatrixComponent()})
        EXPECT_EQ(*m, gml::Matrix4f::Identity());

    // Initialize returns a used camera to these defaults, keeping its last position.
    const KivPosition position{1, 2, 30, 10, 20, 0};
    // The camera is made perspective and moved away from the origin first, so the projection type,
    // near plane and modelview checked below can only match if Initialize really resets them.
    TulCamera used = camtest::RebuiltCamera(UnitBoxScene(), position, false, 80, 60);
    used.Initialize();
    EXPECT_TRUE(used.IsOrtho());
    EXPECT_EQ(used.GetNearPlane(), -1.0f);
    EXPECT_EQ(used.GetModelViewMatrixSSE(), gml::Matrix4f::Identity());
    EXPECT_EQ(used.GetCameraPosition(), gml::Point(1, 2, 30));
    // The stored position takes part in this comparison. It reports no change for the position
    // used in the rebuild, which shows that Initialize keeps it for change detection as well as
    // for GetCameraPosition.
    EXPECT_FALSE(used.CameraPositionRotationChanged(position));
}

TEST(TulCamera, ProjectionWindowFollowsFieldOfViewAspectAndWidthScale) {
    // Perspective, near 1, 90 degrees on 200 × 100, width scale 1: window (−2, 2, −1, 1).
    TulCamera camera;
    // The point lists the vertical size first: {100, 200} is 100 high and 200 wide, an aspect of
    // 2. Swapping the two would give an aspect of 0.5 and a different p(0, 0).
    camera.AdjustBase3DLayerSize(KivVPoint{100, 200});
    camera.SetCameraType(kKivGLCameraPerspective);
    camera.SetFOV(90.0f);
    camera.SetNearFarPlanes(1.0f, 10.0f);
    // This has to be set before the matrices are calculated. The scale multiplies the window's
    // width, and a new camera starts at 0, where no projection is built, as the end of this test
    // shows.
    camera.SetStereoCameraWidthScaleCoefficient(1.0f);
    camera.CalculateSoftwareMatrices(false);
    const gml::Matrix4f& p = camera.GetFullViewportProjectionMatrixSSE();
    EXPECT_NEAR(p(0, 0), 2.0f * 1.0f / 4.0f, 1e-6f);  // 2n / (right − left)
    EXPECT_NEAR(p(1, 1), 2.0f * 1.0f / 2.0f, 1e-6f);  // 2n / (top − bottom)
    EXPECT_NEAR(p(0, 2), 0.0f, 1e-6f);
    // The depth row follows from near 1 and far 10: −(f + n) / (f − n) = −11/9 and −2fn / (f − n)
    // = −20/9.
    EXPECT_NEAR(p(2, 2), -11.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(p(2, 3), -20.0f / 9.0f, 1e-6f);
    EXPECT_EQ(camera.GetTileProjectionMatrixSSE(), p);  // not tiled
    // The window is held as left, bottom, right, top in fractions of the image, so a camera
    // without tiles has (0, 0, 1, 1).
    EXPECT_EQ(camera.GetNormalizedTileWindow(), gml::Vector4f(0, 0, 1, 1));

    // Out-of-range fields of view are clamped and stored back.
    struct Clamp {
        float given, stored;
    };
    for (const Clamp c : {Clamp{200.0f, 175.0f}, Clamp{0.01f, 0.1f}}) {
        camera.SetFOV(c.given);
        camera.CalculateSoftwareMatrices(false);
        EXPECT_EQ(camera.GetFOV(), c.stored);
        const double halfTan = std::tan(c.stored * 0.5 * kPi / 180.0);
        // Dividing the tolerance by the tangent makes it relative. At 0.1 degrees the expected
        // element is about 1146 and may be off by 0.11; at 175 degrees it is about 0.044 and may
        // be off by only 0.000004.
        EXPECT_NEAR(camera.GetFullViewportProjectionMatrixSSE()(1, 1), 1.0 / halfTan,
                    1e-4 / halfTan);
    }

    // Orthographic: the window is the view height by aspect × height × width scale.
    TulCamera ortho = camtest::RebuiltCamera(
        UnitBoxScene(), camtest::PositionLookingAt(gml::Point(0, 0, 0), 10, 0, 0), true, 300, 100,
        40.0f, 6.0f, 0.5f);
    const gml::Matrix4f& o = ortho.GetFullViewportProjectionMatrixSSE();
    // An image of 300 × 100 has aspect 3, so with view height 6 and width scale 0.5 the window is
    // 3 × 6 × 0.5 = 9 wide and the element is 2/9. The scale leaves the height alone.
    EXPECT_NEAR(o(0, 0), 2.0f / (3.0f * 6.0f * 0.5f), 1e-6f);
    EXPECT_NEAR(o(1, 1), 2.0f / 6.0f, 1e-6f);
    // A perspective matrix has −1 here, to divide by depth. Zero shows that the bottom row is the
    // orthographic one.
    EXPECT_EQ(o(3, 2), 0.0f);

    // A width scale still 0 leaves the projection at the identity.
    TulCamera unscaled;
    unscaled.CalculateSoftwareMatrices(false);
    EXPECT_EQ(unscaled.GetFullViewportProjectionMatrixSSE(), gml::Matrix4f::Identity());
}

// Every point lands in the tile at the pixel of the full view, with rows counted from the
// top: tile row 0 (the first GL row, at the bottom of the tile's viewport) is the tile's
// top row, so the tiles joined row by row give the full view mirrored vertically.
TEST(TulCamera, TilesJoinToTheVerticallyMirroredFullView) {
    constexpr int kWidth = 90, kHeight = 64;
    // Rectangles are top, left, bottom, right. The first four cover the 90 × 64 image without
    // overlap: rows 0 to 40 split at column 30, rows 40 to 64 at column 50. The unequal cuts
    // expose swapped axes. The tile covering the image must stay last, because the check after the
    // loop reads the tile projection it leaves in the camera.
    const KivVRect tiles[] = {
        {0, 0, 40, 30},   {0, 30, 40, 90}, {40, 0, 64, 50},
        {40, 50, 64, 90}, {0, 0, 64, 90},  // one tile covering the image
    };
    // The fixed seed makes the points repeat from run to run, so a failure can be reproduced.
    std::mt19937 random(20261228);
    // Stopping at 0.95 keeps points off the edges: 0.5 + 0.5 × 0.95 = 0.975 of the way across a
    // tile at most, and 0.025 at least.
    std::uniform_real_distribution<float> unit(-0.95f, 0.95f);
    for (const bool orthographic : {false, true}) {
        const camtest::Scene scene = UnitBoxScene();
        const KivPosition position = camtest::PositionLookingAt(gml::Point(0, 0, 0), 8, -20, 35);
        TulCamera camera =
            camtest::RebuiltCamera(scene, position, orthographic, kWidth, kHeight, 50.0f, 5.0f);
        // The fitted planes are replaced before any matrix is taken, so the full and tiled
        // projections share one depth range. The near plane may be negative only because the
        // orthographic view has no division by depth.
        camera.SetNearFarPlanes(orthographic ? -1.0f : 2.0f, 20.0f);
        // The lambda returns by value, so this is a copy. The calculations in the tile loop
        // rewrite the camera's own matrix, and a reference would make the later comparison with
        // the full projection compare that matrix with itself.
        const gml::Matrix4f full = [&] {
            camera.CalculateSoftwareMatrices(true);
            return camera.GetFullViewportProjectionMatrixSSE();
        }();
        // This must follow the calculation above, whose matrices it inverts. EXPECT_TRUE is used
        // because ASSERT_TRUE returns from the enclosing function without a value, which a lambda
        // returning a matrix can't do.
        const gml::Matrix4f unprojectFull = [&] {
            gml::Matrix4f m;
            EXPECT_TRUE(camera.GetNormalizedUnprojectionMatrix(m, kKivWorldSpace, false));
            return m;
        }();

        RenderDrawBuffer buffer;
        buffer.imageWidth = kWidth;
        buffer.imageHeight = kHeight;
        for (const KivVRect& tile : tiles) {
            buffer.tileRect = tile;
            camera.SetViewParameters(&buffer, true, 0, false, false, nullptr);
            // The new tile reaches the matrices only through this call; without it the projection
            // and window read below would still belong to the previous tile.
            camera.CalculateSoftwareMatrices(false);
            const gml::Matrix4f& tiled = camera.GetTileProjectionMatrixSSE();
            const gml::Vector4f window = camera.GetNormalizedTileWindow();
            EXPECT_FLOAT_EQ(window.x(), tile.left / float(kWidth));
            // Rows count from the top of the image but the window counts from the bottom, so the
            // edges swap roles. For the tile {40, 50, 64, 90}, y is 1 − 64/64 = 0 and w is 1 −
            // 40/64 = 0.375.
            EXPECT_FLOAT_EQ(window.y(), 1.0f - tile.bottom / float(kHeight));
            EXPECT_FLOAT_EQ(window.z(), tile.right / float(kWidth));
            EXPECT_FLOAT_EQ(window.w(), 1.0f - tile.top / float(kHeight));
            EXPECT_EQ(camera.GetFullViewportProjectionMatrixSSE(), full);

            const int tileWidth = tile.right - tile.left, tileHeight = tile.bottom - tile.top;
            for (int n = 0; n < 40; ++n) {
                // A point of the full view inside this tile, at some depth.
                const float px = (tile.left + (0.5f + 0.5f * unit(random)) * tileWidth) / kWidth;
                // The row is turned into a height from the bottom, as the unprojection expects.
                // The centre of the tile {40, 0, 64, 50} is at row 52, giving 1 − 52/64 = 0.1875.
                const float py =
                    1.0f - (tile.top + (0.5f + 0.5f * unit(random)) * tileHeight) / kHeight;
                // Window depth stays between 0.12 and 0.88, well clear of the near and far planes.
                gml::Vector4f p =
                    unprojectFull * gml::Vector4f(px, py, 0.5f + 0.4f * unit(random), 1);
                // Unprojection gives a homogeneous point; under perspective its w isn't 1, so it
                // must be divided before it can be projected again as a position.
                p = p / p.w();

                const gml::Vector4d f = Ndc(full, camera.GetModelViewMatrixSSE(), p);
                const gml::Vector4d t = Ndc(tiled, camera.GetModelViewMatrixSSE(), p);
                const double fullColumn = (f.x() + 1) / 2 * kWidth;
                const double fullGLRow = (f.y() + 1) / 2 * kHeight;  // from the bottom
                const double tileColumn = (t.x() + 1) / 2 * tileWidth;
                const double tileGLRow = (t.y() + 1) / 2 * tileHeight;
                EXPECT_NEAR(tile.left + tileColumn, fullColumn, 1e-3);
                // For the tile {0, 0, 40, 30}, a point 10 rows below the image's top has a full GL
                // row of 54, so the right side is 64 − 54 = 10. The tile must put it 10 rows above
                // the bottom of its own viewport.
                EXPECT_NEAR(tile.top + tileGLRow, kHeight - fullGLRow, 1e-3);
                // Tiling may change x and y only. Equal depths keep neighbouring tiles consistent
                // with each other and with the full view.
                EXPECT_NEAR(t.z(), f.z(), 1e-5);
            }
        }
        // The tile equal to the image mirrors the full projection's vertical row.
        const gml::Matrix4f& whole = camera.GetTileProjectionMatrixSSE();
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(whole(1, c), -full(1, c), 1e-5f);
            EXPECT_NEAR(whole(0, c), full(0, c), 1e-5f);
        }
    }
}

TEST(TulCamera, ViewParametersComeFromTheHostBuffer) {
    RenderDrawBuffer buffer;
    buffer.imageWidth = 200;
    buffer.imageHeight = 100;
    buffer.tileRect = KivVRect{10, 20, 50, 80};
    buffer.documentRect = KivVRect{0, 0, 100, 200};
    TulCamera camera;
    // The padding has the same order as the rectangle: 1 at the top, 2 at the left, 3 at the
    // bottom, 4 at the right.
    const KivVRect pad{1, 2, 3, 4};
    camera.SetViewParameters(&buffer, true, 7, true, true, &pad);
    EXPECT_TRUE(camera.IsTiled());
    EXPECT_EQ(camera.GetScreenWidth(), 200);
    EXPECT_EQ(camera.GetScreenHeight(), 100);
    KivVRect r;
    camera.GetCameraTileRect(r);  // top and bottom swapped
    // Each side moves outwards by its own padding. The tile {10, 20, 50, 80} becomes columns 18 to
    // 84 and rows 9 to 53, with the larger row stored as top.
    EXPECT_EQ(r.left, 20 - 2);
    EXPECT_EQ(r.right, 80 + 4);
    EXPECT_EQ(r.top, 50 + 3);
    EXPECT_EQ(r.bottom, 10 - 1);
    camera.GetCameraAllTileRect(r);
    // The document rectangle is kept byte for byte: neither the swap of top and bottom nor the
    // padding applies to it.
    EXPECT_EQ(std::memcmp(&r, &buffer.documentRect, sizeof r), 0);

    // The rectangle adjusted directly; its height; the all-tiles rectangle set from it.
    TulCamera fresh;
    fresh.AdjustTileRect(KivVRect{10, 20, 50, 80});
    fresh.GetCameraTileRect(r);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 10);
    EXPECT_EQ(r.right, 80);
    // Height is taken between the swapped edges, 50 − 10 = 40, so it stays positive although top
    // is now the larger number.
    EXPECT_EQ(fresh.GetCurrentTileHeight(), 40);
    EXPECT_EQ(fresh.GetCurrentTileWidth(), 60);
    fresh.GetCameraAllTileRect(r);
    // Unlike the tile rectangle, the all-tiles rectangle keeps the order it was given, with top 10
    // and bottom 50.
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(r.right, 80);
    fresh.AdjustTileRect(KivVRect{0, 0, 5, 5});
    fresh.GetCameraAllTileRect(r);
    EXPECT_EQ(r.bottom, 50);  // kept from the first call

    // An all-zero tile rectangle is the whole image, not an empty tile.
    buffer.tileRect = KivVRect{};
    camera.SetViewParameters(&buffer, true, 0, false, false, nullptr);
    EXPECT_EQ(camera.GetCurrentTileWidth(), 200);
    EXPECT_EQ(camera.GetCurrentTileHeight(), 100);
    camera.SetViewParameters(nullptr, false, 0, false, false, nullptr);
    // A null buffer leaves the camera tiled from the earlier call, even though the second argument
    // is now false.
    EXPECT_TRUE(camera.IsTiled());
}

TEST(TulCamera, UnprojectionInvertsProjection) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f), angle(-80.0f, 80.0f);
    const camtest::Scene scene = UnitBoxScene();
    for (int trial = 0; trial < 12; ++trial) {
        // Projection types alternate, so each gets six trials, while the distance grows from 6 to
        // 17, the width from 64 to 152 and the field of view from 30 to 85 degrees.
        const bool orthographic = trial % 2 == 1;
        const KivPosition position = camtest::PositionLookingAt(
            gml::Point(0.3f, -0.2f, 0.1f), 6.0f + trial, angle(random), 2 * angle(random));
        TulCamera camera = camtest::RebuiltCamera(scene, position, orthographic, 64 + 8 * trial, 48,
                                                  30.0f + 5 * trial, 4.0f);
        camera.AdjustTileRect(KivVRect{8, 10, 40, 50});
        RenderDrawBuffer buffer;
        buffer.imageWidth = camera.GetScreenWidth();
        buffer.imageHeight = 48;
        // Rows 8 to 40 and columns 10 to 50 fit inside the smallest image of the loop, 64 × 48.
        // The tile is off centre, so mixing up the tile and full matrices would show.
        buffer.tileRect = KivVRect{8, 10, 40, 50};
        camera.SetViewParameters(&buffer, true, 0, false, false, nullptr);
        camera.CalculateSoftwareMatrices(false);
        const gml::Matrix4f& mv = camera.GetModelViewMatrixSSE();

        for (const bool useTile : {false, true}) {
            gml::Matrix4f world, eye;
            ASSERT_TRUE(camera.GetNormalizedUnprojectionMatrix(world, kKivWorldSpace, useTile));
            ASSERT_TRUE(camera.GetNormalizedUnprojectionMatrix(eye, kKivEyeSpace, useTile));
            // A point has to go back through the projection its unprojection was made from; the
            // tile matrix also flips y, so pairing it with the full view would not return the
            // window position.
            const gml::Matrix4f& projection = useTile ? camera.GetTileProjectionMatrixSSE()
                                                      : camera.GetFullViewportProjectionMatrixSSE();
            for (int n = 0; n < 20; ++n) {
                const gml::Vector4f window(unit(random), unit(random), unit(random), 1.0f);
                gml::Vector4f p = world * window;
                p = p / p.w();
                const gml::Vector4d back = Ndc(projection, mv, p);
                // Window coordinates run from 0 to 1 and device coordinates from −1 to 1, hence
                // the half scale and half offset on all three axes.
                EXPECT_NEAR(0.5 * back.x() + 0.5, window.x(), 1e-4);
                EXPECT_NEAR(0.5 * back.y() + 0.5, window.y(), 1e-4);
                EXPECT_NEAR(0.5 * back.z() + 0.5, window.z(), 2e-4);
                // Eye space is world space seen through the modelview.
                gml::Vector4f e = eye * window;
                e = e / e.w();
                const gml::Vector4f expected = mv * p;
                // The tolerance grows with the coordinate: 0.001 near zero and 0.011 at a value of
                // 10, since single precision error grows with magnitude.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(e[k], expected[k], 1e-3f * (1.0f + std::fabs(expected[k])));
                // GetMiddlePointUnprojection works through the tile's matrix and returns a world
                // point already divided by w, so it is compared only in the tile pass.
                if (useTile) {
                    float q[3];
                    ASSERT_TRUE(
                        camera.GetMiddlePointUnprojection(window.x(), window.y(), window.z(), q));
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(q[k], p[k], 1e-4f * (1.0f + std::fabs(p[k])));
                }
            }
        }
        // ProjectVertex gives the pixel of the full view, rows from the top.
        gml::Matrix4f world;
        // The full view is requested although the camera has a tile, because ProjectVertex ignores
        // the tile.
        camera.GetNormalizedUnprojectionMatrix(world, kKivWorldSpace, false);
        const float width = float(camera.GetScreenWidth()), height = 48.0f;
        gml::Vector4f p = world * gml::Vector4f(0.25f, 0.75f, 0.5f, 1.0f);
        p = p / p.w();
        float out[4];
        const float in[3] = {p.x(), p.y(), p.z()};
        camera.ProjectVertex(in, out);
        EXPECT_NEAR(out[0], 0.25f * width, 1e-2f);
        // Rows are numbered from height − 1 down, so a window height of 0.75 gives 47 − 36 = 11.
        EXPECT_NEAR(out[1], (height - 1) - 0.75f * height, 1e-2f);
        EXPECT_NEAR(out[2], 0.5f, 1e-4f);
        const gml::Vector4d d = camera.ProjectVertexDouble(gml::Convert<double>(p));
        EXPECT_NEAR(d.x(), out[0], 1e-3);
        EXPECT_NEAR(d.y(), out[1], 1e-3);
        EXPECT_EQ(d.w(), 1.0);
    }
}

TEST(TulCamera, UnprojectionOfAUnitOrthographicViewInClosedForm) {
    // Orthographic, 1 × 1, view height 2, width scale 1, identity modelview, near −1, far 1.
    TulCamera unit;
    float stereo = 0.0f;
    unit.UpdateCamera(nullptr, KivBoundingBox{}, KivPosition{}, true, 2.0f, 40.0f, stereo, 1.0f,
                      false);
    // The planes are set after the update, so exactly these values enter the projection built
    // next.
    unit.SetNearFarPlanes(-1.0f, 1.0f);
    unit.CalculateSoftwareMatrices(false);
    ExpectMatrixNear(unit.GetModelViewMatrixSSE(), gml::Matrix4f::Identity(), 1e-6f);
    // The 9s can't be mistaken for a result: an element left unwritten would fail the checks
    // below.
    float out[3] = {9, 9, 9};
    ASSERT_TRUE(unit.GetMiddlePointUnprojection(0.5f, 0.5f, 0.5f, out));
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
    // The far upper right corner: half of the 2 × 2 window gives x = y = 1, and window depth 1 is
    // the far plane, at z = −1. Depth 0.5 above lies midway between z = 1 and z = −1, hence the
    // origin.
    ASSERT_TRUE(unit.GetMiddlePointUnprojection(1.0f, 1.0f, 1.0f, out));
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 1.0f, 1e-5f);
    EXPECT_NEAR(out[2], -1.0f, 1e-5f);

    // An unknown space leaves the output alone.
    gml::Matrix4f untouched = gml::Matrix4f::Identity();
    // The odd element makes the matrix differ from an identity, so resetting it to one on failure
    // would be caught as well.
    untouched(0, 1) = 5.0f;
    const gml::Matrix4f before = untouched;
    EXPECT_FALSE(
        unit.GetNormalizedUnprojectionMatrix(untouched, static_cast<KivCoordSystems>(2), false));
    EXPECT_EQ(untouched, before);
}

TEST(TulCamera, ViewingDirectionAndFarCornersComeFromTheUnprojection) {
    // Looking down −z with an identity modelview.
    TulCamera straight;
    straight.SetStereoCameraWidthScaleCoefficient(1.0f);
    straight.CalculateSoftwareMatrices(false);
    const gml::Vector4f down = straight.ComputeEyeVector();
    EXPECT_NEAR(down.x(), 0.0f, 1e-6f);
    EXPECT_NEAR(down.y(), 0.0f, 1e-6f);
    EXPECT_NEAR(down.z(), -1.0f, 1e-4f);
    // A zero w marks a direction, which a translation doesn't move.
    EXPECT_EQ(down.w(), 0.0f);

    // A rotated perspective camera looks along −(its placement's z axis); its far corners
    // lie on its far plane at the corners of the view.
    const KivPosition position = camtest::PositionLookingAt(gml::Point(1, 2, 3), 10, 25, -40);
    TulCamera camera = camtest::RebuiltCamera(UnitBoxScene(), position, false, 120, 80, 60.0f);
    camera.SetNearFarPlanes(1.0f, 30.0f);
    camera.CalculateSoftwareMatrices(false);
    gml::Matrix4f turn;
    // The placement matrix takes camera space to world space: its first three columns are the
    // camera's right, up and backward axes in the world, from which the expected values are built
    // without using the projection.
    KivPositionToSSEMatrix(turn, position);
    const gml::Vector4f look = camera.ComputeEyeVector();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(look[k], -turn.col[2][k], 1e-3f);

    const gml::Vector4f eye = camera.GetCameraPosition();
    // Half of the 60 degree view at distance 30 gives 30 × tan 30° ≈ 17.32; the 120 × 80 image
    // widens that by 1.5 to about 25.98.
    const double halfHeight = 30.0 * std::tan(30.0 * kPi / 180.0);
    const double halfWidth = halfHeight * 1.5;
    struct Corner {
        bool (TulCamera::*query)(float*) const;
        float sx, sy;
    };
    // In the method names the first digit selects left or right and the second bottom or top, so
    // 01 is the left top corner with signs (−1, 1).
    for (const Corner c :
         {Corner{&TulCamera::GetEyeVector00, -1, -1}, Corner{&TulCamera::GetEyeVector01, -1, 1},
          Corner{&TulCamera::GetEyeVector11, 1, 1}, Corner{&TulCamera::GetEyeVector10, 1, -1}}) {
        float out[3];
        ASSERT_TRUE((camera.*c.query)(out));
        const gml::Vector4f expected = eye + turn.col[0] * float(c.sx * halfWidth) +
                                       turn.col[1] * float(c.sy * halfHeight) - turn.col[2] * 30.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], expected[k], 2e-2f) << "corner " << c.sx << ", " << c.sy;
    }
}

TEST(TulCamera, NormalMatrixIsTheRotationOfARigidModelview) {
    const KivPosition position = camtest::PositionLookingAt(gml::Point(0, 0, 0), 5, 30, 60, 10);
    TulCamera camera = camtest::RebuiltCamera(UnitBoxScene(), position, false, 10, 10);
    gml::Matrix4f normal;
    camera.GetCameraModelViewInverseTransposed(normal);
    gml::Matrix4f rotation = camera.GetModelViewMatrixSSE();
    // A rotation equals its own inverse transpose, so only the translation has to go. The
    // comparison covers the bottom row too, where the translation would land if it were inverted
    // and transposed along with the rest.
    rotation.col[3] = gml::Point(0, 0, 0);
    ExpectMatrixNear(normal, rotation, 1e-4f);
    ExpectMatrixNear(*camera.GetCameraModelViewInverseTransposed(), rotation, 1e-4f);
    EXPECT_EQ(*camera.GetCameraModelViewMatrix(), camera.GetModelViewMatrixSSE());
    // The combined matrix uses the projection of the full view, not that of the tile.
    EXPECT_EQ(*camera.GetCameraMVPMatrix(),
              camera.GetFullViewportProjectionMatrixSSE() * camera.GetModelViewMatrixSSE());
}

TEST(TulCamera, LoadsTheEmulatedMatricesUnlessDisabled) {
    TulCamera camera = camtest::RebuiltCamera(
        UnitBoxScene(), camtest::PositionLookingAt(gml::Point(0, 0, 0), 9, 10, 20), false, 64, 32);
    // The emulated matrices live outside the camera, so they are set to a known value first; a
    // later difference then comes from the camera's own load.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    gml::Matrix4f loaded;
    // The rebuild works in software.
    KivGetCurrentGLMatrix(loaded, kKivModelviewMatrixMode);
    EXPECT_EQ(loaded, gml::Matrix4f::Identity());

    camera.SetOpenGLCamera(false, true);
    KivGetCurrentGLMatrix(loaded, kKivProjectionMatrixMode);
    EXPECT_EQ(loaded, camera.GetTileProjectionMatrixSSE());
    KivGetCurrentGLMatrix(loaded, kKivModelviewMatrixMode);
    EXPECT_EQ(loaded, camera.GetModelViewMatrixSSE());
    gml::Matrix4f environment;
    KivCalculateSSEReflectionMatrixForEnvironmentMap(environment, camera.GetModelViewMatrixSSE(),
                                                     kKivYUp, nullptr);
    // The same call also refreshes the reflection matrix, which must match one computed from the
    // current modelview with y up.
    EXPECT_EQ(camera.GetReflectionMatrixSSE(), environment);

    // Back to the identity, so that matrices left over from the load above can't be taken for a
    // new one.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    camera.DisableOpenGLFunctions();
    camera.SetOpenGLCamera(false, true);
    KivGetCurrentGLMatrix(loaded, kKivProjectionMatrixMode);
    EXPECT_EQ(loaded, gml::Matrix4f::Identity());
    camera.SetOpenGLCamera(true, true);  // the full view loads all the same
    KivGetCurrentGLMatrix(loaded, kKivProjectionMatrixMode);
    EXPECT_EQ(loaded, camera.GetTileProjectionMatrixSSE());
    // Leaves the shared emulated matrices at the identity for whatever runs next in this process.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
}

TEST(TulCamera, CanvasRotationTurnsTheViewAboutItsAxis) {
    TulCamera camera = camtest::RebuiltCamera(
        UnitBoxScene(), camtest::PositionLookingAt(gml::Point(0, 0, 0), 9, 10, 20), false, 64, 64);
    // A copy, since the calculations below overwrite the camera's modelview and the later checks
    // need the unrotated one.
    const gml::Matrix4f unrotated = camera.GetModelViewMatrixSSE();

    KivCanvasRotationData none{};
    EXPECT_TRUE(camera.UpdateCameraForCanvasRotation(none));
    camera.CalculateSoftwareMatrices(false);
    EXPECT_EQ(camera.GetModelViewMatrixSSE(), unrotated);

    KivCanvasRotationData quarter{};
    quarter.angle = 90.0f;
    EXPECT_TRUE(camera.UpdateCameraForCanvasRotation(quarter));
    EXPECT_EQ(camera.GetCanvasRotationAngle(), 90.0f);
    gml::Matrix4f same;
    // The free function must be given the unrotated modelview, the one the camera held when it
    // computed its own component, for the two to be exactly equal.
    EXPECT_TRUE(CalculateModelviewRotationMatrixFromCanvasRotationData(same, unrotated, quarter));
    EXPECT_EQ(same, camera.GetCanvasRotationModelviewMatrixComponent());
    camera.CalculateSoftwareMatrices(false);
    // A quarter turn about the viewing axis (−z): eye-space +x goes to −y, +y to +x.
    const gml::Vector4f p = gml::Point(0.7f, -0.4f, 0.2f);
    const gml::Vector4f before = unrotated * p;
    const gml::Vector4f after = camera.GetModelViewMatrixSSE() * p;
    EXPECT_NEAR(after.x(), before.y(), 1e-5f);
    EXPECT_NEAR(after.y(), -before.x(), 1e-5f);
    EXPECT_NEAR(after.z(), before.z(), 1e-5f);

    // Kept as designed: every build applies the rotation again until the next rebuild.
    camera.CalculateSoftwareMatrices(false);
    // Followed in eye space, (1, 0) goes to (0, −1) after one calculation and to (−1, 0) after the
    // second: a half turn, with both signs reversed.
    const gml::Vector4f twice = camera.GetModelViewMatrixSSE() * p;
    EXPECT_NEAR(twice.x(), -before.x(), 1e-5f);
    EXPECT_NEAR(twice.y(), -before.y(), 1e-5f);
}

TEST(TulCamera, EnvironmentMatricesCombineTheViewWithTheGivenMatrix) {
    auto camera = boost::make_shared<TulCamera>(camtest::RebuiltCamera(
        UnitBoxScene(), camtest::PositionLookingAt(gml::Point(0, 0, 0), 9, 10, 20), false, 8, 8));
    gml::Matrix4f model;
    KivMakeSSEMatrixRotationAroundAxis(model, 30.0f, gml::Direction(0, 1, 0));
    KivLegacyMatrix legacy;
    // Copies the raw floats in their stored order, so the legacy matrix describes the same
    // rotation with no transposition.
    std::memcpy(legacy, model.data(), sizeof legacy);
    gml::Matrix4f extra;
    KivMakeSSEMatrixRotationAroundAxis(extra, -50.0f, gml::Direction(1, 0, 0));

    // Only the matrix passed in varies; the view comes from the camera. The comparisons can
    // therefore be exact and show which input each function picked.
    auto expected = [&](const gml::Matrix4f& m) {
        gml::Matrix4f out;
        KivCalculateSSEReflectionMatrix(out, camera->GetModelViewMatrixSSE(), m);
        return out;
    };
    const gml::Matrix4f first = CalculateReflectionMatrix(camera, &legacy);
    EXPECT_EQ(first, expected(model));
    EXPECT_EQ(CalculateReflectionMatrix(camera, nullptr), expected(gml::Matrix4f::Identity()));
    // When both matrices are given, extra takes the place of the model matrix; the two are not
    // multiplied. Without extra, the model matrix is used.
    EXPECT_EQ(CalculateIBLTransformationMatrix(camera, &legacy, &extra), expected(extra));
    EXPECT_EQ(CalculateIBLTransformationMatrix(camera, &legacy, nullptr), expected(model));
    // A null matrix means the identity, whatever extra is.
    EXPECT_EQ(CalculateIBLTransformationMatrix(camera, nullptr, &extra),
              expected(gml::Matrix4f::Identity()));
}

}  // namespace
