/*
 * Hashes the record straight from memory, which works because its single-byte members have neither
 * padding nor byte order.
 */
#include "engine/rendercore/source/signatures/KivMaterialSignature.h"

#include "engine/rendercore/source/signatures/KivSignatureHash.h"

std::string KivMaterialSignature::ComputeHash() const {
    return KivSignatureHashOfBytes(this, sizeof(KivMaterialSignature));
}
