/*
 * Hashes the scene switches through an explicit byte image, so the bone count reads the same on
 * any processor.
 */
#include "engine/rendercore/source/signatures/KivSceneSignature.h"

#include "engine/rendercore/source/signatures/KivSignatureHash.h"

namespace {
constexpr std::size_t kImageBytes = 12;
}

std::string KivSceneSignature::ComputeHash() const {
    uint8_t image[kImageBytes] = {};
    image[0] = alphaPremultiply;
    image[1] = volumeBumpNoise;
    image[2] = secondBumpLayer;
    image[3] = forceDiffuseNoShadows;
    image[4] = gpuSkinning;
    image[5] = simpleEnvironmentMapping;
    // Bytes 6 and 7 keep their initial zero; reserved6 is not read, so its content cannot alter
    // the hash.
    KivPutLittleEndian(image, 8, maximumBones);
    return KivSignatureHashOfBytes(image, kImageBytes);
}
