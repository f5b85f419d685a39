/*
 * Turns shader requests into programs held by one shader cache and hands them out as weak
 * pointers. A surface signature is hashed, looked up in the cache, checked against the remembered
 * failed builds and only then compiled. ReloadMaterialShader merely sets up seven signatures for a
 * material; MaterialShader sends a slot's signature down that path when the slot is first used.
 * Skinning state and light tally are read when a signature is made, so they must be set before
 * ReloadMaterialShader for the material's shaders to carry them. DestroyCache drops programs and
 * failure records together.
 */
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"

#include <algorithm>
#include <exception>
#include <new>

#include "engine/gl/cache/KivGLCacheSwitches.h"
#include "engine/gl/cache/shaders/KivGeneratedShaderSource.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"

namespace {

void ClearTextureFlags(KivMaterialSignature& material) {
    std::fill(std::begin(material.textureMaps), std::end(material.textureMaps), uint8_t{0});
}

void SetShadowFlags(KivLightTally& tally, bool shadows, bool soft) {
    tally.glShadows = shadows ? 1 : 0;
    tally.softShadows = soft ? 1 : 0;
}

// A shader already built for a signature, handed to the shader cache under that signature's
// hash.
struct BuiltSurfaceShader {
    KivShaderSignature signature;
    boost::shared_ptr<KivCgSurfaceShader> shader;
};

// Uses the wrapped signature's own hash, so the program is stored under the same key that
// KivGLShaderCacher::GetShader passes to Find.
std::string ComputeShaderSignatureHash(const BuiltSurfaceShader& built) {
    return ::ComputeShaderSignatureHash(built.signature);
}

// Returns the finished program, so storing it compiles nothing a second time.
boost::shared_ptr<TulIShader> GenerateShader(const BuiltSurfaceShader& built) {
    return built.shader;
}

}  // namespace

KivGLShaderCacher::KivGLShaderCacher(
    const boost::weak_ptr<const TulIMaterialDataSourceList>& materials, const std::string& name)
    : fMaterialList(materials), fName(name) {
    KivInstallSurfaceShaderGenerator();
}

KivGLShaderCacher::~KivGLShaderCacher() {
    try {
        // Inside a destructor the virtual call resolves to this class's own DestroyCache; an
        // override in a derived class does not run here.
        DestroyCache();
    } catch (...) {
        std::terminate();
    }
}

void KivGLShaderCacher::DestroyCache() {
    fShaderCache.ClearCache();
    // With the record gone, a signature that did not build may be compiled again.
    fFailedBuilds.clear();
    fEnvironmentShaders.fill(ShaderPointer());
    for (ShaderPointer* kept :
         {&fHardShadowCatcherShader, &fSoftShadowCatcherShader, &fRenderNormalsShader,
          &fDepthShader, &fConstantColorShader, &fAxisWidgetShader, &fMainFaceIDShader,
          &fAxisWidgetFaceIDShader, &f3DScanPreviewShader})
        kept->reset();
    for (KivGLMaterialShaders& set : fPerMaterialShaders)
        set.Expire();
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetShader(
    const TulAbstractShaderSignature& signature) {
    if (const auto* surface = signature.SignatureAs<KivShaderSignature>())
        return GetShader(*surface);
    // Signatures of other kinds go straight to the cache and bypass the record of failed builds.
    // The cast gives an empty pointer for a program that is not a KivCgSurfaceShader.
    return boost::dynamic_pointer_cast<KivCgSurfaceShader>(fShaderCache.GetShader(signature));
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::GetShader(const KivShaderSignature& signature) {
    const std::string hash = ComputeShaderSignatureHash(signature);
    if (const auto cached = fShaderCache.Find(hash))
        return boost::dynamic_pointer_cast<KivCgSurfaceShader>(cached);
    if (fFailedBuilds.contains(hash)) return {};
    boost::shared_ptr<KivCgSurfaceShader> built;
    try {
        built = KivGenerateSurfaceShader(signature);
    } catch (const std::bad_alloc&) {
        throw;  // the frame's failure: a shader left out would draw it in fallback shading
    } catch (...) {
        // Not recorded in fFailedBuilds, so the next request for this signature tries again.
        return {};
    }
    if (!built) return {};  // a source is missing
    if (!built->IsValid()) {
        // Only a program that was generated but is invalid is remembered; without the record each
        // new request would compile the same sources again.
        fFailedBuilds.insert(hash);
        return {};
    }
    // The cache has to take the program before built goes out of scope, because the caller
    // receives only a weak pointer.
    return boost::dynamic_pointer_cast<KivCgSurfaceShader>(
        fShaderCache.GetShader(TulAbstractShaderSignature(BuiltSurfaceShader{signature, built})));
}

KivShaderSignature KivGLShaderCacher::DefaultShaderSignature() const {
    KivShaderSignature signature;
    signature.vertexShaderFile = kiv_shader_files::kMainVertex;
    signature.fragmentShaderFile = kiv_shader_files::kMainSmoothFragment;
    signature.sceneSignature.alphaPremultiply = 1;
    signature.sceneSignature.gpuSkinning = fGPUSkinning ? 1 : 0;
    signature.sceneSignature.maximumBones = fMaximumBones;
    signature.sceneSignature.simpleEnvironmentMapping =
        KivForceSimpleEnvironmentMappingNoRoughnessNoSpecularIBLNoRefraction() ? 1 : 0;
    // The tally comes with its shadow flags; callers that need a fixed shadow mode overwrite them
    // afterwards.
    signature.lightSignature.tally = fCurrentLightTally;
    return signature;
}

KivShaderSignature KivGLShaderCacher::InstantiateSkinningOnlyShaderSignature(
    const char* vertexFile, const char* fragmentFile) const {
    KivShaderSignature signature = FileOnlyShaderSignature(vertexFile, fragmentFile);
    signature.sceneSignature.gpuSkinning = fGPUSkinning ? 1 : 0;
    signature.sceneSignature.maximumBones = fMaximumBones;
    return signature;
}

// With gpuSkinning left at zero the shader prefix says NO_GPU_SKINNING, so shaders made from this
// signature do not follow EnableGPUVertexSkinning.
KivShaderSignature KivGLShaderCacher::FileOnlyShaderSignature(const char* vertexFile,
                                                              const char* fragmentFile) {
    KivShaderSignature signature;
    signature.vertexShaderFile = vertexFile;
    signature.fragmentShaderFile = fragmentFile;
    return signature;
}

// One signature is edited in place between the SetUp calls, and material, scene and tally are
// references into it. Each slot therefore gets whatever state stands at its call, and moving a
// block changes the slots after it. For example, the hard-shadow flags (glShadows 1, softShadows
// 0) set for HardShadow still hold for ShadowCaster, Unlit and PaintMask, and useAlphaForOpacity
// holds for all seven.
void KivGLShaderCacher::ReloadMaterialShader(int index,
                                             const TulPerMaterialTextureContributionMap& textures,
                                             bool volumeBumpNoise, bool secondBumpLayer) {
    if (index < 0 || index >= PerMaterialShaderCount()) return;
    KivShaderSignature signature = DefaultShaderSignature();
    KivMaterialSignature& material = signature.materialSignature;
    KivSceneSignature& scene = signature.sceneSignature;
    KivLightTally& tally = signature.lightSignature.tally;
    ClearTextureFlags(material);
    // Purposes outside the array are skipped. Only the low byte of the value counts: 0x01 sets the
    // flag to 1, while 0x100 masked with 0xff is 0 and leaves the map off.
    for (const auto& [purpose, contributes] : textures.contributions)
        if (purpose >= 0 && purpose < kKivTextureMapPurposeCount)
            material.textureMaps[purpose] = static_cast<uint8_t>((contributes & 0xff) != 0 ? 1 : 0);
    if (textures.useAlphaForOpacity != 0) material.useAlphaForOpacity = 1;
    // The noise bump replaces the environment's reflection.
    if (volumeBumpNoise) material.textureMaps[KivSphereEnvironmentMap] = 0;

    KivGLMaterialShaders& set = fPerMaterialShaders[static_cast<std::size_t>(index)];
    set.Clear();
    scene.volumeBumpNoise = volumeBumpNoise ? 1 : 0;
    scene.secondBumpLayer = secondBumpLayer ? 1 : 0;
    SetShadowFlags(tally, false, false);
    set.SetUp(KivMaterialShaderSlot::NoShadow, signature);
    SetShadowFlags(tally, true, true);
    set.SetUp(KivMaterialShaderSlot::SoftShadow, signature);
    SetShadowFlags(tally, true, false);
    set.SetUp(KivMaterialShaderSlot::HardShadow, signature);

    scene.volumeBumpNoise = 0;
    scene.secondBumpLayer = 0;
    signature.vertexShaderFile = kiv_shader_files::kShadowCasterVertex;
    signature.fragmentShaderFile = kiv_shader_files::kShadowCasterFragment;
    set.SetUp(KivMaterialShaderSlot::ShadowCaster, signature);

    scene.alphaPremultiply = 0;
    // Saved before the flags are cleared, so that the unlit shader keeps the diffuse map and no
    // other.
    const uint8_t diffuse = material.textureMaps[KivDiffuseMap];
    ClearTextureFlags(material);
    material.textureMaps[KivDiffuseMap] = diffuse;
    signature.vertexShaderFile = kiv_shader_files::kMainVertex;
    signature.fragmentShaderFile = kiv_shader_files::kMainUnlitFragment;
    set.SetUp(KivMaterialShaderSlot::Unlit, signature);

    material.textureMaps[KivDiffuseMap] = 0;
    signature.vertexShaderFile = kiv_shader_files::kPaintMaskVertex;
    signature.fragmentShaderFile = kiv_shader_files::kPaintMaskFragment;
    set.SetUp(KivMaterialShaderSlot::PaintMask, signature);

    // Brings back the current tally with its own shadow flags in place of the forced ones. No
    // texture map is set by now and alphaPremultiply is still 0.
    tally = fCurrentLightTally;
    signature.vertexShaderFile = kiv_shader_files::kMainVertex;
    signature.fragmentShaderFile = kiv_shader_files::kMainSmoothFragment;
    set.SetUp(KivMaterialShaderSlot::LightingOnly, signature);
}

void KivGLShaderCacher::ClearAndResizePerMaterialShadersArray(int materialCount) {
    // A resize alone would keep the old sets at the front; clearing first makes every set a new
    // one. A negative count becomes 0 instead of wrapping to a huge size.
    fPerMaterialShaders.clear();
    fPerMaterialShaders.resize(static_cast<std::size_t>(std::max(materialCount, 0)));
}

void KivGLShaderCacher::ClearPerMaterialShaderPointers() {
    for (KivGLMaterialShaders& set : fPerMaterialShaders)
        set.Clear();
}

// Compiles nothing. Material sets keep the skinning state they were set up with until they are
// reloaded, while RenewSkinned notices the change at the next call of its getters.
void KivGLShaderCacher::EnableGPUVertexSkinning(bool on, int maximumBones) {
    fGPUSkinning = on;
    fMaximumBones = maximumBones;
}

KivGLShaderCacher::ShaderPointer KivGLShaderCacher::MaterialShader(int index,
                                                                   KivMaterialShaderSlot slot) {
    if (index < 0 || index >= PerMaterialShaderCount()) return {};
    KivGLMaterialShaders& set = fPerMaterialShaders[static_cast<std::size_t>(index)];
    // GetShader runs before Built, so an exception from it leaves the slot pending. An empty
    // result is passed to Built like any other.
    if (set.Pending(slot)) set.Built(slot, GetShader(*set.Signature(slot)));
    return set.Program(slot);
}

bool KivGLShaderCacher::AllHighQualityShadersCompiled() {
    // The no-shadow shader is asked for only when the soft-shadow one is missing, so a material
    // whose soft-shadow shader builds does not compile the other here.
    for (int i = 0; i < PerMaterialShaderCount(); ++i)
        if (MaterialShader(i, KivMaterialShaderSlot::SoftShadow).expired() &&
            MaterialShader(i, KivMaterialShaderSlot::NoShadow).expired())
            return false;
    return true;
}

bool KivGLShaderCacher::ShaderMatchesGPUVertexSkinningState(const ShaderPointer& shader) const {
    const auto live = shader.lock();
    if (!live) return false;
    const KivSceneSignature& scene = live->SceneSignature();
    // The bone count is compared even when skinning is off on both sides: a shader made with 0
    // bones does not match a cacher set to off with 64.
    return (scene.gpuSkinning != 0) == fGPUSkinning && scene.maximumBones == fMaximumBones;
}
