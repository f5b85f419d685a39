/*
 * Derives two texts from an example signature: the digest that identifies the shader, and the
 * define line that carries its fixed colour into the GLSL source.
 */
#include "engine/rendercore/source/shaders/TulExampleShaderSignature.h"

#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

#include "base/source/KivMD5.h"

namespace {
void Feed(KivMD5Context& md5, const void* bytes, size_t count) {
    md5.BlockUpdate(static_cast<const unsigned char*>(bytes), static_cast<unsigned int>(count));
}
}  // namespace

std::string ComputeShaderSignatureHash(const TulExampleShaderSignature& signature) {
    KivMD5Context md5;
    Feed(md5, signature.vertexShaderFile.data(), signature.vertexShaderFile.size());
    Feed(md5, signature.fragmentShaderFile.data(), signature.fragmentShaderFile.size());
    // The raw float bytes are hashed, so 0.1 and 0.100001 give different digests although the
    // define prefix prints both as 0.10000.
    Feed(md5, signature.fixedColor, sizeof signature.fixedColor);
    const unsigned char textured = signature.textured ? 1 : 0;
    Feed(md5, &textured, 1);
    return md5.ComputeMD5Digest().GetHexString();
}

std::string TulExampleShaderDefinePrefix(const TulExampleShaderSignature& signature) {
    // GLSL wants a decimal point, never the user's decimal comma.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // The colour (1, 0.5, 0) becomes "#define FIXED_COLOR vec3(1.00000, 0.50000, 0.00000)" and a
    // newline.
    text << std::fixed << std::setprecision(5) << "#define FIXED_COLOR vec3("
         << signature.fixedColor[0] << ", " << signature.fixedColor[1] << ", "
         << signature.fixedColor[2] << ")\n";
    return text.str();
}
