// The screen-sized helpers on the real context: control points and textured handles cover
// the pixels they are given (within one) wherever they stand, in both projections and at
// both device scales; helpers leave out what cannot be placed; the widget base releases
// what it holds.

#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLQuad.h"
#include "tests/ui/source/widgets/WhiteWidgetImage.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/KivIWidgetImageSource.h"

namespace {

const gml::Vector4f kWhite(1, 1, 1, 1);
constexpr float kControlPointLayoutPixels = 8.0f;

struct Placement {
    bool orthographic;
    gml::Vector4f point;
    float deviceScale;
};

std::vector<Placement> Placements() {
    std::vector<Placement> all;
    for (bool orthographic : {false, true})
        for (const gml::Vector4f& point :
             {gml::Point(0, 0, 0), gml::Point(0.6f, -0.3f, 3.0f), gml::Point(-2.0f, 1.0f, -20.0f)})
            for (float scale : {1.0f, 2.0f})
                all.push_back({orthographic, point, scale});
    return all;
}

std::string Describe(const Placement& p) {
    return std::string(p.orthographic ? "orthographic" : "perspective") + " at z " +
           std::to_string(p.point.z()) + ", scale " + std::to_string(p.deviceScale);
}

}  // namespace

class OnCanvasHelpers : public WidgetGL {};

TEST_F(OnCanvasHelpers, ControlPointCoversItsDiameterAroundThePoint) {
    for (const Placement& p : Placements()) {
        SCOPED_TRACE(Describe(p));
        UseCamera(p.orthographic);
        Clear();
        const float diameter = kControlPointLayoutPixels * p.deviceScale * 2.0f;
        GLTriangleCache disc;
        AddControlPoint(disc, p.point, kWhite, mViewProjection, mInverseViewProjection,
                        gml::Matrix4f::Identity(), mViewport, diameter);
        disc.PushOntoGPU();
        disc.DrawTriangles(true);
        disc.ReleaseGPUResources();
        const kivtest::PixelBox box = kivtest::CoveredBox(Read(), kWidth, kHeight);
        // 18 wedges: the polygon spans the diameter across x and cos(10°) of it across y.
        EXPECT_NEAR(box.Width(), diameter, 1.0f);
        EXPECT_NEAR(box.Height(), diameter * std::cos(10.0f * 3.14159265f / 180.0f), 1.0f);
        const gml::Vector4f centre = Window(p.point);
        EXPECT_NEAR(box.CentreX(), centre.x(), 1.0f);
        EXPECT_NEAR(box.CentreY(), centre.y(), 1.0f);
    }
    ExpectNoGLError();
}

TEST_F(OnCanvasHelpers, TexturedHandleCoversItsSizeOrTheImagesOwn) {
    kivtest::WhiteWidgetImage image(12, 6);
    for (const Placement& p : Placements()) {
        SCOPED_TRACE(Describe(p));
        UseCamera(p.orthographic);
        for (float pixelSize : {0.0f, -3.0f, 10.0f * p.deviceScale}) {
            Clear();
            auto drawables = std::make_unique<GLDrawableCollection>();
            AddTexturedControlPoint(*drawables, "handle", "Handle.png", p.point, mViewProjection,
                                    mInverseViewProjection, gml::Matrix4f::Identity(), mViewport,
                                    pixelSize, &image, p.deviceScale);
            // The same name again in one frame keeps one element, with the second matrix.
            AddTexturedControlPoint(*drawables, "handle", "Handle.png", p.point, mViewProjection,
                                    mInverseViewProjection, gml::Matrix4f::Identity(), mViewport,
                                    pixelSize, &image, p.deviceScale);
            EXPECT_EQ(drawables->mInstancedElementCount, 1u);
            KivActivateDefaultShader();
            KivSetConstantColor4f(1, 1, 1, 1);
            drawables->DrawElementCollection();
            const kivtest::PixelBox box = kivtest::CoveredBox(Read(), kWidth, kHeight);
            const float width = pixelSize > 0 ? pixelSize : 12.0f;
            const float height = pixelSize > 0 ? pixelSize : 6.0f;
            EXPECT_NEAR(box.Width(), width, 1.0f) << "pixel size " << pixelSize;
            EXPECT_NEAR(box.Height(), height, 1.0f) << "pixel size " << pixelSize;
            const gml::Vector4f centre = Window(p.point);
            EXPECT_NEAR(box.CentreX(), centre.x(), 1.0f);
            EXPECT_NEAR(box.CentreY(), centre.y(), 1.0f);
            drawables->ReleaseGPUResources();
        }
    }
    ExpectNoGLError();
}

TEST_F(OnCanvasHelpers, WhatCannotBePlacedIsLeftOutOrDrawnWithTheIdentity) {
    UseCamera(false);
    // On the eye plane (clip w 0) no control point is added.
    GLTriangleCache disc;
    AddControlPoint(disc, gml::Point(0, 0, 6), kWhite, mViewProjection, mInverseViewProjection,
                    gml::Matrix4f::Identity(), mViewport, 16.0f);
    EXPECT_EQ(disc.mVertexCount, 0u);
    // A viewport one pixel wide makes 8 pixels eight viewports: refused.
    const int narrow[4] = {0, 0, 1, 64};
    AddControlPoint(disc, gml::Point(0, 0, 0), kWhite, mViewProjection, mInverseViewProjection,
                    gml::Matrix4f::Identity(), narrow, 8.0f);
    EXPECT_EQ(disc.mVertexCount, 0u);
    // A circle behind the eye falls back to the identity billboard: the unit circle itself.
    GLLineCache circle;
    AddCircle(circle, gml::Point(0, 0, 10), kWhite, mViewProjection, mInverseViewProjection,
              gml::Matrix4f::Identity(), mViewport, 16.0f);
    // 36 steps of 10 degrees, summed in single precision, may take one more segment.
    ASSERT_GE(circle.mVertexCount, 72u);
    EXPECT_NEAR(circle.mVertices[0].x(), 1.0f, 1e-6f);
    // A textured handle without an image source adds no element.
    auto drawables = std::make_unique<GLDrawableCollection>();
    AddTexturedControlPoint(*drawables, "handle", "Handle.png", gml::Point(0, 0, 0),
                            mViewProjection, mInverseViewProjection, gml::Matrix4f::Identity(),
                            mViewport, 8.0f, nullptr, 1.0f);
    EXPECT_EQ(drawables->mInstancedElementCount, 0u);
}

TEST_F(OnCanvasHelpers, ObjectAxesAndSphereCageSpanTheirPixels) {
    UseCamera(false);
    const gml::Vector4f colours[3] = {gml::Vector4f(1, 0, 0, 1), gml::Vector4f(0, 1, 0, 1),
                                      gml::Vector4f(0, 0, 1, 1)};
    GLLineCache axes;
    AddObjectAxes(axes, gml::Point(0.5f, 0, 0), colours, mViewProjection, mInverseViewProjection,
                  gml::Matrix4f::Identity(), mViewport, 40.0f);
    ASSERT_EQ(axes.mVertexCount, 6u);
    // The x axis, seen face-on, spans half of 40 pixels.
    EXPECT_NEAR(Window(axes.mVertices[1]).x() - Window(axes.mVertices[0]).x(), 20.0f, 0.05f);
    EXPECT_EQ(axes.mColors[5], colours[2]);

    GLLineCache cage;
    gml::Matrix4f at = gml::Matrix4f::Identity();
    at.col[3] = gml::Point(0, 0.5f, 0);
    AddSphereCage(cage, at, colours, mViewProjection, mInverseViewProjection,
                  gml::Matrix4f::Identity(), mViewport, 30.0f);
    ASSERT_GE(cage.mVertexCount, 3u * 72u);
    EXPECT_EQ(cage.mVertexCount % 3, 0u);
    // The first circle lies in the view plane: its rim is 15 pixels from the centre.
    EXPECT_NEAR(Window(cage.mVertices[0]).x() - Window(at.col[3]).x(), 15.0f, 0.05f);
}

TEST_F(OnCanvasHelpers, FreshWidgetReleasesToNoNames) {
    auto widget = std::make_unique<KivOnCanvasWidget>();
    widget->ReleaseGPUResources();
    EXPECT_EQ(widget->mQuadProgram, kInvalidGLName);
    EXPECT_EQ(widget->mFramebuffer, kInvalidGLName);
    EXPECT_FALSE(widget->ActivateQuadShadersGLSL(0, 1.0f));
    ExpectNoGLError();
}

TEST_F(OnCanvasHelpers, QuadProgramShowsATextureAtAnOpacity) {
    kivtest::WhiteWidgetImage image(4, 4);
    KivWidgetImage white;
    image.GetWidgetImage("", 1.0f, white);
    auto widget = std::make_unique<KivOnCanvasWidget>();
    ASSERT_TRUE(widget->InitializeQuadShaderGLSL());
    ASSERT_TRUE(widget->ActivateQuadShadersGLSL(white.texture, 0.5f));
    KivGLQuad quad;
    quad.SetVerticesFillClipSpaceRect();
    quad.SetTextureCoordinatesRect(0, 0, 1, 1);
    quad.PushOntoGPU();
    quad.Draw();
    quad.ReleaseGPUResources();
    const std::vector<uint8_t> pixels = Read();
    EXPECT_EQ(pixels[0], 255);
    EXPECT_NEAR(pixels[3], 128, 1);
    widget->ReleaseGPUResources();
    EXPECT_EQ(widget->mQuadProgram, kInvalidGLName);
    EXPECT_FALSE(widget->ActivateQuadShadersGLSL(white.texture, 1.0f));
    ExpectNoGLError();
}
