/*
 * Hands scan progress from writing threads to drawing code by copying whole records. Writers
 * change one shared record under the writer lock; taking a snapshot copies it out and publishes
 * the copy's address in a plain global pointer. No lock guards that pointer, so taking, reading
 * and withdrawing belong on one thread.
 */
#include "ui/source/widgets/Kiv3DScanProgress.h"

#include <chrono>

const Kiv3DScanProgress* gGlobalScanProgressDataPtr = nullptr;

double ScanStage::GetNormalizedProgressDouble() const {
    // Tested before equality, so 0 of 0 gives 0 and not 1; 150 of 100 gives 1.5.
    if (total < 1 || done < 0) return 0.0;
    if (done == total) return 1.0;
    return static_cast<double>(done) / static_cast<double>(total);
}

uint64_t KivMicrosecondsSinceEpoch() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

Kiv3DScanProgress::Kiv3DScanProgress() : startTime(KivMicrosecondsSinceEpoch()) {
    frameTickerTime = startTime;
}

void KivThreadSafe3DScanProgress::StuffProgressData(const Kiv3DScanProgress& progress) {
    tbb::spin_rw_mutex::scoped_lock writer(mLock, true);
    mProgress = progress;
}

void KivThreadSafe3DScanProgress::StuffProgressData(const Kiv3DScanProgress* progress) {
    // Leaves the locking to the other overload: the mutex is not recursive, so taking it here too
    // would deadlock.
    if (progress != nullptr) StuffProgressData(*progress);
}

void KivThreadSafe3DScanProgress::StuffStageData(int stage, const ScanStage& data) {
    if (stage < 0 || stage >= kKivMaxScanStages) return;
    tbb::spin_rw_mutex::scoped_lock writer(mLock, true);
    // With a count of 8, stage 8 would pass this test; the range check above keeps it out of the
    // array.
    if (stage <= mProgress.stageCount) mProgress.stages[stage] = data;
}

void KivThreadSafe3DScanProgress::SetNumberOfStages(int count) {
    if (count < 0 || count > kKivMaxScanStages) return;
    tbb::spin_rw_mutex::scoped_lock writer(mLock, true);
    mProgress.stageCount = count;
}

void KivThreadSafe3DScanProgress::AdvanceFrameTicker() {
    // The clock is read before locking, to keep the critical section to one store.
    const uint64_t now = KivMicrosecondsSinceEpoch();
    tbb::spin_rw_mutex::scoped_lock writer(mLock, true);
    mProgress.frameTickerTime = now;
}

void KivThreadSafe3DScanProgress::ResetAllProgresses() {
    tbb::spin_rw_mutex::scoped_lock writer(mLock, true);
    for (ScanStage& stage : mProgress.stages)
        stage = ScanStage{};
}

void KivThreadSafe3DScanProgress::ExtractProgressData(Kiv3DScanProgress& out) const {
    tbb::spin_rw_mutex::scoped_lock reader(mLock, false);
    out = mProgress;
}

void KivThreadSafe3DScanProgress::ExtractProgressData(Kiv3DScanProgress* out) const {
    if (out != nullptr) ExtractProgressData(*out);
}

const Kiv3DScanProgress* GlobalScanProgressData() {
    return gGlobalScanProgressDataPtr;
}

const Kiv3DScanProgress* KivTakeScanProgressSnapshot(const KivThreadSafe3DScanProgress* source,
                                                     Kiv3DScanProgress& snapshot) {
    // Cleared first, so the pointer is null while the snapshot is overwritten and stays null
    // without a source.
    gGlobalScanProgressDataPtr = nullptr;
    if (source == nullptr) return nullptr;
    source->ExtractProgressData(snapshot);
    gGlobalScanProgressDataPtr = &snapshot;
    return gGlobalScanProgressDataPtr;
}

void KivWithdrawScanProgressSnapshot(const Kiv3DScanProgress* snapshot) {
    // The comparison keeps one owner from withdrawing a snapshot that another has since published.
    if (gGlobalScanProgressDataPtr == snapshot) gGlobalScanProgressDataPtr = nullptr;
}
