#include "engine/gl/renderer/KivGLRenderer.h"

#include "engine/rendercore/source/camera/TulCamera.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"

void KivGLRenderer::BindEngineInfo(const boost::shared_ptr<TulCamera>& camera,
                                   RenderState* renderState,
                                   const KivHardwareSupportFlags* supports) {
    fCamera = camera;
    fRenderState = renderState;
    fHardwareSupportFlags = supports;
}

void KivGLRenderer::BindCrossSectionInputs(KivCrossSection* crossSection,
                                           const KivBoundingBox* renderStateBox,
                                           const KivBoundingBox* sceneBox) {
    fCrossSection = crossSection;
    fRenderStateBoundingBox = renderStateBox;
    fSceneBoundingBox = sceneBox;
}

void KivGLRenderer::UpdateClipPlane(int& error) {
    error = 0;
    if (fRenderState == nullptr || fRenderState->lightingEffectsToolActive != 0) return;
    if (fCrossSection == nullptr || fRenderStateBoundingBox == nullptr ||
        fSceneBoundingBox == nullptr || KivBadCrossectionData(*fCrossSection))
        return;
    fClipPlane.CalculateClippingPlaneEquation(fCrossSection, fRenderStateBoundingBox,
                                              fSceneBoundingBox);
    fClipPlane.fOutlineOutOfDate = true;
    // A switched cross section also refreshes the GPU cache, which the GL paths bind.
    fClipPlane.fEnabled = fCrossSection->on != 0;
}
