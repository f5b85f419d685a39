// The GL state a render mode needs before a pass draws: fill or wireframe, line width, base
// colour, colour writes, depth test, blending, face culling, and the one shader of the
// styles that draw every material alike. All state goes through the GL state cache.
//
// Front-face culling is the normal side here; a reversed culling side (mirrored drawing)
// culls back faces instead.

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "state/source/RenderState.h"

namespace {

void CullNormally() {
    if (StReverseCullingSide::CullingSideReversed())
        RCONTEXT()->EnableBackFaceCull();
    else
        RCONTEXT()->EnableFrontFaceCull();
}

void CullReversed() {
    if (StReverseCullingSide::CullingSideReversed())
        RCONTEXT()->EnableFrontFaceCull();
    else
        RCONTEXT()->EnableBackFaceCull();
}

bool IsInternalPrimaryStyle(const KivRenderSettings& settings) {
    return settings.faceStyle == KivRenderStyle::FaceIDs ||
           (settings.faceStyle == KivRenderStyle::UnlitTexture &&
            settings.unlitTextureVisible == 0);
}

}  // namespace

void KivGLRenderer::SetGLFaceCulling(const KivMaterial* material) {
    if (!GLUsable()) return;
    RCONTEXT()->DisableFaceCull();
    if (fRenderMode.fStyle == KivRenderStyle::ShadowBuffer) return;
    const bool wantCull =
        (material != nullptr && material->twoSided == 0) || fRenderMode.fCullFaces;
    if (wantCull) {
        if (fCanvasState != nullptr && fCanvasState->overlayLayer != 0)
            RCONTEXT()->DisableFaceCull();
        else
            CullNormally();
    }
    // A reverse-projection pass paints both sides.
    if (fBound.fInternalMode && fView.fRenderState != nullptr &&
        !IsInternalPrimaryStyle(fView.fRenderState->settings))
        RCONTEXT()->DisableFaceCull();
    if (fWidgetShading.nearSidePass) CullNormally();
    if (fWidgetShading.farSidePass) CullReversed();
    KIV_CHECK_GL();
}

void KivGLRenderer::SetFillAndDepthMode() {
    if (!fRenderMode.fSingleMode) return;
    SetGLFaceCulling(nullptr);
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    SetRasterizationForModeKind(c);
    KIV_CHECK_GL();
    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    const bool cameraView = !InTextureSpace();
    SetShaderForModeStyle(c, cameraView);
    RCONTEXT()->EnableDepthTest();
    if (!cameraView && (fRenderMode.fKind == KivRenderModeKind::Edges ||
                        fRenderMode.fStyle == KivRenderStyle::FaceIDs)) {
        if (fRenderMode.fKind == KivRenderModeKind::Edges &&
            fRenderMode.fStyle == KivRenderStyle::Wireframe && c[3] < 1.0f)
            RCONTEXT()->AlphaBlend();
        else
            RCONTEXT()->DisableBlending();
        RCONTEXT()->DisableDepthTest();
    }
    KIV_CHECK_GL();
}

void KivGLRenderer::SetRasterizationForModeKind(float (&colour)[4]) {
    const float edgeOpacity = fCanvasState != nullptr ? fCanvasState->wireframeEdgeOpacity : 0.0f;
    switch (fRenderMode.fKind) {
        case KivRenderModeKind::Faces:
            RCONTEXT()->SetTriangleRasterizationToFill();
            std::copy_n(fRenderMode.fColor, 4, colour);
            writelog(">>>> Setting up Filling for <<SOLID TRIANGLE>> mode.\n");
            break;
        case KivRenderModeKind::Edges: {
            RCONTEXT()->SetTriangleRasterizationToWireframe();
            SetLineWidthForWireframeRendering();
            std::copy_n(fRenderMode.fColor, 4, colour);
            if (edgeOpacity < 1.0f && fRenderMode.fStyle == KivRenderStyle::Wireframe)
                colour[3] = edgeOpacity;
            writelog(">>>> Setting up Filling for <<WIREFRAME>> mode.\n");
            if (fEngine != nullptr) fEngine->ZeroGLState();
            SetDefaultBlendModeForMarvaneDocumentRendering();
            break;
        }
        case KivRenderModeKind::Vertices:
            RCONTEXT()->SetTriangleRasterizationToFill();
            std::copy_n(fRenderMode.fColor, 3, colour);
            break;
        default:
            break;
    }
}

void KivGLRenderer::SetShaderForModeStyle(const float (&colour)[4], bool cameraView) {
    switch (fRenderMode.fStyle) {
        case KivRenderStyle::ConstantColor:
        case KivRenderStyle::Wireframe:
            ActivateConstantColorShader(colour);
            SetDefaultBlendModeForMarvaneDocumentRendering();
            break;
        case KivRenderStyle::Depth:
        case KivRenderStyle::DepthNoColor:
            RCONTEXT()->DisableColorWriteMask();
            break;
        case KivRenderStyle::Normals:
            SetRenderNormalsShader(cameraView);
            break;
        case KivRenderStyle::NoPolygonOffset:
            // Culls the normal side whatever the culling side says.
            if (fRenderMode.fCullFaces) RCONTEXT()->EnableFrontFaceCull();
            break;
        case KivRenderStyle::RaytraceOverlay: {
            const float a =
                (fRenderAnalysisFlags & kKivAnalysisKeepsTransparency) != 0 ? 1.0f : 0.0f;
            const float black[4] = {0.0f, 0.0f, 0.0f, a};
            ActivateConstantColorShader(black);
            RCONTEXT()->DisableBlending();
            break;
        }
        default:
            break;
    }
}

void KivGLRenderer::SetRenderNormalsShader(bool cameraView) {
    if (fView.fCacher != nullptr) fView.fCacher->ActivateRenderNormalsShader();
    KivGLShaderCacher* shaders = fView.fCacher != nullptr ? fView.fCacher->ShaderCacher() : nullptr;
    const auto normals = shaders != nullptr ? shaders->GetRenderNormalsShader().lock()
                                            : boost::shared_ptr<KivCgSurfaceShader>();
    if (normals) {
        normals->PassCurrentOpenGLMatrices();
        normals->PassCameraSpecificMatrices(fView.fCamera, fReflection.fExtraCameraMatrix, nullptr,
                                            nullptr);
        normals->PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
        static constexpr float kNoPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        normals->PassClippingPlane(fCrossSectionInputs.fClipPlane.fEnabled && cameraView
                                       ? fCrossSectionInputs.fClipPlane.fEyeSpaceEquation
                                       : kNoPlane,
                                   nullptr);
    }
    SetDefaultBlendModeForMarvaneDocumentRendering();
    if (fView.fRenderState != nullptr &&
        fView.fRenderState->settings.textureSpaceMode == KivTextureSpaceMode::TextureSpace &&
        fRenderMode.fKind == KivRenderModeKind::Faces)
        RCONTEXT()->DisableBlending();
    if (fRenderMode.fCullFaces) RCONTEXT()->EnableFrontFaceCull();
}

void KivGLRenderer::ActivateSingleShaderIfNeeded() {
    KivActivateDefaultShader();
    const uint64_t style = fRenderMode.fStyle;
    if (style == KivRenderStyle::ConstantColor) {
        ActivateConstantColorShader(fRenderMode.fColor);
        UpdateConstantColorShaderMatricesIfNeeded();
    } else if (style == KivRenderStyle::Depth || style == KivRenderStyle::DepthNoColor) {
        RCONTEXT()->EnableColorWriteMask();
        writelog("ACTIVATING SPECIAL DEPTH SHADER!\n");
        if (fView.fCacher != nullptr) fView.fCacher->ActivateDepthShader();
        KivGLShaderCacher* shaders =
            fView.fCacher != nullptr ? fView.fCacher->ShaderCacher() : nullptr;
        if (const auto depth = shaders != nullptr ? shaders->GetDepthShader().lock() : nullptr) {
            depth->CacheCgParameterHandlers();
            depth->PassCurrentOpenGLMatrices();
            depth->PassCameraSpecificMatrices(fView.fCamera, fReflection.fExtraCameraMatrix,
                                              nullptr, nullptr);
            depth->PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
            static constexpr float kNoPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            depth->PassClippingPlane(fCrossSectionInputs.fClipPlane.fEnabled && !InTextureSpace()
                                         ? fCrossSectionInputs.fClipPlane.fEyeSpaceEquation
                                         : kNoPlane,
                                     nullptr);
        }
    }
    if (style == KivRenderStyle::DepthNoColor)
        RCONTEXT()->DisableColorWriteMask();
    else if (style == KivRenderStyle::Depth)
        RCONTEXT()->EnableColorWriteMask();
    KIV_CHECK_GL();
}
