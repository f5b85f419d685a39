/*
 * Runs MD5 over one block of bytes; the material, light and scene hashes all come from here.
 */
#include "engine/rendercore/source/signatures/KivSignatureHash.h"

#include "base/source/KivMD5.h"

std::string KivSignatureHashOfBytes(const void* bytes, std::size_t length) {
    KivMD5Context context;
    context.BlockUpdate(static_cast<const unsigned char*>(bytes),
                        static_cast<unsigned int>(length));
    return context.ComputeMD5Digest().GetHexString();
}
