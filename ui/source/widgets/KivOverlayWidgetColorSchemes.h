#pragma once
// The scheme objects of the ground plane, the image-based-light widget and the material
// overlay (the infinite light's is in InfiniteLightWidgetColorScheme.h): colours and sizes with
// built-in defaults that their elements of the overlays' style document may override (see
// KivWidgetColorScheme.h for the document's form). The ground-plane scheme also owns the
// print-preview lights that the document's top-level "print_preview_lights" element lists, one
// infinite light per child element.

#include "base/math/GmlVector.h"
#include "ui/source/widgets/KivWidgetColorScheme.h"

struct KivLight;

inline constexpr const char* kKivGroundPlaneSchemeElement = "ground_plane";
inline constexpr const char* kKivPrintPreviewLightsElement = "print_preview_lights";
inline constexpr const char* kKivImageBasedLightSchemeElement = "image_based_light";
inline constexpr const char* kKivMaterialOverlaySchemeElement = "material_overlay";

// The ground plane's look: grid, axes, fade and build volume. The members' values are the
// built-in defaults.
struct GroundPlaneLook {
    gml::Vector4f xColor{1.0f, 0.0f, 0.0f, 1.0f};
    gml::Vector4f yColor{0.0f, 1.0f, 0.0f, 1.0f};
    gml::Vector4f zColor{0.0f, 0.0f, 1.0f, 1.0f};
    float lineWidth = 1.0f;  // pixels
    float axisWidth = 3.0f;  // pixels
    float gridSpacingFactor = 1.0f;
    gml::Vector4f colorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    float farOpacity = 0.07f;
    gml::Vector4f hiddenLinesColorFactor{0.1f, 0.1f, 0.1f, 0.2f};
    gml::Vector4f buildVolumeColorOpacity{1.0f, 1.0f, 1.0f, 1.0f};
};

class GroundPlaneWidgetColorScheme : public KivWidgetColorScheme {
  public:
    explicit GroundPlaneWidgetColorScheme(KivXMLDocProvider* provider = nullptr);
    // Deletes the print-preview lights.
    ~GroundPlaneWidgetColorScheme() override;
    GroundPlaneWidgetColorScheme(const GroundPlaneWidgetColorScheme&) = delete;
    GroundPlaneWidgetColorScheme& operator=(const GroundPlaneWidgetColorScheme&) = delete;

    void InitializeDefaultScheme() override;
    // The "ground_plane" keys, then one light per element child of "print_preview_lights"
    // (other nodes, such as comments, are passed over). False when either element is missing.
    bool LoadScheme(const char* documentName) override;
    // Without the print-preview lights.
    TiXmlElement CreateXMLElement() const override;

    GroundPlaneLook mLook;
    KivLight* mPrintPreviewLights = nullptr;  // owned list

  private:
    void LoadPrintPreviewLights(const TiXmlElement& lights);
};

class ImageBasedLightWidgetColorScheme : public KivWidgetColorScheme {
  public:
    explicit ImageBasedLightWidgetColorScheme(KivXMLDocProvider* provider = nullptr);

    void InitializeDefaultScheme() override { mBackgroundOpacity = 0.7f; }
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;

    float mBackgroundOpacity = 0.7f;
};

class MaterialOverlayColorScheme : public KivWidgetColorScheme {
  public:
    explicit MaterialOverlayColorScheme(KivXMLDocProvider* provider = nullptr);

    void InitializeDefaultScheme() override;
    bool LoadScheme(const char* documentName) override;
    TiXmlElement CreateXMLElement() const override;

    gml::Vector4f mSelectedMaterialColor;
    gml::Vector4f mUnselectedMaterialColor;
    gml::Vector4f mHoveredMaterialColor;
};
