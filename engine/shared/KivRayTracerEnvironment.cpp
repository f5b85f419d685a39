#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivStack.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivLight.h"
#include "state/source/RenderState.h"

// The three background shaders of the ray-traced scene: the eye background (what camera rays
// that hit nothing show), the global environment and the image-based-lighting shader. They are
// installed when the scene's materials are loaded and brought up to date on every first pass
// from the scene's image-based light: its colour, intensity, orientation and image, and the
// spherical harmonics that the GL side computed from that image. A parameter that a shader
// lacks (index -1) is skipped.

namespace {

constexpr float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};

using Background = Quor::Ref<Quor::IBackgroundShader>;

bool Has(Quor::IParameterCollection& shader, const char* name) {
    return shader.getParamIndex(name) != -1;
}

void SetFloats(Quor::IParameterCollection& shader, const char* name, const float* values, int n) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, values, n);
}

void SetBool(Quor::IParameterCollection& shader, const char* name, bool value) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, &value, 1);
}

void SetTexture(Quor::IParameterCollection& shader, const char* name,
                const Quor::Ref<Quor::ITexture2D>& texture) {
    const int index = shader.getParamIndex(name);
    if (index != -1) shader.setParam(index, texture);
}

Background CreateSphereMap(Quor::IContext& context) {
    Background shader = context.createBackgroundShader("SphereMapBackground");
    if (shader == nullptr) throw kKivErrOutOfMemory;
    return shader;
}

// A matrix goes to the ray tracer as its 16 floats in storage order, row after row.
const float* Floats(const float m[4][4]) {
    return &m[0][0];
}

// If the shader exists and has "EnvironmentTransform", sets it to m.
void SetBackgroundShaderMatrix(Quor::Ref<Quor::IBackgroundShader> shader, const float m[4][4]) {
    if (shader != nullptr) SetFloats(*shader, "EnvironmentTransform", Floats(m), 16);
}

// The brightness and opaque colour of the image-based light, or zero for both when no light
// is switched on.
struct LightLook {
    float brightness = 0.0f;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

LightLook LookOf(const KivLight* light) {
    LightLook look;
    if (light == nullptr) return look;
    look.brightness = light->intensity;
    look.colour[0] = light->color[0];
    look.colour[1] = light->color[1];
    look.colour[2] = light->color[2];
    look.colour[3] = 1.0f;
    return look;
}

void SetIBLShaderLook(Quor::IBackgroundShader& ibl, const LightLook& look) {
    if (Has(ibl, "Brightness")) {
        writelog("\tQUOR: Setting IBL shader brightness to %f.\n", look.brightness);
        SetFloats(ibl, "Brightness", &look.brightness, 1);
    }
    if (Has(ibl, "Background Color")) {
        writelog("\tQUOR: Setting IBL shader background color to %f %f %f %f.\n", look.colour[0],
                 look.colour[1], look.colour[2], look.colour[3]);
        SetFloats(ibl, "Background Color", look.colour, 4);
    }
}

// The global environment shows a switched-on light's look; a light that is off makes it a
// constant opaque black.
void SetGlobalEnvironmentLook(Quor::IBackgroundShader& global, const KivLight* light, bool lightOn,
                              const LightLook& look) {
    LightLook shown;
    if (light != nullptr && lightOn) {
        shown = look;
    } else if (light != nullptr) {
        shown.colour[3] = 1.0f;
        SetBool(global, "Use Constant Color", true);
    }
    if (Has(global, "Brightness")) {
        writelog("\tQUOR: Setting Global Environment brightness to %f.\n", shown.brightness);
        SetFloats(global, "Brightness", &shown.brightness, 1);
    }
    writelog("\tQUOR: Setting Global Environment background color to %f %f %f %f.\n",
             shown.colour[0], shown.colour[1], shown.colour[2], shown.colour[3]);
    SetFloats(global, "Background Color", shown.colour, 4);
}

// The light's colour tints the eye background whether or not the light is on.
void SetEyeBackgroundColour(Quor::IBackgroundShader& eye, const KivLight* light) {
    const LightLook look = LookOf(light);
    const float* colour = look.colour;
    writelog("\tQUOR: Setting EYE background color to %f %f %f %f.\n", colour[0], colour[1],
             colour[2], colour[3]);
    SetFloats(eye, "Background Color", colour, 4);
}

}  // namespace

void KivRayTracer::WalkDisplayListAndFindImageBasedLight(KivDisplayListNode* root) {
    fEnvironment.fIBLLight = nullptr;
    KivStack stack(false);
    if (root != nullptr) stack.Push(root);
    while (!stack.IsEmpty()) {
        KivDisplayListNode* node = stack.Pop();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.Push(child);
        // Of several image-based lights the one examined last wins.
        if (node->kind == KivNodeKind::Light && node->light != nullptr &&
            node->light->kind == KivLightKind::ImageBased) {
            fEnvironment.fIBLLight = node->light;
            fEnvironment.fIBLLightOff = node->light->on == 0;
        }
    }
    if (fEnvironment.fIBLLight != nullptr)
        writelog("\tQUOR: Light '%s' successfully bound to raytracer as an IBL light.\n",
                 fEnvironment.fIBLLight->list.name);
    else
        writelog("\tQUOR: No Image-Based Light detected, IBL will be disabled.\n");
}

void KivRayTracer::ComputeIBLTransformationMatrix(const KivLight* light, float out[4][4]) {
    KivLegacyMatrix result;
    KivIdentityMatrix(result);
    if (light != nullptr) {
        // out = L⁻¹ · R_X(π/2) with the full inverse, then without translation. A singular
        // orientation counts as the identity.
        double orientation[16];
        double inverse[16];
        for (int k = 0; k < 16; ++k)
            orientation[k] = (&light->orientation[0][0])[k];
        KivLegacyMatrix lightInverse;
        KivIdentityMatrix(lightInverse);
        if (KivInvertDoubleMatrix(orientation, inverse, 0.0))
            for (int k = 0; k < 16; ++k)
                (&lightInverse[0][0])[k] = static_cast<float>(inverse[k]);
        KivLegacyMatrix quarterTurn;
        SetMatrixToRotateX(quarterTurn, std::numbers::pi_v<float> / 2.0f);
        KivMatrixMultiply(lightInverse, quarterTurn, result);
        result[3][0] = result[3][1] = result[3][2] = 0.0f;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = result[i][j];
}

void KivRayTracer::InstallBackgroundShader() {
    if (IsMaterialPreview()) return;
    const Background shader = CreateSphereMap(*mpContext);
    writelog("\tQUOR: Disabling spherical harmonics generation....\n");
    if (!Has(*shader, "Derive Spherical Harmonics From Image")) {
        writelog(
            "\tQUOR: Parameter 'Derive Spherical Harmonics From Image' is missing in an "
            "environment shader...\n");
    } else {
        writelog("\tQUOR: Disabling Spherical Harmonics generation for environment map shader!.\n");
        SetBool(*shader, "Derive Spherical Harmonics From Image", false);
    }
    // The image-based light's image is the backdrop only when the host asks for it.
    Quor::Ref<Quor::ITexture2D> texture =
        fEnvironment.fHasIBLTextureKey ? GetQuorTexture(fEnvironment.fIBLTextureKey) : nullptr;
    const bool showImage = texture != nullptr && fRenderStatePtr != nullptr &&
                           fRenderStatePtr->environmentAsBackground != 0;
    if (!showImage) texture = nullptr;
    fEnvironment.fEyeBackgroundUsesIBLImage = showImage;
    SetFloats(*shader, "Background Color", kTransparentBlack, 4);
    writelog("\tQUOR: Binding env map as texture....\n");
    SetTexture(*shader, "Environment Map", texture);
    writelog("\tQUOR: Disabling constant color...\n");
    SetBool(*shader, "Use Constant Color", !showImage);
    writelog("\tQUOR: Attaching shader to a scene....\n");
    mpScene->setEyeBackgroundShader(shader);
}

void KivRayTracer::InstallIBLShader() {
    if (IsMaterialPreview()) {
        fEnvironment.fIBLTextureBound = false;
        return;
    }
    const Background shader = CreateSphereMap(*mpContext);
    mpScene->setIBLShader(shader);
}

void KivRayTracer::InstallGlobalEnvironmentShader() {
    if (IsMaterialPreview()) {
        fEnvironment.fIBLTextureBound = false;
        return;
    }
    if (fRenderStatePtr != nullptr && fRenderStatePtr->globalEnvironmentOff != 0) return;
    const Background shader = CreateSphereMap(*mpContext);
    const Quor::Ref<Quor::ITexture2D> texture =
        fEnvironment.fHasIBLTextureKey ? GetQuorTexture(fEnvironment.fIBLTextureKey) : nullptr;
    const TulAbstractTextureKey wrapped(fEnvironment.fIBLTextureKey);
    const bool hidden = fTextures.IsHidden(wrapped);
    fEnvironment.fIBLTextureBound = texture != nullptr && !hidden;
    if (fEnvironment.fIBLTextureBound) SetTexture(*shader, "Environment Map", texture);
    SetBool(*shader, "Use Constant Color", !fEnvironment.fIBLTextureBound);
    // "Derive Spherical Harmonics From Image" keeps its default: the ray tracer derives the
    // global environment's harmonics from its own image.
    mpScene->setGlobalEnvironmentShader(shader);
}

void KivRayTracer::UpdateShadersWithEnvironmentTransform(const float materialTransform[4][4],
                                                         const float backgroundTransform[4][4],
                                                         const RenderDrawBuffer& buffer) {
    for (const Quor::Ref<Quor::IShader>& shader : fMaterials.fShaders) {
        if (shader == nullptr) continue;
        SetFloats(*shader, "EnvironmentTransform", Floats(materialTransform), 16);
        SetFloats(*shader, "EnvironmentTransformLinearArray", Floats(materialTransform), 16);
    }
    if (mpScene == nullptr) return;
    const Background eye = mpScene->getEyeBackgroundShader();
    const Background global = mpScene->getGlobalEnvironmentShader();
    const Background ibl = mpScene->getIBLShader();
    SetBackgroundShaderMatrix(eye, backgroundTransform);
    SetBackgroundShaderMatrix(global, backgroundTransform);
    SetBackgroundShaderMatrix(ibl, backgroundTransform);

    const bool lightOn = IBLLightSwitchedOn();
    const LightLook look = LookOf(lightOn ? fEnvironment.fIBLLight : nullptr);
    if (ibl != nullptr) SetIBLShaderLook(*ibl, look);
    if (!IsMaterialPreview()) BindIBLShaderTexture(ibl);
    if (global != nullptr) SetGlobalEnvironmentLook(*global, fEnvironment.fIBLLight, lightOn, look);
    if (eye != nullptr) {
        SetEyeBackgroundColour(*eye, fEnvironment.fIBLLight);
        UpdateEyeBackgroundImages(eye, buffer);
    }
    if ((!fEnvironment.fIBLTextureBound || (fEnvironment.fIBLLight != nullptr && !lightOn)) &&
        ibl != nullptr && Has(*ibl, "Use Constant Color")) {
        writelog("\tQUOR: Setting IBL shader to use constant color.\n");
        SetBool(*ibl, "Use Constant Color", true);
    }
}

void KivRayTracer::BindIBLShaderTexture(Quor::Ref<Quor::IBackgroundShader> ibl) {
    const Quor::Ref<Quor::ITexture2D> texture =
        fEnvironment.fHasIBLTextureKey ? GetQuorTexture(fEnvironment.fIBLTextureKey) : nullptr;
    fEnvironment.fIBLTextureBound = texture != nullptr;
    if (ibl == nullptr) return;
    // Without a texture "Environment Map" keeps whatever it held.
    if (fEnvironment.fIBLTextureBound) SetTexture(*ibl, "Environment Map", texture);
    SetBool(*ibl, "Use Constant Color", !fEnvironment.fIBLTextureBound);
}

void KivRayTracer::UpdateEnvironmentShaderWithGlobalAmbient(const KivColor& ambient) {
    if (mpScene == nullptr) return;
    const Background global = mpScene->getGlobalEnvironmentShader();
    if (global == nullptr) return;
    const float colour[4] = {ambient.red, ambient.green, ambient.blue, 0.0f};
    // A sphere map adds the ambient colour; a constant background has no "ColorAdd" and
    // takes it as its colour.
    if (Has(*global, "ColorAdd"))
        SetFloats(*global, "ColorAdd", colour, 4);
    else
        SetFloats(*global, "Background Color", colour, 4);
}

void KivRayTracer::UpdateShadersWithSphericalHarmonicsMatrices(
    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture) {
    if (iblTexture.expired()) {
        writelog(
            "\tQUOR: No IBL Texture from KIV engine passed - spherical harmonics won't be set.\n");
        return;
    }
    if (mpScene == nullptr) return;
    const Background ibl = mpScene->getIBLShader();
    if (ibl == nullptr) return;
    writelog("\tQUOR: Setting Spherical Harmonics for the QUOR environment shader...\n");
    static constexpr const char* kMatrixNames[3] = {"Diffuse Spherical Harmonic Matrix Red",
                                                    "Diffuse Spherical Harmonic Matrix Green",
                                                    "Diffuse Spherical Harmonic Matrix Blue"};
    int matrixIndex[3];
    for (int c = 0; c < 3; ++c)
        matrixIndex[c] = ibl->getParamIndex(kMatrixNames[c]);
    if (Has(*ibl, "Derive Spherical Harmonics From Image")) {
        writelog("\tQUOR: Disabling Spherical Harmonics generation inside QUOR...\n");
        SetBool(*ibl, "Derive Spherical Harmonics From Image", false);
    } else {
        writelog(
            "\tQUOR: Parameter 'Derive Spherical Harmonics From Image' is missing in an "
            "environment shader...\n");
    }
    bool missing = false;
    for (int c = 0; c < 3; ++c) {
        if (matrixIndex[c] != -1) continue;
        writelog("\tQUOR: Parameter '%s' is missing in an environment shader...\n",
                 kMatrixNames[c]);
        missing = true;
    }
    if (missing) return;

    static constexpr float kZeroMatrix[16] = {};
    const float* matrices[3] = {kZeroMatrix, kZeroMatrix, kZeroMatrix};
    const boost::shared_ptr<const TulGLCachedTexture> texture = iblTexture.lock();
    if (texture != nullptr && texture->IsEnabled()) {
        writelog("\tQUOR: IBL enabled, getting the matrices...\n");
        for (int c = 0; c < 3; ++c)
            matrices[c] = texture->SphericalHarmonicMatrix(c);
    } else {
        writelog("\tQUOR: IBL disabled, setting the SHM matrices to zero...\n");
    }
    writelog("\tQUOR: Passing Spherical Harmonic Matrices...\n");
    for (int c = 0; c < 3; ++c)
        ibl->setParam(matrixIndex[c], matrices[c], 16);
}
