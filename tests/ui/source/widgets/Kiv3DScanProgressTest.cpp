/*
 * Checks a scan-progress record and the holder through which threads share it. Most tests write a
 * count, a stage or a whole record into a holder and judge the outcome from a copy taken out
 * again. Where whole records matter, every field is computed from one number, so a copy can be
 * judged by itself without knowing which write produced it. The threaded tests build on that:
 * writers overwrite the holder while readers keep copying, and a copy that fits no single write
 * counts as torn. The snapshot test also drives a global pointer, which it leaves null at the end.
 */
#include "ui/source/widgets/Kiv3DScanProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Fields that must agree with each other have to come from one returned copy. Two calls may see
// two different records while writers are running.
Kiv3DScanProgress Extracted(const KivThreadSafe3DScanProgress& holder) {
    Kiv3DScanProgress out;
    holder.ExtractProgressData(out);
    return out;
}

// A record whose every field is derived from k, so that a copy mixing two records shows.
Kiv3DScanProgress CoherentRecord(int32_t k) {
    Kiv3DScanProgress record;
    // For k = 7 the times are 21 and 35, the count is 7 and stage 3 is busy with 10 of 14. k must
    // not be negative: the cast would wrap the times and the remainder would give a negative
    // count.
    record.startTime = static_cast<uint64_t>(k) * 3;
    record.frameTickerTime = static_cast<uint64_t>(k) * 5;
    record.stageCount = k % (kKivMaxScanStages + 1);
    for (int i = 0; i < kKivMaxScanStages; ++i)
        record.stages[i] = ScanStage{static_cast<uint8_t>(k & 1), {}, k + i, k + 2 * i + 1};
    return record;
}

bool IsCoherent(const Kiv3DScanProgress& record) {
    // Recovers k from the start time and holds the other fields against it. The division
    // truncates, so a start time of 22 gives k = 7, and the next line rejects it because 7 * 3 is
    // 21.
    const auto k = static_cast<int32_t>(record.startTime / 3);
    if (record.startTime != static_cast<uint64_t>(k) * 3) return false;
    if (record.frameTickerTime != static_cast<uint64_t>(k) * 5) return false;
    if (record.stageCount != k % (kKivMaxScanStages + 1)) return false;
    // Slots at and beyond stageCount are compared too, since a copy carries the whole array
    // whatever the count says.
    for (int i = 0; i < kKivMaxScanStages; ++i) {
        const ScanStage& stage = record.stages[i];
        if (stage.busy != (k & 1) || stage.done != k + i || stage.total != k + 2 * i + 1)
            return false;
    }
    return true;
}

}  // namespace

TEST(Kiv3DScanProgressTest, FreshRecordHasFiveDefaultStagesStartedNow) {
    // Reading the clock on both sides of the construction brackets the start time without a
    // tolerance. The bracket holds as long as the clock is not set back in between.
    const uint64_t before = KivMicrosecondsSinceEpoch();
    const KivThreadSafe3DScanProgress holder;
    const uint64_t after = KivMicrosecondsSinceEpoch();

    const Kiv3DScanProgress record = Extracted(holder);
    EXPECT_GE(record.startTime, before);
    EXPECT_LE(record.startTime, after);
    EXPECT_EQ(record.frameTickerTime, record.startTime);
    EXPECT_EQ(record.stageCount, 5);
    for (const ScanStage& stage : record.stages) {
        EXPECT_EQ(stage.busy, 0);
        EXPECT_EQ(stage.done, 0);
        EXPECT_EQ(stage.total, 100);
    }
}

TEST(Kiv3DScanProgressTest, StageCountAcceptsOnlyZeroToEight) {
    KivThreadSafe3DScanProgress holder;
    // The cases share one holder, so their order matters: a refused count leaves the value from
    // the case before. 9 and -1 leave the initial 5, and 100 leaves the 3 just set. Refusing is
    // not clamping, which would have turned 9 into 8.
    const struct {
        int asked;
        int32_t kept;
    } cases[] = {{9, 5}, {-1, 5}, {8, 8}, {0, 0}, {3, 3}, {100, 3}};
    for (const auto& c : cases) {
        holder.SetNumberOfStages(c.asked);
        EXPECT_EQ(Extracted(holder).stageCount, c.kept) << "asked " << c.asked;
    }
}

TEST(Kiv3DScanProgressTest, StageIsStoredUpToTheCountAndBelowEight) {
    // Total equals the default of 100, so a stored stage can be told from an untouched one by busy
    // and done alone.
    const ScanStage written{1, {}, 50, 100};
    // A stage is stored when it is at least 0, at most the count and below 8. With a count of 5,
    // stage 5 passes and 6 is dropped; with a count of 8, stage 8 equals the count but has no
    // slot, as the slots run from 0 to 7.
    const struct {
        int count;
        int stage;
        bool stored;
    } cases[] = {
        {5, 0, true},  {5, 4, true},   {5, 5, true},  // at the count: kept, though not drawn
        {5, 6, false}, {5, -1, false}, {8, 7, true}, {8, 8, false}, {0, 0, true}, {0, 1, false},
    };
    for (const auto& c : cases) {
        // A new holder for each case keeps a stage stored by one case from showing up in the next.
        KivThreadSafe3DScanProgress holder;
        holder.SetNumberOfStages(c.count);
        holder.StuffStageData(c.stage, written);
        const Kiv3DScanProgress record = Extracted(holder);
        // Looking at all slots also catches a write that landed in the wrong one.
        for (int i = 0; i < kKivMaxScanStages; ++i) {
            const bool expectWritten = c.stored && i == c.stage;
            EXPECT_EQ(record.stages[i].done, expectWritten ? 50 : 0)
                << "count " << c.count << ", stage " << c.stage << ", slot " << i;
            EXPECT_EQ(record.stages[i].busy, expectWritten ? 1 : 0);
        }
    }
}

TEST(Kiv3DScanProgressTest, WholeRecordReplacesAndResetKeepsCountAndTimes) {
    KivThreadSafe3DScanProgress holder;
    const Kiv3DScanProgress record = CoherentRecord(7);
    holder.StuffProgressData(record);
    // A null pointer must leave the record stored just before untouched.
    holder.StuffProgressData(static_cast<const Kiv3DScanProgress*>(nullptr));
    EXPECT_TRUE(IsCoherent(Extracted(holder)));
    // Coherence alone would accept any k; 7 + 3 = 10 ties the copy to record 7.
    EXPECT_EQ(Extracted(holder).stages[3].done, 10);

    holder.ResetAllProgresses();
    const Kiv3DScanProgress reset = Extracted(holder);
    EXPECT_EQ(reset.stageCount, record.stageCount);
    EXPECT_EQ(reset.startTime, record.startTime);
    EXPECT_EQ(reset.frameTickerTime, record.frameTickerTime);
    for (const ScanStage& stage : reset.stages) {
        EXPECT_EQ(stage.busy, 0);
        EXPECT_EQ(stage.done, 0);
        EXPECT_EQ(stage.total, 100);
    }

    // The ticker still holds record 7's value of 35, so reaching beforeTick shows that the advance
    // takes the current time instead of adding a step.
    const uint64_t beforeTick = KivMicrosecondsSinceEpoch();
    holder.AdvanceFrameTicker();
    EXPECT_GE(Extracted(holder).frameTickerTime, beforeTick);
    EXPECT_EQ(Extracted(holder).startTime, record.startTime);
}

TEST(Kiv3DScanProgressTest, NormalizedProgress) {
    // A total of zero or less gives 0 without dividing, and so does a negative done. There is no
    // upper clamp: 30 of 20 gives 1.5, so a caller that needs at most 1 has to limit it.
    const struct {
        int32_t done;
        int32_t total;
        double fraction;
    } cases[] = {
        {50, 100, 0.5}, {100, 100, 1.0}, {0, 0, 0.0},  {5, 0, 0.0}, {-1, 10, 0.0},
        {30, 20, 1.5},  {1, 3, 1.0 / 3}, {7, -4, 0.0}, {0, 1, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ((ScanStage{0, {}, c.done, c.total}.GetNormalizedProgressDouble()),
                         c.fraction)
            << c.done << " of " << c.total;
}

TEST(Kiv3DScanProgressTest, SnapshotIsPublishedAndWithdrawnOnlyByItsOwner) {
    KivThreadSafe3DScanProgress holder;
    holder.StuffProgressData(CoherentRecord(11));
    // The global stores the address of the caller's record, so a published snapshot must be
    // withdrawn before it goes out of scope.
    Kiv3DScanProgress snapshot, other;

    EXPECT_EQ(KivTakeScanProgressSnapshot(&holder, snapshot), &snapshot);
    EXPECT_EQ(GlobalScanProgressData(), &snapshot);
    EXPECT_TRUE(IsCoherent(snapshot));
    EXPECT_EQ(snapshot.stages[0].done, 11);

    KivWithdrawScanProgressSnapshot(&other);
    EXPECT_EQ(GlobalScanProgressData(), &snapshot);
    KivWithdrawScanProgressSnapshot(&snapshot);
    EXPECT_EQ(GlobalScanProgressData(), nullptr);

    // Publishes again first, so that the null seen afterwards comes from the call with a null
    // holder and not from the withdrawal above.
    KivTakeScanProgressSnapshot(&holder, snapshot);
    EXPECT_EQ(KivTakeScanProgressSnapshot(nullptr, snapshot), nullptr);
    EXPECT_EQ(GlobalScanProgressData(), nullptr);
}

// Writers replace whole records while readers copy them: no copy may mix two records.
TEST(Kiv3DScanProgressThreadedTest, ConcurrentWritersNeverTearASnapshot) {
    KivThreadSafe3DScanProgress holder;
    // A fresh holder is not coherent, since both its times are equal and its stages are 0 of 100.
    // Without this seed, a read that came before the first write would count as torn.
    holder.StuffProgressData(CoherentRecord(0));
    constexpr int kWriters = 3;
    constexpr int kWritesEach = 20000;
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&holder, &writersLeft, w] {
            for (int n = 0; n < kWritesEach; ++n) {
                // The writers use disjoint ranges of k: 0 to 19999, 20000 to 39999 and 40000 to
                // 59999. No two writes carry the same record, so a mix of two writers' fields
                // cannot pass for one of them.
                const Kiv3DScanProgress record = CoherentRecord(w * kWritesEach + n);
                holder.StuffProgressData(record);
            }
            writersLeft.fetch_sub(1);
        });

    int torn = 0;
    int reads = 0;
    std::thread secondReader([&] {
        while (writersLeft.load() > 0)
            if (!IsCoherent(Extracted(holder))) ++torn;
    });
    while (writersLeft.load() > 0) {
        if (!IsCoherent(Extracted(holder))) ++torn;
        ++reads;
    }
    for (std::thread& t : writers)
        t.join();
    secondReader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(IsCoherent(Extracted(holder)));
}

// Stage writers race the count: each stored stage is whole, and a stage beyond the count
// is never stored once the count has dropped.
TEST(Kiv3DScanProgressThreadedTest, StageWritersAgainstCountChangesStayWhole) {
    KivThreadSafe3DScanProgress holder;
    std::atomic<bool> stop{false};
    std::thread stager([&] {
        // For n = 13 this writes slot 5 with busy 1 and 13 of 26. Starting at 1 keeps every
        // written stage distinct from the default 0 of 100.
        for (int32_t n = 1; n <= 20000; ++n)
            holder.StuffStageData(n % kKivMaxScanStages,
                                  ScanStage{static_cast<uint8_t>(n & 1), {}, n, 2 * n});
        stop.store(true);
    });
    std::thread counter([&] {
        // At a count of 0 just slot 0 accepts a stage, at 8 every slot does, so the stager's
        // writes keep switching between stored and dropped.
        for (int n = 0; !stop.load(); ++n)
            holder.SetNumberOfStages(n % 2 == 0 ? 0 : 8);
    });
    int torn = 0;
    while (!stop.load()) {
        const Kiv3DScanProgress record = Extracted(holder);
        for (const ScanStage& stage : record.stages) {
            const bool fresh = stage.done == 0 && stage.total == 100 && stage.busy == 0;
            const bool whole = stage.total == 2 * stage.done && stage.busy == (stage.done & 1);
            if (!fresh && !whole) ++torn;
        }
    }
    stager.join();
    counter.join();
    EXPECT_EQ(torn, 0);

    // Runs after both joins, so nothing can raise the count again. Stage 3 is beyond 0 and must be
    // dropped; the stager wrote positive values alone, so a -7 could come from nowhere but this
    // call.
    holder.SetNumberOfStages(0);
    holder.StuffStageData(3, ScanStage{1, {}, -7, -14});
    EXPECT_NE(Extracted(holder).stages[3].done, -7);
}
