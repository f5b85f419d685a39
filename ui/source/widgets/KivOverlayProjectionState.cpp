/*
 * Derives the matrices and viewport of the view seen through one buffer tile, and records
 * canvas-control entries that refer to a process-wide copy of such a state. UpdateFromRenderRecord
 * fills from a record and adds its settings, while SetViewOfOwnCamera replaces just the
 * view-dependent part. AddCanvasControlState makes room and writes the next entry; the two setters
 * for the last entry then amend it, so they belong directly after the add. Entries point to the
 * global, so readers see what was last published there, not the instance that recorded them.
 */
#include "ui/source/widgets/KivOverlayProjectionState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneBounds.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivCanvasRotationData.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivCanvasControlState.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// The field of view of a perspective view is kept inside these limits (degrees).
constexpr float kWidestFieldOfView = 175.0f;
constexpr float kNarrowestFieldOfView = 0.1f;

// The height of the whole image's view window at the near plane. In perspective it is twice the
// near distance times the tangent of half the angle: near 1 and 90 degrees give 2. The limits keep
// the tangent away from its pole at 180 degrees and the height away from zero. An orthographic
// view takes its scale as the height, whatever the near plane.
float FullViewHeight(const RenderState& state, float nearPlane) {
    if (state.orthographic != 0) return state.orthographicScale;
    float fov = std::min(state.fieldOfView, kWidestFieldOfView);
    if (fov < kNarrowestFieldOfView) fov = kNarrowestFieldOfView;
    return nearPlane * 2.0f * std::tan(fov * 0.5f * kDegreesToRadians);
}

constexpr uint64_t kFirstCapacity = 32;
// Growth starts once fewer than this many entries are free.
constexpr uint64_t kSlackEntries = 3;

// Returns a zeroed block, or null when memory runs out. It is given back with KivMemoryFree.
KivCanvasControlState* AllocateEntries(uint64_t count) {
    void* block = KIV_ALLOC(count * sizeof(KivCanvasControlState), false);
    if (block != nullptr) std::memset(block, 0, count * sizeof(KivCanvasControlState));
    return static_cast<KivCanvasControlState*>(block);
}

void CopyXYZ(float (&to)[3], const gml::Vector4f& from) {
    to[0] = from.x();
    to[1] = from.y();
    to[2] = from.z();
}

KivCanvasControlState* LastEntry(KivCanvasControlStateArray* array) {
    if (array == nullptr || array->entries == nullptr || array->count == 0) return nullptr;
    return &array->entries[array->count - 1];
}

}  // namespace

KivOverlayProjectionState gGlobalOverlayProjectionState;
bool gGlobalOverlayProjectionStateInitialized = false;

KivOverlayProjectionState::KivOverlayProjectionState()
    : fProjectionViewMatrix(gml::Matrix4f::Identity()),
      fInverseProjectionViewMatrix(gml::Matrix4f::Identity()) {}

void KivOverlayProjectionState::FillWithCurrentProjectionState(const RenderState* state,
                                                               KivScene* scene,
                                                               const RenderDrawBuffer* buffer) {
    if (state == nullptr || buffer == nullptr) return;
    const bool orthographic = state->orthographic != 0;
    float nearPlane = 0.0f, farPlane = 0.0f, distance = 0.0f, radius = 0.0f;
    // Without a scene the ground plane's box stands in for the objects, so the near and far planes
    // still have something to enclose.
    const KivBoundingBox& objects = scene != nullptr ? scene->boundingBox : state->groundPlaneBox;
    KivComputeCameraNearFarPlane(scene, objects, state->groundPlaneBox, state->camera, orthographic,
                                 state->fieldOfView, true, nearPlane, farPlane, distance, radius);

    const float columns = static_cast<float>(buffer->imageWidth);
    const float rows = static_cast<float>(buffer->imageHeight);
    // Aspect and height come from the full image, not the tile, so all tiles of one image are cut
    // from the same frustum. A 1600 by 800 image with view height 2 and pixel aspect 1 has half
    // width 2 and half height 1.
    const float aspect = columns / rows;
    const float height = FullViewHeight(*state, nearPlane);
    const float halfWidth = aspect * height * state->pixelAspectRatio * 0.5f;
    const float halfHeight = height * 0.5f;

    // The sub-frustum of the buffer's tile, flipped vertically like the GL tile projection:
    // its bottom is the window at the tile's top row, so the row that OpenGL renders first
    // is the first row of the host's top-down buffer.
    const KivVRect& tile = buffer->tileRect;
    const float l = tile.left / columns, r = tile.right / columns;
    const float t = tile.top / rows, b = tile.bottom / rows;
    gml::Matrix4f projection;
    // Continuing that example, a tile over columns 0 to 800 and rows 0 to 400 gives l = 0, r =
    // 0.5, t = 0, b = 0.5. The window then runs from -2 to 0 in x, and from 1 at its bottom to 0
    // at its top.
    KivGenerateProjectionMatrixSSE(projection, (2.0f * l - 1.0f) * halfWidth,
                                   (2.0f * r - 1.0f) * halfWidth, (1.0f - 2.0f * t) * halfHeight,
                                   (1.0f - 2.0f * b) * halfHeight, nearPlane, farPlane,
                                   orthographic);

    const KivVRect& canvas = state->canvasRect;
    fViewport[kKivViewportX] = canvas.left;
    fViewport[kKivViewportY] = canvas.top;
    fViewport[kKivViewportWidth] = canvas.right - canvas.left;
    fViewport[kKivViewportHeight] = canvas.bottom - canvas.top;
    // No matrix member has been assigned yet, so leaving here keeps the previous set consistent
    // instead of half renewed.
    if (fViewport[kKivViewportWidth] < 1 || fViewport[kKivViewportHeight] < 1) return;

    gml::Matrix4f cameraPlacement;
    KivPositionToSSEMatrix(cameraPlacement, state->camera);
    // The placement takes camera space to world, so its inverse is the world-to-eye view.
    gml::Matrix4f view = gml::Inverse(cameraPlacement);
    // A NaN angle counts as a rotation too.
    if (!(state->canvasRotationAngle == 0.0f)) {
        KivCanvasRotationData rotationData;
        rotationData.viewportWidth = static_cast<float>(fViewport[kKivViewportWidth]);
        rotationData.viewportHeight = static_cast<float>(fViewport[kKivViewportHeight]);
        rotationData.angle = state->canvasRotationAngle;
        rotationData.hostValue1 = state->canvasRotationValues[0];
        rotationData.hostValue2 = state->canvasRotationValues[1];
        gml::Matrix4f rotation;
        // The rotation multiplies from the left and so acts in eye space, after the view. If it
        // cannot be calculated, the unrotated view is used.
        if (CalculateModelviewRotationMatrixFromCanvasRotationData(rotation, projection,
                                                                   rotationData))
            view = rotation * view;
    }

    fModelMatrix = gml::Matrix4f::Identity();
    fInverseModelMatrix = gml::Matrix4f::Identity();
    fViewMatrix = view;
    fInverseViewMatrix = gml::Inverse(view);
    fProjectionViewMatrix = projection * view;
    fInverseProjectionViewMatrix = gml::Inverse(fProjectionViewMatrix);
    // This points into the caller's state rather than to a copy, so that state must outlive every
    // use of the pointer.
    fHostFaceIDBuffer = const_cast<RenderDrawBuffer*>(&state->faceIDReadback);
    fHoveredFaceIDType = state->hoveredFaceIDType;
}

void KivOverlayProjectionState::SetViewOfOwnCamera(const gml::Matrix4f& view,
                                                   const gml::Matrix4f& projection,
                                                   const KivVRect& viewport) {
    fViewport[kKivViewportX] = viewport.left;
    fViewport[kKivViewportY] = viewport.top;
    fViewport[kKivViewportWidth] = viewport.right - viewport.left;
    fViewport[kKivViewportHeight] = viewport.bottom - viewport.top;
    fViewMatrix = view;
    // The inverses are recomputed together with their matrices;
    // CalculateWorldSizeAtPointFromHorizontalPixelSize goes there and back through such a pair and
    // needs them to match.
    fInverseViewMatrix = gml::Inverse(view);
    fProjectionViewMatrix = projection * view;
    fInverseProjectionViewMatrix = gml::Inverse(fProjectionViewMatrix);
}

void KivOverlayProjectionState::UpdateFromRenderRecord(const RenderRecord* record) {
    if (record == nullptr) return;
    // An absent slot and a slot holding null both mean no scene, which the fill accepts.
    KivScene* scene = record->sceneSlot != nullptr ? *record->sceneSlot : nullptr;
    FillWithCurrentProjectionState(&record->state, scene, &record->destination);
    // Copied even when the fill stopped early at an empty canvas.
    fOverlaySettings = record->overlaySettings;
}

// Normalised x spans 2 units over the viewport width, so at width 1000 a size of 50 shifts x by
// 0.05, the world length of 25 pixels. The point needs w = 1, and the viewport a non-zero width.
float KivOverlayProjectionState::CalculateWorldSizeAtPointFromHorizontalPixelSize(
    const gml::Vector4f& point, float size) const {
    gml::Vector4f clip = fProjectionViewMatrix * point;
    clip = clip / clip[3];
    clip[0] += size / static_cast<float>(fViewport[kKivViewportWidth]);
    gml::Vector4f back = fInverseProjectionViewMatrix * clip;
    back = back / back[3];
    const gml::Vector4f difference = back - point;
    return std::sqrt(gml::Dot4(difference, difference));
}

bool KivOverlayProjectionState::AllocateCanvasControlStateArrayForNextState() {
    KivCanvasControlStateArray* array = fCanvasControlStates;
    if (array == nullptr) return false;
    if (array->entries != nullptr && array->capacity > 0) {
        // At capacity 32, a count of 28 still passes (31 < 32), while 29 triggers growth to 64.
        if (array->count + kSlackEntries < array->capacity) return true;
        KivCanvasControlState* grown = AllocateEntries(array->capacity * 2);
        if (grown == nullptr) return false;
        // The new block is filled before the old one is freed, so a failed allocation above loses
        // nothing. Growth moves the entries: a pointer returned by an earlier
        // AddCanvasControlState is invalid afterwards, so callers must finish with it before the
        // next add.
        std::memcpy(grown, array->entries, array->capacity * sizeof(KivCanvasControlState));
        KivMemoryFree(array->entries);
        array->entries = grown;
        array->capacity *= 2;
        return true;
    }
    // Reached with no usable storage. A block with capacity 0 is released first, and the count
    // restarts at zero.
    if (array->entries != nullptr) KivMemoryFree(array->entries);
    array->entries = AllocateEntries(kFirstCapacity);
    array->capacity = array->entries != nullptr ? kFirstCapacity : 0;
    array->count = 0;
    return array->entries != nullptr;
}

KivCanvasControlState* KivOverlayProjectionState::AddCanvasControlState(
    KivCanvasControlType type, const gml::Vector4f& colour, const gml::Vector4f& plane,
    const gml::Vector4f* point, const void*, const void* extra) {
    if (!gGlobalOverlayProjectionStateInitialized || fCanvasControlStates == nullptr)
        return nullptr;
    if (!AllocateCanvasControlStateArrayForNextState()) return nullptr;
    KivCanvasControlStateArray& array = *fCanvasControlStates;
    if (array.entries == nullptr) return nullptr;
    // Taken only after the allocation call, which may have moved the array.
    KivCanvasControlState& entry = array.entries[array.count];
    // Clears whatever the slot held, so flags such as hasAnchor and blocks not written below read
    // as zero.
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.type = static_cast<int32_t>(type);
    ColorToControlCode(entry.code, colour);
    for (int k = 0; k < 4; ++k)
        entry.plane[k] = plane[k];
    array.count += 1;
    if (point != nullptr) {
        entry.hasAnchor = 1;
        CopyXYZ(entry.anchor, *point);
    }
    // The global's address, not this: it stays valid after the recording instance is gone.
    entry.projectionState = &gGlobalOverlayProjectionState;
    // The type decides how many bytes are read, so extra must point to a full block of that type's
    // size. For other types it is ignored.
    if (extra != nullptr && type == KivCanvasControlType::ExtrusionControl)
        std::memcpy(entry.extrusionControl, extra, kKivExtrusionControlBlockBytes);
    if (extra != nullptr && type == KivCanvasControlType::IntensityRing)
        std::memcpy(entry.intensityRing, extra, kKivIntensityRingBlockBytes);
    return &entry;
}

void KivOverlayProjectionState::SetPivotDataForLastCCS(const gml::Vector4f& point,
                                                       const gml::Vector4f& axis) {
    // The last entry is simply the newest in the array. If the preceding add returned null, this
    // would overwrite an older control's pivot, so call it only after a successful add.
    KivCanvasControlState* last = LastEntry(fCanvasControlStates);
    if (last == nullptr) return;
    CopyXYZ(last->pivotPoint, point);
    CopyXYZ(last->pivotAxis, axis);
}

void KivOverlayProjectionState::SetClockRotatorDataForLastCCS(const gml::Vector4f& vector) {
    KivCanvasControlState* last = LastEntry(fCanvasControlStates);
    if (last == nullptr) return;
    CopyXYZ(last->clockRotator, vector);
    // The flag tells a zero vector that was set from one never given.
    last->hasClockRotator = 1;
}

void KivPublishGlobalOverlayProjectionState(const KivOverlayProjectionState& source) {
    // The assignment below copies every member, so these bytes are saved first and put back after
    // it.
    uint8_t kept[sizeof(gGlobalOverlayProjectionState.fReserved464)];
    std::memcpy(kept, gGlobalOverlayProjectionState.fReserved464, sizeof(kept));
    gGlobalOverlayProjectionState = source;
    std::memcpy(gGlobalOverlayProjectionState.fReserved464, kept, sizeof(kept));
    // With no array the global cannot record entries itself and does not share the source's
    // storage.
    gGlobalOverlayProjectionState.fCanvasControlStates = nullptr;
}
