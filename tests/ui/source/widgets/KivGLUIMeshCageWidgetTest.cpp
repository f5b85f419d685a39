// The mesh cage on the real context: the face-ID pass records its 36 states in order with
// planes through the box's corners, draws each front face's code at the face's centre and
// only codes of its parts anywhere; pivot data never lands on an earlier entry; the preview,
// the extrusion-handle mode, the minimum size on screen, the hover and axis-handle
// highlights, and the scheme's loading rules.

#include "ui/source/widgets/KivGLUIMeshCageWidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "base/math/KivMatrixConstruction.h"
#include "base/source/KivAlloc.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivExtrusionControlRecord.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivXMLDocProvider.h"

namespace {

const KivBoundingBox kBox = {-1, 1, 0, -0.5f, 0.5f, 0, -0.75f, 0.75f, 0};

std::string gDocument;
short ServeDocument(const char*, char* buffer, int size) {
    if (gDocument.size() >= static_cast<std::size_t>(size)) return 1;
    std::memcpy(buffer, gDocument.data(), gDocument.size());
    return 0;
}

}  // namespace

class MeshCage : public WidgetGL {
  protected:
    void SetUp() override {
        WidgetGL::SetUp();
        if (HasFatalFailure()) return;
        UseCamera(false);
        gml::Matrix4f view;
        KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0),
                               gml::Direction(0, 1, 0));
        mState.fViewMatrix = view;
        mState.fInverseViewMatrix = gml::Inverse(view);
        mState.fProjectionViewMatrix = mViewProjection;
        mState.fInverseProjectionViewMatrix = mInverseViewProjection;
        for (int k = 0; k < 4; ++k)
            mState.fViewport[k] = mViewport[k];
        mState.fOverlaySettings.deviceScale = 1.0f;
        mState.fCanvasControlStates = &mHeader;
        mWidget = std::make_unique<KivMeshCageWidget>();
        mWidget->mProjectionState = &mState;
        KivMakeSSEMatrixRotationAroundAxis(mMesh, 30.0f, gml::Direction(0, 1, 0));
        mMesh.col[3] = gml::Point(0.2f, 0.1f, 0.0f);
    }
    void TearDown() override {
        mWidget->ReleaseGPUResources();
        if (mHeader.entries != nullptr) KivMemoryFree(mHeader.entries);
        WidgetGL::TearDown();
    }

    // The scheme with every part in its face-ID colour, as the overlay renderer hands it.
    MeshCageWidgetColorScheme FaceIDScheme() const {
        MeshCageWidgetColorScheme scheme;
        for (int k = 0; k < kKivMeshCagePartCount; ++k)
            scheme.mPartColors[k] = KivFaceIDColorOfType(kKivMeshCageFirstFaceIDType + k);
        return scheme;
    }
    void PrepareFaceIDs(const KivBoundingBox& box) {
        GLLineCache* lines[2] = {&mWidget->mFaceIDLineCache, &mWidget->mFaceIDEdgeLineCache};
        KivScopedCanvasControlRecording recording;
        mWidget->PrepareMeshCageWidget(lines, mWidget->mFaceIDTriangleCache, box, mMesh,
                                       FaceIDScheme(), nullptr, 0, false);
    }
    void PrepareVisible(const MeshCageWidgetColorScheme& scheme) {
        GLLineCache* lines[2] = {&mWidget->mLineCache, &mWidget->mEdgeLineCache};
        mWidget->PrepareMeshCageWidget(lines, mWidget->mTriangleCache, kBox, mMesh, scheme, nullptr,
                                       0, true);
    }
    // The cage's box: the given one, or as it grew to its minimum size on screen (a block 25
    // pixels square per device scale and twice its diagonal deep, which this small view makes
    // deep).
    KivBoundingBox CageBox() const {
        KivBoundingBox grown;
        const int minPixels = static_cast<int>(mState.fOverlaySettings.deviceScale * 25 + 0.5f);
        if (ConstraintCageFromBeingTooSmallOnScreen(grown, mMesh, mWidget->mLocalAxisMatrix,
                                                    gml::Vector4f(), kBox, &mState, minPixels))
            return grown;
        return kBox;
    }
    gml::Vector4f Corner(int i) const {
        const KivBoundingBox b = CageBox();
        return mMesh * gml::Point((i & 4) ? b.xMax : b.xMin, (i & 2) ? b.yMax : b.yMin,
                                  (i & 1) ? b.zMax : b.zMin);
    }
    // Triangles of the cache whose colour is col.
    static int TrianglesIn(const GLTriangleCache& cache, const gml::Vector4f& colour) {
        int count = 0;
        for (std::size_t v = 0; v + 2 < cache.mVertexCount; v += 3)
            if (cache.mColors[v] == colour) ++count;
        return count;
    }

    KivCanvasControlStateArray mHeader;
    KivOverlayProjectionState mState;
    std::unique_ptr<KivMeshCageWidget> mWidget;
    gml::Matrix4f mMesh;
};

TEST_F(MeshCage, FaceIDPassRecordsThirtySixStatesWithPlanesThroughTheCorners) {
    PrepareFaceIDs(kBox);
    ASSERT_EQ(mHeader.count, 36u);
    const KivCanvasControlState* e = mHeader.entries;
    const int faceCorners[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                   {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(e[k].type, 18);
        EXPECT_EQ(e[k].code, 80u + k);
        EXPECT_EQ(e[k].hasAnchor, 1);
        for (int j : faceCorners[k]) {
            const gml::Vector4f p = Corner(j);
            EXPECT_NEAR(e[k].plane[0] * p.x() + e[k].plane[1] * p.y() + e[k].plane[2] * p.z() +
                            e[k].plane[3],
                        0.0f, 1e-5f)
                << "face " << k << " corner " << j;
        }
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(e[6 + i].type, 20);
        EXPECT_EQ(e[6 + i].code, 86u + i);
        EXPECT_EQ(e[6 + i].hasClockRotator, 0);
        EXPECT_EQ(e[6 + i].pivotPoint[0], kBox.xCenter);
        EXPECT_EQ(e[18 + i].type, 19);
        EXPECT_EQ(e[18 + i].code, 98u + i);
    }
    // Buffer zone of edge 0 (along z) pivots about the mesh's z axis.
    EXPECT_NEAR(e[6].pivotAxis[0], mMesh(0, 2), 1e-5f);
    EXPECT_NEAR(e[6].pivotAxis[2], mMesh(2, 2), 1e-5f);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(e[30 + k].type, 20);
        EXPECT_EQ(e[30 + k].code, 110u + k);
        EXPECT_EQ(e[30 + k].hasClockRotator, 1);
    }
    // The Z MAX rotators turn about the face's centre.
    const gml::Vector4f zMaxCentre = (Corner(1) + Corner(3) + Corner(7) + Corner(5)) * 0.25f;
    EXPECT_NEAR(e[31].clockRotator[0], zMaxCentre.x(), 1e-5f);
    EXPECT_NEAR(e[31].clockRotator[2], zMaxCentre.z(), 1e-5f);
}

TEST_F(MeshCage, FrontFacesShowTheirCodeAndEveryPixelIsAPartsCode) {
    // A small device scale keeps this small view's minimum cage (3 pixels) inside the box.
    mState.fOverlaySettings.deviceScale = 0.1f;
    PrepareFaceIDs(kBox);
    ASSERT_EQ(mHeader.count, 36u);
    EXPECT_EQ(CageBox().zMax, kBox.zMax);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    mWidget->DrawMeshWidgetFaceIDs(false);
    glDisable(GL_DEPTH_TEST);
    const std::vector<uint8_t> image = Read();
    // Z MAX (face 1) and X MIN (face 4) face the camera after the turn about y.
    for (int face : {1, 4}) {
        const int corners[2][4] = {{1, 3, 7, 5}, {0, 1, 3, 2}};
        const int* fc = corners[face == 1 ? 0 : 1];
        const gml::Vector4f centre =
            Window((Corner(fc[0]) + Corner(fc[1]) + Corner(fc[2]) + Corner(fc[3])) * 0.25f);
        EXPECT_EQ(kivtest::CodeAt(image, kWidth, static_cast<int>(centre.x()),
                                  static_cast<int>(centre.y())),
                  80u + face);
    }
    std::set<uint32_t> codes;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (const uint32_t code = kivtest::CodeAt(image, kWidth, x, y)) codes.insert(code);
    EXPECT_GT(codes.size(), 10u);
    for (uint32_t code : codes)
        EXPECT_TRUE(code >= 80 && code <= 115) << "code " << code;
    ExpectNoGLError();
}

TEST_F(MeshCage, PivotDataNeverLandsOnAnEarlierEntry) {
    // One entry from before, then a pass in which nothing can be recorded.
    {
        KivScopedCanvasControlRecording recording;
        mState.AddCanvasControlState(KivCanvasControlType::LightIcon, gml::Vector4f(0, 0, 0, 1),
                                     gml::Vector4f(), nullptr, nullptr, nullptr);
    }
    GLLineCache* lines[2] = {&mWidget->mFaceIDLineCache, &mWidget->mFaceIDEdgeLineCache};
    mWidget->PrepareMeshCageWidget(lines, mWidget->mFaceIDTriangleCache, kBox, mMesh,
                                   FaceIDScheme(), nullptr, 0, false);
    ASSERT_EQ(mHeader.count, 1u);
    EXPECT_EQ(mHeader.entries[0].pivotAxis[2], 0.0f);
    EXPECT_EQ(mHeader.entries[0].hasClockRotator, 0);
}

TEST_F(MeshCage, PreviewAndExtrusionHandleModes) {
    mWidget->mPreview = true;
    PrepareFaceIDs(kBox);
    EXPECT_EQ(mHeader.count, 0u);
    EXPECT_EQ(mWidget->mFaceIDTriangleCache.mVertexCount, 0u);
    EXPECT_EQ(mWidget->mFaceIDEdgeLineCache.mVertexCount, 24u);

    mWidget->mPreview = false;
    mState.fOverlaySettings.meshCageExtrusionQuads = 1;
    PrepareFaceIDs(kBox);
    EXPECT_TRUE(mWidget->mExtrusionHandleMode);
    ASSERT_EQ(mHeader.count, 13u);
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(mHeader.entries[i].type, 22);
        EXPECT_EQ(mHeader.entries[i].code, 110u + i);
        EXPECT_EQ(mHeader.entries[i].subControlIndex, static_cast<int32_t>(i));
    }
    EXPECT_EQ(mWidget->mFaceIDTriangleCache.mVertexCount, 13u * 6u);
    EXPECT_EQ(mWidget->mFaceIDEdgeLineCache.mColors[0],
              MeshCageWidgetColorScheme().mEmbovaInactiveMeshBBoxColorOpacity);
}

TEST_F(MeshCage, TinyBoxGrowsToTheMinimumOnScreenAroundItsOwnCentre) {
    const KivBoundingBox tiny = {0.3f, 0.31f, 0.305f, -3.0f, 3.0f, 0, -0.001f, 0.001f, 0};
    KivBoundingBox out{};
    gml::Matrix4f local = gml::Matrix4f::Identity();
    local.col[3] = gml::Point(0.305f, 0, 0);
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    ASSERT_TRUE(ConstraintCageFromBeingTooSmallOnScreen(out, identity, local, gml::Vector4f(), tiny,
                                                        &mState, 25));
    // x and z grow to the block, centred on the box; y is already long enough.
    EXPECT_GT(out.xMax - out.xMin, 0.01f);
    EXPECT_NEAR(out.xCenter, 0.305f, 1e-4f);
    EXPECT_EQ(out.yMin, -3.0f);
    EXPECT_EQ(out.yMax, 3.0f);
    // 25 pixels across at the box: the x extent spans them on screen.
    const float pixels =
        Window(gml::Point(out.xMax, 0, 0)).x() - Window(gml::Point(out.xMin, 0, 0)).x();
    EXPECT_NEAR(pixels, 25.0f, 1.0f);
    EXPECT_GT(out.zMax - out.zMin, out.xMax - out.xMin);  // twice the diagonal deep
}

TEST_F(MeshCage, HoverAndActiveHandleLightTheirPartsOnly) {
    MeshCageWidgetColorScheme scheme;
    const gml::Vector4f& lit = scheme.mFilledColorOpacityHighlighted;
    // Hovering a z-edge buffer zone lights the four z edges' zones: 4 edges × 2 faces each.
    mState.fHoveredFaceIDType = 80 + 7;
    PrepareVisible(scheme);
    EXPECT_EQ(TrianglesIn(mWidget->mTriangleCache, lit), 8 * 2);
    // With the axis widget's z rotation handle active the hover is ignored: the X faces'
    // corner squares (4 faces... 2 faces × 4 squares × 2 triangles) and the x-edge zones light.
    mState.fOverlaySettings.axisWidget.activeHandle = 9;
    PrepareVisible(scheme);
    EXPECT_EQ(TrianglesIn(mWidget->mTriangleCache, lit), 2 * 4 * 2 + 8 * 2);
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    mWidget->DrawMeshWidget(false);
    kivtest::KeepPNG("mesh_cage.png", Read(), kWidth, kHeight);
}

TEST_F(MeshCage, SchemeLoadingScalesTheHighlightedFillAndKeepsBadValues) {
    gDocument =
        "<mesh_cage><edge_color R='0' G='0' B='255'/><embova_quad_color_opacity R='300' G='0' "
        "B='0'/></mesh_cage>";
    KivXMLDocProvider provider(ServeDocument);
    MeshCageWidgetColorScheme scheme(&provider);
    ASSERT_TRUE(scheme.LoadScheme("oncanvascontrols.xml"));
    EXPECT_NEAR(scheme.mFilledColorOpacityHighlighted.w(), 0.54f, 1e-6f);
    EXPECT_EQ(scheme.mPartColors[18], gml::Vector4f(0, 0, 1, 1));
    EXPECT_EQ(scheme.mPartColors[29], gml::Vector4f(0, 0, 1, 1));
    EXPECT_EQ(scheme.mPartColors[30], gml::Vector4f(0, 1, 0, 0.3f));
    gDocument.clear();
    KivXMLDocProvider empty(ServeDocument);
    MeshCageWidgetColorScheme untouched(&empty);
    EXPECT_FALSE(untouched.LoadScheme("oncanvascontrols.xml"));
    EXPECT_NEAR(untouched.mFilledColorOpacityHighlighted.w(), 0.3f, 1e-6f);
}

namespace {

// The overlay renderer as the cage sees it: counts the local axis widgets it is asked for.
class AxisWidgetCalls : public KivIOverlayRenderer {
  public:
    void RenderAxisWidgetAsAPartOfOverlay(const gml::Matrix4f& widgetToWorld,
                                          unsigned hiddenHandles) override {
        ++calls;
        lastOrigin = widgetToWorld.col[3];
        lastHidden = hiddenHandles;
    }
    int calls = 0;
    gml::Vector4f lastOrigin;
    unsigned lastHidden = 99;
};

}  // namespace

TEST_F(MeshCage, LocalAxisWidgetStandsAtTheBoxCentreUnlessPreviewOrExtrusionControl) {
    AxisWidgetCalls overlay;
    mWidget->mOverlayRenderer = &overlay;
    PrepareVisible(MeshCageWidgetColorScheme());
    mWidget->DrawMeshWidget(false);
    EXPECT_EQ(overlay.calls, 1);
    EXPECT_EQ(overlay.lastHidden, 0u);
    const gml::Vector4f centre = mMesh * gml::Point(kBox.xCenter, kBox.yCenter, kBox.zCenter);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(overlay.lastOrigin[k], centre[k], 1e-6f);
    // The local axes are the mesh's, normalised.
    EXPECT_NEAR(mWidget->mLocalAxisMatrix(0, 0), mMesh(0, 0), 1e-6f);

    KivExtrusionControlRecord control;
    control.page = 1;
    mState.fOverlaySettings.extrusionControl = &control;
    mWidget->DrawMeshWidget(false);
    EXPECT_EQ(overlay.calls, 1);
    mWidget->DrawMeshWidgetFaceIDs(false);
    EXPECT_EQ(overlay.calls, 2);

    mState.fOverlaySettings.extrusionControl = nullptr;
    mWidget->mPreview = true;
    mWidget->DrawMeshWidget(false);
    EXPECT_EQ(overlay.calls, 2);
    ExpectNoGLError();
}
