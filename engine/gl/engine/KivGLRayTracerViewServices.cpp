/*
 * Answers the ray tracer bridge's requests by passing each one to the widget layer and copying the
 * results back into the bridge's own types. No call leaves state in the object; what links them is
 * the projection that the caller holds, which has to be filled before a billboard can be computed
 * from it.
 */
#include "engine/gl/engine/KivGLRayTracerViewServices.h"

#include <algorithm>

#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"
#include "ui/source/widgets/KivXMLDocProvider.h"
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

static_assert(kKivRayTracerRepairTypeCount == kKivMeshRepairTypeCount);
static_assert(kKivRayTracerViewportWidth == kKivViewportWidth);

namespace {

constexpr const char* kMeshRepairDocument = "oncanvascontrols.xml";

}  // namespace

void KivGLRayTracerViewServices::FillProjection(KivRayTracerViewProjection& projection,
                                                const RenderState* state, KivScene* scene,
                                                const RenderDrawBuffer* buffer) const {
    // The fill leaves the matrices alone for a degenerate canvas, so it starts from the
    // caller's.
    KivOverlayProjectionState full;
    full.fProjectionViewMatrix = projection.projectionView;
    full.fInverseProjectionViewMatrix = projection.inverseProjectionView;
    full.fInverseViewMatrix = projection.inverseView;
    // std::copy is bounded by its source alone, so this copy and the one back at the end need both
    // viewport arrays to be equally long.
    std::copy(std::begin(projection.viewport), std::end(projection.viewport), full.fViewport);
    full.FillWithCurrentProjectionState(state, scene, buffer);
    projection.projectionView = full.fProjectionViewMatrix;
    projection.inverseProjectionView = full.fInverseProjectionViewMatrix;
    projection.inverseView = full.fInverseViewMatrix;
    std::copy(std::begin(full.fViewport), std::end(full.fViewport), projection.viewport);
}

bool KivGLRayTracerViewServices::UnitSquareBillboardAtPoint(
    gml::Matrix4f& out, const gml::Vector4f& point, const KivRayTracerViewProjection& projection,
    float pixels) const {
    return CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        out, point, projection.projectionView, projection.inverseProjectionView,
        projection.viewport, pixels);
}

bool KivGLRayTracerViewServices::LoadMeshRepairColours(KivRayTracerRepairColours& colours,
                                                       KivResourceProviderCallback provider) const {
    try {
        // The scheme is given a pointer to documents, so documents is declared first and destroyed
        // last.
        KivXMLDocProvider documents(provider);
        MeshRepairTypeColorScheme scheme(&documents);
        scheme.LoadScheme(kMeshRepairDocument);
        // Assigned only once the load has returned, so a load that throws leaves the caller's
        // colours as they were.
        colours = scheme.GetColors();
        return true;
    } catch (...) {
        // Any exception ends here as false; the caller gets no reason.
        return false;
    }
}

const KivIRayTracerViewServices& KivRayTracerViewServices() {
    // Built on the first call; later calls return the same object.
    static const KivGLRayTracerViewServices services;
    return services;
}
