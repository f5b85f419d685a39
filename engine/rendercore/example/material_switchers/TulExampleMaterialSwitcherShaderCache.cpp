/*
 * Draws with one shader that a private cache builds and keeps, while the switcher itself holds
 * only a weak reference. InitializeShadingState asks the cache for the shader once that reference
 * has expired; switching a material merely activates it again with the camera's current matrices.
 * After ReleaseCachedResources, switching does nothing until InitializeShadingState runs again,
 * unless someone else still holds the shader.
 */
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherShaderCache.h"

#include <boost/pointer_cast.hpp>

#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"
#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

TulExampleMaterialSwitcherShaderCache::TulExampleMaterialSwitcherShaderCache(
    const boost::shared_ptr<const TulCamera>& camera)
    : mCamera(camera) {}

TulExampleMaterialSwitcherShaderCache::~TulExampleMaterialSwitcherShaderCache() {
    mShaderCache.ClearCache();
}

void TulExampleMaterialSwitcherShaderCache::InitializeShadingState() {
    if (mShader.expired()) {
        // The provider has to be in place before GetShader, because generating the shader loads
        // both sources by name.
        KivSetShaderSourceProvider(ShaderProviderFunction);
        TulExampleShaderSignature signature;
        signature.vertexShaderFile = "sample_vertex.glsl";
        signature.fragmentShaderFile = "sample_fragment_2.glsl";
        signature.fixedColor[0] = 0.0f;
        signature.fixedColor[1] = 0.0f;
        signature.fixedColor[2] = 1.0f;
        signature.textured = false;
        // An untextured signature yields a TulExampleShader, so the cast matches. A shader the
        // cache did not keep expires at once, and the next call tries again.
        mShader = boost::dynamic_pointer_cast<TulExampleShader>(
            mShaderCache.GetShader(TulAbstractShaderSignature(signature)));
    }
    ActivateSampleShader();
}

bool TulExampleMaterialSwitcherShaderCache::SwitchMaterial(int) {
    ActivateSampleShader();
    return true;
}

void TulExampleMaterialSwitcherShaderCache::SwitchMesh(
    const boost::shared_ptr<const TulITransformedMeshDataSource>&) {}

void TulExampleMaterialSwitcherShaderCache::ActivateSampleShader() {
    const boost::shared_ptr<TulExampleShader> shader = mShader.lock();
    if (shader == nullptr) return;
    // The shader refers to both matrices weakly, so these locals must stay alive until Activate
    // has returned.
    boost::shared_ptr<const gml::Matrix4f> modelViewProjection;
    boost::shared_ptr<const gml::Matrix4f> modelViewInverseTranspose;
    if (mCamera != nullptr) {
        modelViewProjection = mCamera->GetCameraMVPMatrix();
        modelViewInverseTranspose = mCamera->GetCameraModelViewInverseTransposed();
    }
    shader->SetColorIntensity(kTulExampleColorIntensity);
    shader->SetModelViewProjectionMatrix(modelViewProjection);
    shader->SetModelViewInverseTransposeMatrix(modelViewInverseTranspose);
    shader->Activate();
}

void TulExampleMaterialSwitcherShaderCache::ReleaseCachedResources() {
    mShaderCache.ClearCache();
}
