/*
 * Answers the render core's callbacks while cached geometry is drawn, turning them into calls on
 * the GL scene renderer. It keeps nothing but the renderer pointer: the style is read from the
 * current render mode at the time of the call, and the per-mesh values go into the renderer's mesh
 * record.
 */
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"

#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "opengl_core/KivGLErrors.h"

void KivGLMarvaneMaterialSwitcher::InitializeShadingState() {
    fRenderer->SetFillAndDepthMode();
    fRenderer->ActivateSingleShaderIfNeeded();
    // The face-ID shader is activated after the general one so that it is the one left current,
    // and its matrices are updated once it is.
    if (fRenderer->CurrentRenderMode().fStyle == KivRenderStyle::FaceIDs) {
        fRenderer->ActivateMainFaceIDShader();
        fRenderer->UpdateMainFaceIDShaderMatricesIfNeeded();
    }
}

bool KivGLMarvaneMaterialSwitcher::SwitchMaterial(int materialID) {
    // This style returns before the transparency test, so transparent groups are drawn at once
    // here.
    if (fRenderer->CurrentRenderMode().fStyle == KivRenderStyle::Normals) {
        fRenderer->SwitchMaterialForRenderNormals(materialID);
        KIV_CHECK_GL();
        return true;
    }
    // A material without a cached record counts as opaque and is not deferred.
    const KivGLCachedMaterial* cached = fRenderer->CachedMaterialRecord(materialID);
    if (cached != nullptr && cached->fHasTransparency &&
        fRenderer->CurrentTransparencyHandlingMode() == kKivSortedTransparency)
        return false;
    fRenderer->SwitchMaterial(materialID);
    return true;
}

void KivGLMarvaneMaterialSwitcher::SwitchMesh(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) {
    const TulIGeometryDataSource* geometry = mesh ? mesh->mGeometry.get() : nullptr;
    // The values are reset so that those of the previous mesh do not carry over.
    if (geometry == nullptr) {
        fRenderer->fMesh.fMeshHasVertexColors = false;
        fRenderer->fMesh.fMeshShadowOpacity = 0.0f;
        fRenderer->fMesh.fMeshMaskWeight = 0.0f;
        return;
    }
    const unsigned mask = geometry->GetNodeVisibilityMask();
    fRenderer->fMesh.fMeshHasVertexColors = geometry->GetColorPtr() != nullptr;
    fRenderer->fMesh.fMeshShadowOpacity =
        (mask & TulNodeVisibility::CastsShadows) != 0 ? geometry->GetShadowOpacity() : 0.0f;
    fRenderer->fMesh.fMeshMaskWeight =
        (mask & TulNodeVisibility::ReceivesShadows) != 0 ? 1.0f : 0.0f;
}

bool KivGLMarvaneMaterialSwitcher::IsMaterialSwitchNeeded() const {
    return fRenderer->CurrentRenderMode().fStyle != KivRenderStyle::ConstantColor;
}

bool KivGLMarvaneMaterialSwitcher::IsFlatShadingMode() const {
    return fRenderer->CurrentRenderMode().fStyle == KivRenderStyle::Flat;
}
