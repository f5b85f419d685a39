#pragma once
// The process-wide cache of resource texts by name. A name is asked of the resource
// provider only on a miss; a text read once is served from memory for the rest of the
// process, whatever provider is installed later. Failed reads are not cached, so the next
// request asks the host again; a success that delivers no bytes is an empty text, cached as
// any other (what is made of it fails where it is used). Nothing is ever removed. The cache counts
// its failed reads, so that a frame can tell that one of its texts was missing.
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

    // out = the text of name (cleared first). 0 on success, kKivShaderSourceUnavailable, or
    // the provider's own non-zero result.
    int GetShaderCodeString(std::string& out, const std::string& name);
    // Requests that failed, over the cache's life.
    uint64_t FailedReads() const { return mFailedReads; }

  private:
    // Asks the provider and keeps a delivered text under name; 0 or the failure.
    int ReadFromProvider(const std::string& name);

    std::unique_ptr<char[]> mReadBuffer;  // allocated on the first miss, then reused
    std::map<std::string, std::string> mTexts;
    uint64_t mFailedReads = 0;
};

// The one cache, created on first use and destroyed at process exit.
KivShaderCodeCache* ShaderCodeCacheSingleton();
