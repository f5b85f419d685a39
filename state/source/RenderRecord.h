#pragma once
// The host's record for one 3D layer, passed with every call and read and written in
// place: the scene, the destination buffer, the render state, the engine slot, the
// render-mode tables the engine reports, hardware answers, the host's memory and progress
// callbacks, the overlay settings block, the display list and the print settings. The
// engine never allocates or frees a record. Offsets are hexadecimal. The render-mode
// arrays and their texts are the engine's (allocated when it reports its modes, released
// by its destructor); everything else is the host's.
//
// The default constructor gives a blank record: every byte zero, the version word not
// yet stamped. The record's size after the print settings, and the places of the fields
// marked "placed here", are ours.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/source/KivAlloc.h"
#include "scene/source/KivBlankRecord.h"
#include "state/source/KivHostCallbacks.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

struct KivDisplayList;
struct KivScene;

inline constexpr uint32_t kKivHandshakeVersion = 3000;

struct RenderRecord {
    uint8_t hostData0[24] = {};
    KivScene** sceneSlot = nullptr;  // the host's slot holding the scene; null: no scene
    uint8_t hostData20[1112] = {};
    RenderDrawBuffer destination;  // frames are read back and the red cross drawn into it
    RenderState state{kKivBlankRecord};
    void* engine = nullptr;        // the engine object of this layer; null when none exists
    uint8_t engineReady[2] = {};   // both set to 1 after a successful initialisation
    uint16_t renderModeCount = 0;  // 31, 15 or 7
    uint8_t reserved1257C[4] = {};
    char16_t** renderModeNames = nullptr;  // per mode: its localisation key, UTF-16
    uint8_t reserved12588[8] = {};
    uint64_t* renderModeCapabilities = nullptr;  // per mode: capability bit field
    uint64_t* renderModeStyles = nullptr;        // per mode: style word
    uint8_t reserved125A0[8] = {};
    uint8_t gpuUsable = 0;
    uint8_t shaderSupport = 0;      // set with shadersCompiled from the hardware capabilities
    uint8_t shadersCompiled = 0;    // GPU shading usable; 0 when the engine falls back
    uint8_t printPreview = 0;       // placed here: the frame is a 3D-print preview
    uint8_t groundInView = 0;       // placed here: the ground plane always counts for near and far
    uint8_t noClear = 0;            // placed here: direct-to-screen frames clear nothing
    uint8_t shadowSuppression = 0;  // placed here: no shadow-map updates
    uint8_t reserved125AF[9] = {};
    // Set by the prepare step, then recomputed on every render-mode change: 1 when a GL
    // renderer exists, stereo is off and a side with faces on is shaded.
    uint8_t shadedMode = 0;
    uint8_t volumeRenderingSupported = 0;
    uint8_t reserved125BA[6] = {};
    const char* videoMemoryText = nullptr;  // decimal bytes, or null
    uint8_t reserved125C8[16] = {};
    KivMallocHook allocationHook = nullptr;  // null: the process heap
    KivFreeHook releaseHook = nullptr;
    uint32_t version = 0;  // kKivHandshakeVersion once the handshake has been done
    uint8_t reserved125EC[4] = {};
    KivProgressCallback progress = nullptr;    // ray-traced renders; cleared after a cancel
    KivOverlayRenderSettings overlaySettings;  // the canvas-control block
    KivDisplayList* displayList = nullptr;
    KivPrintSettings printSettings;
};
static_assert(std::is_trivially_copyable_v<RenderRecord>);  // copied as bytes
static_assert(sizeof(RenderRecord) == 0x153d0);
static_assert(offsetof(RenderRecord, hostData0) == 0x0);
static_assert(offsetof(RenderRecord, sceneSlot) == 0x18);
static_assert(offsetof(RenderRecord, hostData20) == 0x20);
static_assert(offsetof(RenderRecord, destination) == 0x478);
static_assert(offsetof(RenderRecord, state) == 0x7e0);
static_assert(offsetof(RenderRecord, engine) == 0x12570);
static_assert(offsetof(RenderRecord, engineReady) == 0x12578);
static_assert(offsetof(RenderRecord, renderModeCount) == 0x1257a);
static_assert(offsetof(RenderRecord, reserved1257C) == 0x1257c);
static_assert(offsetof(RenderRecord, renderModeNames) == 0x12580);
static_assert(offsetof(RenderRecord, reserved12588) == 0x12588);
static_assert(offsetof(RenderRecord, renderModeCapabilities) == 0x12590);
static_assert(offsetof(RenderRecord, renderModeStyles) == 0x12598);
static_assert(offsetof(RenderRecord, reserved125A0) == 0x125a0);
static_assert(offsetof(RenderRecord, gpuUsable) == 0x125a8);
static_assert(offsetof(RenderRecord, shaderSupport) == 0x125a9);
static_assert(offsetof(RenderRecord, shadersCompiled) == 0x125aa);
static_assert(offsetof(RenderRecord, printPreview) == 0x125ab);
static_assert(offsetof(RenderRecord, groundInView) == 0x125ac);
static_assert(offsetof(RenderRecord, noClear) == 0x125ad);
static_assert(offsetof(RenderRecord, shadowSuppression) == 0x125ae);
static_assert(offsetof(RenderRecord, reserved125AF) == 0x125af);
static_assert(offsetof(RenderRecord, shadedMode) == 0x125b8);
static_assert(offsetof(RenderRecord, volumeRenderingSupported) == 0x125b9);
static_assert(offsetof(RenderRecord, reserved125BA) == 0x125ba);
static_assert(offsetof(RenderRecord, videoMemoryText) == 0x125c0);
static_assert(offsetof(RenderRecord, reserved125C8) == 0x125c8);
static_assert(offsetof(RenderRecord, allocationHook) == 0x125d8);
static_assert(offsetof(RenderRecord, releaseHook) == 0x125e0);
static_assert(offsetof(RenderRecord, version) == 0x125e8);
static_assert(offsetof(RenderRecord, reserved125EC) == 0x125ec);
static_assert(offsetof(RenderRecord, progress) == 0x125f0);
static_assert(offsetof(RenderRecord, overlaySettings) == 0x125f8);
static_assert(offsetof(RenderRecord, displayList) == 0x12bf0);
static_assert(offsetof(RenderRecord, printSettings) == 0x12bf8);
// Fields inside the sub-records at the record offsets that the host's description gives.
static_assert(offsetof(RenderRecord, destination) + offsetof(RenderDrawBuffer, tileRect) == 0x48c);
static_assert(offsetof(RenderRecord, destination) + offsetof(RenderDrawBuffer, documentRect) ==
              0x4c0);
static_assert(offsetof(RenderRecord, state) + offsetof(RenderState, textureKeyID) == 0x10c34);
static_assert(offsetof(RenderRecord, state) + offsetof(RenderState, textureKeyName) == 0x10c38);
static_assert(offsetof(RenderRecord, state) + offsetof(RenderState, canvasControlStates) ==
              0x124f0);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, persistentDepthBufferID) ==
              0x125fc);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, selectedNodes) ==
              0x12980);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, constraintData) ==
              0x12a10);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, pictureInPicture) ==
              0x12a71);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, axisWidget) ==
              0x12a98);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, axisWidget) +
                  offsetof(KivAxisWidgetBlock, axisWidgetAlone) ==
              0x12ad8);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, axisWidget) +
                  offsetof(KivAxisWidgetBlock, flags) ==
              0x12ae0);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, axisWidget) +
                  offsetof(KivAxisWidgetBlock, hiddenHandles) ==
              0x12b58);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, materialOverlayColor) ==
              0x12b68);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, highlightedConstraintColor) ==
              0x12b8c);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, constraintColor) ==
              0x12b98);
static_assert(offsetof(RenderRecord, overlaySettings) +
                  offsetof(KivOverlayRenderSettings, crossHairOnly) ==
              0x12bd4);
static_assert(offsetof(RenderRecord, printSettings) +
                  offsetof(KivPrintSettings, buildVolumeWidth) ==
              0x12bfc);
static_assert(offsetof(RenderRecord, printSettings) +
                  offsetof(KivPrintSettings, printerMaterials) ==
              0x141c0);
static_assert(offsetof(RenderRecord, printSettings) +
                  offsetof(KivPrintSettings, printerMaterialCount) ==
              0x141c8);
static_assert(offsetof(RenderRecord, printSettings) +
                  offsetof(KivPrintSettings, printerMaterialTable) ==
              0x14f34);
