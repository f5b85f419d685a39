// The kernels the master renderer executes itself: the scene image (kind standard), the
// lenticular composite (kind alioscopy) and the sketch pattern image (kind image).

#include <GL/glew.h>

#include <boost/make_shared.hpp>

#include <optional>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassParameters.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

// Keys by which the kernels below look up their actual parameters. Each lookup also checks the
// parameter's type before its value is read, so a parameter with the right name but another type
// is treated as if it were absent.
constexpr char kOffsetKey[] = "normalized_horizontal_offset";
constexpr char kSettingsKey[] = "marvane_render_settings";
constexpr char kAlioscopyViewKey[] = "view1";

// The styles that are themselves drawn through a graph.
bool IsGraphStyle(uint64_t style) {
    // Used by RenderSingleImage to decide whether the primary face style has to be swapped for
    // Smooth while the scene is drawn.
    return style == KivFaceStyle::Sketch || style == KivFaceStyle::Cartoon;
}

// The scene renderer's shadow-catcher switch, on for the guard's life.
class ScopedShadowCatcherSwitch {
  public:
    // The engine must not be null, since both constructor and destructor call it unchecked. The
    // destructor sets the switch to false rather than to its earlier value, so these guards must
    // not be nested: the inner one would turn the switch off for the rest of the outer one's life.
    explicit ScopedShadowCatcherSwitch(KivIMultiPassEngine* engine) : mEngine(engine) {
        mEngine->SetMultiPassShadowCatcherSwitch(true);
    }
    ~ScopedShadowCatcherSwitch() { mEngine->SetMultiPassShadowCatcherSwitch(false); }
    ScopedShadowCatcherSwitch(const ScopedShadowCatcherSwitch&) = delete;
    ScopedShadowCatcherSwitch& operator=(const ScopedShadowCatcherSwitch&) = delete;

  private:
    KivIMultiPassEngine* mEngine;
};

}  // namespace

// Settles which render settings are in force, then leaves the drawing to RenderSingleStereoImage.
// That method fetches the primary settings again through GetRenderSettings, so changing them in
// place here is how a kernel's own settings reach the draw. The offset stays 0 when its parameter
// is missing or is not a float.
void KivMasterRenderer::RenderSingleImage(const KivActualParameterList& parameters) {
    float offset = 0.0f;
    const KivActualParameter* offsetParameter = FindActualParameter(parameters, kOffsetKey);
    if (offsetParameter != nullptr && offsetParameter->type == kKivMPFloat)
        offset = offsetParameter->value.f;
    writeXMLlog("\tRendering: RENDERING IMAGE WITH HORIZONTAL OFFSET %f\n",
                static_cast<double>(offset));
    KivRenderSettings* primary = GetRenderSettings();
    // With no primary settings there is nothing to replace, but the call is still made:
    // RenderSingleStereoImage finds the same null and records the failure for the pass.
    if (primary == nullptr) {
        RenderSingleStereoImage(offset);
        return;
    }
    const KivActualParameter* own = FindActualParameter(parameters, kSettingsKey);
    if (own != nullptr && own->type == kKivMPRenderSettings && own->value.settings != nullptr) {
        // The replacement has to live until the draw returns, which is why the call sits in the
        // same block and is followed by its own return.
        const KivScopedValue<KivRenderSettings> replaced(*primary, *own->value.settings);
        RenderSingleStereoImage(offset);
        return;
    }
    // A graph style left in force would make the scene view enter the graph again: inside
    // a graph the scene is drawn plain.
    std::optional<KivScopedValue<uint64_t>> plain;
    // The optional is declared outside the if so that the replaced style lasts through the draw
    // below. A guard declared inside the if would end before the scene is rendered.
    if (IsGraphStyle(primary->faceStyle)) plain.emplace(primary->faceStyle, KivFaceStyle::Smooth);
    RenderSingleStereoImage(offset);
}

// Builds an eye camera from the engine's centre camera and renders the scene through it into
// whatever target is bound. No exception leaves this method: each one is caught, logged and noted
// as kKivErrOutOfMemory, while an error code returned by the render call is noted as it is.
// NoteKernelFailure keeps the first code of the pass, so a later failure does not overwrite an
// earlier one.
void KivMasterRenderer::RenderSingleStereoImage(float offset) {
    writeXMLlog("\tRENDERING: RenderSingleStereoImage with offset %f\n",
                static_cast<double>(offset));
    try {
        const boost::shared_ptr<TulCamera> centre =
            fEngine != nullptr ? fEngine->MultiPassCenterCamera() : nullptr;
        const KivRenderSettings* primary = GetRenderSettings();
        // This check also covers a null engine, because centre is then null. The fEngine calls
        // below rely on it.
        if (centre == nullptr || primary == nullptr) throw kKivErrOutOfMemory;
        const boost::shared_ptr<TulCamera> camera = boost::make_shared<TulCamera>();
        centre->CreateEyeCameraForStereo(camera, offset, primary->stereoConvergence,
                                         primary->stereoSeparation,
                                         primary->stereoType == KivStereoType::RedBlue, 1.0f);
        // The scene is drawn through the window around the tile, inside the whole view.
        camera->SetViewParameters(&fDrawBuffer, true, 0, false, false, nullptr);
        camera->AdjustTileRect(fWindow);
        camera->AdjustBase3DLayerSize(KivVPoint{fDrawBuffer.imageHeight, fDrawBuffer.imageWidth});
        writeXMLlog("\tRENDERING: fKivEngine->RenderCameraView(err, currentCamera, NULL)\n");
        int err = 0;
        // Unlit texture rendering goes without the catcher switch even when the engine asks for
        // it. In the other branch the guard's scope ends right after the render call, also when
        // that call throws.
        if (fEngine->MultiPassNeedsInvisibleShadowCatchers() &&
            primary->faceStyle != KivFaceStyle::UnlitTexture) {
            const ScopedShadowCatcherSwitch catchers(fEngine);
            fEngine->MultiPassRenderCameraView(err, camera);
        } else {
            fEngine->MultiPassRenderCameraView(err, camera);
        }
        writeXMLlog("\tRENDERING: Done!\n");
        // The evaluation goes on, but the pass reports the failed image.
        if (err != 0) NoteKernelFailure(err);
    } catch (...) {
        writeXMLlog("ERROR:!\n");
        NoteKernelFailure(kKivErrOutOfMemory);
    }
}

// Hands the texture of an earlier kernel's result to the engine's mixer, which gets the record's
// destination to work with. A missing or unusable view is logged and ends the method without
// noting a pass failure.
void KivMasterRenderer::ComposeAlioscopyImage(const KivActualParameterList& parameters) {
    const KivActualParameter* view = FindActualParameter(parameters, kAlioscopyViewKey);
    const char kMissing[] =
        "ERROR: Could not find a necessary parameter 'view1' for this kernel!\n";
    if (view == nullptr || view->type != kKivMPKernelResult) {
        writeXMLlog(kMissing);
        return;
    }
    const uint32_t texture = view->value.result.texture;
    // The sentinel is compared first, so glIsTexture is asked only about names that a kernel has
    // really filled in.
    if (texture == kKivMPNoGLName || glIsTexture(texture) != GL_TRUE) {
        writeXMLlog(
            "ERROR: BAD TEXTURE ID (%d) Parsed from actual parameter vector (paramName = %s)!\n",
            static_cast<int>(texture), kAlioscopyViewKey);
        writeXMLlog(kMissing);
        return;
    }
    writeXMLlog("EVALUATING ALIOSCOPY! FOUND TEXTURE ID %d!\n", static_cast<int>(texture));
    const RenderRecord* record = fEngine != nullptr ? fEngine->MultiPassRenderRecord() : nullptr;
    if (record != nullptr) fEngine->MultiPassRenderAlioscopyMixer(texture, &record->destination);
    writeXMLlog("EVALUATING ALIOSCOPY DONE!\n");
}

// Fills the current viewport with the engine's sketch pattern, or with opaque blue when there is
// no engine or no valid pattern texture.
void KivMasterRenderer::RenderMarvaneIBLTexture() {
    const uint32_t pattern =
        fEngine != nullptr ? fEngine->MultiPassSketchPatternTexture() : kKivMPNoGLName;
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    const bool textured = pattern != kKivMPNoGLName && glIsTexture(pattern) == GL_TRUE;
    if (textured) {
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        KivEnableTextureForDefaultShader(pattern);
        RCONTEXT()->TextureUnit()->Bind2DTexture(static_cast<int32_t>(pattern));
    } else {
        KivDisableTextureForDefaultShader();
        KivSetConstantColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    }
    KIV_CHECK_GL();
    const StSavedMatrices matrices;
    // With both matrices at identity the quad's corners, from -1 to 1, are already clip
    // coordinates, so the quad covers exactly the viewport the caller has set.
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    // The default program takes the matrices when it is made current.
    KivActivateDefaultShader();
    KivGLQuad quad;
    quad.SetVertices(gml::Vector4f(-1.0f, 1.0f, 0.0f, 1.0f),
                     gml::Vector4f(-1.0f, -1.0f, 0.0f, 1.0f),
                     gml::Vector4f(1.0f, -1.0f, 0.0f, 1.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f));
    // The texture's v runs against the vertical axis: the top left corner (-1, 1) gets (0, 0) and
    // the bottom left corner (-1, -1) gets (0, 1). The pattern's first row therefore lands at the
    // top of the viewport.
    quad.SetTextureCoordinates(
        gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f), gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f),
        gml::Vector4f(1.0f, 1.0f, 0.0f, 0.0f), gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    quad.PushOntoGPU();
    quad.Draw();
    // The quad is local to this call, so its GPU resources are released here, after the draw that
    // uses them.
    quad.ReleaseGPUResources();
    RCONTEXT()->TextureUnit()->Bind2DTexture(0);
    KivDisableTextureForDefaultShader();
    KIV_CHECK_GL();
}
