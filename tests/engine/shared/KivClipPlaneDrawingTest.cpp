#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "engine/shared/KivClipPlane.h"
#include "engine/shared/KivVolumeSlice.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "state/source/KivCrossSection.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

KivBoundingBox Box(float lo, float hi) {
    const float c = 0.5f * (lo + hi);
    return {lo, hi, c, lo, hi, c, lo, hi, c};
}

// The plane z = 0 keeping z <= 0, with its avatar square of half size √3 / 2 in the XY plane
// (half the diagonal of the box ±0.5): under identity matrices it covers the window from
// 32 ± 27.7 pixels on both axes.
class ClipPlaneDrawing : public GLDrawing {
  protected:
    void SetUp() override {
        GLDrawing::SetUp();
        if (HasFatalFailure()) return;
        mRecord.axis = KivCrossSectionAxis::Z;
        mRecord.on = 1;
        const KivBoundingBox box = Box(-0.5f, 0.5f);
        mPlane.CalculateClippingPlaneEquation(&mRecord, &box, &box);
        mPlane.fEnabled = true;
    }
    void Clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    KivCrossSection mRecord;
    KivClipPlane mPlane;
};

// A quad in y = 0 across x and z from -0.5 to 0.5: the plane z = 0 cuts it along the x axis.
boost::shared_ptr<TulITransformedMeshDataSourceList> QuadAcrossThePlane() {
    auto geometry = boost::make_shared<fake::Geometry>();
    geometry->positions = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f};
    geometry->indices = {0, 1, 2, 0, 2, 3};
    auto list = boost::make_shared<TulITransformedMeshDataSourceList>();
    list->mMeshes["quad"] = fake::MakeMesh(geometry);
    return list;
}

}  // namespace

TEST_F(ClipPlaneDrawing, AvatarCoversItsSquareWithEitherDocumentBlend) {
    const float rgb[3] = {1.0f, 0.5f, 0.0f};
    struct Case {
        bool storeTransparency;
        float alpha;  // what the cleared, transparent target keeps
    };
    for (const Case c : {Case{false, 0.5f}, Case{true, 0.0f}}) {
        SCOPED_TRACE(c.storeTransparency);
        Clear();
        mPlane.glDrawClipPlaneAvatar(rgb, 0.5f, c.storeTransparency);
        ExpectNoGLError();
        for (const int x : {6, 32, 57})
            for (const int y : {6, 32, 57})
                ExpectColor(kivtest::ReadPixelRGBA(x, y), 0.5f, 0.25f, 0.0f, c.alpha);
        for (const int edge : {1, 62}) {
            ExpectCleared(kivtest::ReadPixelRGBA(edge, 32));
            ExpectCleared(kivtest::ReadPixelRGBA(32, edge));
        }
    }
    glDisable(GL_BLEND);
}

TEST_F(ClipPlaneDrawing, VolumeAvatarIsCutToTheVolumeBox) {
    const KivBoundingBox volume = {0.0f, 0.5f, 0.25f, -0.25f, 0.25f, 0.0f, -1.0f, 1.0f, 0.0f};
    const KivBoundingBox texture = Box(0.0f, 1.0f);
    KivVolumeSlice slice;
    mPlane.ConvertClipPlaneAvatarToVolumeSlice(slice);
    ASSERT_EQ(slice.pointCount, 4);
    EXPECT_FLOAT_EQ(slice.polygon[2][0], mPlane.fAvatarCorners[2][0]);

    KivActivateDefaultShader();
    KivSetConstantColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    mPlane.glDrawVolumeClipPlaneAvatar(&volume, &texture);
    ExpectNoGLError();
    // x from 32 to 48 and y from 24 to 40 in the window.
    ExpectColor(kivtest::ReadPixelRGBA(40, 32), 0, 1, 0, 1);
    ExpectColor(kivtest::ReadPixelRGBA(46, 26), 0, 1, 0, 1);
    ExpectCleared(kivtest::ReadPixelRGBA(28, 32));
    ExpectCleared(kivtest::ReadPixelRGBA(40, 44));
    ExpectCleared(kivtest::ReadPixelRGBA(52, 32));
    // Without both boxes nothing is drawn.
    Clear();
    mPlane.glDrawVolumeClipPlaneAvatar(&volume, nullptr);
    ExpectCleared(kivtest::ReadPixelRGBA(40, 32));
}

TEST_F(ClipPlaneDrawing, OutlineRunsWhereThePlaneCutsTheMeshes) {
    const auto list = QuadAcrossThePlane();
    const float green[3] = {0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(mPlane.fOutlineOutOfDate);
    // Without a list the outline stays out of date and nothing is drawn.
    mPlane.glDrawClipPlaneIntersection(nullptr, green, 5.0f);
    EXPECT_TRUE(mPlane.fOutlineOutOfDate);
    ExpectCleared(kivtest::ReadPixelRGBA(32, 32));

    // Under identity matrices the cut, x from -0.5 to 0.5 at y = 0, is the window row 32
    // from x = 16 to 48; five pixels wide it covers rows 30 to 33 at least.
    mPlane.glDrawClipPlaneIntersection(list.get(), green, 5.0f);
    ExpectNoGLError();
    EXPECT_FALSE(mPlane.fOutlineOutOfDate);
    ASSERT_NE(mPlane.fIntersectionOutline, nullptr);
    EXPECT_EQ(mPlane.fIntersectionOutline->count % 2, 0);
    for (const int x : {20, 32, 44}) {
        ExpectColor(kivtest::ReadPixelRGBA(x, 32), 0, 1, 0, 1);
        ExpectColor(kivtest::ReadPixelRGBA(x, 30), 0, 1, 0, 1);
        ExpectColor(kivtest::ReadPixelRGBA(x, 33), 0, 1, 0, 1);
        ExpectCleared(kivtest::ReadPixelRGBA(x, 38));
    }
    ExpectCleared(kivtest::ReadPixelRGBA(10, 32));
    ExpectCleared(kivtest::ReadPixelRGBA(54, 32));

    // Widths outside (0, 32] draw one pixel wide.
    for (const float width : {0.0f, 40.0f}) {
        SCOPED_TRACE(width);
        Clear();
        mPlane.glDrawClipPlaneIntersection(list.get(), green, width);
        const bool row31 = kivtest::ReadPixelRGBA(32, 31)[1] > 0;
        const bool row32 = kivtest::ReadPixelRGBA(32, 32)[1] > 0;
        EXPECT_TRUE(row31 != row32) << "one of the rows beside y = 32 holds the line";
        ExpectCleared(kivtest::ReadPixelRGBA(32, 34));
        ExpectCleared(kivtest::ReadPixelRGBA(32, 29));
    }
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);

    // While flipped nothing is drawn.
    Clear();
    mPlane.Flip();
    mPlane.glDrawClipPlaneIntersection(list.get(), green, 5.0f);
    ExpectCleared(kivtest::ReadPixelRGBA(32, 32));
    mPlane.Flip();
}
