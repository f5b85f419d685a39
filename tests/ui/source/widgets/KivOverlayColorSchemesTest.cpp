// The overlay's schemes read once from the host's style document: the shipped document
// agrees with the built-in values, a missing or malformed one leaves the defaults, the
// print-preview lights pass over comments, and a colour of the document changes what the
// mesh cage draws.

#include "ui/source/widgets/KivOverlayColorSchemes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scene/source/KivLight.h"
#include "state/source/RenderState.h"
#include "tests/opengl_core/ResourceFolderProvider.h"
#include "tests/ui/source/widgets/WidgetGLFixture.h"
#include "ui/source/widgets/KivGLUIMeshCageWidget.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

// The provider callback takes no context argument, so the text to serve passes through this
// variable. A test sets it before building a Loaded and clears it at its end, so the next test
// starts from an empty document.
std::string gDocument;
// Answers only to the name the overlay's schemes ask for; a nonzero return means nothing was
// served. The size check uses >= because no terminating zero is written: at least one byte of the
// buffer stays as the caller left it. An empty text still returns 0 with nothing copied, which
// makes it a document that is served but has no content.
short ServeDocument(const char* name, char* buffer, int size) {
    if (std::strcmp(name, "oncanvascontrols.xml") != 0) return 1;
    if (gDocument.size() >= static_cast<std::size_t>(size)) return 1;
    std::memcpy(buffer, gDocument.data(), gDocument.size());
    return 0;
}

// Loading happens in the constructor, so the text in gDocument at the moment of construction is
// the one read; setting it afterwards has no effect on this object. The state is declared before
// the schemes, so it is destroyed after them, and it can be passed to a second load later in a
// test.
struct Loaded {
    RenderState state{kKivBlankRecord};
    KivOverlayColorSchemes schemes;
    explicit Loaded(KivResourceProviderCallback callback) {
        state.resourceProvider = callback;
        schemes.LoadCustomColorSchemes(&state);
    }
};

}  // namespace

TEST(OverlayColorSchemes, ShippedDocumentAgreesWithTheBuiltInValues) {
    Loaded shipped(kivtest::ServeResourceFolder);
    // Cleared between the two loads: the first callback reads the shipped document, the second
    // serves an empty text, so whatever it holds are the built-in values. A shipped colour edited
    // without its built-in twin makes the comparisons below fail.
    gDocument.clear();
    Loaded none(ServeDocument);
    ASSERT_TRUE(shipped.schemes.mEmbovaControl && none.schemes.mEmbovaControl);
    const KivOverlayColorSchemes& a = shipped.schemes;
    const KivOverlayColorSchemes& b = none.schemes;
    for (int slot = 0; slot < SpotLightWidgetColorScheme::kColorCount; ++slot)
        EXPECT_EQ(a.mSpot->mColors[slot], b.mSpot->mColors[slot]) << "spot slot " << slot;
    for (int slot = 0; slot < PointLightWidgetColorScheme::kSlotCount; ++slot)
        EXPECT_EQ(a.mPoint->mSlots[slot], b.mPoint->mSlots[slot]) << "point slot " << slot;
    EXPECT_EQ(a.mAxis->pixelSizeOnScreen, b.mAxis->pixelSizeOnScreen);
    EXPECT_EQ(a.mGroundPlane->mLook.xColor, b.mGroundPlane->mLook.xColor);
    EXPECT_EQ(a.mGroundPlane->mLook.farOpacity, b.mGroundPlane->mLook.farOpacity);
    EXPECT_EQ(a.mMeshCage->mPartColors, b.mMeshCage->mPartColors);
    EXPECT_EQ(a.mInfiniteLight->mOutlineColor, b.mInfiniteLight->mOutlineColor);
    EXPECT_EQ(a.mImageBasedLight->mBackgroundOpacity, 0.7f);
    EXPECT_EQ(a.mIntensityRing->mEdgeColorHighlight, b.mIntensityRing->mEdgeColorHighlight);
    EXPECT_EQ(a.mEmbovaControl->mBevelRingCenter, b.mEmbovaControl->mBevelRingCenter);
    EXPECT_EQ(a.mEmbovaControl->mFadeWashOpacity, b.mEmbovaControl->mFadeWashOpacity);
    // A document with a mesh cage group makes the highlighted fill 1.8 times as opaque.
    EXPECT_NEAR(a.mMeshCage->mFilledColorOpacityHighlighted.w(), 0.54f, 1e-6f);
    // The empty document has no mesh cage group, so the factor is not applied and the opacity
    // stays 0.3, against 0.3 × 1.8 = 0.54 above. This is the one value here that is meant to
    // differ between the two loads.
    EXPECT_NEAR(b.mMeshCage->mFilledColorOpacityHighlighted.w(), 0.3f, 1e-6f);
}

TEST(OverlayColorSchemes, MissingOrMalformedDocumentsGiveTheDefaultsAndSchemesLoadOnce) {
    // Three ways to have no usable document: no text, a group that breaks off before its closing
    // tag, and text that is not markup. The second carries a black colour, yet slot 37 must still
    // be white.
    for (const char* text :
         {"", "<spotlight><center_line_color R='0' G='0' B='0'/>", "<<<not xml"}) {
        gDocument = text;
        Loaded loaded(ServeDocument);
        EXPECT_EQ(loaded.schemes.mSpot->mColors[37], gml::Vector4f(1, 1, 1, 1)) << text;
        EXPECT_EQ(loaded.schemes.mMaterialOverlay->mUnselectedMaterialColor,
                  gml::Vector4f(1, 1, 1, 0.3f));
    }
    gDocument =
        "<material_overlay><hovered_material_color R='255' G='0' B='0'/></material_overlay>";
    Loaded loaded(ServeDocument);
    EXPECT_EQ(loaded.schemes.mMaterialOverlay->mHoveredMaterialColor, gml::Vector4f(1, 0, 0, 1));
    // The scheme exists: a changed document is not read again.
    gDocument =
        "<material_overlay><hovered_material_color R='0' G='255' B='0'/></material_overlay>";
    // The provider is released before the second load, so the red expected below has to come from
    // the scheme that already exists and not from the provider.
    loaded.schemes.ReleaseProvider();
    loaded.schemes.LoadCustomColorSchemes(&loaded.state);
    EXPECT_EQ(loaded.schemes.mMaterialOverlay->mHoveredMaterialColor, gml::Vector4f(1, 0, 0, 1));
    // Without a resource callback nothing is made.
    RenderState noCallback{kKivBlankRecord};
    KivOverlayColorSchemes nothing;
    nothing.LoadCustomColorSchemes(&noCallback);
    EXPECT_FALSE(nothing.mSpot);
    gDocument.clear();
}

TEST(OverlayColorSchemes, PrintPreviewLightsPassOverComments) {
    // The lights element stands beside the ground plane group, not inside it, yet its lights end
    // up in the ground plane's scheme. Its children are a comment, a light, bare text and a light
    // without attributes, so exactly two lights must come out.
    gDocument =
        "<ground_plane><line_width value='2'/></ground_plane>"
        "<print_preview_lights><!-- key light --><light AngleX='90' R='255' G='0' B='0' "
        "Brightness='0.5' CastsShadow='1' "
        "ShadowSoftness='0.3'/>text<light/></print_preview_lights>";
    Loaded loaded(ServeDocument);
    const GroundPlaneWidgetColorScheme& ground = *loaded.schemes.mGroundPlane;
    EXPECT_EQ(ground.mLook.lineWidth, 2.0f);
    ASSERT_NE(ground.mPrintPreviewLights, nullptr);
    const KivLight& first = *ground.mPrintPreviewLights;
    EXPECT_EQ(first.kind, KivLightKind::Infinite);
    EXPECT_EQ(first.color[0], 1.0f);
    EXPECT_EQ(first.color[1], 0.0f);
    EXPECT_EQ(first.intensity, 0.5f);
    EXPECT_EQ(first.castsShadows, 1);
    // The document's softness is stored ten times as large: 0.3 becomes 3.0. Brightness, by
    // contrast, arrives unchanged as 0.5.
    EXPECT_NEAR(first.shadowSoftness, 3.0f, 1e-6f);
    // The list links nodes, not lights, so the cast is right only while the node sits at the start
    // of KivLight. Moving that member would break this walk.
    const KivLight* second = reinterpret_cast<const KivLight*>(first.list.next);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->color[2], 1.0f / 255);  // R, G, B default to 1 of 255
    EXPECT_EQ(second->castsShadows, 0);
    EXPECT_EQ(second->list.next, nullptr);
    gDocument.clear();
}

class OverlayColorSchemesDrawn : public WidgetGL {};

TEST_F(OverlayColorSchemesDrawn, DocumentColourChangesTheCagesPixels) {
    UseCamera(false);
    gml::Matrix4f view;
    KivMakeSSEMatrixLookAt(view, gml::Point(0, 0, 6), gml::Point(0, 0, 0), gml::Direction(0, 1, 0));
    KivOverlayProjectionState state;
    state.fViewMatrix = view;
    state.fInverseViewMatrix = gml::Inverse(view);
    state.fProjectionViewMatrix = mViewProjection;
    state.fInverseProjectionViewMatrix = mInverseViewProjection;
    for (int k = 0; k < 4; ++k)
        state.fViewport[k] = mViewport[k];
    state.fOverlaySettings.deviceScale = 0.1f;
    // The box surrounds the origin, which the camera looks at from z = 6, so the centre pixel
    // looks through the front face and the back face.
    const KivBoundingBox box = {-1, 1, 0, -0.5f, 0.5f, 0, -0.75f, 0.75f, 0};
    // Builds a new widget for each scheme, so nothing cached from the first drawing can colour the
    // second. The caches are filled before the draw that uses them, and the pixel is read before
    // the GPU resources are released and the widget is destroyed.
    const auto drawnCentre = [&](const MeshCageWidgetColorScheme& scheme) {
        auto widget = std::make_unique<KivMeshCageWidget>();
        widget->mProjectionState = &state;
        GLLineCache* lines[2] = {&widget->mLineCache, &widget->mEdgeLineCache};
        widget->PrepareMeshCageWidget(lines, widget->mTriangleCache, box, gml::Matrix4f::Identity(),
                                      scheme, nullptr, 0, true);
        Clear();
        widget->DrawMeshWidget(false);
        const std::array<uint8_t, 4> pixel = kivtest::ReadPixelRGBA(kWidth / 2, kHeight / 2);
        widget->ReleaseGPUResources();
        return pixel;
    };
    gDocument.clear();
    Loaded defaults(ServeDocument);
    const std::array<uint8_t, 4> before = drawnCentre(*defaults.schemes.mMeshCage);
    gDocument = "<mesh_cage><filled_color_opacity R='255' G='0' B='0' A='255'/></mesh_cage>";
    Loaded red(ServeDocument);
    // Each component of 255 reads as 1, so the fill is pure red at full opacity: channel 0 should
    // come close to 255 and channel 2 close to 0. With the default scheme channel 0 stays under
    // 10, so the change can only come from the document.
    const std::array<uint8_t, 4> after = drawnCentre(*red.schemes.mMeshCage);
    // Two faces (front and back) add their opacities at the centre.
    EXPECT_LT(before[0], 10);
    EXPECT_GT(after[0], 250);
    EXPECT_LT(after[2], 10);
    gDocument.clear();
    ExpectNoGLError();
}
