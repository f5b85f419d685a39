/*
 * Shades everything with one textured sample shader, whose program and texture come from a
 * resource cache owned elsewhere. InitializeShadingState looks up whatever is not yet at hand,
 * then activates the shader; SwitchMaterial repeats just the activation. The cache and the shader
 * are held weakly, so the switcher does not prolong their life and locks them at each use.
 */
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherExternalResourceCache.h"

#include <boost/pointer_cast.hpp>

#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"
#include "engine/rendercore/example/texture_adapters/TulExampleTextureHost.h"
#include "engine/rendercore/example/texture_adapters/TulExampleTextureKey.h"
#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"
#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {
// The material map slot of the example's texture.
constexpr int kExampleTexturePurpose = 0;
}  // namespace

TulExampleMaterialSwitcherExternalResourceCache::TulExampleMaterialSwitcherExternalResourceCache(
    const boost::shared_ptr<const TulCamera>& camera,
    const boost::shared_ptr<TulExampleResourceCache>& cache)
    : mResourceCache(cache), mCamera(camera) {}

void TulExampleMaterialSwitcherExternalResourceCache::InitializeShadingState() {
    // The weak pointer also expires when the cache drops the shader, so it is looked up again
    // here; a failed lookup is retried at the next call.
    if (mShader.expired()) FindShader();
    if (mTexture == kInvalidGLName) FindTexture();
    ActivateSampleShader();
}

void TulExampleMaterialSwitcherExternalResourceCache::FindShader() {
    // The provider is process-wide and must be in place before GetShader, which may have to build
    // the program from the files named below.
    KivSetShaderSourceProvider(ShaderProviderFunction);
    TulExampleShaderSignature signature;
    signature.vertexShaderFile = "sample_vertex_textured.glsl";
    signature.fragmentShaderFile = "sample_fragment_textured.glsl";
    signature.fixedColor[0] = 1.0f;
    signature.fixedColor[1] = 0.0f;
    signature.fixedColor[2] = 0.0f;
    signature.textured = true;
    const auto cache = mResourceCache.lock();
    if (cache == nullptr) {
        mShader.reset();
        return;
    }
    // If the cache returns nothing or a shader of another type, the cast yields null, mShader
    // stays expired and activation does nothing.
    mShader = boost::dynamic_pointer_cast<TulExampleTexturedShader>(
        cache->ShaderCache().GetShader(TulAbstractShaderSignature(signature)));
}

void TulExampleMaterialSwitcherExternalResourceCache::FindTexture() {
    const auto cache = mResourceCache.lock();
    if (cache == nullptr) return;
    const TulAbstractTextureKey key(TulExampleTextureKey{kTulExampleNoiseTexture});
    TulGLTextureCache& textures = cache->TextureCache();
    const boost::weak_ptr<TulGLCachedTexture> record =
        textures.CreateOrGetCachedTexture(key, kExampleTexturePurpose);
    // The record may be new and not yet uploaded, so pending textures are processed before its GL
    // name is read.
    textures.CacheAllUncachedTextures();
    const auto texture = record.lock();
    // Only the name is kept, not the record, so the texture's lifetime stays with the cache. An
    // invalid name makes the next InitializeShadingState search again.
    mTexture = texture != nullptr ? texture->GetGLID() : kInvalidGLName;
}

bool TulExampleMaterialSwitcherExternalResourceCache::SwitchMaterial(int) {
    // The material index is ignored: each material gets the same shader, and true is returned even
    // if none could be activated.
    ActivateSampleShader();
    return true;
}

void TulExampleMaterialSwitcherExternalResourceCache::SwitchMesh(
    const boost::shared_ptr<const TulITransformedMeshDataSource>&) {}

void TulExampleMaterialSwitcherExternalResourceCache::ActivateSampleShader() {
    const auto shader = mShader.lock();
    if (shader == nullptr) return;
    boost::shared_ptr<const gml::Matrix4f> modelViewProjection;
    boost::shared_ptr<const gml::Matrix4f> modelViewInverseTranspose;
    if (mCamera != nullptr) {
        // Matrices are fetched at each activation, so a camera update takes effect at the next
        // material switch. Without a camera both pointers stay null and are passed on as such.
        modelViewProjection = mCamera->GetCameraMVPMatrix();
        modelViewInverseTranspose = mCamera->GetCameraModelViewInverseTransposed();
    }
    shader->SetModelViewProjectionMatrix(modelViewProjection);
    shader->SetModelViewInverseTransposeMatrix(modelViewInverseTranspose);
    shader->SetTexture(mTexture);
    // Comes last, after the matrices and texture have been handed over, so that activation can use
    // the new values.
    shader->Activate();
}
