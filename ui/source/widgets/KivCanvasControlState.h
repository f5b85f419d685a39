#pragma once
// One entry of the canvas-control-state array that the host receives after each face-ID pass:
// what kind of control it is, the face-ID code of the part it belongs to and what the host
// needs to turn mouse motion into edits (a plane to drag in, an anchor, pivot and clock-rotator
// data, and the blocks of the extrusion control, the intensity ring and the light icons). The
// layout is the host's: 1,096 bytes, little-endian, every entry zero-filled before it is
// written. The entries and their header belong to the overlay renderer.
//
// A face-ID colour encodes a part as R × 65536 + G × 256 + B, each channel the component ×
// 255 truncated and reduced to its low 8 bits; 0 is the empty canvas. Widgets put the part's
// face-ID type in blue and an index in red.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/GmlVector.h"
#include "scene/source/KivLight.h"

struct KivOverlayProjectionState;

// The kinds of recorded controls (the host's numbering; 2, 7, 16, 17 and 21 are not used).
enum class KivCanvasControlType : int32_t {
    SpotFalloffCone = 1,  // the falloff cone's side lines and their control points
    SpotInnerCoil = 3,    // anchor: the unit vector from the coil's centre toward the eye
    SpotOuterCoil = 4,
    SpotHotspotCone = 5,
    SpotPlaneOutline = 6,  // where the falloff cone meets the lighting-effects plane
    SpotPlaneCentre = 8,
    SpotPlaneLongAxis = 9,
    SpotPlaneShortAxis = 10,
    SpotPlaneHotspot = 11,
    SpotPlaneSkirt = 12,
    PointPlaneOuterCircle = 13,
    PointPlaneInnerCircle = 14,
    PointPlaneCentre = 15,
    MeshCageFace = 18,
    MeshCageEdge = 19,
    MeshCageRotator = 20,  // edge buffer zones and corner rotators: pivot data
    ExtrusionControl = 22,
    LightIcon = 23,            // the light record follows
    InfiniteLightWidget = 24,  // the window rectangle stands where the plane does
    IntensityRing = 25,
};

inline constexpr std::size_t kKivExtrusionControlBlockBytes = 316;
inline constexpr std::size_t kKivIntensityRingBlockBytes = 148;

struct KivCanvasControlState {
    int32_t type;  // KivCanvasControlType
    uint32_t code;
    uint8_t zero8[16];
    float plane[4];  // A, B, C, D; type 24: x min, x max, y min, y max
    uint8_t hasAnchor;
    uint8_t zero41[3];
    float anchor[3];
    int32_t subControlIndex;
    uint8_t zero60[4];
    KivOverlayProjectionState* projectionState;  // the process-wide one
    float pivotPoint[3];
    float pivotAxis[3];
    float clockRotator[3];
    uint8_t hasClockRotator;
    uint8_t zero109[3];
    uint8_t extrusionControl[kKivExtrusionControlBlockBytes];  // type 22
    uint8_t intensityRing[kKivIntensityRingBlockBytes];        // type 25
    KivLight light;                                            // type 23; next link null
};
static_assert(std::is_trivially_copyable_v<KivCanvasControlState>);
static_assert(sizeof(KivCanvasControlState) == 1096);
static_assert(offsetof(KivCanvasControlState, type) == 0);
static_assert(offsetof(KivCanvasControlState, code) == 4);
static_assert(offsetof(KivCanvasControlState, zero8) == 8);
static_assert(offsetof(KivCanvasControlState, plane) == 24);
static_assert(offsetof(KivCanvasControlState, hasAnchor) == 40);
static_assert(offsetof(KivCanvasControlState, anchor) == 44);
static_assert(offsetof(KivCanvasControlState, subControlIndex) == 56);
static_assert(offsetof(KivCanvasControlState, projectionState) == 64);
static_assert(offsetof(KivCanvasControlState, pivotPoint) == 72);
static_assert(offsetof(KivCanvasControlState, pivotAxis) == 84);
static_assert(offsetof(KivCanvasControlState, clockRotator) == 96);
static_assert(offsetof(KivCanvasControlState, hasClockRotator) == 108);
static_assert(offsetof(KivCanvasControlState, extrusionControl) == 112);
static_assert(offsetof(KivCanvasControlState, intensityRing) == 428);
static_assert(offsetof(KivCanvasControlState, light) == 576);

// The code of a face-ID colour, also stored in code.
uint32_t ColorToControlCode(uint32_t& code, const gml::Vector4f& colour);
// The face-ID colour (0, 0, type / 255, 1) of a part's face-ID type.
gml::Vector4f KivFaceIDColorOfType(uint32_t faceIDType);
