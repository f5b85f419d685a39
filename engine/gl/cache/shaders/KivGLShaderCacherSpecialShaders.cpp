// The special-purpose shaders of the shader cacher. Each getter but two keeps its shader in a
// field of its own and renews it only when it expired or no longer fits (skinning state,
// light tally); the lighting-only and geometry-preview getters look their signature up on
// every call, which the shader cache answers by hash.

#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"

namespace files = kiv_shader_files;

namespace {

// The third kind of background image, drawn flat like a regular one.
constexpr int kSecondFlatImageType = 2;

// The special-purpose shaders looked up by name only after a rebuild.
constexpr std::initializer_list<KivSurfaceUniform> kNormalsUniforms = {
    KivSurfaceUniform::ModelViewProj, KivSurfaceUniform::ModelView,
    KivSurfaceUniform::BumpTextureNormalizer, KivSurfaceUniform::BumpStrength,
    KivSurfaceUniform::ClippingPlane};
constexpr std::initializer_list<KivSurfaceUniform> kDepthUniforms = {
    KivSurfaceUniform::ModelViewProj, KivSurfaceUniform::ModelView,
    KivSurfaceUniform::ClippingPlane};

// Activated, then every uniform of the vocabulary looked up (once per shader object).
void ActivateAndCacheHandles(const KivGLShaderCacher::ShaderPointer& kept) {
    // The lock keeps the program alive during both calls; an empty or expired pointer is passed
    // over, leaving the active program as it was.
    if (const auto shader = kept.lock()) {
        shader->Activate();
        shader->CacheCgParameterHandlers();
    }
}

}  // namespace

// The signature is used only when kept has expired. While kept lives, a different signature has no
// effect, so a caller whose signature can change must reset kept first, as RenewSkinned does.
KivGLShaderCacher::ShaderPointer& KivGLShaderCacher::Renew(ShaderPointer& kept,
                                                           const KivShaderSignature& signature,
                                                           bool& rebuilt) {
    rebuilt = false;
    if (kept.expired()) {
        kept = GetShader(signature);
        // Tells that kept now points to a program fetched anew, which the cache may have held
        // already, not that one was compiled. When no program can be made it stays false, kept
        // stays empty and the next call asks again.
        rebuilt = !kept.expired();
    }
    return kept;
}

KivGLShaderCacher::ShaderPointer& KivGLShaderCacher::RenewSkinned(ShaderPointer& kept,
                                                                  const char* vertexFile,
                                                                  const char* fragmentFile,
                                                                  bool& rebuilt) {
    // Example: a shader built with skinning off and 0 bones is dropped once the cacher is set to
    // on with 64 bones, and Renew fetches one for the new state. The old program stays in the
    // cache, so switching back finds it by its hash.
    if (!kept.expired() && !ShaderMatchesGPUVertexSkinningState(kept)) kept.reset();
    return Renew(kept, InstantiateSkinningOnlyShaderSignature(vertexFile, fragmentFile), rebuilt);
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetLightingOnlyShader() {
    // Building the signature on each call makes the result follow the light tally and the skinning
    // state without a test for a stale pointer.
    fLightingOnlyShader = GetShader(DefaultShaderSignature());
    return fLightingOnlyShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetGeometryPreviewShader() {
    KivShaderSignature signature = DefaultShaderSignature();
    signature.sceneSignature.alphaPremultiply = 0;
    // This flag takes precedence in the prefix: the lines for roughness, simple environment
    // mapping and image-based highlights are then left out.
    signature.sceneSignature.forceDiffuseNoShadows = 1;
    // Both shadow flags are fixed, so tallies that differ only in them lead to the same signature
    // and share one program.
    signature.lightSignature.tally.glShadows = 1;
    signature.lightSignature.tally.softShadows = 0;
    fGeometryPreviewShader = GetShader(signature);
    if (const auto shader = fGeometryPreviewShader.lock()) shader->CacheCgParameterHandlers();
    return fGeometryPreviewShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetRenderNormalsShader() {
    bool rebuilt = false;
    RenewSkinned(fRenderNormalsShader, files::kNormalsVertex, files::kNormalsFragment, rebuilt);
    // The program is activated only after a rebuild, for the lookups. On other calls the getter
    // leaves the active program alone, so a caller cannot rely on the returned shader being
    // active.
    if (const auto shader = fRenderNormalsShader.lock(); shader && rebuilt) {
        shader->Activate();
        shader->LookUpUniforms(kNormalsUniforms);
        shader->LookUpPurposeSampler(KivBumpMap);
    }
    return fRenderNormalsShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetDepthShader() {
    bool rebuilt = false;
    RenewSkinned(fDepthShader, files::kDepthVertex, files::kDepthFragment, rebuilt);
    // As with the normals shader, activation and lookups happen only when the pointer was renewed.
    if (const auto shader = fDepthShader.lock(); shader && rebuilt) {
        shader->Activate();
        shader->LookUpUniforms(kDepthUniforms);
    }
    return fDepthShader;
}

// Activates the program on every call, whether or not it was renewed.
KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetMainFaceIDShader() {
    bool rebuilt = false;
    RenewSkinned(fMainFaceIDShader, files::kMainVertex, files::kFaceIDFragment, rebuilt);
    ActivateAndCacheHandles(fMainFaceIDShader);
    return fMainFaceIDShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetConstantColorShader() {
    bool rebuilt = false;
    RenewSkinned(fConstantColorShader, files::kMainVertex, files::kConstantColorFragment, rebuilt);
    ActivateAndCacheHandles(fConstantColorShader);
    return fConstantColorShader;
}

// Uses the same two files as GetMainFaceIDShader but never skins, so a change of skinning state
// does not renew it. While the cacher has skinning off and 0 bones, both signatures are equal and
// the two getters share one program.
KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetAxisWidgetFaceIDShader() {
    bool rebuilt = false;
    Renew(fAxisWidgetFaceIDShader,
          FileOnlyShaderSignature(files::kMainVertex, files::kFaceIDFragment), rebuilt);
    ActivateAndCacheHandles(fAxisWidgetFaceIDShader);
    return fAxisWidgetFaceIDShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetAxisWidgetShader() {
    bool rebuilt = false;
    Renew(fAxisWidgetShader,
          FileOnlyShaderSignature(files::kAxisWidgetVertex, files::kAxisWidgetFragment), rebuilt);
    ActivateAndCacheHandles(fAxisWidgetShader);
    return fAxisWidgetShader;
}

// The signature depends on neither skinning nor lights, so the kept pointer is renewed only once
// it has expired.
KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetAndActivate3DScanPreviewShader() {
    bool rebuilt = false;
    Renew(f3DScanPreviewShader,
          FileOnlyShaderSignature(files::kMainVertex, files::kVertexColorFragment), rebuilt);
    ActivateAndCacheHandles(f3DScanPreviewShader);
    return f3DScanPreviewShader;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetShadowCatcherShader(bool hardShadowsOnly) {
    // Hard and soft catchers are kept apart, so alternating between them does not push either one
    // out.
    ShaderPointer& kept = hardShadowsOnly ? fHardShadowCatcherShader : fSoftShadowCatcherShader;
    // The lights are compiled into the program as defines, so one made for another tally cannot
    // serve the current one and has to be fetched anew.
    if (const auto shader = kept.lock();
        shader && shader->LightSignature().tally != fCurrentLightTally)
        kept.reset();
    KivShaderSignature signature = DefaultShaderSignature();
    signature.fragmentShaderFile = files::kShadowCatcherFragment;
    // Only the soft flag is overridden; glShadows and the light counts come from the current
    // tally.
    signature.lightSignature.tally.softShadows = hardShadowsOnly ? 0 : 1;
    bool rebuilt = false;
    Renew(kept, signature, rebuilt);
    if (const auto shader = kept.lock()) {
        // Must come before CacheCgParameterHandlers, which otherwise looks the handles up only
        // once per shader object.
        if (rebuilt) shader->ForceParamHandlesRecache();
        shader->CacheCgParameterHandlers();
    }
    return kept;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetEnvironmentShader(KivImageType type) {
    const int index = static_cast<int>(type);
    // Guards the array access below, since the type is used as an index into fEnvironmentShaders.
    if (index < 0 || index >= kKivImageTypeCount) return {};
    const char* fragment = nullptr;
    if (type == KivImageType::Sphere)
        fragment = files::kEnvironmentSphereFragment;
    else if (index == static_cast<int>(KivImageType::Regular) || index == kSecondFlatImageType)
        fragment = files::kEnvironmentFlatFragment;
    // Types without a shader leave here, before their array entry is touched.
    if (fragment == nullptr) return {};
    // Types 0 and 2 have an entry each but equal signatures, so both entries point to the same
    // program in the cache.
    ShaderPointer& kept = fEnvironmentShaders[static_cast<std::size_t>(index)];
    bool rebuilt = false;
    Renew(kept, FileOnlyShaderSignature(files::kEnvironmentVertex, fragment), rebuilt);
    // Unlike the normals and depth getters, this one does not activate the program before the
    // lookups.
    if (const auto shader = kept.lock(); shader && rebuilt) {
        shader->LookUpUniforms({KivSurfaceUniform::ModelViewProj});
        shader->LookUpPurposeSampler(KivSphereEnvironmentMap);
    }
    return kept;
}
