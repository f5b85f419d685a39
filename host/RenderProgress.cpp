/*
 * Keeps the timing of a multi-pass render and turns it into a line of terminal text. TileDone
 * records each report, moving the fraction with every tile but the pass times only when a pass
 * completes. ProgressBarText then reads the fraction, current pass, elapsed time and estimate from
 * that state.
 */
#include "host/RenderProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace marvane_host {

std::string FormatDuration(double seconds) {
    char text[32];
    // The limit is 59.95 because one decimal would round anything above it to "60.0 s": 59.97
    // prints as "1:00" instead.
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", std::max(seconds, 0.0));
    } else {
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

std::string CountOfPasses(int passes) {
    return std::to_string(passes) + (passes == 1 ? " pass" : " passes");
}

PassProgress::PassProgress(double started, int passes)
    : mStarted(started), mPasses(std::max(passes, 1)), mFirstEnded(started), mLastEnded(started) {}

void PassProgress::TileDone(double now, int pass, int tile, int tiles) {
    tiles = std::max(tiles, 1);
    // With 4 passes, finishing tile 2 of 4 in pass 1 gives (1 + 3/4) / 4 = 0.4375.
    mFraction = std::clamp((pass + double(tile + 1) / tiles) / mPasses, 0.0, 1.0);
    // Only the last tile of a pass not yet counted goes on, so a repeated report cannot shift the
    // pass times.
    if (tile + 1 < tiles || pass + 1 <= mFinished) return;
    mFinished = pass + 1;
    if (mFinished == 1) mFirstEnded = now;
    mLastEnded = now;
}

int PassProgress::CurrentPass() const {
    // After the last pass the count stays at the limit rather than reading 25/24.
    return std::min(mFinished + 1, mPasses);
}

std::optional<double> PassProgress::SecondsLeft(double now) const {
    if (mFinished < 2) return std::nullopt;
    const double perPass = (mLastEnded - mFirstEnded) / (mFinished - 1);
    // With 10 passes, the first ended at 8 s and the third at 12 s, a pass takes 2 s; at 13 s, 2 *
    // 7 - 1 = 13 s are left.
    const double left = perPass * (mPasses - mFinished) - (now - mLastEnded);
    return std::max(left, 0.0);
}

std::string ProgressBarText(const PassProgress& progress, double now) {
    constexpr int kWidth = 40;
    const int filled = std::clamp(static_cast<int>(progress.Fraction() * kWidth + 0.5), 0, kWidth);
    std::string text = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') +
                       "] pass " + std::to_string(progress.CurrentPass()) + "/" +
                       std::to_string(progress.Passes()) + "  " +
                       FormatDuration(progress.Elapsed(now));
    if (const std::optional<double> left = progress.SecondsLeft(now))
        text += ", about " + FormatDuration(*left) + " left";
    return text;
}

}  // namespace marvane_host
