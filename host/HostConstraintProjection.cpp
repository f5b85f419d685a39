/*
 * Gets the window positions of extrusion constraint points through an ordinary RenderFrame call in
 * a projection style. The answer arrays are sized from the records and filled with a marker, then
 * the render record is pointed at them from inside the adjustRecord hook, and the single pass
 * writes into them. The layer's record outlives the call while some of these arrays do not, so the
 * pointers are cleared straight after it.
 */
#include "host/HostConstraintProjection.h"

#include <algorithm>
#include <cstdint>

#include "host/HostLayer.h"
#include "state/source/KivMeshConstraint.h"

namespace marvane_host {

namespace {

// The engine's screen-point projection style.
constexpr uint64_t kProjectScreenCoordsStyle = 0x800000;
// Fills each slot beforehand, so a point that got no answer can be told from an answered one and
// from the -1,000,000 of an inactive constraint.
constexpr float kUnanswered = -1e25f;

size_t PointCount(const std::vector<KivMeshConstraintsData*>& records) {
    size_t count = 0;
    for (const KivMeshConstraintsData* data : records) {
        // A null record ends the count: {A, null, B} gives slots for the points of A alone.
        if (data == nullptr) break;
        for (uint64_t k = 0; k < data->constraintCount; ++k)
            count += data->constraints[k].pointCount;
    }
    return count;
}

// The request's fields, set for one call and cleared after it: they point at this call's
// arrays and records.
void PointRecordAtRequest(RenderRecord& record, ConstraintProjection& answer,
                          std::vector<uint32_t>& faceIDs, KivDisplayListNode* node,
                          std::vector<KivMeshConstraintsData*>& records) {
    RenderState& state = record.state;
    state.projectionKind = KivProjectionKind::ExtrusionConstraints;
    state.extrusionConstraintNode = node;
    state.faceIDCount = static_cast<int32_t>(faceIDs.size());
    state.faceIDs = faceIDs.empty() ? nullptr : faceIDs.data();
    state.projectionPoints = reinterpret_cast<float(*)[3]>(answer.points.data());
    state.projectionDirections = reinterpret_cast<float(*)[3]>(answer.directions.data());
    record.overlaySettings.constraintData = records.data();
    record.overlaySettings.constraintDataCount = static_cast<int32_t>(records.size());
}

void ClearRequest(RenderRecord& record) {
    RenderState& state = record.state;
    state.extrusionConstraintNode = nullptr;
    state.faceIDCount = 0;
    state.faceIDs = nullptr;
    state.projectionPoints = nullptr;
    state.projectionDirections = nullptr;
    record.overlaySettings.constraintData = nullptr;
    record.overlaySettings.constraintDataCount = 0;
}

}  // namespace

ConstraintProjection ProjectExtrusionConstraints(
    HostLayer& layer, HostScene& scene, HostTextureStore& textures, const RenderOptions& options,
    KivDisplayListNode* node, const std::vector<KivMeshConstraintsData*>& records) {
    ConstraintProjection answer;
    if (std::max(options.width, options.height) > kLargestHostTile) {
        answer.error = "a constraint projection covers one host tile";
        return answer;
    }
    const size_t count = PointCount(records);
    answer.points.assign(count, {kUnanswered, kUnanswered, kUnanswered});
    answer.directions.assign(count, {kUnanswered, kUnanswered, kUnanswered});
    std::vector<uint32_t> faceIDs(count, kKivNoFaceID);
    std::vector<KivMeshConstraintsData*> walk = records;

    RenderOptions request = options;
    request.faceStyle = kProjectScreenCoordsStyle;
    request.passes = 1;
    // A tile as long as the longer side keeps the picture in one tile: 800 by 600 gives 800.
    request.hostTile = std::max(options.width, options.height);
    // The caller's adjustment runs first, so it cannot replace the pointers of this request.
    request.adjustRecord = [&, adjust = options.adjustRecord](RenderRecord& record) {
        if (adjust) adjust(record);
        PointRecordAtRequest(record, answer, faceIDs, node, walk);
    };
    const RenderOutcome outcome = RenderFrame(layer, scene, textures, request);
    // Runs after a failed render too, because faceIDs and walk end with this function.
    ClearRequest(layer.Record());
    answer.succeeded = outcome.succeeded;
    answer.error = outcome.error;
    answer.engineResult = outcome.engineResult;
    return answer;
}

}  // namespace marvane_host
