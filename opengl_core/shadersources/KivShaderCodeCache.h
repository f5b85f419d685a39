#pragma once
// The process-wide cache of resource texts by name. A name is asked of the resource
// provider only on a miss; a text read once (also an empty one) is served from memory for
// the rest of the process, whatever provider is installed later. Failed reads are not
// cached, so the next request asks the host again. Nothing is ever removed.
//
// Host calling thread only; the cache is not locked.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The read buffer, one byte longer than the provider may fill, so that the zero fill
// always leaves a terminator.
inline constexpr std::size_t kKivShaderReadBufferBytes = 98304;
inline constexpr int32_t kKivShaderReadCapacity = kKivShaderReadBufferBytes - 1;
// No provider installed, or no memory for the read buffer.
inline constexpr int kKivShaderSourceUnavailable = -1;

class KivShaderCodeCache {
  public:
    KivShaderCodeCache() = default;
    virtual ~KivShaderCodeCache() = default;
    KivShaderCodeCache(const KivShaderCodeCache&) = delete;
    KivShaderCodeCache& operator=(const KivShaderCodeCache&) = delete;

    // out = the text of name (cleared first). 0 on success, kKivShaderSourceUnavailable,
    // or the provider's own non-zero result.
    int GetShaderCodeString(std::string& out, const std::string& name);

  private:
    std::unique_ptr<char[]> mReadBuffer;  // allocated on the first miss, then reused
    std::map<std::string, std::string> mTexts;
};

// The one cache, created on first use and destroyed at process exit.
KivShaderCodeCache* ShaderCodeCacheSingleton();
