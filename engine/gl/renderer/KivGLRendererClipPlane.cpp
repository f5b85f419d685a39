/*
 * Keeps the cross section's clip plane ready for shading and draws its visible decorations.
 * ActivateClipPlane updates the plane's eye-space equation, which the surface shaders receive
 * later, while DrawClipPlaneAvatar draws the plane itself and, on request, the outline where it
 * cuts the main scene's meshes. The work goes through the shared fCrossSectionInputs.fClipPlane,
 * guided by the render state's cross-section record.
 */
#include "engine/gl/renderer/KivGLRenderer.h"

#include <cmath>

#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "scene/source/KivEngineScenes.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

// The registered scene whose meshes the intersection outline cuts.
constexpr const char* kMainSceneName = "MainScene";

// Face-ID frames and the unlit-texture style of the host's internal passes draw an image of
// the scene for the host's own use, without the cross section's decorations.
bool DrawsInternalImage(const KivRenderSettings& settings) {
    return settings.faceStyle == KivFaceStyle::FaceIDs ||
           (settings.faceStyle == KivFaceStyle::UnlitTexture && settings.unlitTextureVisible == 0);
}

}  // namespace

void KivGLRenderer::ActivateClipPlane(const float (*modelview)[4][4], bool) {
    // While the section itself is rendered, the equation stays as it was.
    if (!GLUsable() || fBound.fSectionRenderFlag) return;
    fCrossSectionInputs.fClipPlane.glUpdateEyeSpaceEquation(modelview);
}

void KivGLRenderer::DrawClipPlaneAvatar(bool, bool withOutline, bool squareRootOpacity) {
    if (!GLUsable() || fView.fRenderState == nullptr) return;
    const KivRenderSettings& settings = fView.fRenderState->settings;
    if (DrawsInternalImage(settings)) return;
    if (settings.textureSpaceMode != KivTextureSpaceMode::CameraView) return;
    const KivCrossSection& record = fView.fRenderState->crossSection;
    if (record.on == 0) return;

    // Both the plane and the outline depend on these matrices; DrawClipPlaneIntersection does not
    // set them itself.
    SetGLMatrices();
    if (record.showAvatar != 0) {
        const float rgb[3] = {record.avatarColor.red, record.avatarColor.green,
                              record.avatarColor.blue};
        // The root raises partial opacities and leaves 0 and 1 alone: 0.25 becomes 0.5.
        const float opacity =
            squareRootOpacity ? std::sqrt(record.avatarOpacity) : record.avatarOpacity;
        fCrossSectionInputs.fClipPlane.glDrawClipPlaneAvatar(
            rgb, opacity, (fRenderAnalysisFlags & kKivAnalysisKeepsTransparency) != 0);
    }
    if (withOutline) DrawClipPlaneIntersection();
}

void KivGLRenderer::DrawClipPlaneIntersection() {
    if (fView.fRenderState == nullptr) return;
    const KivCrossSection& record = fView.fRenderState->crossSection;
    // Repeats the on check, so the outline does not depend on its caller having made it.
    if (record.on == 0 || record.showOutline == 0) return;
    const boost::shared_ptr<TulISceneDataSource> scene = GetEngineScene(kMainSceneName);
    // An unregistered scene reaches the draw call as a null mesh list.
    const boost::shared_ptr<const TulITransformedMeshDataSourceList> meshes =
        scene ? scene->SceneGeometries() : nullptr;
    const float rgb[3] = {record.outlineColor.red, record.outlineColor.green,
                          record.outlineColor.blue};
    fCrossSectionInputs.fClipPlane.glDrawClipPlaneIntersection(
        meshes.get(), rgb, fView.fRenderState->settings.edgeWidth);
}
