#pragma once
// Many small writes and reads over one descriptor (a pipe) gathered into few calls of the
// system: a stream of many small records (a scene of 100,000 meshes and nodes) would otherwise
// cost a call for each field. Large blocks go straight through, past the buffer. Each object
// is one end of one stream, used by one thread; the descriptor stays the caller's.

#include <cstddef>
#include <memory>

namespace marvane_host {

class BufferedPipeWriter {
  public:
    explicit BufferedPipeWriter(int descriptor);

    // False once a write has failed (the reader is gone); nothing is written after that.
    bool Put(const void* data, std::size_t size);
    // The block as its pages, where the system lets it (LendAll, ProcessFiles.h): it must stay
    // as it is until the reader has taken it in.
    bool Lend(const void* data, std::size_t size);
    // Writes what is gathered; the stream's last call.
    bool Flush();

    // The writes it has asked of the system so far.
    std::size_t Writes() const { return mWrites; }

  private:
    int mDescriptor;
    std::unique_ptr<char[]> mBuffer;
    std::size_t mUsed = 0;
    std::size_t mWrites = 0;
    bool mFailed = false;
};

class BufferedPipeReader {
  public:
    explicit BufferedPipeReader(int descriptor);

    // False when the stream ends or fails first. Reads from the descriptor only what the
    // writer has already written, never waiting for bytes past those asked for.
    bool Take(void* data, std::size_t size);

    // The reads it has asked of the system so far.
    std::size_t Reads() const { return mReads; }

  private:
    int mDescriptor;
    std::unique_ptr<char[]> mBuffer;
    std::size_t mAt = 0, mEnd = 0;
    std::size_t mReads = 0;
};

}  // namespace marvane_host
