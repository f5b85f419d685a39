// The scene renderer's texture-space mode: the projection of texture space onto the output
// and the hand-over of whole UV frames to the UV renderer.

#include <GL/glew.h>

#include "base/math/KivProjections.h"
#include "engine/gl/renderer/KivAcceleratedUVRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/KivCanvasRotationData.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

// The face styles that the UV renderer draws itself.
bool UVRendererDrawsStyle(const KivRenderSettings& s) {
    // Wireframe edges qualify a scene whatever its face style, but only while edges are switched
    // on; the edge style alone decides nothing.
    const uint64_t style = s.faceStyle;
    return style == KivFaceStyle::UnlitTexture || style == KivFaceStyle::FaceIDs ||
           style == KivFaceStyle::Normals ||
           (s.edgesOn != 0 && s.edgeStyle == KivEdgeStyle::Wireframe);
}

}  // namespace

// Without a tiled camera the projection spans the whole texture square, 0 to 1 on both axes. A
// tiled camera narrows it to the part under its tile, so tiles rendered one by one join up. On a
// screen of 1000 by 800, a tile with columns 0 to 500 and rows 0 to 400 gets s from 0 to 0.5 and t
// from 0.5 to 1, the upper left quarter.
bool KivAcceleratedUVRenderer::GetUVProjectionMatrix(const KivGLRenderer& renderer,
                                                     gml::Matrix4f& out) {
    out = gml::Matrix4f::Identity();
    const TulCamera* camera = renderer.GetGLCamera().get();
    // Both screen sizes must be positive because the tile's edges are divided by them below;
    // otherwise the full square is used.
    if (camera != nullptr && camera->IsTiled() && camera->GetScreenWidth() > 0 &&
        camera->GetScreenHeight() > 0) {
        // GetCameraTileRect hands the tile's bottom in top and its top in bottom.
        KivVRect r{};
        camera->GetCameraTileRect(r);
        const float w = float(camera->GetScreenWidth()), h = float(camera->GetScreenHeight());
        const float tileTop = float(r.bottom), tileBottom = float(r.top);
        // Pixel rows run down while t runs up, hence the subtraction from 1: the tile's lower edge
        // becomes the smaller t.
        return KivGenerateProjectionMatrixSSE(out, float(r.left) / w, float(r.right) / w,
                                              1.0f - tileBottom / h, 1.0f - tileTop / h, -1.0f,
                                              1.0f, true);
    }
    return KivGenerateProjectionMatrixSSE(out, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f, true);
}

// Must not be called with the same matrix as out and modelview, since out is overwritten before
// modelview is read. No render state or a zero angle counts as success and yields the identity.
bool KivAcceleratedUVRenderer::GetUVProjectionCanvasRotationMatrix(const KivGLRenderer& renderer,
                                                                   gml::Matrix4f& out,
                                                                   const gml::Matrix4f& modelview) {
    out = gml::Matrix4f::Identity();
    const RenderState* state = renderer.GetRenderStatePtr();
    if (state == nullptr || state->canvasRotationAngle == 0.0f) return true;
    KivCanvasRotationData data;
    data.viewportWidth = float(state->canvasRect.right - state->canvasRect.left);
    data.viewportHeight = float(state->canvasRect.bottom - state->canvasRect.top);
    data.angle = state->canvasRotationAngle;
    data.hostValue1 = state->canvasRotationValues[0];
    data.hostValue2 = state->canvasRotationValues[1];
    gml::Matrix4f computed;
    const bool ok =
        CalculateModelviewRotationMatrixFromCanvasRotationData(computed, modelview, data);
    // The computed matrix is handed over even when the calculation reports failure, so only the
    // return value tells whether it can be used.
    out = computed;
    return ok;
}

// Leaves the depth test disabled on return, so a caller that needs it must enable it again. When
// GL is not usable it returns with err at 0 and no matrix loaded.
void KivAcceleratedUVRenderer::SetUVProjection(KivGLRenderer& renderer, int& err) {
    err = 0;
    if (!renderer.GLUsable()) return;
    KivRViewportState viewport;
    viewport.Read();
    RCONTEXT()->DisableDepthTest();
    const RenderState* state = renderer.GetRenderStatePtr();
    // With a texture-to-canvas matrix the projection works in viewport pixels, and that matrix
    // places texture space among them: in a viewport of 800 by 600, the position (400, 300) lands
    // in the centre.
    if (state != nullptr && state->textureToCanvas != nullptr) {
        gml::Matrix4f ortho;
        KivGenerateProjectionMatrixSSE(ortho, 0.0f, float(viewport.width), 0.0f,
                                       float(viewport.height), -1.0f, 1.0f, true);
        KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, ortho);
        KivLoadLegacyKivMatrixAsGL(kKivModelviewMatrixMode, *state->textureToCanvas);
        return;
    }
    gml::Matrix4f projection;
    GetUVProjectionMatrix(renderer, projection);
    KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, projection);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
}

// True means that the frame was handed to the UV renderer, even if err reports a failure; false
// leaves the drawing to the caller, with err untouched.
bool KivAcceleratedUVRenderer::RenderSceneInUVModeIfNeeded(KivGLRenderer& renderer, int& err) {
    RenderState* state = renderer.GetRenderStatePtr();
    if (state == nullptr || state->settings.textureSpaceMode != KivTextureSpaceMode::TextureSpace)
        return false;
    // The mode is switched to faces before the style test, so a scene in texture-space mode keeps
    // this change even when false is returned below.
    KivRenderMode& mode = renderer.CurrentRenderMode();
    mode.fKind = KivRenderModeKind::Faces;
    mode.fStyle = state->settings.faceStyle;
    if (!UVRendererDrawsStyle(state->settings) || renderer.fDrawBuffer == nullptr) return false;
    SwitchSoftwareRenderingMode(state->rayTraceOnly != 0);
    SetTargetDrawBuffer(renderer.fDrawBuffer);
    gml::Matrix4f projection;
    GetUVProjectionMatrix(renderer, projection);
    SetUVProjectionMatrix(&projection);
    // Resets the projection on every way out, exceptions included. It is declared after the matrix
    // and so destroyed before it, which means the UV renderer is never left with a pointer to a
    // dead local.
    struct ClearProjection {
        KivAcceleratedUVRenderer& uv;
        ~ClearProjection() { uv.SetUVProjectionMatrix(nullptr); }
    } clear{*this};
    AcceleratedRenderUVFaces(err);
    return true;
}
