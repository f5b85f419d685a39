// The text renderer: nothing before it knows its projection and image cache; the placement
// it hands a label to; mipmap sampling only while labels are added and drawn; the guarded
// release of a label image; and a placed label image drawn where its matrix puts it.

#include "ui/source/gldraw/KivGLTextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

class FixedProjection : public KivTextProjectionSource {
  public:
    FixedProjection() {
        mView.col[3] = gml::Point(0, 0, -5);
        mViewProjection(0, 0) = 2.0f;
        mInverse(0, 0) = 0.5f;
    }
    const gml::Matrix4f& ViewMatrix() const override { return mView; }
    const gml::Matrix4f& ViewProjectionMatrix() const override { return mViewProjection; }
    const gml::Matrix4f& InverseViewProjectionMatrix() const override { return mInverse; }
    // Four different numbers, so that a reordered viewport array is noticed.
    std::array<int32_t, 4> Viewport() const override { return {1, 2, 640, 480}; }
    float DeviceScale() const override { return 2.0f; }

    gml::Matrix4f mView = gml::Matrix4f::Identity();
    gml::Matrix4f mViewProjection = gml::Matrix4f::Identity();
    gml::Matrix4f mInverse = gml::Matrix4f::Identity();
};

// The label images of a test: one textured quad over the clip-space square (-0.5, -0.5)
// to (0.5, 0.5) in a plain colour; it records what it is asked to release.
class LabelImages : public KivTextImageCache {
  public:
    void ReleaseResourceIfItIsCached(const char* name, float deviceScale) override {
        released.push_back(name + std::string("@") + std::to_string(deviceScale));
    }
    std::vector<std::string> released;
    GLTexturedTriangleCache quad;
};

// What one placement call received. Corners, matrices and viewport are copied by value, so a test
// can still compare them once the call has returned; only the image cache is kept as a pointer,
// for an identity check.
struct LayoutCall {
    int calls = 0;
    std::string name;
    gml::Vector4f corners[3];
    gml::Matrix4f view, viewProjection, inverse, model;
    std::array<int32_t, 4> viewport{};
    float pixelHeight = 0, deviceScale = 0;
    bool mipmapsWhileLaying = false, depthTested = false;
    KivTextImageCache* images = nullptr;
};
// A global because the placement is installed as a plain function, with no argument through which
// a test could pass its own recorder.
LayoutCall gLastLayout;

void RecordingLayout(GLDrawableCollection& collection, const char* name,
                     const gml::Vector4f corners[3], const gml::Matrix4f& view,
                     const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverse,
                     const gml::Matrix4f& model, const int32_t viewport[4], float pixelHeight,
                     KivTextImageCache* images, float deviceScale, gml::Vector4f* baselineEnds,
                     bool depthTested) {
    LayoutCall& c = gLastLayout;
    ++c.calls;
    c.name = name;
    for (int i = 0; i < 3; ++i)
        c.corners[i] = corners[i];
    c.view = view;
    c.viewProjection = viewProjection;
    c.inverse = inverse;
    c.model = model;
    std::copy_n(viewport, 4, c.viewport.begin());
    c.pixelHeight = pixelHeight;
    c.deviceScale = deviceScale;
    c.images = images;
    // The switch has to be read here, inside the call: the tests expect it to be off again as soon
    // as AddLocalizedString returns.
    c.mipmapsWhileLaying = gMipMap;
    c.depthTested = depthTested;
    // The output array is optional. Both ends get the first corner, a value the caller can
    // recognise to see that its own array was passed on.
    if (baselineEnds != nullptr) baselineEnds[0] = baselineEnds[1] = corners[0];
    // Adds the label's element and points it at the quad owned by the image cache. The element
    // only borrows that quad, so the LabelImages object must live as long as the label is drawn.
    // The cast below is valid because the tests that reach this function hand the renderer a
    // LabelImages.
    GLInstancedTexturedElement* label =
        collection.GetOrCreateInstancedTexturedGeometryElement(name);
    label->mTexturedCache = &static_cast<LabelImages*>(images)->quad;
    label->mDepthTest = depthTested;
}

// Installs the recording placement for a test and removes it afterwards.
class RecordingLayoutScope {
  public:
    // The record is cleared before the function is installed, so calls counted by an earlier test
    // don't leak into this one.
    RecordingLayoutScope() {
        gLastLayout = LayoutCall();
        KivSetAlignedPlaneTextLayout(RecordingLayout);
    }
    // Runs even when a failed ASSERT leaves the test early, so later tests don't find the recorder
    // installed.
    ~RecordingLayoutScope() { KivSetAlignedPlaneTextLayout(nullptr); }
};

// The origin and one unit along x and y: three distinct corners, so their order can be checked.
const gml::Vector4f kA = gml::Point(0, 0, 0), kB = gml::Point(1, 0, 0), kC = gml::Point(0, 1, 0);

}  // namespace

TEST(KivGLTextRenderer, AddsNothingUntilItKnowsItsProjectionAndImages) {
    const RecordingLayoutScope layout;
    auto text = std::make_unique<KivGLTextRenderer>(nullptr, nullptr);
    LabelImages images;
    // The first round has neither projection nor images. The second, after SetPNGResourceManager,
    // has the images but still no projection, and must stay just as silent for adding and for
    // releasing.
    text->AddLocalizedString("Width0", kA, kB, kC, 24, nullptr, false);
    text->ReleaseCachedStringTexture("Width0");
    text->SetPNGResourceManager(&images);
    text->AddLocalizedString("Width0", kA, kB, kC, 24, nullptr, false);
    text->ReleaseCachedStringTexture("Width0");
    EXPECT_EQ(gLastLayout.calls, 0);
    EXPECT_TRUE(images.released.empty());
    EXPECT_EQ(text->TextCollection().mInstancedElementCount, 0u);
    // An early return must not leave the mipmap switch on.
    EXPECT_FALSE(gMipMap);
}

TEST(KivGLTextRenderer, HandsTheLabelToThePlacementWithTheProjectionAndMipmapsOn) {
    const RecordingLayoutScope layout;
    auto text = std::make_unique<KivGLTextRenderer>(nullptr, nullptr);
    const FixedProjection projection;
    LabelImages images;
    text->SetProjectionState(&projection);
    text->SetPNGResourceManager(&images);
    gml::Vector4f ends[2];
    // The long name must arrive unchanged, prefix and value included, since it is also the key
    // under which the element is created in the collection.
    text->AddLocalizedString("@@@/3D/OnCanvasUI/Width/Width0Units1=12.00mm", kA, kB, kC, 24, ends,
                             true);
    const LayoutCall& c = gLastLayout;
    // Stops here if the placement was not called exactly once, because the checks below would only
    // compare against a default record.
    ASSERT_EQ(c.calls, 1);
    EXPECT_EQ(c.name, "@@@/3D/OnCanvasUI/Width/Width0Units1=12.00mm");
    EXPECT_EQ(c.corners[1], kB);
    EXPECT_EQ(c.corners[2], kC);
    EXPECT_EQ(c.view, projection.mView);
    EXPECT_EQ(c.viewProjection, projection.mViewProjection);
    EXPECT_EQ(c.inverse, projection.mInverse);
    EXPECT_EQ(c.model, gml::Matrix4f::Identity());
    EXPECT_EQ(c.viewport, (std::array<int32_t, 4>{1, 2, 640, 480}));
    EXPECT_FLOAT_EQ(c.pixelHeight, 24.0f);
    EXPECT_FLOAT_EQ(c.deviceScale, 2.0f);
    EXPECT_EQ(c.images, &images);
    EXPECT_TRUE(c.depthTested);
    EXPECT_TRUE(c.mipmapsWhileLaying);
    EXPECT_FALSE(gMipMap);
    // The recorder wrote the first corner into both ends, so finding it here shows that the
    // caller's array was handed through.
    EXPECT_EQ(ends[1], kA);
    EXPECT_EQ(text->TextCollection().mInstancedElementCount, 1u);

    // With both projection and images known, the release now reaches the image cache, and the
    // scale in the record is the projection's DeviceScale of 2.
    text->ReleaseCachedStringTexture("Width0");
    ASSERT_EQ(images.released.size(), 1u);
    EXPECT_EQ(images.released[0], "Width0@" + std::to_string(2.0f));
    // Releasing also drops the placed labels: the element count goes from 1 back to 0.
    text->ReleaseGPUResources();
    EXPECT_EQ(text->TextCollection().mInstancedElementCount, 0u);
}

// Gives the drawing tests a suite name of their own on top of the shared GLDrawing fixture.
class KivGLTextRendererDrawing : public GLDrawing {};

TEST_F(KivGLTextRendererDrawing, PlacedLabelImageIsDrawnWithMipmapsEveryFrameUntilReleased) {
    const RecordingLayoutScope layout;
    auto text = std::make_unique<KivGLTextRenderer>(nullptr, nullptr);
    const FixedProjection projection;
    LabelImages images;
    text->SetProjectionState(&projection);
    text->SetPNGResourceManager(&images);

    // A label image as the PNG resources would upload it: level 0 only.
    std::vector<uint8_t> yellow;
    for (int i = 0; i < 8 * 8; ++i)
        yellow.insert(yellow.end(), {255, 255, 0, 255});
    unsigned texture = KivGenGLName(KivGLNameKind::Texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minification filter expects mipmaps, so a texture with level 0 only is
    // incomplete and would not sample as yellow unless drawing adds the levels or changes the
    // filter.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, yellow.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const gml::Vector4f corners[4] = {gml::Point(-0.5f, -0.5f, 0), gml::Point(0.5f, -0.5f, 0),
                                      gml::Point(0.5f, 0.5f, 0), gml::Point(-0.5f, 0.5f, 0)};
    const gml::Vector4f uvs[4] = {gml::Vector4f(0, 0, 0, 0), gml::Vector4f(1, 0, 0, 0),
                                  gml::Vector4f(1, 1, 0, 0), gml::Vector4f(0, 1, 0, 0)};
    images.quad.AddTexturedQuad(corners, uvs);
    images.quad.AssignTextureID(texture);
    images.quad.PushOntoGPU();

    text->AddLocalizedString("label", kA, kB, kC, 24, nullptr, false);
    // Points into the collection's own element storage, so the changes below act on the very label
    // that DoRender draws.
    GLInstancedTexturedElement* label = &text->TextCollection().mInstancedElements[0];
    ASSERT_EQ(label->mTexturedCache, &images.quad);
    // A constant white leaves the texture's colour as it is, so the pixel read back should be
    // plain yellow.
    label->mUseConstantColor = true;
    label->mColor = gml::Vector4f(1, 1, 1, 1);
    // The square now spans x from -0.25 to 0.75 instead of -0.5 to 0.5. The strip between -0.5 and
    // -0.25 must therefore stay clear, which tells a moved label from one whose matrix was
    // ignored.
    label->mMatrix.col[3] = gml::Point(0.25f, 0, 0);  // a quarter of the viewport to the right
    // The label was added once, so the second frame shows that drawing does not use it up.
    for (int frame = 0; frame < 2; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        KivActivateDefaultShader();
        KivDisableVertexColorsInDefaultShader();
        text->DoRender();
        EXPECT_FALSE(gMipMap);
        ExpectColor(kivtest::ReadPixelRGBA(44, 32), 1, 1, 0, 1);
        ExpectCleared(kivtest::ReadPixelRGBA(20, 32));
    }
    text->ReleaseGPUResources();
    glClear(GL_COLOR_BUFFER_BIT);
    // The quad and its texture still exist at this point; nothing may be drawn because the
    // renderer no longer holds the label.
    text->DoRender();
    ExpectCleared(kivtest::ReadPixelRGBA(44, 32));

    // The renderer's release covers its labels, not the borrowed quad or the texture, so both are
    // released here before the GL error check.
    images.quad.ReleaseGPUResources();
    int32_t name = static_cast<int32_t>(texture);
    DeleteTexture(name);
    ExpectNoGLError();
}
