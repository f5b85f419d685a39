/*
 * Turns a volume signature into three things: a hash that names the variant, the #define lines
 * that select its code paths, and the finished shader. The hash covers both file names and all
 * three switches. The prefix is built from the same switches, and GenerateShader puts it in front
 * of both sources before it links them. A new switch therefore has to enter both the hash and the
 * prefix, or two different programs would share one hash.
 */
#include "engine/gl/renderer/KivVolumeSignature.h"

#include <array>

#include "base/source/KivMD5.h"
#include "engine/gl/renderer/KivCgVolumeShader.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"

namespace {

void Feed(KivMD5Context& context, const std::string& text) {
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<unsigned int>(text.size()));
}

// Writes the bytes out one by one, so the digest does not depend on the host's byte order: 258 is
// fed as 02 01 00 00. The cast to unsigned keeps the shifts free of sign extension.
void FeedLittleEndian(KivMD5Context& context, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const std::array<unsigned char, 4> bytes{
        static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    context.BlockUpdate(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

}  // namespace

std::string KivVolumeSignature::ComputeHash() const {
    KivMD5Context context;
    Feed(context, vertexFile);
    Feed(context, fragmentFile);
    FeedLittleEndian(context, colorMode);
    FeedLittleEndian(context, transferFunction);
    FeedLittleEndian(context, shadingGradient);
    // These four zero bytes are part of the digest; dropping them would change every hash.
    FeedLittleEndian(context, 0);
    return context.ComputeMD5Digest().GetHexString();
}

std::string ComputeShaderSignatureHash(const KivVolumeSignature& signature) {
    return signature.ComputeHash();
}

// Mode 0 with transfer function 1 and gradient 0 gives the USE_VOLUME_COLOR line and then the
// USE_VOLUME_1D_TRANSFER_FUNCTION line. The last two switches count only when exactly 1; another
// value adds no line, yet still changes the hash.
std::string GenerateKivVolumeShaderPrefixString(const KivVolumeSignature& signature) {
    std::string prefix;
    if (signature.colorMode == kKivVolumeColorFromVolumeColor)
        prefix += "#define USE_VOLUME_COLOR\n\r";
    if (signature.colorMode == kKivVolumeColorGradientSolid)
        prefix += "#define USE_VOLUME_GRADIENT_SOLID_RENDERING\n\r";
    if (signature.transferFunction == 1) prefix += "#define USE_VOLUME_1D_TRANSFER_FUNCTION\n\r";
    if (signature.shadingGradient == 1) prefix += "#define USE_VOLUME_SHADING_GRADIENT\n\r";
    return prefix;
}

boost::shared_ptr<KivCgVolumeShader> GenerateShader(const KivVolumeSignature& signature) {
    const std::string prefix = GenerateKivVolumeShaderPrefixString(signature);
    std::string vertex;
    if (KivLoadShaderChainWithDefinePrefix(vertex, prefix.c_str(), signature.vertexFile.c_str()) !=
        0)
        return {};
    std::string fragment;
    if (KivLoadShaderChainWithDefinePrefix(fragment, prefix.c_str(),
                                           signature.fragmentFile.c_str()) != 0)
        return {};
    // The version goes on last because GLSL wants #version ahead of everything but comments and
    // blank space, so it must end up in front of the #define prefix.
    AttachGLSLVersionSpecificationToShaderString(vertex);
    AttachGLSLVersionSpecificationToShaderString(fragment);
    const unsigned program = CreateGLSLProgram(vertex, fragment);
    return boost::shared_ptr<KivCgVolumeShader>(new KivCgVolumeShader(signature, program));
}
