#pragma once
// The host's overlay settings block (the canvas-control block of the render record), 1,528
// bytes: what the overlay layer shows, the selection, hover and constraint data that the
// on-canvas controls work on, and the axis-widget block. The overlays copy it whole into
// their projection state every frame and, in face-ID style, copy their copy back so that
// the values the widgets write reach the host. Colours are (r, g, b) floats.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "state/source/KivAxisWidgetBlock.h"
#include "state/source/KivExtrusionControlRecord.h"
#include "state/source/KivHighlightedConstraint.h"
#include "state/source/KivMeshConstraintsData.h"
#include "state/source/KivPelagoOffscreenBuffer.h"

struct KivDisplayListNode;
struct KivLight;
struct KivMaterial;
class KivThreadSafe3DScanProgress;

struct KivOverlayRenderSettings {
    // The overlay layer (on-canvas controls) instead of the scene image; also frames
    // without face culling.
    uint8_t overlayLayer = 0;
    uint8_t sideBySideCameraFit = 0;  // handed to the camera fit of the side-by-side views
    // The scene and its overlays in one frame: no depth pre-pass, no radar icons.
    uint8_t overlayComposite = 0;
    uint8_t overlayCompositeDepthOnly = 0;  // with overlayComposite: depth only
    uint32_t persistentDepthBufferID = 0;   // the host screen's depth buffer; 0: none
    uint8_t hostData8 = 0;
    uint8_t suppressOverlays = 0;  // no overlay layer, node overlays or normals overlay
    uint8_t drawGroundPlane = 0;
    uint8_t drawLights = 0;        // light widgets and radar icons
    uint8_t selectionWidgets = 0;  // selected items get their full, editable widgets
    uint8_t showDimensions = 0;
    uint8_t drawBones = 0;
    uint8_t showMeshCage = 0;
    uint8_t hostData16[888] = {};
    KivDisplayListNode** selectedNodes = nullptr;  // entries may be null
    int32_t selectedNodeCount = 0;
    uint8_t reserved916[4] = {};
    KivMaterial** selectedMaterials = nullptr;
    int32_t selectedMaterialCount = 0;
    uint8_t reserved932[4] = {};
    KivLight** selectedLights = nullptr;
    int32_t selectedLightCount = 0;
    uint8_t reserved948[4] = {};
    KivDisplayListNode* hoveredNode = nullptr;
    KivMaterial* hoveredMaterial = nullptr;
    int32_t currentLightIndex = 0;
    uint8_t hostData972[76] = {};
    KivMeshConstraintsData** constraintData = nullptr;  // the walk ends at a null entry
    int32_t constraintDataCount = 0;
    uint8_t reserved1060[4] = {};
    KivHighlightedConstraint* highlightedConstraints = nullptr;
    int32_t highlightedConstraintCount = 0;
    uint8_t hostData1076[12] = {};
    int32_t selectedConstraint = 0;
    uint8_t reserved1092[4] = {};
    KivBoundingBox* selectionBox = nullptr;         // may be null
    KivLegacyMatrix* selectionBoxMatrix = nullptr;  // may be null
    uint8_t meshCageExtrusionQuads = 0;             // the mesh cage in extrusion-quad mode
    uint8_t reserved1113[7] = {};
    KivPelagoOffscreenBuffer* offscreenBuffer = nullptr;  // may be null
    uint32_t extraHiddenHandles = 0;                      // of the axis widget
    uint8_t reserved1132[4] = {};
    KivExtrusionControlRecord* extrusionControl = nullptr;  // may be null
    uint8_t planeIntersections = 0;  // light widgets also draw where they meet the plane
    // Without destination pixels: the frame goes to the host's view picture-in-picture.
    uint8_t pictureInPicture = 0;
    uint8_t reserved1146[2] = {};
    int32_t orthographicViewKind = 0;  // 0 none, 1 to 6 the six axis views
    uint8_t showHighlightFrame = 0;
    uint8_t reserved1153[3] = {};
    int32_t highlightFrameThickness = 0;  // pixels
    float highlightFrameColor[4] = {};    // r, g, b, a
    float axisWidgetSize = 0.0f;          // size factor
    uint8_t hostData1180[4] = {};
    KivAxisWidgetBlock axisWidget;
    int32_t cachedMeshOverlay[3] = {};
    KivColor materialOverlayColor = {0.0f, 0.0f, 0.0f};
    uint8_t hostData1404[24] = {};
    KivColor highlightedConstraintColor = {0.0f, 0.0f, 0.0f};
    KivColor constraintColor = {0.0f, 0.0f, 0.0f};
    uint8_t hostData1452[12] = {};
    KivColor overlayBaseColor = {0.0f, 0.0f, 0.0f};
    uint8_t hostData1476[20] = {};
    float deviceScale = 0.0f;  // device pixels per layout pixel
    // The 3D cross hair alone; also the texture-space (UV) display request.
    uint8_t crossHairOnly = 0;
    uint8_t crossHairVisible = 0;
    uint8_t reserved1502[2] = {};
    float crossHairPosition[3] = {};    // world
    float wireframeEdgeOpacity = 0.0f;  // edges in the wireframe style, the UV wireframe too
    KivThreadSafe3DScanProgress* scanProgress = nullptr;  // the host's, or null
};
static_assert(std::is_trivially_copyable_v<KivOverlayRenderSettings>);  // copied as bytes
static_assert(sizeof(KivOverlayRenderSettings) == 1528);
static_assert(offsetof(KivOverlayRenderSettings, overlayLayer) == 0);
static_assert(offsetof(KivOverlayRenderSettings, sideBySideCameraFit) == 1);
static_assert(offsetof(KivOverlayRenderSettings, overlayComposite) == 2);
static_assert(offsetof(KivOverlayRenderSettings, overlayCompositeDepthOnly) == 3);
static_assert(offsetof(KivOverlayRenderSettings, persistentDepthBufferID) == 4);
static_assert(offsetof(KivOverlayRenderSettings, hostData8) == 8);
static_assert(offsetof(KivOverlayRenderSettings, suppressOverlays) == 9);
static_assert(offsetof(KivOverlayRenderSettings, drawGroundPlane) == 10);
static_assert(offsetof(KivOverlayRenderSettings, drawLights) == 11);
static_assert(offsetof(KivOverlayRenderSettings, selectionWidgets) == 12);
static_assert(offsetof(KivOverlayRenderSettings, showDimensions) == 13);
static_assert(offsetof(KivOverlayRenderSettings, drawBones) == 14);
static_assert(offsetof(KivOverlayRenderSettings, showMeshCage) == 15);
static_assert(offsetof(KivOverlayRenderSettings, hostData16) == 16);
static_assert(offsetof(KivOverlayRenderSettings, selectedNodes) == 904);
static_assert(offsetof(KivOverlayRenderSettings, selectedNodeCount) == 912);
static_assert(offsetof(KivOverlayRenderSettings, reserved916) == 916);
static_assert(offsetof(KivOverlayRenderSettings, selectedMaterials) == 920);
static_assert(offsetof(KivOverlayRenderSettings, selectedMaterialCount) == 928);
static_assert(offsetof(KivOverlayRenderSettings, reserved932) == 932);
static_assert(offsetof(KivOverlayRenderSettings, selectedLights) == 936);
static_assert(offsetof(KivOverlayRenderSettings, selectedLightCount) == 944);
static_assert(offsetof(KivOverlayRenderSettings, reserved948) == 948);
static_assert(offsetof(KivOverlayRenderSettings, hoveredNode) == 952);
static_assert(offsetof(KivOverlayRenderSettings, hoveredMaterial) == 960);
static_assert(offsetof(KivOverlayRenderSettings, currentLightIndex) == 968);
static_assert(offsetof(KivOverlayRenderSettings, hostData972) == 972);
static_assert(offsetof(KivOverlayRenderSettings, constraintData) == 1048);
static_assert(offsetof(KivOverlayRenderSettings, constraintDataCount) == 1056);
static_assert(offsetof(KivOverlayRenderSettings, reserved1060) == 1060);
static_assert(offsetof(KivOverlayRenderSettings, highlightedConstraints) == 1064);
static_assert(offsetof(KivOverlayRenderSettings, highlightedConstraintCount) == 1072);
static_assert(offsetof(KivOverlayRenderSettings, hostData1076) == 1076);
static_assert(offsetof(KivOverlayRenderSettings, selectedConstraint) == 1088);
static_assert(offsetof(KivOverlayRenderSettings, reserved1092) == 1092);
static_assert(offsetof(KivOverlayRenderSettings, selectionBox) == 1096);
static_assert(offsetof(KivOverlayRenderSettings, selectionBoxMatrix) == 1104);
static_assert(offsetof(KivOverlayRenderSettings, meshCageExtrusionQuads) == 1112);
static_assert(offsetof(KivOverlayRenderSettings, reserved1113) == 1113);
static_assert(offsetof(KivOverlayRenderSettings, offscreenBuffer) == 1120);
static_assert(offsetof(KivOverlayRenderSettings, extraHiddenHandles) == 1128);
static_assert(offsetof(KivOverlayRenderSettings, reserved1132) == 1132);
static_assert(offsetof(KivOverlayRenderSettings, extrusionControl) == 1136);
static_assert(offsetof(KivOverlayRenderSettings, planeIntersections) == 1144);
static_assert(offsetof(KivOverlayRenderSettings, pictureInPicture) == 1145);
static_assert(offsetof(KivOverlayRenderSettings, reserved1146) == 1146);
static_assert(offsetof(KivOverlayRenderSettings, orthographicViewKind) == 1148);
static_assert(offsetof(KivOverlayRenderSettings, showHighlightFrame) == 1152);
static_assert(offsetof(KivOverlayRenderSettings, reserved1153) == 1153);
static_assert(offsetof(KivOverlayRenderSettings, highlightFrameThickness) == 1156);
static_assert(offsetof(KivOverlayRenderSettings, highlightFrameColor) == 1160);
static_assert(offsetof(KivOverlayRenderSettings, axisWidgetSize) == 1176);
static_assert(offsetof(KivOverlayRenderSettings, hostData1180) == 1180);
static_assert(offsetof(KivOverlayRenderSettings, axisWidget) == 1184);
static_assert(offsetof(KivOverlayRenderSettings, cachedMeshOverlay) == 1380);
static_assert(offsetof(KivOverlayRenderSettings, materialOverlayColor) == 1392);
static_assert(offsetof(KivOverlayRenderSettings, hostData1404) == 1404);
static_assert(offsetof(KivOverlayRenderSettings, highlightedConstraintColor) == 1428);
static_assert(offsetof(KivOverlayRenderSettings, constraintColor) == 1440);
static_assert(offsetof(KivOverlayRenderSettings, hostData1452) == 1452);
static_assert(offsetof(KivOverlayRenderSettings, overlayBaseColor) == 1464);
static_assert(offsetof(KivOverlayRenderSettings, hostData1476) == 1476);
static_assert(offsetof(KivOverlayRenderSettings, deviceScale) == 1496);
static_assert(offsetof(KivOverlayRenderSettings, crossHairOnly) == 1500);
static_assert(offsetof(KivOverlayRenderSettings, crossHairVisible) == 1501);
static_assert(offsetof(KivOverlayRenderSettings, reserved1502) == 1502);
static_assert(offsetof(KivOverlayRenderSettings, crossHairPosition) == 1504);
static_assert(offsetof(KivOverlayRenderSettings, wireframeEdgeOpacity) == 1516);
static_assert(offsetof(KivOverlayRenderSettings, scanProgress) == 1520);
