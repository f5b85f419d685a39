// Boxes drawn under a turned view, checked where the box's own corners, edge midpoints and
// centre land according to the emulated matrices: the outline lights every edge and leaves
// the inside clear, the corners light the corners only, the faces fill the box in white
// without depth test, and the face-ID sides carry the base's three low bytes exactly.

#include "engine/gl/renderer/KivGLBoundingBoxes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivMesh.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

using Point = std::array<float, 3>;

// A box [-0.4, 0.4] × [-0.3, 0.3] × [-0.2, 0.2].
KivBoundingBox TestBox() {
    KivBoundingBox box{};
    box.xMin = -0.4f, box.xMax = 0.4f;
    box.yMin = -0.3f, box.yMax = 0.3f;
    box.zMin = -0.2f, box.zMax = 0.2f;
    return box;
}

Point Corner(const KivBoundingBox& box, int bits) {
    return {(bits & 4) ? box.xMax : box.xMin, (bits & 2) ? box.yMax : box.yMin,
            (bits & 1) ? box.zMax : box.zMin};
}

// The twelve edges' midpoints: corner pairs that differ in one bit.
std::vector<Point> EdgeMidpoints(const KivBoundingBox& box) {
    std::vector<Point> midpoints;
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((a & bit) == 0) {
                const Point p = Corner(box, a), q = Corner(box, a | bit);
                midpoints.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
            }
    return midpoints;
}

class BoundingBoxes : public GLDrawing {
  protected:
    void SetUp() override {
        GLDrawing::SetUp();
        // Turned so that no two edges of the box overlap on screen.
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(25.0f, 1.0f, 0.0f, 0.0f);
        KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(35.0f, 0.0f, 1.0f, 0.0f);
        mRenderer.fRenderMode.fColor[0] = 1.0f;
        mRenderer.fRenderMode.fColor[3] = 0.25f;  // drawn with alpha 1 all the same
        mRenderer.fRenderMode.fLineWidth = 1.0f;
        mMesh.untransformedBox = TestBox();
    }

    // The reddest pixel within one pixel of where the point lands.
    static std::array<uint8_t, 4> ReddestAround(const Point& p) {
        const gml::Vector4f w = Landing(p[0], p[1], p[2]);
        std::array<uint8_t, 4> best = {0, 0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const auto pixel = kivtest::ReadPixelRGBA(static_cast<int>(std::floor(w.x())) + dx,
                                                          static_cast<int>(std::floor(w.y())) + dy);
                if (pixel[0] > best[0]) best = pixel;
            }
        return best;
    }
    void Draw(KivRenderModeKind kind) {
        mRenderer.fRenderMode.fKind = kind;
        KivGLBoundingBoxes(mRenderer).RenderBoundingBox(&mMesh, true);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    KivGLRenderer mRenderer;
    KivMesh mMesh;
};

}  // namespace

TEST_F(BoundingBoxes, EdgesPassDrawsTheTwelveEdgesAndNothingInside) {
    Draw(KivRenderModeKind::Edges);
    for (const Point& m : EdgeMidpoints(TestBox()))
        ExpectColor(ReddestAround(m), 1.0f, 0.0f, 0.0f, 1.0f);
    ExpectCleared(PixelAt(Landing(0.0f, 0.0f, 0.0f)));
}

TEST_F(BoundingBoxes, VerticesPassDrawsTheEightCornersOnly) {
    Draw(KivRenderModeKind::Vertices);
    for (int c = 0; c < 8; ++c)
        ExpectColor(ReddestAround(Corner(TestBox(), c)), 1.0f, 0.0f, 0.0f, 1.0f);
    for (const Point& m : EdgeMidpoints(TestBox()))
        ExpectCleared(PixelAt(Landing(m[0], m[1], m[2])));
}

TEST_F(BoundingBoxes, FacesPassFillsTheBoxWhiteWithoutDepthTestAndRestoresIt) {
    // A depth buffer cleared to the near plane would hide every side if the test were on.
    RCONTEXT()->EnableDepthTest();
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    Draw(KivRenderModeKind::Faces);
    ExpectColor(PixelAt(Landing(0.0f, 0.0f, 0.0f)), 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    ExpectCleared(kivtest::ReadPixelRGBA(1, 1));
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    RCONTEXT()->DisableDepthTest();
}

TEST_F(BoundingBoxes, FaceIDSidesCarryTheBasesLowBytes) {
    struct Case {
        int base;
        std::array<uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {0x000001, {0, 0, 1}},
        {0x123456, {0x12, 0x34, 0x56}},
        {static_cast<int>(0xAB00FF10u), {0x00, 0xFF, 0x10}},  // the top byte is dropped
    };
    for (const Case& c : cases) {
        float rgba[4];
        KivFaceIDBaseColor(c.base, rgba);
        EXPECT_EQ(rgba[3], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        RCONTEXT()->DisableBlending();
        KivGLBoundingBoxes(mRenderer).IterateFaceIDsBBOX(&mMesh, c.base, nullptr);
        const auto pixel = PixelAt(Landing(0.0f, 0.0f, 0.0f));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pixel[k], c.rgb[k]) << "base " << c.base << " channel " << k;
    }

    // The ground plane has no face-ID box.
    glClear(GL_COLOR_BUFFER_BIT);
    mMesh.kind = KivMeshKind::GroundPlane;
    KivGLBoundingBoxes(mRenderer).IterateFaceIDsBBOX(&mMesh, 0x123456, nullptr);
    ExpectCleared(PixelAt(Landing(0.0f, 0.0f, 0.0f)));
}

TEST_F(BoundingBoxes, OutlineAlsoDrawsWhereAnEnabledClipPlaneCutsTheBox) {
    // The plane x = 0, its avatar a square larger than the box.
    KivClipPlane& plane = mRenderer.fCrossSectionInputs.fClipPlane;
    const float avatar[4][3] = {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            plane.fAvatarCorners[i][k] = avatar[i][k];
    plane.fAvatarTriangleCount = kKivClipPlaneAvatarIsSquare;
    const Point cutOnTop = {0.0f, 0.3f, 0.0f}, cutOnFront = {0.0f, 0.0f, 0.2f};

    Draw(KivRenderModeKind::Edges);
    ExpectCleared(ReddestAround(cutOnTop));

    plane.fEnabled = true;
    glClear(GL_COLOR_BUFFER_BIT);
    Draw(KivRenderModeKind::Edges);
    ExpectColor(ReddestAround(cutOnTop), 1.0f, 0.0f, 0.0f, 1.0f);
    ExpectColor(ReddestAround(cutOnFront), 1.0f, 0.0f, 0.0f, 1.0f);
    for (const Point& m : EdgeMidpoints(TestBox()))
        ExpectColor(ReddestAround(m), 1.0f, 0.0f, 0.0f, 1.0f);
    plane.fEnabled = false;
}
