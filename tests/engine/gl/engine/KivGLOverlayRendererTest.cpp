// The overlay layer drawn over a cached scene on the real context, read back and checked
// against the camera's own projection: the scene's depth hides what lies behind it, the
// ground grid's axes and lines lie where the camera projects them, bones join their joints,
// and a release of GPU resources leaves the next frame unchanged. Also the fixed rules of
// the frame: grid spacing, side-by-side views, rectangle clipping, and what the renderer
// leaves behind when a pass ends early, fails while it draws or the renderer goes away, or
// when several renderers draw their labels in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/gl/cache/KivPNGResourceManager.h"
#include "engine/gl/engine/KivGLOverlayRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/gl/renderer/KivRenderMode.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "scene/source/KivBone.h"
#include "scene/source/KivBoneInfo.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivMeshConstraintsData.h"
#include "state/source/KivPrintSettings.h"
#include "tests/engine/gl/engine/ExtraBufferLender.h"
#include "tests/engine/gl/engine/OverlayTestKit.h"
#include "ui/source/gldraw/KivGLTextRenderer.h"
#include "ui/source/widgets/Kiv3DScanProgress.h"
#include "ui/source/widgets/KivCanvasControlState.h"

using namespace overlaytest;

namespace {

constexpr int32_t kPixels = 64;

const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y, int size = kPixels) {
    return &pixels[(static_cast<size_t>(y) * size + x) * 4];
}

bool Red(const uint8_t* p) {
    return p[0] > 150 && p[1] < 90 && p[2] < 90;
}
bool Blue(const uint8_t* p) {
    return p[2] > 150 && p[0] < 90 && p[1] < 90;
}

// Any pixel within radius of (x, y) that passes test.
template <typename Test>
bool NearAny(const std::vector<uint8_t>& pixels, float x, float y, int radius, Test test) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = static_cast<int>(std::floor(x)) + dx;
            const int py = static_cast<int>(std::floor(y)) + dy;
            if (px < 0 || py < 0 || px >= kPixels || py >= kPixels) continue;
            if (test(At(pixels, px, py))) return true;
        }
    return false;
}

KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return KivBoundingBox{x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z0, z1, (z0 + z1) / 2};
}

// Moves a mesh made by the scene kit by (dx, dy, dz).
void Shift(KivMesh* mesh, float dx, float dy, float dz) {
    for (int v = 0; v < mesh->vertexCount; ++v) {
        mesh->vertices[v][0] += dx;
        mesh->vertices[v][1] += dy;
        mesh->vertices[v][2] += dz;
    }
    KivBoundingBox& b = mesh->untransformedBox;
    b = Box(b.xMin + dx, b.xMax + dx, b.yMin + dy, b.yMax + dy, b.zMin + dz, b.zMax + dz);
    mesh->boundingBox = b;
}

// A square of half-size h at z = 0 facing +z, in the scene's one material.
KivMesh* AddSquare(OverlayScene& s, float h) {
    s.kit.host.AddMaterial();
    return s.kit.AddSquare(h, 0.0f, 0);
}

// One frame of the overlay layer into the bound target, read back.
std::vector<uint8_t> Frame(OverlayScene& s) {
    s.BindAndClear();
    s.Refresh();
    s.overlay->ResetOverlayProjectionState();
    s.Refresh();
    s.overlay->RenderOverlays();
    return s.target->Pixels();
}

class OverlayRenderer : public OverlayTest {};

}  // namespace

// A square at z = 0 faces the camera; a constraint line runs across it 2 units behind and
// another 2 units in front. The depth pre-pass hides the back line where the square covers
// it and nowhere else; the front line shows across the square.
TEST_F(OverlayRenderer, SceneDepthHidesTheLinesBehindIt) {
    OverlayScene s(kPixels);
    AddSquare(s, 1.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);

    float back[2][3] = {{-4.0f, 0.0f, -2.0f}, {4.0f, 0.0f, -2.0f}};
    float front[2][3] = {{-4.0f, 0.5f, 2.0f}, {4.0f, 0.5f, 2.0f}};
    KivMeshConstraint lines[2];
    lines[0].pointCount = 2;
    lines[0].points = back;
    lines[1].pointCount = 2;
    lines[1].points = front;
    KivMeshConstraintsData data;
    for (int i = 0; i < 4; ++i)
        data.matrix[i][i] = 1.0f;
    data.constraintCount = 2;
    data.constraints = lines;
    KivMeshConstraintsData* entries[1] = {&data};
    s.Settings().constraintData = entries;
    s.Settings().constraintDataCount = 1;
    s.Settings().selectedConstraint = -1;
    s.Settings().constraintColor = KivColor{1.0f, 0.0f, 0.0f};

    const std::vector<uint8_t> pixels = Frame(s);
    rendertest::KeepPNG("overlay_depth.png", pixels, kPixels);
    const gml::Vector4f hiddenMiddle = s.Window(gml::Point(0.0f, 0.0f, -2.0f));
    const gml::Vector4f shownBack = s.Window(gml::Point(-3.0f, 0.0f, -2.0f));
    const gml::Vector4f shownFront = s.Window(gml::Point(0.0f, 0.5f, 2.0f));
    EXPECT_FALSE(NearAny(pixels, hiddenMiddle[0], hiddenMiddle[1], 2, Red)) << "behind the square";
    EXPECT_TRUE(NearAny(pixels, shownBack[0], shownBack[1], 2, Red)) << "beside the square";
    EXPECT_TRUE(NearAny(pixels, shownFront[0], shownFront[1], 2, Red)) << "in front of it";
    // The controls are drawn in the overlay's mode; the scene renderer's own comes back after.
    EXPECT_FALSE(s.kit.renderer.CurrentRenderMode().fOverlayComposite);
    EXPECT_NE(s.kit.renderer.CurrentRenderMode().fStyle, KivRenderStyle::DepthNoColor);
}

// A Y-up ground from -10 to 10 seen from above at an angle, one world unit 10 mm: the
// grid's cells are 50 mm (5 units). The x axis (red) and the z axis (blue) run within a
// pixel of where the camera projects the lines z = 0 and x = 0 of the ground; grid lines
// stand at x = 5, and none between.
TEST_F(OverlayRenderer, GroundGridAxesAndLinesLieWhereTheCameraProjectsThem) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);  // behind the camera: nothing occludes the ground
    s.State().groundPlaneBox = Box(-10.0f, 10.0f, 0.0f, 2.0f, -10.0f, 10.0f);
    s.State().printUnits.length = 10.0;
    s.Settings().drawGroundPlane = 1;
    s.Settings().overlayBaseColor = KivColor{0.6f, 0.6f, 0.6f};
    s.Prepare(KivPosition{0.0f, 14.0f, 14.0f, 45.0f, 0.0f, 0.0f}, false, 8.0f, 1.0f, 100.0f);

    const std::vector<uint8_t> pixels = Frame(s);
    rendertest::KeepPNG("overlay_ground.png", pixels, kPixels);
    ASSERT_NE(s.overlay->GroundPlaneProgram(), kInvalidGLName);
    EXPECT_FLOAT_EQ(s.overlay->GroundGridSpacingMillimetres(&s.State().groundPlaneBox, false),
                    50.0f);

    // The red axis: in every column it crosses, the centre of its red pixels lies within a
    // pixel of the projected line z = 0.
    const gml::Vector4f a = s.Window(gml::Point(-8.0f, 0.0f, 0.0f));
    const gml::Vector4f b = s.Window(gml::Point(8.0f, 0.0f, 0.0f));
    int columns = 0;
    for (int x = 4; x < kPixels - 4; ++x) {
        const float cx = x + 0.5f;
        if (cx < std::min(a[0], b[0]) || cx > std::max(a[0], b[0])) continue;
        const float expected = a[1] + (b[1] - a[1]) * (cx - a[0]) / (b[0] - a[0]);
        double sum = 0.0;
        int count = 0;
        // The axis is 3 pixels wide; its ticks reach 6 pixels either side.
        for (int y = static_cast<int>(expected) - 3; y <= static_cast<int>(expected) + 3; ++y)
            if (y >= 0 && y < kPixels && Red(At(pixels, x, y))) {
                sum += y + 0.5;
                ++count;
            }
        if (count == 0) continue;
        ++columns;
        EXPECT_NEAR(sum / count, expected, 1.0) << "column " << x;
    }
    EXPECT_GT(columns, kPixels / 2);

    // The blue axis, row by row against the projected line x = 0.
    const gml::Vector4f c = s.Window(gml::Point(0.0f, 0.0f, -8.0f));
    const gml::Vector4f d = s.Window(gml::Point(0.0f, 0.0f, 8.0f));
    int rows = 0;
    for (int y = 4; y < kPixels - 4; ++y) {
        const float cy = y + 0.5f;
        if (cy < std::min(c[1], d[1]) || cy > std::max(c[1], d[1])) continue;
        const float expected = c[0] + (d[0] - c[0]) * (cy - c[1]) / (d[1] - c[1]);
        double sum = 0.0;
        int count = 0;
        for (int x = static_cast<int>(expected) - 3; x <= static_cast<int>(expected) + 3; ++x)
            if (x >= 0 && x < kPixels && Blue(At(pixels, x, y))) {
                sum += x + 0.5;
                ++count;
            }
        if (count == 0) continue;
        ++rows;
        EXPECT_NEAR(sum / count, expected, 1.0) << "row " << y;
    }
    EXPECT_GT(rows, kPixels / 4);

    // Grid lines on x = 5, none on x = 2.5, away from the axes.
    const auto grey = [](const uint8_t* p) { return p[0] > 70 && std::abs(p[0] - p[2]) < 30; };
    for (const float z : {-6.0f, -3.0f, 4.0f}) {
        const gml::Vector4f on = s.Window(gml::Point(5.0f, 0.0f, z));
        const gml::Vector4f off = s.Window(gml::Point(2.5f, 0.0f, z));
        EXPECT_TRUE(NearAny(pixels, on[0], on[1], 1, grey)) << "x = 5, z = " << z;
        EXPECT_FALSE(NearAny(pixels, off[0], off[1], 1, grey)) << "x = 2.5, z = " << z;
    }
}

// The grid's cell: 10 display units (1 for inches and centimetres) in millimetres, then x5,
// x2, x5, ... while more than 25 cells span the ground's diagonal.
TEST_F(OverlayRenderer, GridSpacingGrowsByFiveThenTwoUntilTwentyFiveCellsSpanTheGround) {
    struct Case {
        KivUnits unit;
        double millimetresPerUnit;
        float diagonal;  // world units
        float pixelsPerInch;
        float spacing;  // millimetres
    };
    const Case cases[] = {
        {kKivUnitCentimetres, 1.0, 2000.0f, 72.0f, 100.0f},
        {kKivUnitMillimetres, 1.0, 14.0f, 72.0f, 10.0f},
        {kKivUnitMillimetres, 1.0, 100000.0f, 72.0f, 5000.0f},
        {kKivUnitMillimetres, 2.0, 1000.0f, 72.0f, 100.0f},
        {kKivUnitInches, 1.0, 2000.0f, 72.0f, 127.0f},
        {kKivUnitPixels, 1.0, 30.0f, 254.0f, 5.0f},
    };
    OverlayScene s(kPixels);
    AddSquare(s, 1.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    for (const Case& c : cases) {
        s.State().printUnits.unit = c.unit;
        s.State().printUnits.length = c.millimetresPerUnit;
        s.State().printResolution = c.pixelsPerInch;
        const KivBoundingBox ground = Box(0.0f, c.diagonal, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(s.overlay->GroundGridSpacingMillimetres(&ground, false), c.spacing,
                    1e-4f * c.spacing)
            << c.unit << " " << c.diagonal;
        // In print preview the base cell stays.
        EXPECT_LT(s.overlay->GroundGridSpacingMillimetres(&ground, true), c.spacing * 1.0001f);
    }
    s.State().printUnits.length = std::nan("");
    const KivBoundingBox ground = Box(0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isnan(s.overlay->GroundGridSpacingMillimetres(&ground, false)));
}

// A skeleton of three joints, (0, 0, 0) -> (2, 0, 0) -> (2, 2, 0), draws its two segments
// between the joints' projections and nothing beyond them; moving a joint shows only once
// the pose's stamp changes, which rebuilds the cached segments.
TEST_F(OverlayRenderer, BonesDrawBetweenTheirJointsAndRebuildWhenThePoseChanges) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
    DisplayListBuilder& list = s.kit.host.host;
    KivDisplayListNode* joints[3];
    const float at[3][3] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}};
    KivDisplayListNode* parent = list.Root();
    for (int j = 0; j < 3; ++j) {
        joints[j] = list.AddGroup(parent);
        joints[j]->isJoint = 1;
        for (int i = 0; i < 4; ++i)
            joints[j]->matrix[i][i] = 1.0f;
        for (int k = 0; k < 3; ++k)
            joints[j]->matrix[3][k] = at[j][k];
        parent = joints[j];
    }
    KivMesh* skin = list.NewMesh(0);
    KivBone bone{};
    skin->boneCount = 1;
    skin->bones = &bone;
    struct Unlink {
        KivMesh* mesh;
        ~Unlink() { mesh->bones = nullptr; }  // the bone is this test's, not the mesh's
    } unlink{skin};
    KivDisplayListNode* node = list.AddMesh(list.Root(), skin);
    list.BonesOf(node)->rootBone = joints[0];
    s.Settings().drawBones = 1;

    const auto drawn = [](const uint8_t* p) { return p[3] > 200; };
    std::vector<uint8_t> pixels = Frame(s);
    rendertest::KeepPNG("overlay_bones.png", pixels, kPixels);
    const gml::Vector4f first = s.Window(gml::Point(1.0f, 0.0f, 0.0f));
    const gml::Vector4f second = s.Window(gml::Point(2.0f, 1.0f, 0.0f));
    const gml::Vector4f elbow = s.Window(gml::Point(1.0f, 1.0f, 0.0f));
    const gml::Vector4f beyond = s.Window(gml::Point(-0.6f, 0.0f, 0.0f));
    EXPECT_TRUE(NearAny(pixels, first[0], first[1], 1, drawn));
    EXPECT_TRUE(NearAny(pixels, second[0], second[1], 1, drawn));
    EXPECT_FALSE(NearAny(pixels, elbow[0], elbow[1], 1, drawn));
    EXPECT_FALSE(NearAny(pixels, beyond[0], beyond[1], 1, drawn)) << "nothing past the root";
    EXPECT_EQ(s.overlay->BonesCache().Size(), 1u);

    joints[2]->matrix[3][0] = 0.0f;  // the last joint moves over the root: J1-J2 crosses (1, 1)
    const gml::Vector4f moved = elbow;
    pixels = Frame(s);
    EXPECT_FALSE(NearAny(pixels, moved[0], moved[1], 1, drawn)) << "cached until the pose changes";
    list.BonesOf(node)->timestamp += 1;
    pixels = Frame(s);
    EXPECT_TRUE(NearAny(pixels, moved[0], moved[1], 1, drawn)) << "rebuilt for the new pose";
    EXPECT_FALSE(NearAny(pixels, second[0], second[1], 1, drawn));
}

// The same overlay frame before and after the release of every GPU object: the grid's
// program, the highlight frame's elements and the bones' streamers are made again.
TEST_F(OverlayRenderer, FrameIsUnchangedAfterAReleaseOfGPUResources) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    s.State().groundPlaneBox = Box(-10.0f, 10.0f, 0.0f, 2.0f, -10.0f, 10.0f);
    s.State().printUnits.length = 10.0;
    s.Settings().drawGroundPlane = 1;
    s.Settings().overlayBaseColor = KivColor{0.6f, 0.6f, 0.6f};
    s.Settings().showHighlightFrame = 1;
    s.Settings().highlightFrameThickness = 2;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::copy(green, green + 4, s.Settings().highlightFrameColor);
    s.Prepare(KivPosition{0.0f, 14.0f, 14.0f, 45.0f, 0.0f, 0.0f}, false, 8.0f, 1.0f, 100.0f);

    const std::vector<uint8_t> before = Frame(s);
    s.overlay->ReleaseGPUResources();
    EXPECT_EQ(s.overlay->GroundPlaneProgram(), kInvalidGLName);
    const std::vector<uint8_t> after = Frame(s);
    int different = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (std::abs(before[i] - after[i]) > 1) ++different;
    EXPECT_EQ(different, 0);
}

// The frame's strips follow a new thickness as well as a new size.
TEST_F(OverlayRenderer, HighlightFrameFollowsItsThickness) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    s.Settings().showHighlightFrame = 1;
    s.Settings().highlightFrameThickness = 2;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::copy(green, green + 4, s.Settings().highlightFrameColor);
    s.Settings().overlayBaseColor = KivColor{1.0f, 0.0f, 0.0f};
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);

    const auto isGreen = [](const uint8_t* p) { return p[1] > 200 && p[0] < 60; };
    std::vector<uint8_t> pixels = Frame(s);
    EXPECT_TRUE(isGreen(At(pixels, 1, 32)));
    EXPECT_FALSE(isGreen(At(pixels, 4, 32)));
    s.Settings().highlightFrameThickness = 6;
    pixels = Frame(s);
    EXPECT_TRUE(isGreen(At(pixels, 4, 32)));
    EXPECT_TRUE(isGreen(At(pixels, kPixels - 5, 32)));
    EXPECT_FALSE(isGreen(At(pixels, 32, 32)));
}

// Normals are indexed by vertex: a mesh with fewer normals than vertices shows none (and
// reads none), one with a normal per vertex shows its glyphs.
TEST_F(OverlayRenderer, NormalsOverlaySkipsMeshesWithFewerNormalsThanVertices) {
    for (const bool shortOfNormals : {false, true}) {
        OverlayScene s(kPixels);
        KivMesh* square = AddSquare(s, 1.0f);
        s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
        s.scene->boundingBox = Box(-20.0f, 20.0f, -20.0f, 20.0f, -20.0f, 20.0f);
        std::vector<float> normals(3 * static_cast<size_t>(square->vertexCount));
        for (int v = 0; v < square->vertexCount; ++v)
            normals[3 * v] = 1.0f;  // sideways, so that the glyphs show from the front
        float(*saved)[3] = square->normals;
        const int32_t savedCount = square->normalCount;
        std::unique_ptr<float[][3]> one(new float[1][3]{{1.0f, 0.0f, 0.0f}});
        square->normals =
            shortOfNormals ? one.get() : reinterpret_cast<float(*)[3]>(normals.data());
        square->normalCount = shortOfNormals ? 1 : square->vertexCount;
        s.overlay->fShowNormals = true;
        // No depth pre-pass: the scene's own vertex buffers read a normal per vertex.
        s.Settings().overlayComposite = 1;

        const std::vector<uint8_t> pixels = Frame(s);
        int green = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i + 1] > 200 && pixels[i] < 60) ++green;
        EXPECT_EQ(green > 0, !shortOfNormals) << green;
        square->normals = saved;
        square->normalCount = savedCount;
    }
}

// The host must never be handed the previous pass's controls, nor keep pointers into a
// renderer that is gone.
TEST_F(OverlayRenderer, EarlyFaceIDPassAndDestructionLeaveNoStaleStates) {
    OverlayScene s(kPixels);
    AddSquare(s, 1.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);

    KivCanvasControlStateArray* header = s.overlay->CanvasControlStates();
    ASSERT_NE(header, nullptr);
    header->count = 5;
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
    s.Settings().suppressOverlays = 1;
    s.Refresh();
    s.overlay->RenderOverlays();
    EXPECT_EQ(header->count, 0u) << "an early end of the face-ID pass publishes no states";

    KivThreadSafe3DScanProgress progress;
    s.Settings().scanProgress = &progress;
    s.Refresh();
    EXPECT_NE(GlobalScanProgressData(), nullptr);
    s.State().canvasControlStates = header;
    s.overlay.reset();
    EXPECT_EQ(s.State().canvasControlStates, nullptr);
    EXPECT_EQ(GlobalScanProgressData(), nullptr);
}

TEST(KivGLOverlayRendererRects, ClipRectKeepsTheOverlapOrZeroes) {
    struct Case {
        KivVRect rect, clip, result;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false},
        {{2, 3, 8, 9}, {0, 0, 100, 100}, {2, 3, 8, 9}, true},
    };
    for (const Case& c : cases) {
        KivVRect out{7, 7, 7, 7};
        EXPECT_EQ(KivClipRect(out, c.rect, c.clip), c.overlap);
        EXPECT_EQ(out.top, c.result.top);
        EXPECT_EQ(out.left, c.result.left);
        EXPECT_EQ(out.bottom, c.result.bottom);
        EXPECT_EQ(out.right, c.result.right);
    }
}

// Views start at x = 0 whatever the rectangle's left; with a gap they are narrower by half
// of it and stand the rounded gap apart; the inner rectangle is the middle half.
TEST(KivGLOverlayRendererRects, SideBySideViewsAreLaidFromZeroWithTheirGap) {
    std::vector<KivSideBySideView> views;
    SplitDocumentRectForSideBySideRendering(views, KivVRect{0, 100, 50, 300}, 2, 0.0f);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].viewRect.left, 0);
    EXPECT_EQ(views[0].viewRect.right, 100);
    EXPECT_EQ(views[1].viewRect.left, 100);
    EXPECT_EQ(views[1].viewRect.right, 200);
    EXPECT_EQ(views[1].innerRect.left, 150);
    EXPECT_EQ(views[1].innerRect.right, 250);
    EXPECT_FLOAT_EQ(views[1].parameter, 1.0f);

    SplitDocumentRectForSideBySideRendering(views, KivVRect{0, 0, 50, 200}, 2, 10.0f);
    EXPECT_EQ(views[0].viewRect.right, 95);
    EXPECT_EQ(views[1].viewRect.left, 105);
    EXPECT_EQ(views[1].viewRect.right, 200);

    SplitDocumentRectForSideBySideRendering(views, KivVRect{1, 2, 3, 4}, 1, 10.0f);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].count, 1);
    EXPECT_EQ(views[0].viewRect.right, 4);
}

namespace {

KivDisplayListNode* NodeOf(DisplayListBuilder& list, const KivMesh* mesh) {
    for (KivDisplayListNode* node = list.Root()->firstChild; node != nullptr;
         node = node->nextSibling)
        if (node->kind == KivNodeKind::Mesh && node->mesh == mesh) return node;
    return nullptr;
}

// A spot light at (0, 2, 2), aimed by its own coordinate system.
KivLight* AddSpotAboveTheView(DisplayListBuilder& list) {
    KivLight* spot = list.NewLight(KivLightKind::Spot);
    spot->position[1] = 2.0f;
    spot->position[2] = 2.0f;
    KivDisplayListNode* node = list.AddLight(list.Root(), spot);
    KivGenerateCoordinateSystemForLightSource(spot, node->matrix);
    return spot;
}

// A point light 40 units to the left, outside the view: it shows as a border icon.
void AddPointLightOffTheView(DisplayListBuilder& list) {
    KivDisplayListNode* node = list.AddLight(list.Root(), list.NewLight(KivLightKind::Point));
    for (int i = 0; i < 4; ++i)
        node->matrix[i][i] = 1.0f;
    node->matrix[3][0] = -40.0f;
}

// The selection widgets on, lights drawn, the one light of `selected` selected.
void SelectOneLight(KivOverlayRenderSettings& settings, KivLight** selected) {
    settings.selectionWidgets = 1;
    settings.drawLights = 1;
    settings.currentLightIndex = -1;
    settings.selectedLights = selected;
    settings.selectedLightCount = 1;
}

// The host's resource provider, which throws once, while armed, when it is asked for the
// scheme document: a host call that fails while the pass draws.
struct ThrowingSchemeHost {
    static bool& Armed() {
        static bool armed = false;
        return armed;
    }
    static int16_t Provide(const char* name, char* destination, int32_t size) {
        if (Armed() && name != nullptr && std::strcmp(name, "oncanvascontrols.xml") == 0) {
            Armed() = false;
            throw std::runtime_error("the host failed while it gave the schemes");
        }
        return LabelImageHost::Provide(name, destination, size);
    }
};

}  // namespace

// A selected mesh's cage (deep enough that the cage keeps its size) stands behind a square
// that faces the orthographic camera. Where the square covers the cage's top edges, the
// scene's depth hides them; beside the square they show. With the square moved away the
// hidden part shows too.
TEST_F(OverlayRenderer, SceneDepthHidesTheCageEdgeBehindIt) {
    for (const bool occluded : {true, false}) {
        OverlayScene s(kPixels);
        KivMesh* front = AddSquare(s, 2.5f);
        Shift(front, 0.0f, 0.0f, occluded ? 5.0f : 40.0f);
        KivMesh* back = s.kit.AddSquare(2.0f, -3.0f, 0);
        s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
        back->untransformedBox = Box(-3.0f, 3.0f, -2.0f, 2.0f, -8.0f, 1.0f);  // after caching
        KivDisplayListNode* node = NodeOf(s.kit.host.host, back);
        ASSERT_NE(node, nullptr);
        KivDisplayListNode* selected[1] = {node};
        s.Settings().selectionWidgets = 1;
        s.Settings().showMeshCage = 1;
        s.Settings().selectedNodes = selected;
        s.Settings().selectedNodeCount = 1;

        const std::vector<uint8_t> pixels = Frame(s);
        rendertest::KeepPNG(occluded ? "overlay_cage_hidden.png" : "overlay_cage_open.png", pixels,
                            kPixels);
        const auto cage = [](const uint8_t* p) { return p[3] > 40; };
        const gml::Vector4f middle = s.Window(gml::Point(0.0f, 2.0f, 1.0f));
        const gml::Vector4f side = s.Window(gml::Point(2.8f, 2.0f, 1.0f));
        EXPECT_TRUE(NearAny(pixels, side[0], side[1], 1, cage)) << occluded;
        EXPECT_EQ(NearAny(pixels, middle[0], middle[1], 1, cage), !occluded);
    }
}

// A point light far to the right of the view gets its icon at the view's right border, and
// in the face-ID pass a type-23 state with the light; a point light in view gets no icon.
TEST_F(OverlayRenderer, OffScreenLightGetsABorderIconOnItsSideAndAPickState) {
    for (const bool offScreen : {true, false}) {
        OverlayScene s(kPixels);
        KivMesh* square = AddSquare(s, 0.1f);
        Shift(square, 0.0f, 0.0f, 40.0f);
        KivLight* light = s.kit.host.host.NewLight(KivLightKind::Point);
        light->color[0] = light->color[1] = 1.0f;
        light->color[2] = 0.0f;
        KivDisplayListNode* node = s.kit.host.host.AddLight(s.kit.host.host.Root(), light);
        for (int i = 0; i < 4; ++i)
            node->matrix[i][i] = 1.0f;
        node->matrix[3][0] = offScreen ? 40.0f : 0.5f;
        s.Settings().drawLights = 1;
        s.Settings().currentLightIndex = -1;
        s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);

        const std::vector<uint8_t> pixels = Frame(s);
        rendertest::KeepPNG(offScreen ? "overlay_icon_off.png" : "overlay_icon_in.png", pixels,
                            kPixels);
        int drawn = 0;
        double sumX = 0.0, sumY = 0.0;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
                if (At(pixels, x, y)[3] > 128) {
                    ++drawn;
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                }
        // A point light in view shows its own widget instead of an icon.
        EXPECT_GT(drawn, 0);
        if (offScreen) {
            EXPECT_GT(sumX / drawn, 0.7 * kPixels) << "at the right border";
            EXPECT_NEAR(sumY / drawn, 0.5 * kPixels, 0.1 * kPixels) << "level with the light";
        }

        s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
        Frame(s);
        const KivCanvasControlStateArray* states = s.overlay->CanvasControlStates();
        ASSERT_NE(states, nullptr);
        int icons = 0;
        for (uint64_t i = 0; i < states->count; ++i)
            if (states->entries[i].type == 23) {
                ++icons;
                EXPECT_EQ(states->entries[i].light.kind, KivLightKind::Point);
                EXPECT_EQ(states->entries[i].code & 0xFF, 60u) << "the first icon's type";
            }
        EXPECT_EQ(icons, offScreen ? 1 : 0);
    }
}

// An image-based light gets no icon but takes its number: walked first (the later sibling),
// it leaves the off-screen point light after it the icon type of the second icon, 61.
TEST_F(OverlayRenderer, ImageBasedLightTakesAnIconNumberWithoutAnIcon) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    DisplayListBuilder& list = s.kit.host.host;
    KivDisplayListNode* pointNode = list.AddLight(list.Root(), list.NewLight(KivLightKind::Point));
    KivDisplayListNode* imageNode =
        list.AddLight(list.Root(), list.NewLight(KivLightKind::ImageBased));
    for (KivDisplayListNode* node : {pointNode, imageNode})
        for (int i = 0; i < 4; ++i)
            node->matrix[i][i] = 1.0f;
    pointNode->matrix[3][0] = 40.0f;
    s.Settings().drawLights = 1;
    s.Settings().currentLightIndex = -1;
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
    Frame(s);
    const KivCanvasControlStateArray* states = s.overlay->CanvasControlStates();
    std::vector<uint32_t> icons;
    for (uint64_t i = 0; i < states->count; ++i)
        if (states->entries[i].type == 23) icons.push_back(states->entries[i].code & 0xFF);
    EXPECT_EQ(icons, (std::vector<uint32_t>{61u}));
}

// An unselected spot light nearer to the eye than the near plane draws no cone: its size
// is measured where nothing is seen. Its cone would otherwise reach through the near plane
// into the view.
TEST_F(OverlayRenderer, UnselectedSpotBeforeTheNearPlaneDrawsNoCone) {
    for (const float distance : {3.0f, 0.95f}) {
        OverlayScene s(kPixels);
        KivMesh* square = AddSquare(s, 0.1f);
        Shift(square, 0.0f, 0.0f, 40.0f);
        DisplayListBuilder& list = s.kit.host.host;
        KivLight* spot = list.NewLight(KivLightKind::Spot);
        spot->position[2] = 10.0f - distance;
        spot->target[2] = -10.0f;
        KivDisplayListNode* node = list.AddLight(list.Root(), spot);
        KivGenerateCoordinateSystemForLightSource(spot, node->matrix);
        s.Settings().drawLights = 1;
        s.Settings().currentLightIndex = -1;
        s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
        const std::vector<uint8_t> pixels = Frame(s);
        if (distance < 1.0f) rendertest::KeepPNG("overlay_spot_near.png", pixels, kPixels);
        // The cone's yellow lines; the icon of a light outside the view is grey.
        int yellow = 0;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const uint8_t* p = At(pixels, x, y);
                yellow += p[3] > 0 && p[0] > 150 && p[1] > 150 && p[2] < 100;
            }
        if (distance > 1.0f)
            EXPECT_GT(yellow, 0) << "beyond the near plane the cone shows";
        else
            EXPECT_EQ(yellow, 0);
    }
}

// The selected mesh's extrusion control, with the host's record showing a page, records its
// eight sub-controls in the face-ID pass; afterwards no control counts as operated.
TEST_F(OverlayRenderer, SelectedMeshGetsTheExtrusionControlsEightStates) {
    OverlayScene s(kPixels);
    KivMesh* mesh = AddSquare(s, 1.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
    KivDisplayListNode* node = NodeOf(s.kit.host.host, mesh);
    ASSERT_NE(node, nullptr);
    KivDisplayListNode* selected[1] = {node};
    KivExtrusionControlRecord control;
    control.page = 1;
    s.Settings().selectionWidgets = 1;
    s.Settings().selectedNodes = selected;
    s.Settings().selectedNodeCount = 1;
    s.Settings().extrusionControl = &control;
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
    gActiveControlFaceID = 150;
    Frame(s);
    const KivCanvasControlStateArray* states = s.overlay->CanvasControlStates();
    std::vector<uint32_t> codes;
    for (uint64_t i = 0; i < states->count; ++i)
        if (states->entries[i].type == 22) codes.push_back(states->entries[i].code);
    std::sort(codes.begin(), codes.end());
    ASSERT_EQ(codes.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(codes[k], 150u + k);
    EXPECT_EQ(gActiveControlFaceID, -1);
}

// A scan with two stages, the first half done, shows its rings along the view's bottom edge
// (GL rows from the bottom) and nothing above them.
TEST_F(OverlayRenderer, ScanProgressRingsStandAlongTheBottomEdge) {
    OverlayScene s(128);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, true, 8.0f);
    KivThreadSafe3DScanProgress progress;
    progress.SetNumberOfStages(2);
    ScanStage half;
    half.done = 50;
    half.total = 100;
    progress.StuffStageData(0, half);
    s.Settings().scanProgress = &progress;
    // The host's offscreen buffer, which the rings render through.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    KivPelagoOffscreenBuffer buffer;
    buffer.texture = texture;
    buffer.framebuffer = framebuffer;
    buffer.width = buffer.height = 512;
    s.Settings().offscreenBuffer = &buffer;
    const std::vector<uint8_t> pixels = Frame(s);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    rendertest::KeepPNG("overlay_scan.png", pixels, 128);
    int bottom = 0, top = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (At(pixels, x, y, 128)[3] > 60) ++(y < 110 ? bottom : top);
    EXPECT_GT(bottom, 0);
    EXPECT_EQ(top, 0);
    // The stage widgets were lent to this renderer, as every widget it draws.
    for (const int stage : {0, 1})
        EXPECT_EQ(s.overlay->ScanStageWidget(stage).mOverlayRenderer,
                  static_cast<KivIOverlayRenderer*>(s.overlay.get()))
            << stage;
}

// The four labels of an object 0.5 wide and 3 deep on a Y-up ground: their names carry the
// values and the unit; they lie in the plane the view kind picks (the ground, XZ, by
// default; YZ for the side views); each drawing asks for new names and lets the old images
// go.
TEST_F(OverlayRenderer, DimensionLabelsCarryTheSizesAndLieInTheChosenPlane) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    s.Prepare(KivPosition{0.0f, 8.0f, 8.0f, 45.0f, 0.0f, 0.0f}, false, 8.0f);
    const KivBoundingBox ground = Box(-5.0f, 5.0f, -1.0f, 4.0f, -5.0f, 5.0f);
    const KivBoundingBox object = Box(0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 3.0f);

    struct Case {
        int viewKind;
        int planeAxis;  // the axis every label's anchor shares
        float at;       // its value there: the ground box's minimum
    };
    const Case cases[] = {{0, 1, -1.0f}, {1, 0, -5.0f}, {5, 2, -5.0f}};
    for (const Case& c : cases) {
        LabelImageHost::Requests().clear();
        s.overlay->RenderBoundingBoxDimensionsOnTheGroundPlane(&ground, &object, false, c.viewKind,
                                                               true);
        // Labels of the same text share one image, fetched afresh in every drawing.
        std::vector<std::string> texts;
        for (const std::string& name : LabelImageHost::Requests())
            texts.push_back(name.substr(name.find('=')));
        std::sort(texts.begin(), texts.end());
        const std::string width = c.viewKind == 1 ? "=1.00 mm" : "=0.50 mm";
        const std::string depth = c.viewKind == 5 ? "=1.00 mm" : "=3.00 mm";
        std::vector<std::string> expected = {width, depth};
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(texts, expected) << c.viewKind;

        const GLDrawableCollection& labels = s.overlay->OverlayTextRenderer()->TextCollection();
        ASSERT_EQ(labels.mInstancedElementCount, 4u);
        for (size_t i = 0; i < 4; ++i) {
            const gml::Matrix4f& m = labels.mInstancedElements[i].mMatrix;
            // The quad stays in the plane: its x and y columns have nothing along the
            // plane's normal axis, and its origin stands on the plane.
            EXPECT_NEAR(m.col[3][c.planeAxis], c.at, 1e-3f) << c.viewKind << " label " << i;
            EXPECT_NEAR(m.col[0][c.planeAxis], 0.0f, 1e-4f) << c.viewKind << " label " << i;
            EXPECT_NEAR(m.col[1][c.planeAxis], 0.0f, 1e-4f) << c.viewKind << " label " << i;
        }
    }
    // Three drawings, four names each; the images of all but the last were released.
    KivPNGResourceManager* images = s.overlay->GetPNGResourceManager();
    EXPECT_LE(images->CachedCount(), 4u);
}

// The face-ID pass of a frame with a selected spot light, a selected mesh with its cage and
// an off-screen point light's icon: every pixel drawn holds a code of a part (spot parts 3 to
// 33 of light 0, cage parts 80 to 122, icons 60 to 76), never a blend of two.
TEST_F(OverlayRenderer, FaceIDPixelsHoldOnlyPartCodes) {
    OverlayScene s(kPixels);
    KivMesh* mesh = AddSquare(s, 1.0f);
    DisplayListBuilder& list = s.kit.host.host;
    KivLight* spot = AddSpotAboveTheView(list);
    AddPointLightOffTheView(list);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    KivDisplayListNode* node = NodeOf(list, mesh);
    ASSERT_NE(node, nullptr);
    KivDisplayListNode* selectedNodes[1] = {node};
    KivLight* selectedLights[1] = {spot};
    SelectOneLight(s.Settings(), selectedLights);
    s.Settings().showMeshCage = 1;
    s.Settings().selectedNodes = selectedNodes;
    s.Settings().selectedNodeCount = 1;
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;

    const std::vector<uint8_t> pixels = Frame(s);
    rendertest::KeepPNG("overlay_faceids.png", pixels, kPixels);
    int drawn = 0, spotParts = 0, cageParts = 0, icons = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const uint8_t* p = At(pixels, x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++drawn;
            const int type = p[2];
            const bool spotPart = p[0] == 0 && p[1] == 0 && type >= 3 && type <= 33;
            const bool cagePart = p[0] == 0 && p[1] == 0 && type >= 80 && type <= 122;
            const bool icon = p[0] == 0 && p[1] == 0 && type >= 60 && type <= 76;
            spotParts += spotPart;
            cageParts += cagePart;
            icons += icon;
            EXPECT_TRUE(spotPart || cagePart || icon)
                << "(" << x << ", " << y << ") holds " << int(p[0]) << " " << int(p[1]) << " "
                << type;
        }
    EXPECT_GT(spotParts, 0);
    EXPECT_GT(cageParts, 0);
    EXPECT_GT(icons, 0);
    EXPECT_GT(drawn, 0);
}

// The face-ID pass on its own, over the camera a frame set, draws the picture and records the
// states of the frame's own picking pass when the scene's depth hides nothing: the selected
// spot light's parts and the off-screen light's icon, pixel for pixel.
TEST_F(OverlayRenderer, FaceIDPassOnItsOwnDrawsWhatTheFramesPickingPassDraws) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    DisplayListBuilder& list = s.kit.host.host;
    KivLight* spot = AddSpotAboveTheView(list);
    AddPointLightOffTheView(list);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    KivLight* selectedLights[1] = {spot};
    SelectOneLight(s.Settings(), selectedLights);
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;

    const std::vector<uint8_t> frame = Frame(s);
    const KivCanvasControlStateArray* states = s.overlay->CanvasControlStates();
    const uint64_t frameStates = states->count;
    ASSERT_GT(frameStates, 0u);

    s.BindAndClear();
    s.overlay->OverlayCamera()->SetOpenGLCamera(false, true);
    s.overlay->RenderOverlayFaceIDs();
    const std::vector<uint8_t> alone = s.target->Pixels();
    rendertest::KeepPNG("overlay_faceids_alone.png", alone, kPixels);
    EXPECT_EQ(states->count, frameStates);
    int spotParts = 0, icons = 0, differing = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const uint8_t* p = At(alone, x, y);
            const uint8_t* q = At(frame, x, y);
            differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            spotParts += p[2] >= 3 && p[2] <= 33;
            icons += p[2] >= 60 && p[2] <= 76;
        }
    EXPECT_GT(spotParts, 0);
    EXPECT_GT(icons, 0);
    EXPECT_EQ(differing, 0);
}

// A throw while the picking pass draws (here the host's resource provider, asked for the
// schemes once the target is bound) leaves the host's face-ID image as it was: the cleared or
// partial picture is not read back. The target is unbound and the engine's extra buffer given
// back all the same, so that the next pass borrows it and reads its codes back, whatever texts
// were missed before it began.
TEST_F(OverlayRenderer, FaceIDPassThatThrowsReadsNothingBackAndGivesTheTargetBack) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    KivLight* spot = AddSpotAboveTheView(s.kit.host.host);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    KivLight* selectedLights[1] = {spot};
    SelectOneLight(s.Settings(), selectedLights);
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
    s.State().resourceProvider = ThrowingSchemeHost::Provide;
    ExtraBufferLender lender(kPixels);
    s.kit.renderer.BindEngine(&lender);
    constexpr uint8_t kUntouched = 0xEE;
    std::vector<uint8_t> image(static_cast<size_t>(kPixels) * kPixels * 4, kUntouched);
    RenderDrawBuffer& host = s.State().faceIDReadback;
    host.pixels = image.data();
    host.documentRect = KivVRect{0, 0, kPixels, kPixels};
    s.State().screenDepthWidth = s.State().screenDepthHeight = kPixels;
    s.Refresh();
    const auto pickingPass = [&] {
        s.BindAndClear();
        s.overlay->OverlayCamera()->SetOpenGLCamera(false, true);
        GLint before = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
        s.overlay->RenderOverlayFaceIDs();
        GLint after = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
        EXPECT_EQ(after, before) << "the target bound before the pass is bound again";
        EXPECT_FALSE(lender.lent);
    };
    const auto touched = [&] {
        return std::count_if(image.begin(), image.end(),
                             [&](uint8_t byte) { return byte != kUntouched; });
    };

    ThrowingSchemeHost::Armed() = true;
    pickingPass();
    EXPECT_FALSE(ThrowingSchemeHost::Armed()) << "the provider threw";
    EXPECT_EQ(touched(), 0);

    // A text that an earlier pass missed does not make this pass a partial one.
    std::string missing;
    EXPECT_NE(ShaderCodeCacheSingleton()->GetShaderCodeString(missing, "no_such_text.glsl"), 0);
    pickingPass();
    int spotParts = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const uint8_t* bgra = At(image, x, y);
            spotParts += bgra[0] >= 3 && bgra[0] <= 33 && bgra[1] == 0 && bgra[2] == 0;
        }
    EXPECT_GT(spotParts, 0) << "a whole pass reads its codes back";
    s.kit.renderer.BindEngine(nullptr);
}

// Two engines draw the labels of a growing object in turn: no two drawings ask the host for
// the same name, and each renderer lets go of the images of its own drawing before, so that
// none keeps more than one drawing's.
TEST_F(OverlayRenderer, RenderersDrawingLabelsInTurnKeepOneDrawingsImagesEach) {
    OverlayScene s(kPixels);
    AddSquare(s, 0.1f);
    s.Prepare(KivPosition{0.0f, 8.0f, 8.0f, 45.0f, 0.0f, 0.0f}, false, 8.0f);
    KivGLOverlayRenderer other(s.engine.get(), &s.kit.renderer);
    other.UpdateOverlayStateWithRenderRecord(&s.Record());
    other.ControlsProjectionState() = s.overlay->ControlsProjectionState();
    const KivBoundingBox ground = Box(-5.0f, 5.0f, -1.0f, 4.0f, -5.0f, 5.0f);
    LabelImageHost::Requests().clear();
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        const float grown = 0.25f * static_cast<float>(round);
        const KivBoundingBox object = Box(0.0f, 0.5f + grown, 0.0f, 1.0f, 0.0f, 3.0f + grown);
        for (KivGLOverlayRenderer* renderer : {s.overlay.get(), &other})
            renderer->RenderBoundingBoxDimensionsOnTheGroundPlane(&ground, &object, false, 0, true);
    }

    std::vector<std::string> names = LabelImageHost::Requests();
    ASSERT_FALSE(names.empty());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_LE(s.overlay->GetPNGResourceManager()->CachedCount(), 4u);
    EXPECT_LE(other.GetPNGResourceManager()->CachedCount(), 4u);
    other.ReleaseGPUResources();
}

// With lights off, a normal frame draws no selected light, also right after a picking frame
// whose light walk deferred the selected spot light: the selected-light pass draws the list
// of its own pass, which no walk filled.
TEST_F(OverlayRenderer, LightsOffDrawNoSelectedLightLeftByTheFrameBefore) {
    OverlayScene s(kPixels);
    KivMesh* square = AddSquare(s, 0.1f);
    Shift(square, 0.0f, 0.0f, 40.0f);
    DisplayListBuilder& list = s.kit.host.host;
    KivLight* spot = AddSpotAboveTheView(list);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    KivLight* selectedLights[1] = {spot};
    SelectOneLight(s.Settings(), selectedLights);

    const auto drawn = [](const std::vector<uint8_t>& pixels) {
        int count = 0;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
                count += At(pixels, x, y)[3] > 0;
        return count;
    };
    EXPECT_GT(drawn(Frame(s)), 0) << "lights on: the selected spot light's widget";
    s.State().settings.faceStyle = KivFaceStyle::FaceIDs;
    Frame(s);
    s.State().settings.faceStyle = KivFaceStyle::Smooth;
    s.Settings().drawLights = 0;
    const std::vector<uint8_t> pixels = Frame(s);
    rendertest::KeepPNG("overlay_lights_off.png", pixels, kPixels);
    EXPECT_EQ(drawn(pixels), 0);
}

// The build volume stands on the ground box's centre, 0.495 of its height above the ground
// (so that it reaches half a percent below), in world units of the document's millimetres;
// with Y up the printer's depth runs along z. The camera below the ground is told apart.
TEST_F(OverlayRenderer, PrintVolumeStandsOnTheGroundAndTheCameraBelowItIsSeen) {
    OverlayScene s(kPixels);
    AddSquare(s, 1.0f);
    s.Prepare(KivPosition{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}, false, 8.0f);
    s.State().groundPlaneBox = Box(-4.0f, 6.0f, 1.0f, 5.0f, -2.0f, 2.0f);
    s.scene->boundingBox = s.State().groundPlaneBox;
    s.State().printUnits.length = 2.0;  // millimetres per world unit
    KivPrintSettings print;
    print.buildVolumeWidth = 100.0f;
    print.buildVolumeDepth = 60.0f;
    print.buildVolumeHeight = 40.0f;
    KivBoundingBox box{};
    CalculatePrintVolumeBoundingBox(box, s.scene, &s.State(), print,
                                    gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(box.xMin, 1.0f - 25.0f);
    EXPECT_FLOAT_EQ(box.xMax, 1.0f + 25.0f);
    EXPECT_FLOAT_EQ(box.yMin, 1.0f + 0.495f * 20.0f - 10.0f);  // height 40 mm = 20 units
    EXPECT_FLOAT_EQ(box.yMax, 1.0f + 0.495f * 20.0f + 10.0f);
    EXPECT_FLOAT_EQ(box.zMin, -15.0f);
    EXPECT_FLOAT_EQ(box.zMax, 15.0f);
    EXPECT_FLOAT_EQ(box.xCenter, 0.0f);

    s.State().printUnits.length = 1e-13;
    KivBoundingBox untouched = Box(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
    CalculatePrintVolumeBoundingBox(untouched, s.scene, &s.State(), print,
                                    gml::Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(untouched.xMin, 1.0f);

    s.State().camera = KivPosition{0.0f, 3.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(s.overlay->IsCameraBelowTheGroundPlane());
    s.State().camera = KivPosition{0.0f, -3.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(s.overlay->IsCameraBelowTheGroundPlane());
}
