// Drawables by name: handing out, the 31-name limit, release and reuse, damaged elements;
// and drawing: the element's matrix, the fade of inactive controls, depth and blending
// options around each element, the line width, and outlines drawn over fills.

#include "ui/source/gldraw/KivGLDrawableCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

const gml::Vector4f kRed(1, 0, 0, 1);
const gml::Vector4f kBlue(0, 0, 1, 1);

// The clip-space square of side 2·half around the origin, in one colour.
void FillSquare(GLTriangleCache& cache, float half, const gml::Vector4f& colour) {
    cache.AddQuad(gml::Point(-half, -half, 0), gml::Point(half, -half, 0),
                  gml::Point(half, half, 0), gml::Point(-half, half, 0), colour, 0, 0.0f);
}

// Restores the two fade globals whatever a test does to them.
class FadeGlobals {
  public:
    // Reads the globals on construction, so an instance has to be declared before the test changes
    // them. The destructor also runs when a failed ASSERT leaves the test early.
    FadeGlobals() : mFaceID(gActiveControlFaceID), mFactor(gInactiveControlOpacityFadeFactor) {}
    ~FadeGlobals() {
        gActiveControlFaceID = mFaceID;
        gInactiveControlOpacityFadeFactor = mFactor;
    }

  private:
    int32_t mFaceID;
    float mFactor;
};

}  // namespace

// Checks starting values of globals that the whole test program shares, so it holds only as long
// as tests that change them put them back.
TEST(GLDrawableCollection, FadeGlobalsStartWithNoActiveControlAndHalfStrength) {
    EXPECT_EQ(gActiveControlFaceID, -1);
    EXPECT_FLOAT_EQ(gInactiveControlOpacityFadeFactor, 0.5f);
}

// Names are looked up separately for triangles, lines and instanced geometry, so one name can
// stand for an element of each kind.
TEST(GLDrawableCollection, SameNameGivesTheSameElementAndKindsAreApart) {
    auto collection = std::make_unique<GLDrawableCollection>();
    GLTriangleElement* taper = collection->GetOrCreateTriangleElement("taper_solid");
    EXPECT_EQ(collection->GetOrCreateTriangleElement("taper_solid"), taper);
    EXPECT_EQ(collection->mTriangleElementCount, 1u);
    EXPECT_STREQ(taper->Name(), "taper_solid");
    EXPECT_EQ(taper->mTag, kGLElementTagPlain);
    GLLineElement* outline = collection->GetOrCreateLineElement("taper_solid");
    EXPECT_EQ(outline->mTag, kGLElementTagLine);
    EXPECT_EQ(collection->GetOrCreateInstancedTexturedGeometryElement("taper_solid")->mTag,
              kGLElementTagInstanced);
    // The lookup by name gives an index, so 0 is a hit on the first element; a miss is kNotFound.
    // Upper and lower case count as different.
    EXPECT_EQ(collection->FindTriangleElementByName("taper_solid"), 0u);
    EXPECT_EQ(collection->FindTriangleElementByName("Taper_solid"),
              GLDrawableCollection::kNotFound);
    // A name longer than the element holds still finds its element.
    const std::string longName(300, 'x');
    GLLineElement* longOne = collection->GetOrCreateLineElement(longName.c_str());
    EXPECT_EQ(collection->GetOrCreateLineElement(longName.c_str()), longOne);
    // The name is cut to 255 characters when stored. The 300-character name still has to match the
    // shortened one, or each call would use up a further element.
    EXPECT_EQ(std::string(longOne->Name()).size(), 255u);
}

// Past the limit a caller still gets a usable element, but it is the one that belongs to "ring0":
// its name and the count stay as they were. Whatever is then put into it lands in that shared
// element, while a search for the extra name finds nothing.
TEST(GLDrawableCollection, ThirtySecondNameSharesElementZero) {
    auto collection = std::make_unique<GLDrawableCollection>();
    for (int i = 0; i < 31; ++i)
        collection->GetOrCreateLineElement(("ring" + std::to_string(i)).c_str());
    EXPECT_EQ(collection->mLineElementCount, 31u);
    GLLineElement* extra = collection->GetOrCreateLineElement("one too many");
    EXPECT_EQ(extra, &collection->mLineElements[0]);
    EXPECT_STREQ(extra->Name(), "ring0");
    EXPECT_EQ(collection->mLineElementCount, 31u);
    EXPECT_EQ(collection->FindLineElementByName("one too many"), GLDrawableCollection::kNotFound);
}

TEST(GLDrawableCollection, DamagedElementIsReportedAsTheIntegerThree) {
    auto collection = std::make_unique<GLDrawableCollection>();
    // Gives a line element the tag of a plain one, which the next lookup by the same name must
    // notice.
    collection->GetOrCreateLineElement("wire")->mTag = kGLElementTagPlain;
    // EXPECT_THROW checks the type of the exception alone, so the inner handler compares the value
    // and throws it on for the outer check.
    EXPECT_THROW(
        {
            try {
                collection->GetOrCreateLineElement("wire");
            } catch (int code) {
                EXPECT_EQ(code, 3);
                throw;
            }
        },
        int);
}

// Gives the tests that draw their own suite name on top of the GL fixture; the tests above run
// without that fixture.
class GLDrawableCollectionDrawing : public GLDrawing {};

TEST_F(GLDrawableCollectionDrawing, ReleaseEmptiesTheCachesAndHandsSlotsOutAgain) {
    auto collection = std::make_unique<GLDrawableCollection>();
    GLTriangleElement* fill = collection->GetOrCreateTriangleElement("fill");
    FillSquare(fill->mCache, 0.5f, kRed);
    fill->mCache.PushOntoGPU();
    fill->mContentCached = true;
    fill->mUseConstantColor = true;
    GLLineElement* wire = collection->GetOrCreateLineElement("wire");
    wire->mCache.AddEdge(gml::Point(0, 0, 0), kRed, gml::Point(1, 0, 0), kRed, 0);
    wire->mCache.PushOntoGPU();
    wire->mContentCached = true;
    // Elements live in arrays inside the collection, so fill and wire still point at valid slots
    // afterwards and can be inspected, even though their names are gone.
    collection->ReleaseGPUResources();

    EXPECT_EQ(collection->FindTriangleElementByName("fill"), GLDrawableCollection::kNotFound);
    EXPECT_EQ(collection->mLineElementCount, 0u);
    EXPECT_EQ(fill->mCache.mVertexCount, 0u);
    EXPECT_EQ(fill->mCache.mPositionStream.mBufferID, kInvalidGLName);
    EXPECT_FALSE(wire->mContentCached);
    GLTriangleElement* again = collection->GetOrCreateTriangleElement("other");
    // With the counts back at zero, a new name gets slot 0 again, the one "fill" had. Its old
    // flags must not leak into the new element.
    EXPECT_EQ(again, &collection->mTriangleElements[0]);
    EXPECT_FALSE(again->mContentCached);
    EXPECT_FALSE(again->mUseConstantColor);  // triangle slots are reset when handed out
    EXPECT_EQ(again->mCache.mVertexCount, 0u);
    ExpectNoGLError();
}

TEST_F(GLDrawableCollectionDrawing, ElementsOfOtherControlsFadeWhileOneIsOperated) {
    const FadeGlobals restore;
    auto collection = std::make_unique<GLDrawableCollection>();
    GLTriangleElement* handle = collection->GetOrCreateTriangleElement("handle");
    FillSquare(handle->mCache, 1.0f, kRed);
    handle->mCache.PushOntoGPU();
    handle->mUseConstantColor = true;
    handle->mColor = gml::Vector4f(0, 1, 0, 1);
    handle->mControlFaceID = 153;
    // Without blending the fragment's alpha is written to the framebuffer as it is, so the faded
    // value can be read back directly.
    handle->mDisableBlending = true;
    struct Case {
        int32_t active;
        float alpha;
    };
    // The element belongs to face 153. Another active face, 156, fades it; no active face (-1) or
    // its own face leaves it at full alpha. The faded case runs first, so the other two also show
    // that the fade does not stick to the element.
    for (const Case c : {Case{156, 0.2f}, Case{-1, 1.0f}, Case{153, 1.0f}}) {
        gActiveControlFaceID = c.active;
        // Each case starts from a cleared buffer, so a draw that produced nothing cannot pass on
        // the pixels of the case before.
        glClear(GL_COLOR_BUFFER_BIT);
        KivActivateDefaultShader();
        collection->DrawElementCollection();
        // The cache holds red vertices, so green proves that the constant colour was used.
        ExpectColor(kivtest::ReadPixelRGBA(32, 32), 0, 1, 0, c.alpha);
    }
    collection->ReleaseGPUResources();
    ExpectNoGLError();
}

TEST_F(GLDrawableCollectionDrawing, ElementMatrixMovesItsGeometryWherePredicted) {
    KivMultiplyCurrentProjectionMatrixByOrthoWidthHeight(kSize, kSize);
    auto collection = std::make_unique<GLDrawableCollection>();
    GLTriangleElement* square = collection->GetOrCreateTriangleElement("square");
    FillSquare(square->mCache, 4.0f, kRed);
    square->mCache.PushOntoGPU();
    // Column 3 holds the translation. The square spans 4 units either side of the origin, so it
    // ends up covering x from 16 to 24 and y from 26 to 34.
    square->mMatrix.col[3] = gml::Point(20, 30, 0);
    KivActivateDefaultShader();
    collection->DrawElementCollection();
    // Landing predicts with the current matrices, so the element's matrix is applied here by hand
    // to find where its points should be. At 3.5 units the point lies inside the square, at 5
    // outside it.
    KivPushGLMatrix(kKivModelviewMatrixMode);
    KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode, square->mMatrix);
    ExpectColor(PixelAt(Landing(0, 0, 0)), 1, 0, 0, 1);
    ExpectColor(PixelAt(Landing(3.5f, -3.5f, 0)), 1, 0, 0, 1);
    ExpectCleared(PixelAt(Landing(5, 0, 0)));
    KivPopGLMatrix(kKivModelviewMatrixMode);
    // The element's matrix was popped again.
    ExpectCleared(PixelAt(Landing(0, 0, 0)));
    collection->ReleaseGPUResources();
    ExpectNoGLError();
}

TEST_F(GLDrawableCollectionDrawing, OutlinesAreDrawnOverFillsWhateverTheirOrderOfCreation) {
    auto collection = std::make_unique<GLDrawableCollection>();
    GLLineElement* outline = collection->GetOrCreateLineElement("outline");
    // In a viewport 64 pixels high, y = 0.0155 maps to (1 + 0.0155) * 32, about 32.5, the centre
    // of pixel row 32. That keeps the line clear of the border between two rows.
    outline->mCache.AddEdge(gml::Point(-1, 0.0155f, 0), kBlue, gml::Point(1, 0.0155f, 0), kBlue, 0);
    outline->mCache.PushOntoGPU();
    GLTriangleElement* fill = collection->GetOrCreateTriangleElement("fill");
    FillSquare(fill->mCache, 1.0f, kRed);
    fill->mCache.PushOntoGPU();
    collection->DrawElementCollection();
    ExpectColor(kivtest::ReadPixelRGBA(20, 32), 0, 0, 1, 1);
    // Eight rows away from the line the fill must show, which proves that it was drawn at all.
    ExpectColor(kivtest::ReadPixelRGBA(20, 40), 1, 0, 0, 1);
    collection->ReleaseGPUResources();
    ExpectNoGLError();
}

// The options are undone to fixed states and not always to the caller's: each part therefore
// starts from a state that differs from the expected result wherever the two can be told apart.
TEST_F(GLDrawableCollectionDrawing, DepthAndBlendingOptionsAreUndoneAfterEachElement) {
    GLTriangleElement element;
    FillSquare(element.mCache, 1.0f, kRed);
    element.mCache.PushOntoGPU();

    // With the depth option, depth testing returns to what it was; writes stay on.
    glDisable(GL_DEPTH_TEST);
    // Writes start off here and are on after the draw, so the depth mask is not put back to what
    // the caller had.
    glDepthMask(GL_FALSE);
    element.mDepthTest = true;
    element.DrawElement();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_TRUE(writes);

    // Without it, depth testing and depth writes end up off.
    glEnable(GL_DEPTH_TEST);
    element.mDepthTest = false;
    element.DrawElement();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_FALSE(writes);

    // Blending switched off for the element comes back as alpha blending.
    glEnable(GL_BLEND);
    // A function other than alpha blending is set first, so reading GL_SRC_ALPHA afterwards shows
    // that the element replaced it. Code that needs another blend function has to set it again
    // after such an element.
    glBlendFunc(GL_ONE, GL_ONE);
    element.mDisableBlending = true;
    element.DrawElement();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    // If blending was off before the draw, it must stay off; the element does not switch it on.
    glDisable(GL_BLEND);
    element.DrawElement();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    element.ReleaseGPUResources();
    // Depth writes were left off by the draws above, and with the mask off glClear would not clear
    // the depth buffer either.
    glDepthMask(GL_TRUE);
    ExpectNoGLError();
}

TEST_F(GLDrawableCollectionDrawing, LineWidthIsSetForTheElementAndLeftAsItIs) {
    GLLineElement element;
    element.mCache.AddEdge(gml::Point(-1, 0, 0), kRed, gml::Point(1, 0, 0), kRed, 0);
    element.mCache.PushOntoGPU();
    // Starts from a different width, so the 3 read back can come from the element alone. The draw
    // does not restore it, hence the reset at the end.
    glLineWidth(1.0f);
    element.mUseLineWidth = true;
    element.mLineWidth = 3.0f;
    element.DrawElement();
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 3.0f);
    element.ReleaseGPUResources();
    glLineWidth(1.0f);
    ExpectNoGLError();
}
