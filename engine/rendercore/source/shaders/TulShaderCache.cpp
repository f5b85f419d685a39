#include "engine/rendercore/source/shaders/TulShaderCache.h"

#include <exception>
#include <new>

boost::shared_ptr<TulIShader> TulShaderCache::GetShader(
    const TulAbstractShaderSignature& signature) {
    try {
        const std::string hash = signature.ComputeHash();
        if (boost::shared_ptr<TulIShader> cached = Find(hash)) return cached;
        boost::shared_ptr<TulIShader> shader = signature.GenerateShader();
        // A shader without a usable program (a failed build) is a failure, not a shader.
        if (!shader || !shader->IsValid()) return {};
        mCache[hash] = shader;
        return shader;
    } catch (const std::bad_alloc&) {
        throw;  // the caller's frame fails; a shader left out would draw in fallback shading
    } catch (...) {
        return {};
    }
}

TulShaderCache::~TulShaderCache() {
    try {
        ClearCache();
    } catch (...) {
        std::terminate();
    }
}

boost::shared_ptr<TulIShader> TulShaderCache::Find(const std::string& hash) const {
    const auto found = mCache.find(hash);
    return found != mCache.end() ? found->second : boost::shared_ptr<TulIShader>();
}

void TulShaderCache::ClearCache() {
    for (auto& [hash, shader] : mCache) {
        if (shader) shader->DeallocateShaderObject();
        shader.reset();
    }
    mCache.clear();
}
