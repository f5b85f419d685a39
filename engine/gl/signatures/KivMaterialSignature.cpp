/*
 * Hashes a material signature as the raw bytes of the whole object, any padding included.
 */
#include "engine/gl/signatures/KivMaterialSignature.h"

#include "engine/gl/signatures/KivSignatureHash.h"

std::string KivMaterialSignature::ComputeHash() const {
    return KivSignatureHashOfBytes(this, sizeof(KivMaterialSignature));
}
