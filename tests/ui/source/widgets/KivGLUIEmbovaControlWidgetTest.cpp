// The extrusion control on the real context: the face-ID pass records eight type-22 states
// with codes 150 to 157 and the ring extension, and draws only its page's codes; angle bands
// are rebuilt only past 0.1 degree; the operated-control fade does not outlive the widget.

#include "ui/source/widgets/KivGLUIEmbovaControlWidget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "base/math/KivProjections.h"
#include "base/source/KivAlloc.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

constexpr int kBufferSide = 128;

// The host's offscreen buffer: an RGBA texture with a depth renderbuffer.
struct OffscreenBuffer {
    OffscreenBuffer() {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The null data pointer reserves storage without filling it, so the contents are undefined
        // until something is drawn or cleared.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBufferSide, kBufferSide, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kBufferSide, kBufferSide);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // Unbinds the buffer so that later drawing does not land in it by accident.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The record lists the GL names without owning them; the destructor below deletes them.
        // The depth buffer is left out because it is reached through the framebuffer it is
        // attached to.
        record = {texture, framebuffer, 0, kBufferSide, kBufferSide};
    }
    ~OffscreenBuffer() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &texture);
    }
    unsigned texture = 0, depth = 0, framebuffer = 0;
    KivPelagoOffscreenBuffer record;
};

}  // namespace

class EmbovaControl : public WidgetGL {
  protected:
    void SetUp() override {
        WidgetGL::SetUp();
        if (HasFatalFailure()) return;
        UseCamera(false);
        gml::Matrix4f view;
        // The eye at (0, 0, 6) looks at the origin, which puts a widget drawn there at the window
        // centre. This view has to match the one inside mViewProjection: the projection is
        // recovered below as P * V * inverse(V) = P, and a different view would leave a remainder.
        KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0),
                               gml::Direction(0, 1, 0));
        mState.fViewMatrix = view;
        mState.fInverseViewMatrix = gml::Inverse(view);
        // As in the overlay: the projection on its stack, the view as the modelview.
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, mViewProjection * gml::Inverse(view));
        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view);
        mState.fProjectionViewMatrix = mViewProjection;
        mState.fInverseProjectionViewMatrix = mInverseViewProjection;
        for (int k = 0; k < 4; ++k)
            mState.fViewport[k] = mViewport[k];
        mState.fOverlaySettings.deviceScale = 1.0f;
        mBuffer = std::make_unique<OffscreenBuffer>();
        // The state keeps plain pointers to the buffer record and to the array header, so both
        // have to stay alive while the widget draws.
        mState.fOverlaySettings.offscreenBuffer = &mBuffer->record;
        mState.fCanvasControlStates = &mHeader;
        mWidget = std::make_unique<KivEmbovaControlWidget>();
        mWidget->mProjectionState = &mState;
        mWidget->SetWidgetIntendedSize(56, 2);
    }
    void TearDown() override {
        // The widget object is destroyed with the fixture, after the base TearDown, so its GL
        // resources are released here while the context is still there.
        mWidget->ReleaseGPUResources();
        if (mHeader.entries != nullptr) KivMemoryFree(mHeader.entries);
        // The active control is a global and would otherwise carry over into the next test.
        gActiveControlFaceID = -1;
        // Deleting the buffer's GL names also needs the context, so this comes before the base
        // TearDown.
        mBuffer.reset();
        WidgetGL::TearDown();
    }
    // One face-ID frame of the given page; the codes of the drawn pixels.
    std::set<uint32_t> FaceIDFrame(int32_t page) {
        mWidget->mHostControlRecord.page = page;
        // Preparing the face-ID pass overwrites the sheet's colours with control codes. Working on
        // a copy keeps mSheet usable for the next frame.
        EmbovaControlStyleSheet sheet = mSheet;
        mWidget->PrepareEmbovaWidget(true, &sheet, 0);
        Clear();
        {
            // Recording is limited to the draw call. States are appended to the header, so a test
            // that draws a second frame must reset the count itself.
            KivScopedCanvasControlRecording recording;
            mWidget->DrawWidget(gml::Point(0, 0, 0), &sheet, true);
        }
        glDisable(GL_BLEND);
        std::set<uint32_t> codes;
        const std::vector<uint8_t> image = Read();
        mCentreCode = kivtest::CodeAt(image, kWidth, kWidth / 2, kHeight / 2);
        // Code 0 is treated as background and left out, so the set holds the codes of controls
        // alone.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (const uint32_t code = kivtest::CodeAt(image, kWidth, x, y)) codes.insert(code);
        return codes;
    }

    std::unique_ptr<OffscreenBuffer> mBuffer;  // made once the context is current
    KivCanvasControlStateArray mHeader;
    KivOverlayProjectionState mState;
    EmbovaControlStyleSheet mSheet;
    // Declared after the state and the header, so it is destroyed before them and its pointer to
    // the state does not outlive the target.
    std::unique_ptr<KivEmbovaControlWidget> mWidget;
    uint32_t mCentreCode = 0;  // of the last face-ID frame, at the widget's centre
};

TEST_F(EmbovaControl, FaceIDPassRecordsEightStatesAndDrawsOnlyItsPagesCodes) {
    mSheet.mTwistAngle = 40.0f;
    const std::set<uint32_t> deformation = FaceIDFrame(1);
    // Fatal on failure, because the loop below reads eight entries. All eight controls are
    // recorded whatever the page; the page decides just which ones are drawn as pixels.
    ASSERT_EQ(mHeader.count, 8u);
    const uint32_t codes[8] = {150, 151, 152, 153, 154, 155, 156, 157};
    for (int i = 0; i < 8; ++i) {
        const KivCanvasControlState& e = mHeader.entries[i];
        EXPECT_EQ(e.type, 22);
        EXPECT_EQ(e.code, codes[i]);
        EXPECT_EQ(e.subControlIndex, i);
        // The plane faces the camera through the widget's origin.
        EXPECT_NEAR(std::fabs(e.plane[2]), 1.0f, 1e-4f);
        EXPECT_NEAR(e.plane[3], 0.0f, 1e-4f);
    }
    KivEmbovaControlStateExtension extension;
    // The entry stores the extension as raw bytes, so it is copied into a typed object rather than
    // read through a cast pointer.
    std::memcpy(&extension, mHeader.entries[3].extrusionControl, sizeof(extension));
    EXPECT_EQ(extension.twist.zeroAngle, -90.0f);
    EXPECT_EQ(extension.bevel.zeroAngle, 180.0f);
    EXPECT_EQ(extension.bevel.limited, 1);
    EXPECT_EQ(extension.inflate.direction, -1.0f);
    EXPECT_EQ(extension.inflate.maximumAngle, 90.0f);
    // Widget centre (90, 90) lands on the window centre of the origin.
    const float x = extension.widgetToBuffer[0][0] * 90 + extension.widgetToBuffer[1][0] * 90 +
                    extension.widgetToBuffer[3][0];
    // The first index is the column, so this multiplies out the point (90, 90, 0, 1); the z column
    // adds nothing. The x value becomes a window coordinate only after the division by w.
    const float w = extension.widgetToBuffer[0][3] * 90 + extension.widgetToBuffer[1][3] * 90 +
                    extension.widgetToBuffer[3][3];
    EXPECT_NEAR(x / w, kWidth / 2.0f, 0.5f);

    EXPECT_GE(deformation.size(), 3u);
    for (uint32_t code : deformation)
        EXPECT_TRUE(code >= 150 && code <= 153) << "code " << code;
    EXPECT_TRUE(deformation.count(151));
    EXPECT_EQ(mCentreCode, 152u);  // the extrude control fills the inner square

    // Restarts the count so that the second frame can again be checked for exactly eight states.
    // The entries' memory is kept and written over.
    mHeader.count = 0;
    const std::set<uint32_t> bevel = FaceIDFrame(kKivEmbovaBevelInflatePage);
    EXPECT_EQ(mHeader.count, 8u);
    EXPECT_GE(bevel.size(), 3u);
    for (uint32_t code : bevel)
        EXPECT_TRUE(code >= 154 && code <= 157) << "code " << code;
    ExpectNoGLError();
}

TEST_F(EmbovaControl, AngleBandsAreRebuiltOnlyPastATenthOfADegree) {
    EmbovaControlStyleSheet sheet = mSheet;
    sheet.mTwistAngle = 30.0f;
    mWidget->PrepareEmbovaWidget(false, &sheet, 0);
    // The pointer is used across the later Prepare calls, so the test relies on them refilling
    // this element and not replacing it.
    GLTriangleElement* degrees =
        mWidget->mDeformDrawables.GetOrCreateTriangleElement("twist_degrees");
    // The band has more vertices for a larger angle, so the count serves as the sign of a rebuild.
    const std::size_t before = degrees->mCache.mVertexCount;
    sheet.mTwistAngle = 30.05f;
    mWidget->PrepareEmbovaWidget(false, &sheet, 0);
    // A skipped rebuild also leaves the stored angle at 30, so the next comparison is with the
    // angle last built. Small steps therefore add up: going on from 30.05 to 30.15 would be past
    // the limit.
    EXPECT_EQ(mWidget->mLastAngles[0], 30.0f);
    EXPECT_EQ(degrees->mCache.mVertexCount, before);
    sheet.mTwistAngle = 90.0f;
    mWidget->PrepareEmbovaWidget(false, &sheet, 0);
    EXPECT_EQ(mWidget->mLastAngles[0], 90.0f);
    EXPECT_GT(degrees->mCache.mVertexCount, before);
    // The face-ID pass keeps its own last angle.
    EXPECT_EQ(mWidget->mLastFaceIDAngles[0], -1e15f);
}

TEST_F(EmbovaControl, VisiblePageDrawsAtTheWorldPoint) {
    mWidget->mHostControlRecord.page = 1;
    EmbovaControlStyleSheet sheet = mSheet;
    sheet.mTwistAngle = 60.0f;
    mWidget->PrepareEmbovaWidget(false, &sheet, 0);
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    mWidget->DrawWidget(gml::Point(0, 0, 0), &sheet, false);
    const std::vector<uint8_t> image = Read();
    kivtest::KeepPNG("extrusion_control.png", image, kWidth, kHeight);
    // The offscreen image is read from whichever framebuffer is bound, so the window image has to
    // be taken before this point.
    glBindFramebuffer(GL_FRAMEBUFFER, mBuffer->framebuffer);
    kivtest::KeepPNG("extrusion_control_offscreen.png",
                     kivtest::ReadViewport(kBufferSide, kBufferSide), kBufferSide, kBufferSide);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The twist ring's full band (light cyan over grey) crosses the row through the centre.
    int light = 0;
    // Byte 2 of each four-byte pixel is blue. The grey background gives about 77 (0.3 * 255 =
    // 76.5), so a pixel over 120 was brightened by the widget.
    for (int x = 0; x < kWidth; ++x)
        light += image[(static_cast<size_t>(kHeight / 2) * kWidth + x) * 4 + 2] > 120;
    EXPECT_GT(light, 4);
    ExpectNoGLError();
}

TEST_F(EmbovaControl, OperatedControlFadeEndsWithTheWidget) {
    mWidget->mHostControlRecord.page = 1;
    mWidget->mHostControlRecord.followActiveControl = 1;
    mState.fHoveredFaceIDType = 151;
    EmbovaControlStyleSheet sheet = mSheet;
    mWidget->PrepareEmbovaWidget(false, &sheet, 151);
    mWidget->DrawWidget(gml::Point(0, 0, 0), &sheet, false);
    // Both values are globals, so anything DrawWidget sets for its own controls has to be back at
    // -1 and 0.25 on return, or the next widget drawn would inherit it.
    EXPECT_EQ(gActiveControlFaceID, -1);
    EXPECT_FLOAT_EQ(gInactiveControlOpacityFadeFactor, 0.25f);
    ExpectNoGLError();
}

TEST_F(EmbovaControl, HighlightExtrasShearIconAndFaceIDOnlyElements) {
    EmbovaControlStyleSheet sheet = mSheet;
    // The last argument names the control to highlight; the 0 passed further down highlights none.
    mWidget->PrepareEmbovaWidget(false, &sheet, kKivEmbovaBend);
    GLDrawableCollection& visible = mWidget->mDeformDrawables;
    GLLineElement* extra = visible.GetOrCreateLineElement("bend_twist_ring_outline_extra");
    EXPECT_EQ(extra->mColor, mSheet.mBendOutline.highlight);  // the outline, highlighted
    GLTriangleElement* icon = visible.GetOrCreateTriangleElement("bend_icon_solid");
    GLTriangleElement* twist = visible.GetOrCreateTriangleElement("twist_full");
    // Both counts are kept for the next step, where switching to the shear icon must change the
    // icon and leave the twist ring as it was.
    const std::size_t bendIcon = icon->mCache.mVertexCount, ring = twist->mCache.mVertexCount;
    EXPECT_GT(bendIcon, 6u);  // the quarter band

    sheet = mSheet;
    sheet.mShowShearIcon = true;
    mWidget->PrepareEmbovaWidget(false, &sheet, 0);
    // Without a highlight the extra outline stays in the collection and is made fully transparent,
    // so the element pointer remains usable.
    EXPECT_EQ(extra->mColor, gml::Vector4f(0, 0, 0, 0));
    // Six vertices are two triangles, which is what the flat shape needs.
    EXPECT_EQ(icon->mCache.mVertexCount, 6u);  // the parallelogram
    EXPECT_EQ(twist->mCache.mVertexCount, ring);
    EXPECT_TRUE(mWidget->mLastShearIcon);

    sheet = mSheet;
    mWidget->PrepareEmbovaWidget(true, &sheet, 0);
    const GLDrawableCollection& faceID = mWidget->mDeformFaceIDDrawables;
    // The lookup by name does not create what it misses, unlike the GetOrCreate calls above, so it
    // can prove that an element was never added.
    EXPECT_EQ(faceID.FindTriangleElementByName("bend_twist_wash"), GLDrawableCollection::kNotFound);
    EXPECT_EQ(faceID.FindTriangleElementByName("taper_icon_solid"),
              GLDrawableCollection::kNotFound);
    EXPECT_NE(faceID.FindTriangleElementByName("extrude_arrow"), GLDrawableCollection::kNotFound);
    // In the face-ID pass the sheet's colours became the codes.
    uint32_t code = 0;
    // The sheet is passed by pointer and changed in place, so the caller sees the codes
    // afterwards. 157 is the last of the eight, 150 to 157.
    EXPECT_EQ(ColorToControlCode(code, sheet.mInflateFullRing.normal), 157u);
}
