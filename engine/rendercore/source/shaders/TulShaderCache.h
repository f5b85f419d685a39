#pragma once
// Every shader generated so far, keyed by its signature's hash string, so that all
// requests with equal signatures share one shader object. The cache knows no concrete
// signature: the signature hashes itself and generates its own shader. A failed
// generation (an empty result, an exception, or a shader that owns no usable program)
// is never cached: the caller gets an empty pointer and the next request tries again.
// No size limit and no eviction; entries live until ClearCache or destruction.
// GL thread only, no locking.

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

#include "engine/rendercore/source/shaders/TulAbstractShaderSignature.h"
#include "engine/rendercore/source/shaders/TulIShader.h"

class TulShaderCache {
  public:
    TulShaderCache() = default;
    TulShaderCache(const TulShaderCache&) = delete;
    TulShaderCache& operator=(const TulShaderCache&) = delete;

    // The cached or newly generated shader; empty when generation fails. Throws
    // std::bad_alloc when memory runs out, and nothing is cached then.
    virtual boost::shared_ptr<TulIShader> GetShader(const TulAbstractShaderSignature& signature);
    virtual ~TulShaderCache();

    // A copy of the pointer stored under hash, or empty.
    boost::shared_ptr<TulIShader> Find(const std::string& hash) const;
    // Releases the GPU objects of all cached shaders and empties the cache; shaders still
    // referenced elsewhere survive as invalid objects.
    void ClearCache();
    size_t Size() const { return mCache.size(); }

  private:
    std::map<std::string, boost::shared_ptr<TulIShader>> mCache;
};
