/*
 * Gathers small records in a 64 KiB buffer at each end of a stream, so that one system call
 * carries many of them. The writer empties its buffer before a block that bypasses it, which keeps
 * the bytes in order, and remembers a failed write. The reader uses up its buffer before it reads
 * again.
 */
#include "host/model/BufferedPipe.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/model/ProcessFiles.h"

namespace marvane_host {

namespace {

// Bytes gathered for one call; a block as large goes straight through.
constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

BufferedPipeWriter::BufferedPipeWriter(int descriptor)
    : mDescriptor(descriptor), mBuffer(new char[kBufferBytes]) {}

bool BufferedPipeWriter::Put(const void* data, std::size_t size) {
    if (mFailed) return false;
    if (size == 0) return true;  // data may be null
    if (size <= kBufferBytes - mUsed) {
        std::memcpy(mBuffer.get() + mUsed, data, size);
        mUsed += size;
        return true;
    }
    if (!Flush()) return false;
    // The buffer is empty now, so a smaller block fits and the call goes no deeper.
    if (size < kBufferBytes) return Put(data, size);
    ++mWrites;
    mFailed = !WriteAll(mDescriptor, data, size);
    return !mFailed;
}

bool BufferedPipeWriter::Lend(const void* data, std::size_t size) {
    if (!Flush()) return false;
    ++mWrites;
    mFailed = !LendAll(mDescriptor, data, size);
    return !mFailed;
}

bool BufferedPipeWriter::Flush() {
    if (mFailed) return false;
    if (mUsed == 0) return true;
    ++mWrites;
    mFailed = !WriteAll(mDescriptor, mBuffer.get(), mUsed);
    mUsed = 0;
    return !mFailed;
}

BufferedPipeReader::BufferedPipeReader(int descriptor)
    : mDescriptor(descriptor), mBuffer(new char[kBufferBytes]) {}

bool BufferedPipeReader::Take(void* data, std::size_t size) {
    if (size == 0) return true;  // data may be null
    char* into = static_cast<char*>(data);
    const std::size_t buffered = std::min(size, mEnd - mAt);
    std::memcpy(into, mBuffer.get() + mAt, buffered);
    mAt += buffered;
    into += buffered;
    size -= buffered;
    // Nothing is left in the buffer here, so reading straight into data skips no bytes.
    if (size >= kBufferBytes) {
        ++mReads;
        return ReadAll(mDescriptor, into, size);
    }
    while (size > 0) {
        ++mReads;
        const ssize_t got = read(mDescriptor, mBuffer.get(), kBufferBytes);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the stream; data may already be partly filled.
        if (got <= 0) return false;
        mEnd = static_cast<std::size_t>(got);
        // With 10 bytes wanted, 4 buffered and 100 then read, mAt becomes 6 and 94 bytes wait for
        // the next call.
        mAt = std::min(size, mEnd);
        std::memcpy(into, mBuffer.get(), mAt);
        into += mAt;
        size -= mAt;
    }
    return true;
}

}  // namespace marvane_host
