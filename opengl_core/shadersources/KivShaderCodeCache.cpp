/*
 * Serves resource texts from a map and, on a miss, has the host's provider fill a reusable buffer
 * whose text is then stored under its name.
 */
#include "opengl_core/shadersources/KivShaderCodeCache.h"

#include <cstring>
#include <new>

#include "opengl_core/shadersources/KivShaderSourceProvider.h"

int KivShaderCodeCache::GetShaderCodeString(std::string& out, const std::string& name) {
    out.clear();
    if (const auto cached = mTexts.find(name); cached != mTexts.end()) {
        out = cached->second;
        return 0;
    }
    const int result = ReadFromProvider(name);
    if (result != 0) {
        ++mFailedReads;
        return result;
    }
    // ReadFromProvider has just stored this name when it returns 0, so at() finds it.
    out = mTexts.at(name);
    return 0;
}

int KivShaderCodeCache::ReadFromProvider(const std::string& name) {
    const KivResourceProviderCallback provider = gShaderProviderCallbackPtr;
    if (provider == nullptr) return kKivShaderSourceUnavailable;
    if (!mReadBuffer) {
        mReadBuffer.reset(new (std::nothrow) char[kKivShaderReadBufferBytes]);
        if (!mReadBuffer) return kKivShaderSourceUnavailable;
    }
    // The buffer is reused, so without the fill a short text could be followed by the tail of a
    // longer earlier one.
    std::memset(mReadBuffer.get(), 0, kKivShaderReadBufferBytes);
    const int16_t result = provider(name.c_str(), mReadBuffer.get(), kKivShaderReadCapacity);
    if (result != 0) return result;
    // The zero fill guarantees a terminator within the buffer; a delivery of no bytes is an
    // empty text, kept like any other.
    mTexts.emplace(name, std::string(mReadBuffer.get()));
    return 0;
}

KivShaderCodeCache* ShaderCodeCacheSingleton() {
    static KivShaderCodeCache cache;
    return &cache;
}
