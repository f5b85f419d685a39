#pragma once
// The user's choice of how a view is drawn: which of faces, edges, vertices and volumes are
// drawn and in which style (KivRenderStyle.h), the volume transfer curves, and the stereo
// and texture-space options. 32,952 bytes, exchanged with the host by address. A render
// state holds two: the view's and the second side's of a cross section.
//
// The default constructor gives the defaults of InitializeRenderSettings; kKivBlankRecord
// gives every byte zero, as the settings stand inside a freshly initialised render state
// until the host fills them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivBlankRecord.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"

enum class KivTextureSpaceMode : uint16_t {
    CameraView = 0,
    TextureSpace = 1,       // render in texture (UV) space
    ReverseProjection = 2,  // reverse texture mapping: painting projection
};

enum class KivRendererChoice : int16_t {
    Automatic = 0,
    OpenGLWithoutFinalQuality = 1,  // no final-quality ray tracing, no depth of field
    OpenGLForced = 2,               // never falls back to the ray tracer; faces unlit
};

inline constexpr int kKivTransferCurveCount = 4;
inline constexpr int kKivTransferCurveEntries = 4097;
inline constexpr int kKivMaxIlluminationValue = 5;

struct KivRenderSettings {
    explicit KivRenderSettings(KivBlankRecord) {}
    KivRenderSettings() : KivRenderSettings(kKivBlankRecord) {
        facesOn = 1;
        faceStyle = KivFaceStyle::Smooth;
        faceColor = {1.0f, 1.0f, 1.0f};
        illuminationValue = 1;
        reflectionsOn = 1;
        refractionsOn = 1;
        shadowsOn = 1;
        interreflectionOn = 1;
        edgeStyle = KivEdgeStyle::Constant;
        edgeWidth = 1.0f;
        hideOccludedEdges = 1;
        vertexStyle = KivEdgeStyle::Constant;
        vertexSize = 1.0f;
        hideOccludedVertices = 1;
        volumeStyle = KivVolumeStyle::Normal;
        // Entry i is i / 4097 × 32767 in single precision, truncated: entry 1366 is 10925.
        for (auto& curve : transferCurves) {
            for (int i = 0; i < kKivTransferCurveEntries; ++i) {
                curve[i] = static_cast<uint16_t>(static_cast<float>(i) / 4097.0f * 32767.0f);
            }
        }
        volumeShading = 1;
        volumeOpacity = 1.0f;
        stereoType = KivStereoType::RedBlue;
        stereoSeparation = 5.0f;
        lensPitch = 40.0f;
        interpolationPercent = 100.0f;
    }

    uint8_t facesOn = 0;
    uint8_t reserved1[7] = {};
    uint64_t faceStyle = 0;  // KivFaceStyle
    KivColor faceColor = {0.0f, 0.0f, 0.0f};
    int32_t paintChannel = 0;
    // At most kKivMaxIlluminationValue. The ray tracer treats 2 and 4 specially; the GL
    // settings take it as the point size of interactive frames of quality 1.
    int32_t illuminationValue = 0;
    uint8_t reflectionsOn = 0;
    uint8_t refractionsOn = 0;
    uint8_t shadowsOn = 0;  // read by the shadow-buffer pass and material switching
    uint8_t interreflectionOn = 0;
    uint8_t faceCullingOn = 0;
    // The unlit-texture style draws each material's texture; clear: the face-ID layout.
    uint8_t unlitTextureShowsTexture = 0;
    uint8_t edgesOn = 0;
    uint8_t reserved2B[5] = {};
    uint64_t edgeStyle = 0;                   // KivEdgeStyle
    KivColor edgeColor = {0.0f, 0.0f, 0.0f};  // "kiv_LineColorOpacity" of the graph kernels
    float edgeWidth = 0.0f;        // pixels, or world units with edgeWorldSize; "kiv_LineWidth"
    float edgeCreaseAngle = 0.0f;  // degrees; 0 lets every edge with a visible face through
    uint8_t edgeHostSwitch = 0;    // compared and copied only
    uint8_t hideOccludedEdges = 0;
    uint8_t edgeWorldSize = 0;
    uint8_t verticesOn = 0;
    uint64_t vertexStyle = 0;  // KivEdgeStyle values
    KivColor vertexColor = {0.0f, 0.0f, 0.0f};
    float vertexSize = 0.0f;       // sphere diameter in pixels, or radius in world units
    uint8_t vertexHostSwitch = 0;  // compared and copied only
    uint8_t hideOccludedVertices = 0;
    uint8_t vertexWorldSize = 0;
    uint8_t volumesOn = 0;
    uint8_t reserved6C[4] = {};
    uint64_t volumeStyle = 0;  // KivVolumeStyle
    uint16_t transferCurves[kKivTransferCurveCount][kKivTransferCurveEntries] = {};
    uint8_t volumeShading = 0;
    uint8_t reserved8081[3] = {};
    float volumeOpacity = 0.0f;  // opacity multiplier
    uint8_t stereoOn = 0;
    uint8_t reserved8089[3] = {};
    KivStereoType stereoType = KivStereoType::None;
    float stereoSeparation = 0.0f;  // percentage; the eye cameras' second stereo value
    // The lenticular view count is the render state's print resolution divided by this.
    float lensPitch = 0.0f;
    float stereoConvergence = 0.0f;     // percentage; the eye cameras' first stereo value
    int32_t singleStereoView = 0;       // 1-based view to render alone; below 1: all views
    float sideBySideGap = 0.0f;         // pixels between side-by-side views
    float interpolationPercent = 0.0f;  // amount of in-between views
    float viewOffsetPercent = 0.0f;     // background view offset of multi-view frames
    KivTextureSpaceMode textureSpaceMode = KivTextureSpaceMode::CameraView;
    // Set: the unlit-texture style draws a picture like the other styles. Clear: it is one
    // of the host's internal passes (picking, painting).
    uint8_t unlitTextureVisible = 0;
    uint8_t selfIllumination = 0;
    uint8_t nearestNeighbourSampling = 0;
    uint8_t blendUnlit = 0;  // the ray tracer's "BlendUnlitWithBaseValue"
    KivRendererChoice rendererChoice = KivRendererChoice::Automatic;
    int32_t unlitTexturePurpose = KivTexturePurpose::Diffuse;  // the map the unlit style shows
};
static_assert(std::is_trivially_copyable_v<KivRenderSettings>);  // copied as bytes
static_assert(sizeof(KivRenderSettings) == 0x80b8);
static_assert(offsetof(KivRenderSettings, facesOn) == 0x0);
static_assert(offsetof(KivRenderSettings, reserved1) == 0x1);
static_assert(offsetof(KivRenderSettings, faceStyle) == 0x8);
static_assert(offsetof(KivRenderSettings, faceColor) == 0x10);
static_assert(offsetof(KivRenderSettings, paintChannel) == 0x1c);
static_assert(offsetof(KivRenderSettings, illuminationValue) == 0x20);
static_assert(offsetof(KivRenderSettings, reflectionsOn) == 0x24);
static_assert(offsetof(KivRenderSettings, refractionsOn) == 0x25);
static_assert(offsetof(KivRenderSettings, shadowsOn) == 0x26);
static_assert(offsetof(KivRenderSettings, interreflectionOn) == 0x27);
static_assert(offsetof(KivRenderSettings, faceCullingOn) == 0x28);
static_assert(offsetof(KivRenderSettings, unlitTextureShowsTexture) == 0x29);
static_assert(offsetof(KivRenderSettings, edgesOn) == 0x2a);
static_assert(offsetof(KivRenderSettings, reserved2B) == 0x2b);
static_assert(offsetof(KivRenderSettings, edgeStyle) == 0x30);
static_assert(offsetof(KivRenderSettings, edgeColor) == 0x38);
static_assert(offsetof(KivRenderSettings, edgeWidth) == 0x44);
static_assert(offsetof(KivRenderSettings, edgeCreaseAngle) == 0x48);
static_assert(offsetof(KivRenderSettings, edgeHostSwitch) == 0x4c);
static_assert(offsetof(KivRenderSettings, hideOccludedEdges) == 0x4d);
static_assert(offsetof(KivRenderSettings, edgeWorldSize) == 0x4e);
static_assert(offsetof(KivRenderSettings, verticesOn) == 0x4f);
static_assert(offsetof(KivRenderSettings, vertexStyle) == 0x50);
static_assert(offsetof(KivRenderSettings, vertexColor) == 0x58);
static_assert(offsetof(KivRenderSettings, vertexSize) == 0x64);
static_assert(offsetof(KivRenderSettings, vertexHostSwitch) == 0x68);
static_assert(offsetof(KivRenderSettings, hideOccludedVertices) == 0x69);
static_assert(offsetof(KivRenderSettings, vertexWorldSize) == 0x6a);
static_assert(offsetof(KivRenderSettings, volumesOn) == 0x6b);
static_assert(offsetof(KivRenderSettings, reserved6C) == 0x6c);
static_assert(offsetof(KivRenderSettings, volumeStyle) == 0x70);
static_assert(offsetof(KivRenderSettings, transferCurves) == 0x78);
static_assert(offsetof(KivRenderSettings, transferCurves[1]) == 0x207a);
static_assert(offsetof(KivRenderSettings, transferCurves[2]) == 0x407c);
static_assert(offsetof(KivRenderSettings, transferCurves[3]) == 0x607e);
static_assert(offsetof(KivRenderSettings, volumeShading) == 0x8080);
static_assert(offsetof(KivRenderSettings, reserved8081) == 0x8081);
static_assert(offsetof(KivRenderSettings, volumeOpacity) == 0x8084);
static_assert(offsetof(KivRenderSettings, stereoOn) == 0x8088);
static_assert(offsetof(KivRenderSettings, reserved8089) == 0x8089);
static_assert(offsetof(KivRenderSettings, stereoType) == 0x808c);
static_assert(offsetof(KivRenderSettings, stereoSeparation) == 0x8090);
static_assert(offsetof(KivRenderSettings, lensPitch) == 0x8094);
static_assert(offsetof(KivRenderSettings, stereoConvergence) == 0x8098);
static_assert(offsetof(KivRenderSettings, singleStereoView) == 0x809c);
static_assert(offsetof(KivRenderSettings, sideBySideGap) == 0x80a0);
static_assert(offsetof(KivRenderSettings, interpolationPercent) == 0x80a4);
static_assert(offsetof(KivRenderSettings, viewOffsetPercent) == 0x80a8);
static_assert(offsetof(KivRenderSettings, textureSpaceMode) == 0x80ac);
static_assert(offsetof(KivRenderSettings, unlitTextureVisible) == 0x80ae);
static_assert(offsetof(KivRenderSettings, selfIllumination) == 0x80af);
static_assert(offsetof(KivRenderSettings, nearestNeighbourSampling) == 0x80b0);
static_assert(offsetof(KivRenderSettings, blendUnlit) == 0x80b1);
static_assert(offsetof(KivRenderSettings, rendererChoice) == 0x80b2);
static_assert(offsetof(KivRenderSettings, unlitTexturePurpose) == 0x80b4);
