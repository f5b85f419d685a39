#pragma once
// The host's progress function as the ray tracer's progress and cancel hook. The ray tracer
// calls it only on the thread that started the render (the host's), between sleeps of
// getPollInterval() microseconds; a zero answer of the host function cancels the render and
// is remembered. Passes that must not be cancelled are given neverCancel.

#include <cstdint>

#include "engine/quor/src/Core/QuorProgressCallback.h"

using KivHostProgressFunction = unsigned char (*)(int done, int total);

// A host progress function that never cancels.
unsigned char neverCancel(int done, int total);

class MarvanetoQuorProgressCallback final : public Quor::IProgressCallback {
  public:
    static constexpr uint32_t kPollIntervalMicroseconds = 50;

    explicit MarvanetoQuorProgressCallback(KivHostProgressFunction host) : fHostProgress(host) {}

    bool progress(int done, int total) override;
    uint32_t getPollInterval() override { return kPollIntervalMicroseconds; }
    bool Cancelled() const { return fCancelled; }

  private:
    KivHostProgressFunction fHostProgress = nullptr;  // may be null: never cancels
    bool fCancelled = false;
};
