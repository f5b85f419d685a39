/*
 * Turns a shader signature into a GLSL program. The signature's lights, maps and scene flags
 * become a prefix of #define lines, both stages are loaded behind that same prefix, and the two
 * sources are built into one program wrapped in a KivCgSurfaceShader. A flag takes effect only
 * through the lines written here, so a new signature field needs its own line to reach the GLSL
 * code. The generator is also registered with the shader cache through
 * KivInstallSurfaceShaderGenerator.
 */
#include "engine/gl/cache/shaders/KivGeneratedShaderSource.h"

#include <cstdio>

#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/rendercore/source/signatures/KivShaderSignatureShader.h"
#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"

namespace {

// The prefix is built in a buffer of this size; its longest form stays far below it.
constexpr std::size_t kPrefixBytes = 4096;
// The skinning lines' buffer.
constexpr std::size_t kSkinningBytes = 128;
// Bone count of a shader that does not skin.
constexpr int kUnskinnedMaximumBones = 65536;

// snprintf cuts the line at 127 characters. The format's closing newline must fit too, or the next
// define would run on in the same line.
void AppendFormatted(std::string& text, const char* format, int value) {
    char line[kSkinningBytes];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

void AppendFormatted(std::string& text, const char* format, const char* value) {
    char line[kSkinningBytes];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

void AppendLightLines(std::string& prefix, const KivLightTally& tally) {
    const int lights = tally.NumberOfLights();
    // With no lights the three per-kind counts are written here as 0, because the return below
    // skips the tally's own lines. With 2 lights the prefix gets ENABLE_LIGHTING and
    // NUMBER_OF_LIGHTS 2, followed by the tally's lines. A negative count writes nothing.
    if (lights == 0) {
        prefix += "#define ZERO_LIGHTS\n";
        prefix += "#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS 0\n";
        prefix += "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS 0\n";
        prefix += "#define NUMBER_OF_ACTIVE_POINT_LIGHTS 0\n";
    }
    if (lights <= 0) return;
    prefix += "#define ENABLE_LIGHTING\n";
    AppendFormatted(prefix, "#define NUMBER_OF_LIGHTS %d\n", lights);
    tally.AppendToShaderPrefixString(prefix);
    prefix += "#define ENABLE_SPECULAR_HIGHLIGHTS\n";
    prefix += "#define ENABLE_ANGULAR_FALOFF\n";
    if (tally.attenuation != 0) prefix += "#define ENABLE_ATTENUATION\n";
}

void AppendMaterialLines(std::string& prefix, const KivMaterialSignature& material) {
    // Lines follow the order of the purposes, so equal flags give equal text.
    for (int purpose = 0; purpose < kKivTextureMapPurposeCount; ++purpose)
        if (material.textureMaps[purpose] != 0)
            AppendFormatted(prefix, "#define ENABLE_%s\n", KivTextureMapPurposeName(purpose));
    if (material.useAlphaForOpacity != 0) prefix += "#define USE_ALPHA_FOR_OPACITY_MAP\n";
}

void AppendSceneLines(std::string& prefix, const KivShaderSignature& signature) {
    const KivSceneSignature& scene = signature.sceneSignature;
    const bool forceDiffuse = scene.forceDiffuseNoShadows != 0;
    // The three branches exclude each other, and forceDiffuseNoShadows wins over
    // simpleEnvironmentMapping when both are set. The flags after them are written in every case.
    if (forceDiffuse) {
        prefix += "#define FORCE_DIFFUSE_NO_SHADOWS 1\n";
    } else if (scene.simpleEnvironmentMapping != 0) {
        prefix += "#define SIMPLE_ENVIRONMENT_MAPPING\n";
    } else {
        prefix += "#define ENABLE_ROUGHNESS\n";
        if (signature.materialSignature.textureMaps[KivSphereEnvironmentMap] != 0)
            prefix += "#define ENABLE_IBL_SPECULAR_HIGHLIGHTS\n";
        // With volume noise on and neither override set, the prefix has ENABLE_ROUGHNESS and
        // HAS_VOLUME_BUMP_NOISE but not this line.
        if (scene.volumeBumpNoise == 0)
            prefix += "#define ENABLE_ADVANCED_REFRACTION_REFLECTION 1\n";
    }
    if (scene.volumeBumpNoise != 0) prefix += "#define HAS_VOLUME_BUMP_NOISE\n";
    if (scene.secondBumpLayer != 0) prefix += "#define KIV_BUMP_2\n";
    if (scene.alphaPremultiply != 0) prefix += "#define ENABLE_ALPHA_PREMULTIPLY\n";
}

// The version line, the prefix and the named file; false when the file cannot be loaded.
bool LoadStage(std::string& source, const std::string& prefix, const std::string& file) {
    source.clear();
    if (KivLoadShaderChainWithDefinePrefix(source, prefix, {file}) != 0) return false;
    // Done after the prefix and file are joined, because GLSL wants #version ahead of the defines.
    AttachGLSLVersionSpecificationToShaderString(source);
    return true;
}

boost::shared_ptr<TulIShader> GenerateForCache(const KivShaderSignature& signature) {
    return KivGenerateSurfaceShader(signature);
}

}  // namespace

std::string KivGenerateGPUSkinningShaderPrefixString(bool gpuSkinning, int maximumBones) {
    std::string lines;
    lines.reserve(kSkinningBytes);
    if (gpuSkinning) {
        lines += "#define GPU_SKINNING 1\n";
        AppendFormatted(lines, "#define GPU_SKINNING_MAXBONES %d\n", maximumBones);
    } else {
        // The passed bone count is ignored here: off with 64 bones gives the same lines as off
        // with 0. GPU_SKINNING_MAXBONES is defined in both branches.
        lines += "#define NO_GPU_SKINNING\n";
        AppendFormatted(lines, "#define GPU_SKINNING_MAXBONES %d\n", kUnskinnedMaximumBones);
    }
    return lines;
}

std::string GenerateKivShaderPrefixString(const KivShaderSignature& signature) {
    std::string prefix;
    prefix.reserve(kPrefixBytes);
    prefix += "#define CONDITIONAL_SHADER_COMPILATION\n";
    AppendLightLines(prefix, signature.lightSignature.tally);
    AppendMaterialLines(prefix, signature.materialSignature);
    AppendSceneLines(prefix, signature);
    const KivSceneSignature& scene = signature.sceneSignature;
    prefix += KivGenerateGPUSkinningShaderPrefixString(scene.gpuSkinning != 0, scene.maximumBones);
    return prefix;
}

boost::shared_ptr<KivCgSurfaceShader> KivGenerateSurfaceShader(
    const KivShaderSignature& signature) {
    const std::string prefix = GenerateKivShaderPrefixString(signature);
    std::string vertex;
    std::string fragment;
    // An empty pointer stands for a source that could not be loaded. KivGLShaderCacher::GetShader
    // does not remember that case and asks again at the next request.
    if (!LoadStage(vertex, prefix, signature.vertexShaderFile)) return {};
    if (!LoadStage(fragment, prefix, signature.fragmentShaderFile)) return {};
    const unsigned program = CreateGLSLProgram(vertex, fragment);
    // The program number is not tested here. The shader is returned even if the build failed, and
    // GetShader uses IsValid to tell that case from a missing source.
    return boost::shared_ptr<KivCgSurfaceShader>(new KivCgSurfaceShader(signature, program));
}

void KivInstallSurfaceShaderGenerator() {
    KivSetSurfaceShaderGenerator(GenerateForCache);
}
