// The image interpolator's GPU blend of its two source views: the views' GL textures mixed
// by the custom kernel "stereo_f.glsl" into a render target of the first view's size.

#include <GL/glew.h>

#include <cstdio>

#include "base/source/KivLog.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLQuad.h"

namespace {

constexpr int32_t kNoFramebuffer = static_cast<int32_t>(kKivMPNoGLName);

// A view's texture as a kernel result covering the whole view.
KivActualParameter ViewTexture(const char* key, const KivIISourceImage& view) {
    KivActualParameter p;
    std::snprintf(p.key, sizeof p.key, "%s", key);
    p.type = kKivMPKernelResult;
    p.value.result.texture = static_cast<uint32_t>(view.fTexture);
    p.value.result.area = KivVRect{0, 0, view.Height(), view.Width()};
    return p;
}

}  // namespace

bool KivImageInterpolator::PrepareGPURenderTargets() {
    if (RCONTEXT()->CheckGLErrorWarn()) return false;
    KivMasterRenderer* master = fMasterSource ? fMasterSource() : nullptr;
    if (master == nullptr || fSourceSequence.empty()) return false;
    const KivIISourceImage& first = fSourceSequence.front();
    try {
        if (fBlendFramebuffer == kNoFramebuffer)
            fBlendFramebuffer = RCONTEXT()->GenerateNewRenderTargetID();
        if (fBlendFramebuffer == kNoFramebuffer) throw kKivGLErrorThrown;
        // A target of an earlier sequence's size is made again.
        if (fBlendTarget.width != first.Width() || fBlendTarget.height != first.Height())
            fBlendTarget.ReleaseGPUResources();
        fBlendTarget.precision = kKivMPUnsignedByte;
        fBlendTarget.width = first.Width();
        fBlendTarget.height = first.Height();
        fBlendTarget.slots = 1;
        master->PrepareRenderTarget(&fBlendTarget, static_cast<unsigned>(fBlendFramebuffer));
    } catch (...) {
        writelog("ERROR!!!!!!: Buffer initialization or buffer clearing threw! Bailing out...\n");
        return false;
    }
    return true;
}

bool KivImageInterpolator::PrepareGPUShaders(float offset) {
    KivMasterRenderer* master = fMasterSource ? fMasterSource() : nullptr;
    // Fetched at every use: the engine may have made a new one since the last.
    fBlendKernel.master = master;
    if (master == nullptr || fSourceSequence.size() != 2) return false;
    // The views are drawn from their textures: upload those that have none.
    for (KivIISourceImage& view : fSourceSequence)
        if (view.fTexture == KivIISourceImage::kNoTexture &&
            (view.BitsPerChannel() != 8 || !view.PushToTheGPU()))
            return false;
    if (!master->PrepareCustomGLSLShader(&fBlendKernel)) return false;
    fBlendKernel.shaderParameters.clear();
    fBlendKernel.nextTextureUnit = 0;
    const char* const names[2] = {"tex0", "tex1"};
    for (int i = 0; i < 2; ++i) {
        KivActualShaderParameter p;
        if (!fBlendKernel.QueryParameterHandle(names[i], &p)) return false;
        p.value = ViewTexture(names[i], fSourceSequence[static_cast<size_t>(i)]);
        if (!fBlendKernel.AddActualShaderParameter(p)) return false;
    }
    KivActualShaderParameter mix;
    if (fBlendKernel.QueryParameterHandle("offset", &mix)) {
        mix.value.type = kKivMPFloat4;
        for (float& component : mix.value.value.f4)
            component = offset;
        fBlendKernel.AddActualShaderParameter(mix);
    }
    return true;
}

bool KivImageInterpolator::InterpolateBetweenImagesGPU(unsigned int* texture, float offset) {
    if (texture == nullptr || fSourceSequence.size() != 2) return false;
    if (offset < fMinimumOffset || offset > fMaximumOffset) return false;
    // Nothing is drawn from views or a target that could not be prepared.
    if (!PrepareGPURenderTargets() || !PrepareGPUShaders(offset)) return false;
    KivMasterRenderer& master = *fBlendKernel.master;
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    {
        const KivMultiPassTargetScope saved(master);
        gl.SetRenderTarget(fBlendFramebuffer);
        gl.SetViewport(0, 0, fBlendTarget.width, fBlendTarget.height);
        fBlendKernel.ActivateCustomShader();
        fBlendKernel.PassCachedShaderParameters();
        KIV_CHECK_GL();
        gl.DisableBlending();
        gl.DisableDepthTest();
        KivGLQuad quad;
        quad.SetVertices(
            gml::Vector4f(-1.0f, 1.0f, 0.0f, 1.0f), gml::Vector4f(-1.0f, -1.0f, 0.0f, 1.0f),
            gml::Vector4f(1.0f, -1.0f, 0.0f, 1.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 1.0f));
        quad.SetTextureCoordinates(
            gml::Vector4f(0.0f, 1.0f, 0.0f, 0.0f), gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
            gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f), gml::Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        quad.PushOntoGPU();
        quad.Draw();
        quad.ReleaseGPUResources();
        gl.EnableDepthTest();
        fBlendKernel.DeactivateCustomShader();
    }
    KIV_CHECK_GL();
    *texture = fBlendTarget.colorTexture;
    return true;
}
