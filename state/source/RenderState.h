#pragma once
// The state of the view that the host wants rendered, inside the render record at 0x7e0:
// camera, cross section, the view's render settings, stereo and multi-view parameters,
// print units, the current texture request, the point-projection request, ray-trace
// progress, the texture-space (paint) and face-ID read-back buffers, and the host's
// texture, PNG and resource callbacks. 73,104 bytes; offsets are hexadecimal. The host
// fills it; the engine reads it on every frame and writes only the fields so marked.
//
// The default constructor gives the defaults of InitializeRenderState (with both render
// settings blank, as the host fills them); kKivBlankRecord gives every byte zero.
//
// Fields marked "placed here" have no offset in the host's own description; their places
// in the state's unused bytes are ours.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/math/KivUnits.h"
#include "base/math/KivValueTypes.h"
#include "base/source/KivZUID.h"
#include "scene/source/KivBlankRecord.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "scene/source/KivTransformTracker.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivGeometryPreviewMaterialOverride.h"
#include "state/source/KivHostCallbacks.h"
#include "state/source/KivQuorInternalTileStats.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "state/source/KivUVBakeSettings.h"
#include "state/source/RenderDrawBuffer.h"

struct KivDisplayListNode;

enum class KivRenderQuality : int16_t {
    InteractiveLow = 0,
    Interactive = 1,  // the GL settings take the illumination value as point size
    Final = 2,        // a progressive final-quality ray trace
};

enum class KivTargetKind : int16_t {
    OrdinaryFrame = 0,
    TextureSpacePass = 1,
};

// What a point-projection request asks for; any other value asks for 3D points.
enum class KivProjectionKind : int32_t {
    TextureCoordinates = 0,
    ViewRays = 2,
    GroundPlanePoints = 3,  // relative to the ground's centre
    LightWidgets = 4,
    ExtrusionConstraints = 5,
    CameraMatrices = 6,
};

// The space of 3D answers on a face: 0 eye space, 1 or 2 world space, other object space.
struct KivProjectionResultSpace {
    static constexpr int32_t Eye = 0;
    static constexpr int32_t World = 1;
    static constexpr int32_t WorldAlso = 2;
    static constexpr int32_t Object = 3;
};

inline constexpr uint32_t kKivNoFaceID = 0xF000BAAD;      // a projection point over no face
inline constexpr int32_t kKivNoScreenDepthWidth = -2000;  // the host gives no screen size
inline constexpr int32_t kKivDefaultViewValue = 999;
inline constexpr float kKivDefaultRenderStateFieldOfView = 42.0f;
inline constexpr uint32_t kKivNoUVTexturePurpose = 32;  // 32 or more: none

struct RenderState {
    explicit RenderState(KivBlankRecord)
        : objectTransform{{0.0f, 0.0f, 0.0f}}, crossSection{kKivBlankRecord} {}
    RenderState() {
        fieldOfView = kKivDefaultRenderStateFieldOfView;
        viewValue = kKivDefaultViewValue;
        textureRequestFlag = 1;
        viewSwitch = 1;
        printUnits.length = 1.0;
        printUnits.unit = kKivUnitMillimetres;
        printUnits.hostValue20 = 1;
        faceIDCount = -1;
        faceIDCountHighWord = -1;  // the host writes the count as a 64-bit -1
        faceIDMaterialFilter = -1;
        viewCentre[0] = 0.5f;
        viewCentre[1] = 0.5f;
        depthOfFieldFocus = 0.5f;
        KivSetBoxUnset(groundPlaneBox);
    }

    // The host asks for software (ray-traced) rendering only; the engine sets it for the
    // rest of a screen-point projection call and puts it back.
    uint8_t rayTraceOnly = 0;
    uint8_t reserved1[3] = {};
    KivPosition camera;                   // translation, then rotation in degrees
    float fieldOfView = 0.0f;             // vertical, degrees
    KivTransformTracker objectTransform;  // scale, translation, rotation of the view's object
    uint8_t orthographic = 0;             // 0 perspective
    uint8_t reserved51[3] = {};
    float orthographicScale = 0.0f;               // the view's height in world units
    int32_t viewValue = 0;                        // compared by the state equality
    int32_t tweenCounter = 0;                     // every interpolated state starts it again at 0
    KivCrossSection crossSection;                 // with the second side's settings at 0x90
    KivRenderSettings settings{kKivBlankRecord};  // the view's (primary) settings
    uint8_t reserved10400[12] = {};
    int32_t backgroundImageType = 0;   // a KivImageType of the background caches
    int32_t backgroundImageCount = 0;  // side-by-side source views in the background image
    KivVRect sceneRect;                // the background rectangle: all tiles of the render
    int32_t textureRequestFlag = 0;    // copied into the texture provider and texture requests
    int32_t viewSwitch = 0;            // carried and compared only
    uint8_t reserved1042C[4] = {};
    KivUnitProperties printUnits = {};  // the document units; the scale is printUnits.length
    KivRenderQuality renderQuality = KivRenderQuality::InteractiveLow;
    // Placed here: an ordinary frame or a texture-space pass.
    KivTargetKind targetKind = KivTargetKind::OrdinaryFrame;
    int32_t textureKeyID = 0;  // the current texture request; -1 or 47789: no texture
    char textureKeyName[kKivTextureKeyNameBytes] = {};
    uint8_t hostData10C58[2048] = {};
    RenderDrawBuffer paintBuffer;  // a texture update's changed part; the paint image
    uint8_t reserved117C0[16] = {};
    KivTextureRequestCallback textureSizeCallback = nullptr;    // size, row bytes and depth
    KivTextureRequestCallback texturePixelsCallback = nullptr;  // the pixels of a tile
    uint8_t reserved117E0[8] = {};
    KivPNGWriterCallback pngWriter = nullptr;  // writes the log's PNG dumps
    // The face-ID list (ascending global face ids; below 1: no list), which also carries
    // the point count and the face ids of a point-projection request.
    int32_t faceIDCount = 0;
    int32_t faceIDCountHighWord = 0;  // -1 after the host's initialiser
    uint32_t* faceIDs = nullptr;
    double geometryStamp = 0.0;        // 0 or less: rebuild every frame
    int32_t faceIDMaterialFilter = 0;  // -1: all materials
    uint32_t uvTexturePurpose = 0;     // the map rendered in texture space; kKivNoUVTexturePurpose
    float reverseProjectionUpperFacing = 0.0f;
    float reverseProjectionLowerFacing = 0.0f;
    uint8_t glOff = 0;  // set by the engine when it does not use OpenGL for this state
    // Placed here: the engine may use its own offscreen context and persistent depth
    // buffer, and clears its target.
    uint8_t ownTarget = 0;
    uint8_t clearColor = 0;   // placed here: direct-to-screen frames also clear colour
    int8_t hostGLStatus = 0;  // placed here: -1 the host's GL failed, 1 shareable context
    uint8_t reserved1181C[4] = {};
    void* textureContext = nullptr;      // handed to the texture callbacks
    int32_t flushHint = 0;               // placed here: above 0 flushes GL after drawing
    KivVRect canvasRect;                 // the view rectangle: the overlay viewport
    float canvasRotationAngle = 0.0f;    // degrees; 0: none
    float canvasRotationValues[2] = {};  // handed on with the angle
    int32_t screenDepthHeight = 0;       // placed here: the host screen's depth buffer
    int32_t screenDepthWidth = 0;        // placed here; kKivNoScreenDepthWidth: no size
    uint8_t reserved11850[4] = {};
    float pixelAspectRatio = 0.0f;
    float printResolution = 0.0f;  // the lenticular width
    uint8_t reserved1185C[4] = {};
    KivResourceProviderCallback resourceProvider = nullptr;
    float viewCentre[2] = {};           // compared and interpolated with the camera
    float depthOfFieldAperture = 0.0f;  // 0: no depth of field; sketching needs 0
    float depthOfFieldFocus = 0.0f;
    float focalPlaneDistance = 0.0f;  // world units, written by the engine
    uint8_t reserved1187C[4] = {};
    float (*projectionPoints)[3] = nullptr;      // in: window x, y (0 to 1, y down); out: answers
    float (*projectionDirections)[3] = nullptr;  // placed here; may be null
    KivProjectionKind projectionKind = KivProjectionKind::TextureCoordinates;
    int32_t projectionResultSpace = 0;  // placed here; KivProjectionResultSpace
    int32_t progressivePass = 0;        // 0 on the first pass of a render
    int32_t hostTileCounters[2] = {};   // both 0 for the first host tile of a pass
    uint8_t reserved118A4[4] = {};
    KivLegacyMatrix* projectionMatrixTarget = nullptr;  // placed here; may be null
    uint8_t reserved118B0[4] = {};
    KivBoundingBox groundPlaneBox = {};  // also the initial and second bounding box
    KivQuorInternalTileStats tileStats;
    uint64_t partialReleaseRequest = 0;  // placed here: non-zero releases only textures and shaders
    uint64_t textureVideoMemoryKB = 0;   // 0: the host gives none
    float adaptiveTiling = 0.0f;
    uint8_t reserved11914[4] = {};
    KivLegacyMatrix* modelviewMatrixTarget = nullptr;    // placed here; may be null
    const std::vector<KivZUID>* lightIDOrder = nullptr;  // placed here; may be null
    uint64_t geometryPreviewStamp = 0;
    char geometryPreviewMeshID[37] = {};  // empty: no preview mesh; the preview switch
    uint8_t reserved11955[11] = {};
    KivGeometryPreviewMaterialOverride* geometryPreviewOverrides = nullptr;
    int32_t geometryPreviewOverrideCount = 0;
    uint8_t reserved1196C[12] = {};
    uint8_t geometryPreviewMaterialSwitch = 0;
    uint8_t reserved11979[7] = {};
    uint8_t environmentAsBackground = 0;  // show the image-based light's image as background
    uint8_t globalEnvironmentOff = 0;
    uint8_t reserved11982[6] = {};
    // Placed here: the node of the object whose extrusion constraints a projection request of
    // kind ExtrusionConstraints projects; null names none, and the request fails.
    KivDisplayListNode* extrusionConstraintNode = nullptr;
    uint8_t reserved11990[16] = {};
    int32_t shadowQuality = 0;  // 1 to 5
    uint8_t reserved119A4[4] = {};
    RenderDrawBuffer faceIDReadback;  // the host's face-ID image of the overlay pass
    KivCanvasControlStateArray* canvasControlStates = nullptr;  // written after each overlay pass
    int32_t hoveredFaceIDType = 0;
    uint8_t lightingEffectsToolActive = 0;
    uint8_t reserved11D1D[3] = {};
    float lightingEffectsReferencePoint[4] = {};
    uint8_t faceVisibilityChanged = 0;  // cleared by the engine once handled
    uint8_t reserved11D31[3] = {};
    float lightingEffectsPlane[4] = {};  // placed here: A, B, C, D
    uint8_t reserved11D44[4] = {};
    int32_t defaultCameraCleared = 0;  // cleared by the default camera
    uint8_t reserved11D4C[4] = {};
    uint8_t* faceIDMapPixels = nullptr;  // may be null
    float faceIDMapScale = 0.0f;
    uint8_t reserved11D5C = 0;
    uint8_t faceIDsByBoundingBox = 0;
    uint8_t temporaryTextureChange = 0;  // temporary material textures changed
    uint8_t reserved11D5F = 0;
    KivUVBakeSettings* uvBakeSettings = nullptr;  // may be null
    // Present while the host shows a 3D-print (geometry) preview.
    KivSurfaceDetailSettings* printPreviewSurfaceDetail = nullptr;
    KivLegacyMatrix* textureToCanvas = nullptr;  // texture space to canvas pixels; may be null
    uint8_t* meshesLoadedFlag = nullptr;         // set to 1 by the ray tracer bridge; may be null
    uint8_t meshRepairDisplay = 0;
    uint8_t printerCode = 0;
    uint8_t backgroundSuppression = 0;
    uint8_t reserved11D83[5] = {};
    const std::vector<KivZUID>* edgeMeshIDs = nullptr;  // null: every mesh's edges
};
static_assert(std::is_trivially_copyable_v<RenderState>);  // copied as bytes
static_assert(sizeof(RenderState) == 0x11d90);
static_assert(offsetof(RenderState, rayTraceOnly) == 0x0);
static_assert(offsetof(RenderState, reserved1) == 0x1);
static_assert(offsetof(RenderState, camera) == 0x4);
static_assert(offsetof(RenderState, fieldOfView) == 0x1c);
static_assert(offsetof(RenderState, objectTransform) == 0x20);
static_assert(offsetof(RenderState, orthographic) == 0x50);
static_assert(offsetof(RenderState, reserved51) == 0x51);
static_assert(offsetof(RenderState, orthographicScale) == 0x54);
static_assert(offsetof(RenderState, viewValue) == 0x58);
static_assert(offsetof(RenderState, tweenCounter) == 0x5c);
static_assert(offsetof(RenderState, crossSection) == 0x60);
static_assert(offsetof(RenderState, settings) == 0x8348);
static_assert(offsetof(RenderState, reserved10400) == 0x10400);
static_assert(offsetof(RenderState, backgroundImageType) == 0x1040c);
static_assert(offsetof(RenderState, backgroundImageCount) == 0x10410);
static_assert(offsetof(RenderState, sceneRect) == 0x10414);
static_assert(offsetof(RenderState, textureRequestFlag) == 0x10424);
static_assert(offsetof(RenderState, viewSwitch) == 0x10428);
static_assert(offsetof(RenderState, reserved1042C) == 0x1042c);
static_assert(offsetof(RenderState, printUnits) == 0x10430);
static_assert(offsetof(RenderState, renderQuality) == 0x10450);
static_assert(offsetof(RenderState, targetKind) == 0x10452);
static_assert(offsetof(RenderState, textureKeyID) == 0x10454);
static_assert(offsetof(RenderState, textureKeyName) == 0x10458);
static_assert(offsetof(RenderState, hostData10C58) == 0x10c58);
static_assert(offsetof(RenderState, paintBuffer) == 0x11458);
static_assert(offsetof(RenderState, reserved117C0) == 0x117c0);
static_assert(offsetof(RenderState, textureSizeCallback) == 0x117d0);
static_assert(offsetof(RenderState, texturePixelsCallback) == 0x117d8);
static_assert(offsetof(RenderState, reserved117E0) == 0x117e0);
static_assert(offsetof(RenderState, pngWriter) == 0x117e8);
static_assert(offsetof(RenderState, faceIDCount) == 0x117f0);
static_assert(offsetof(RenderState, faceIDCountHighWord) == 0x117f4);
static_assert(offsetof(RenderState, faceIDs) == 0x117f8);
static_assert(offsetof(RenderState, geometryStamp) == 0x11800);
static_assert(offsetof(RenderState, faceIDMaterialFilter) == 0x11808);
static_assert(offsetof(RenderState, uvTexturePurpose) == 0x1180c);
static_assert(offsetof(RenderState, reverseProjectionUpperFacing) == 0x11810);
static_assert(offsetof(RenderState, reverseProjectionLowerFacing) == 0x11814);
static_assert(offsetof(RenderState, glOff) == 0x11818);
static_assert(offsetof(RenderState, ownTarget) == 0x11819);
static_assert(offsetof(RenderState, clearColor) == 0x1181a);
static_assert(offsetof(RenderState, hostGLStatus) == 0x1181b);
static_assert(offsetof(RenderState, reserved1181C) == 0x1181c);
static_assert(offsetof(RenderState, textureContext) == 0x11820);
static_assert(offsetof(RenderState, flushHint) == 0x11828);
static_assert(offsetof(RenderState, canvasRect) == 0x1182c);
static_assert(offsetof(RenderState, canvasRotationAngle) == 0x1183c);
static_assert(offsetof(RenderState, canvasRotationValues) == 0x11840);
static_assert(offsetof(RenderState, screenDepthHeight) == 0x11848);
static_assert(offsetof(RenderState, screenDepthWidth) == 0x1184c);
static_assert(offsetof(RenderState, reserved11850) == 0x11850);
static_assert(offsetof(RenderState, pixelAspectRatio) == 0x11854);
static_assert(offsetof(RenderState, printResolution) == 0x11858);
static_assert(offsetof(RenderState, reserved1185C) == 0x1185c);
static_assert(offsetof(RenderState, resourceProvider) == 0x11860);
static_assert(offsetof(RenderState, viewCentre) == 0x11868);
static_assert(offsetof(RenderState, depthOfFieldAperture) == 0x11870);
static_assert(offsetof(RenderState, depthOfFieldFocus) == 0x11874);
static_assert(offsetof(RenderState, focalPlaneDistance) == 0x11878);
static_assert(offsetof(RenderState, reserved1187C) == 0x1187c);
static_assert(offsetof(RenderState, projectionPoints) == 0x11880);
static_assert(offsetof(RenderState, projectionDirections) == 0x11888);
static_assert(offsetof(RenderState, projectionKind) == 0x11890);
static_assert(offsetof(RenderState, projectionResultSpace) == 0x11894);
static_assert(offsetof(RenderState, progressivePass) == 0x11898);
static_assert(offsetof(RenderState, hostTileCounters) == 0x1189c);
static_assert(offsetof(RenderState, reserved118A4) == 0x118a4);
static_assert(offsetof(RenderState, projectionMatrixTarget) == 0x118a8);
static_assert(offsetof(RenderState, reserved118B0) == 0x118b0);
static_assert(offsetof(RenderState, groundPlaneBox) == 0x118b4);
static_assert(offsetof(RenderState, tileStats) == 0x118d8);
static_assert(offsetof(RenderState, partialReleaseRequest) == 0x11900);
static_assert(offsetof(RenderState, textureVideoMemoryKB) == 0x11908);
static_assert(offsetof(RenderState, adaptiveTiling) == 0x11910);
static_assert(offsetof(RenderState, reserved11914) == 0x11914);
static_assert(offsetof(RenderState, modelviewMatrixTarget) == 0x11918);
static_assert(offsetof(RenderState, lightIDOrder) == 0x11920);
static_assert(offsetof(RenderState, geometryPreviewStamp) == 0x11928);
static_assert(offsetof(RenderState, geometryPreviewMeshID) == 0x11930);
static_assert(offsetof(RenderState, reserved11955) == 0x11955);
static_assert(offsetof(RenderState, geometryPreviewOverrides) == 0x11960);
static_assert(offsetof(RenderState, geometryPreviewOverrideCount) == 0x11968);
static_assert(offsetof(RenderState, reserved1196C) == 0x1196c);
static_assert(offsetof(RenderState, geometryPreviewMaterialSwitch) == 0x11978);
static_assert(offsetof(RenderState, reserved11979) == 0x11979);
static_assert(offsetof(RenderState, environmentAsBackground) == 0x11980);
static_assert(offsetof(RenderState, globalEnvironmentOff) == 0x11981);
static_assert(offsetof(RenderState, reserved11982) == 0x11982);
static_assert(offsetof(RenderState, extrusionConstraintNode) == 0x11988);
static_assert(offsetof(RenderState, reserved11990) == 0x11990);
static_assert(offsetof(RenderState, shadowQuality) == 0x119a0);
static_assert(offsetof(RenderState, reserved119A4) == 0x119a4);
static_assert(offsetof(RenderState, faceIDReadback) == 0x119a8);
static_assert(offsetof(RenderState, canvasControlStates) == 0x11d10);
static_assert(offsetof(RenderState, hoveredFaceIDType) == 0x11d18);
static_assert(offsetof(RenderState, lightingEffectsToolActive) == 0x11d1c);
static_assert(offsetof(RenderState, reserved11D1D) == 0x11d1d);
static_assert(offsetof(RenderState, lightingEffectsReferencePoint) == 0x11d20);
static_assert(offsetof(RenderState, faceVisibilityChanged) == 0x11d30);
static_assert(offsetof(RenderState, reserved11D31) == 0x11d31);
static_assert(offsetof(RenderState, lightingEffectsPlane) == 0x11d34);
static_assert(offsetof(RenderState, reserved11D44) == 0x11d44);
static_assert(offsetof(RenderState, defaultCameraCleared) == 0x11d48);
static_assert(offsetof(RenderState, reserved11D4C) == 0x11d4c);
static_assert(offsetof(RenderState, faceIDMapPixels) == 0x11d50);
static_assert(offsetof(RenderState, faceIDMapScale) == 0x11d58);
static_assert(offsetof(RenderState, reserved11D5C) == 0x11d5c);
static_assert(offsetof(RenderState, faceIDsByBoundingBox) == 0x11d5d);
static_assert(offsetof(RenderState, temporaryTextureChange) == 0x11d5e);
static_assert(offsetof(RenderState, reserved11D5F) == 0x11d5f);
static_assert(offsetof(RenderState, uvBakeSettings) == 0x11d60);
static_assert(offsetof(RenderState, printPreviewSurfaceDetail) == 0x11d68);
static_assert(offsetof(RenderState, textureToCanvas) == 0x11d70);
static_assert(offsetof(RenderState, meshesLoadedFlag) == 0x11d78);
static_assert(offsetof(RenderState, meshRepairDisplay) == 0x11d80);
static_assert(offsetof(RenderState, printerCode) == 0x11d81);
static_assert(offsetof(RenderState, backgroundSuppression) == 0x11d82);
static_assert(offsetof(RenderState, reserved11D83) == 0x11d83);
static_assert(offsetof(RenderState, edgeMeshIDs) == 0x11d88);
// Fields inside the sub-records at the state offsets that the readers name.
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, avatarOpacity) ==
              0x84);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, axis) == 0x88);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, on) == 0x8a);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, showAvatar) == 0x8c);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, showOutline) == 0x8d);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, secondSide) == 0x90);
static_assert(offsetof(RenderState, crossSection) + offsetof(KivCrossSection, secondSide) +
                  offsetof(KivRenderSettings, faceStyle) ==
              0x98);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, faceStyle) == 0x8350);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, illuminationValue) ==
              0x8368);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, stereoOn) == 0x103d0);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, stereoType) == 0x103d4);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, stereoSeparation) ==
              0x103d8);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, stereoConvergence) ==
              0x103e0);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, singleStereoView) ==
              0x103e4);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, sideBySideGap) ==
              0x103e8);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, interpolationPercent) ==
              0x103ec);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, viewOffsetPercent) ==
              0x103f0);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, textureSpaceMode) ==
              0x103f4);
static_assert(offsetof(RenderState, settings) + offsetof(KivRenderSettings, unlitTextureVisible) ==
              0x103f6);
static_assert(offsetof(RenderState, settings) +
                  offsetof(KivRenderSettings, nearestNeighbourSampling) ==
              0x103f8);
static_assert(offsetof(RenderState, objectTransform) + offsetof(KivTransformTracker, translation) ==
              0x2c);
static_assert(offsetof(RenderState, printUnits) + offsetof(KivUnitProperties, length) == 0x10438);
static_assert(offsetof(RenderState, printUnits) + offsetof(KivUnitProperties, unit) == 0x10440);
static_assert(offsetof(RenderState, paintBuffer) + offsetof(RenderDrawBuffer, tileRect) == 0x1146c);
static_assert(offsetof(RenderState, tileStats) + offsetof(KivQuorInternalTileStats, activeTiles) ==
              0x118f8);
static_assert(offsetof(RenderState, faceIDReadback) + offsetof(RenderDrawBuffer, documentRect) ==
              0x119a8 + 0x48);
