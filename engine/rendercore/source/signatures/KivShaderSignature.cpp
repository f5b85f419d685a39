/*
 * Combines the file names and the three partial hashes into one MD5, which serves as the shader's
 * name.
 */
#include "engine/rendercore/source/signatures/KivShaderSignature.h"

#include "base/source/KivMD5.h"

namespace {

void Feed(KivMD5Context& context, const std::string& text) {
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<unsigned int>(text.size()));
}

}  // namespace

std::string KivShaderSignature::ComputeItsHash() const {
    KivMD5Context context;
    // One context takes all five pieces, and their order is part of the result. It differs from
    // the order in which the members are declared: material and light come before scene.
    Feed(context, vertexShaderFile);
    Feed(context, fragmentShaderFile);
    Feed(context, materialSignature.ComputeHash());
    Feed(context, lightSignature.ComputeHash());
    Feed(context, sceneSignature.ComputeHash());
    return context.ComputeMD5Digest().GetHexString();
}

std::string ComputeShaderSignatureHash(const KivShaderSignature& signature) {
    return signature.ComputeItsHash();
}
