// A memory file of a bounded size, written as a stream through a copy of its descriptor as a
// child's standard error is: it holds what was written up to its capacity and no more, a
// write that would pass it refused whole; it says when it is so nearly full that a write may
// have been refused, and reads back what it holds and nothing past it.

#include "host/model/ProcessFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

namespace {

using namespace marvane_host;

constexpr std::size_t kCapacity = std::size_t{1} << 20;
// Pieces that cut across pages and the capacity, as a printout comes.
constexpr std::size_t kPiece = 10007;

std::string Text(std::size_t count, unsigned seed) {
    std::string text(count, '\0');
    std::mt19937 random(seed);
    for (char& c : text)
        c = static_cast<char>('a' + random() % 26);
    return text;
}

TEST(BoundedMemoryFile, HoldsWhatWasWrittenUpToItsCapacity) {
    const std::size_t sizes[] = {0,
                                 1,
                                 4095,
                                 kCapacity - MemoryFile::kLastWriteBytes,
                                 kCapacity,
                                 kCapacity + 1,
                                 3 * kCapacity + 17};
    for (const std::size_t size : sizes) {
        const MemoryFile file("bounded", kCapacity);
        const int copy = dup(file.Descriptor());
        ASSERT_GE(copy, 0);
        const std::string written = Text(size, static_cast<unsigned>(size));
        // What the writes that the system took hold, in order: a piece refused at the
        // capacity leaves room for a later, shorter one.
        std::string taken;
        for (std::size_t at = 0; at < size; at += kPiece) {
            const std::size_t piece = std::min(kPiece, size - at);
            if (WriteAll(copy, written.data() + at, piece)) taken.append(written, at, piece);
        }
        close(copy);
        EXPECT_LE(taken.size(), kCapacity) << size;
        EXPECT_EQ(taken.size() == size, size <= kCapacity) << size;
        EXPECT_EQ(file.NearlyFull(), size + MemoryFile::kLastWriteBytes > kCapacity) << size;
        const std::string contents = file.Contents();
        EXPECT_EQ(contents.size(), taken.size()) << size;
        EXPECT_TRUE(contents == taken) << size;
    }
}

TEST(BoundedMemoryFile, AnUnboundedFileHoldsAll) {
    const MemoryFile file("unbounded");
    const std::string written = Text(3 * kCapacity, 5);
    ASSERT_TRUE(WriteAll(file.Descriptor(), written.data(), written.size()));
    EXPECT_FALSE(file.NearlyFull());
    EXPECT_TRUE(file.Contents() == written);
}

}  // namespace
