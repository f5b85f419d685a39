// A stream of records of every size through a pipe, gathered by the writer and taken by the
// reader in pieces that cut across its records: every byte comes back in order, a stream that
// stops short fails the read, and a hundred thousand small records cost a few dozen calls of
// the system, not one each.

#include "host/model/BufferedPipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "host/model/ProcessFiles.h"

namespace {

using namespace marvane_host;

// Far more than the buffer and the pipe hold, so that both fill and drain while it goes.
std::vector<uint8_t> Bytes(std::size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(BufferedPipe, RecordsOfEverySizeComeBackInOrderWhateverWayTheyAreWritten) {
    const std::vector<uint8_t> bytes = Bytes(24u << 20, 7);
    // Sizes around the buffer's and none at all, in a seeded order.
    std::vector<std::size_t> sizes;
    std::mt19937 random(11);
    const std::size_t kSizes[] = {0, 1, 3, 4095, 65535, 65536, 65537, 300000};
    for (std::size_t total = 0;;) {
        const std::size_t size = kSizes[random() % std::size(kSizes)];
        if (total + size > bytes.size()) break;
        sizes.push_back(size);
        total += size;
    }
    const std::size_t total = std::accumulate(sizes.begin(), sizes.end(), std::size_t(0));
    Pipe pipe;
    std::thread writing([&] {
        BufferedPipeWriter out(pipe.Write());
        std::size_t at = 0;
        for (std::size_t r = 0; r < sizes.size(); at += sizes[r++])
            EXPECT_TRUE(r % 3 == 0 && sizes[r] > 0 ? out.Lend(bytes.data() + at, sizes[r])
                                                   : out.Put(bytes.data() + at, sizes[r]));
        EXPECT_TRUE(out.Flush());
        pipe.CloseWrite();
    });
    BufferedPipeReader in(pipe.Read());
    std::vector<uint8_t> read(total);
    // Taken in pieces of other sizes than those written.
    std::size_t at = 0;
    for (std::size_t piece = 1; at < total; piece = piece * 7 % 200003 + 1) {
        const std::size_t size = std::min(piece, total - at);
        ASSERT_TRUE(in.Take(read.data() + at, size)) << "at byte " << at;
        at += size;
    }
    writing.join();
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin()));
    uint8_t past = 0;
    EXPECT_FALSE(in.Take(&past, 1)) << "a byte past the stream's end";
}

TEST(BufferedPipe, ManySmallRecordsTakeFewCallsOfTheSystem) {
    constexpr uint64_t kRecords = 100000;  // 800 kB: within what the pipe holds unread
    Pipe pipe;
    BufferedPipeWriter out(pipe.Write());
    for (uint64_t r = 0; r < kRecords; ++r)
        ASSERT_TRUE(out.Put(&r, sizeof r));
    ASSERT_TRUE(out.Flush());
    pipe.CloseWrite();
    BufferedPipeReader in(pipe.Read());
    for (uint64_t r = 0; r < kRecords; ++r) {
        uint64_t value = 0;
        ASSERT_TRUE(in.Take(&value, sizeof value));
        ASSERT_EQ(value, r);
    }
    // A 64 kB buffer: 13 of each for 800 kB.
    EXPECT_LE(out.Writes(), 16u);
    EXPECT_LE(in.Reads(), 16u);
}

}  // namespace
