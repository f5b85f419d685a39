#pragma once
// The progress of a 3D scan as the host's scanning code reports it: up to eight stages, each
// with a busy flag and its work done out of its total, and the two times that turn the busy
// spinner. Times are microseconds since the epoch (seconds × 1,000,000 + microseconds).
//
// The host owns a KivThreadSafe3DScanProgress, writes it from any of its threads through the
// writers below and names it in the overlay settings block. Once per overlay frame the
// overlays copy it under the reader lock (KivTakeScanProgressSnapshot) and draw from that
// copy, so no lock is ever held while drawing. Every critical section is one plain copy of at
// most one record, so the spin lock never spins for long. Nothing in the engine writes the
// holder.
//
// The published snapshot (GlobalScanProgressData) is a process-wide pointer of the host's
// calling thread: the overlays set it each frame, the GL scene renderer reads it to tell
// whether a scan is in progress, and an overlay renderer withdraws it before its snapshot
// goes away.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <tbb/spin_rw_mutex.h>

inline constexpr int kKivMaxScanStages = 8;
inline constexpr int kKivDefaultScanStageCount = 5;
inline constexpr int32_t kKivDefaultScanStageTotal = 100;

struct ScanStage {
    uint8_t busy = 0;  // non-zero while the stage works
    uint8_t reserved1[3] = {};
    int32_t done = 0;  // in the stage's own units
    int32_t total = kKivDefaultScanStageTotal;

    // done / total: 0 when total < 1 or done < 0, exactly 1 when done == total, and not
    // limited above 1.
    double GetNormalizedProgressDouble() const;
};
static_assert(std::is_trivially_copyable_v<ScanStage>);
static_assert(sizeof(ScanStage) == 12);
static_assert(offsetof(ScanStage, busy) == 0);
static_assert(offsetof(ScanStage, done) == 4);
static_assert(offsetof(ScanStage, total) == 8);

struct Kiv3DScanProgress {
    // Both times now, five stages, every stage {0, 0, 100}.
    Kiv3DScanProgress();

    uint64_t startTime = 0;                          // when the record was made
    uint64_t frameTickerTime = 0;                    // the last AdvanceFrameTicker
    int32_t stageCount = kKivDefaultScanStageCount;  // 0 to 8 through the writers
    ScanStage stages[kKivMaxScanStages];
};
static_assert(std::is_trivially_copyable_v<Kiv3DScanProgress>);  // copied as a block
// 116 bytes of fields, padded to the 8-byte alignment of the times.
static_assert(sizeof(Kiv3DScanProgress) == 120);
static_assert(offsetof(Kiv3DScanProgress, startTime) == 0);
static_assert(offsetof(Kiv3DScanProgress, frameTickerTime) == 8);
static_assert(offsetof(Kiv3DScanProgress, stageCount) == 16);
static_assert(offsetof(Kiv3DScanProgress, stages) == 20);

// Microseconds since the epoch, as the records store their times.
uint64_t KivMicrosecondsSinceEpoch();

class KivThreadSafe3DScanProgress {
  public:
    // A fresh record, the lock free.
    KivThreadSafe3DScanProgress() = default;
    KivThreadSafe3DScanProgress(const KivThreadSafe3DScanProgress&) = delete;
    KivThreadSafe3DScanProgress& operator=(const KivThreadSafe3DScanProgress&) = delete;

    // Writers: each holds the writer lock for its whole body.
    // Replace the whole record; a null pointer changes nothing.
    void StuffProgressData(const Kiv3DScanProgress& progress);
    void StuffProgressData(const Kiv3DScanProgress* progress);
    // Replace stage when 0 <= stage <= the stage count and stage < 8 (a stage at the count is
    // kept, though not drawn); otherwise nothing. The count is tested under the lock.
    void StuffStageData(int stage, const ScanStage& data);
    // The stage count when 0 <= count <= 8; otherwise nothing.
    void SetNumberOfStages(int count);
    // The frame ticker time becomes now.
    void AdvanceFrameTicker();
    void ResetFrameTicker() {}  // the host calls it; the ticker has nothing to reset
    // Every stage back to {0, 0, 100}; the count and the times stay.
    void ResetAllProgresses();

    // Reader: the whole record under the reader lock; a null pointer does nothing.
    void ExtractProgressData(Kiv3DScanProgress& out) const;
    void ExtractProgressData(Kiv3DScanProgress* out) const;

  private:
    mutable tbb::spin_rw_mutex mLock;
    Kiv3DScanProgress mProgress;
};

// The overlays' snapshot of this frame, or null when the frame has no scan progress source.
extern const Kiv3DScanProgress* gGlobalScanProgressDataPtr;
const Kiv3DScanProgress* GlobalScanProgressData();

// Copies source into snapshot under its reader lock and publishes the snapshot; without a
// source publishes null. Returns what was published.
const Kiv3DScanProgress* KivTakeScanProgressSnapshot(const KivThreadSafe3DScanProgress* source,
                                                     Kiv3DScanProgress& snapshot);
// Publishes null when the published snapshot is this one (its owner is going away).
void KivWithdrawScanProgressSnapshot(const Kiv3DScanProgress* snapshot);
