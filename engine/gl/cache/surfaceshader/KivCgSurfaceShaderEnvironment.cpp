// The environment and image-based-light uniforms of the surface shader: which texture the
// reflections sample and how it is oriented, the background that refraction sees, the
// image-based light's colours and its diffuse irradiance as spherical-harmonics matrices.

#include <GL/glew.h>

#include <cstring>

#include "base/math/KivPlanes.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "scene/source/KivLight.h"

namespace {

// The legacy row-vector matrix and the gml matrix share one memory layout.
bool HasGLTexture(const boost::shared_ptr<const TulGLCachedTexture>& texture) {
    return texture && texture->GetGLID() != kInvalidGLName;
}

bool NamesLiveTexture(const boost::shared_ptr<const TulGLCachedTexture>& texture) {
    if (!HasGLTexture(texture)) return false;
    const bool live = glIsTexture(texture->GetGLID()) == GL_TRUE;
    KIV_CHECK_GL();
    return live;
}

// The matrix that takes eye-space reflection directions into the environment's space.
gml::Matrix4f ReflectionMatrix(const KivEnvironmentMappingInputs& in) {
    const KivUpDirection up = in.camera ? in.camera->GetUpDirection() : kKivYUp;
    gml::Matrix4f r = in.camera ? in.camera->GetReflectionMatrixSSE() : gml::Matrix4f::Identity();
    if (in.modelViewOverride != nullptr)
        KivCalculateSSEReflectionMatrixForEnvironmentMap(r, *in.modelViewOverride, up,
                                                         in.reflectionMatrix);
    if (in.reflectionMatrix != nullptr) {
        const gml::Matrix4f view =
            in.camera ? in.camera->GetModelViewMatrixSSE() : gml::Matrix4f::Identity();
        KivCalculateSSEReflectionMatrixForEnvironmentMap(r, view, up, in.reflectionMatrix);
    }
    return r;
}

// The image-based light's orientation for the view. A model-view override (a light widget's
// turn: the view's inverse times the light's orientation) carries the orientation already;
// applying it once more would turn the reflection twice as far as the light.
gml::Matrix4f ImageBasedLightMatrix(const KivEnvironmentMappingInputs& in, const KivLight& light) {
    if (in.modelViewOverride != nullptr) {
        gml::Matrix4f e;
        KivCalculateSSEReflectionMatrix(e, *in.modelViewOverride, gml::Matrix4f::Identity());
        return in.reflectionMatrix != nullptr ? e * *in.reflectionMatrix : e;
    }
    return CalculateIBLTransformationMatrix(in.camera, &light.orientation, in.reflectionMatrix);
}

}  // namespace

void KivCgSurfaceShader::PassEnvironmentMappingParameters(const KivEnvironmentMappingInputs& in) {
    if (!IsValid()) return;
    const gml::Matrix4f reflection = ReflectionMatrix(in);
    PassMatrix(KivSurfaceUniform::ReflectionTransformationMatrix, reflection);
    gml::Matrix4f environment = reflection;

    const auto lightTexture = in.imageBasedLightTexture.lock();
    const auto materialTexture = in.materialEnvironmentTexture.lock();
    const auto background = in.backgroundTexture.lock();
    // A material whose own environment texture carries spherical harmonics keeps it.
    bool usable = true;
    if (materialTexture && !materialTexture->TextureKey().IsNullKey())
        usable = !materialTexture->IsEnabled();

    const int environmentSampler = PurposeSamplerHandle(KivSphereEnvironmentMap);
    float colour[3] = {0.0f, 0.0f, 0.0f};
    if (const KivLight* light = in.imageBasedLight) {
        environment = ImageBasedLightMatrix(in, *light);
        bool lit = !in.imageBasedLightOff;
        if (usable && HasGLTexture(lightTexture)) {
            if (in.imageBasedLightOff) {
                BindSampler(environmentSampler, DummyGLTextureID(), false);
            } else {
                PassMatrix(KivSurfaceUniform::ReflectionTransformationMatrix, environment);
                BindSampler(environmentSampler, lightTexture->GetGLID(), false);
            }
        }
        if (lit && light->on != 0)
            for (int c = 0; c < 3; ++c)
                colour[c] = light->color[c] * light->intensity;
    }
    Pass4f(KivSurfaceUniform::EnvironmentColor, colour[0], colour[1], colour[2], 0.0f);
    const KivLight* light = in.imageBasedLight;
    Pass4f(KivSurfaceUniform::UnscaledIBLColor, light != nullptr ? light->color[0] : 0.0f,
           light != nullptr ? light->color[1] : 0.0f, light != nullptr ? light->color[2] : 0.0f,
           in.lightingEffectsMode ? -1.0f : 1.0f);
    PassMatrix(KivSurfaceUniform::SphericalHarmonicsTransformationMatrix, environment);
    if (light == nullptr && usable && !in.keepReflectivity)
        Pass1f(KivSurfaceUniform::MaterialReflectivity, 0.0f);

    PassMatrix(KivSurfaceUniform::RefractionTransformationMatrix, environment);
    PassMatrix(KivSurfaceUniform::BackgroundTextureMatrix, gml::Matrix4f::Identity());
    const int backgroundSampler = Handle(KivSurfaceUniform::BackgroundTexture);
    float refracts = 0.0f;
    if (NamesLiveTexture(background)) {
        BindSampler(backgroundSampler, background->GetGLID(), false);
        if (in.backgroundImageType != 0) refracts = 1.0f;
    } else if (NamesLiveTexture(lightTexture)) {
        BindSampler(backgroundSampler, lightTexture->GetGLID(), false);
    } else {
        BindSampler(backgroundSampler, DummyGLTextureID(), false);
    }
    Pass4f(KivSurfaceUniform::RefractionFlag, refracts, mInputs.refraction[0],
           mInputs.refraction[1], mInputs.refraction[2]);
}

void KivCgSurfaceShader::PassSphericalHarmonicsParameters(
    const boost::weak_ptr<const TulGLCachedTexture>& texture) {
    const KivSurfaceUniform channels[3] = {KivSurfaceUniform::SphericalHarmonicMatrixRed,
                                           KivSurfaceUniform::SphericalHarmonicMatrixGreen,
                                           KivSurfaceUniform::SphericalHarmonicMatrixBlue};
    for (KivSurfaceUniform channel : channels)
        if (Handle(channel) == 0) return;
    const auto lit = texture.lock();
    for (int c = 0; c < 3; ++c) {
        gml::Matrix4f m;  // zero
        if (lit && lit->IsEnabled()) {
            // Stored row by row; the matrix is symmetric, so either order is the same.
            const float* rows = lit->SphericalHarmonicMatrix(c);
            for (int i = 0; i < 16; ++i)
                m.data()[i] = rows[i] * lit->LightIntensity();
        }
        PassMatrix(channels[c], m);
    }
}
