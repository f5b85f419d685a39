#pragma once
// What a render shows a user on a terminal while it runs, and its closing figures: the time
// so far and, once a pass has finished, an estimate of the time left, as text.
//
// The estimate counts passes, not tiles: the first pass also builds the engine's scene (its
// tiles take far longer than any later pass's), so there is none until a pass after the first
// has finished; then the time left is the mean time of the finished passes after the first,
// times the passes still to come, less the time the current pass has run. It assumes the pass
// limit: a frame whose tiles settle ends sooner. Times are seconds on one steady clock, chosen
// by the caller; nothing here reads a clock.

#include <optional>
#include <string>

namespace marvane_host {

// "12.3 s" below a minute, "4:05" (minutes and seconds) from one up.
std::string FormatDuration(double seconds);

// "1 pass", "24 passes".
std::string CountOfPasses(int passes);

class PassProgress {
  public:
    PassProgress(double started, int passes);

    // After every host tile: the pass and the tile (from 0) just finished, of tiles a pass.
    void TileDone(double now, int pass, int tile, int tiles);

    // The share of the most passes done, 0 to 1.
    double Fraction() const { return mFraction; }
    // The pass being rendered, from 1.
    int CurrentPass() const;
    double Elapsed(double now) const { return now - mStarted; }
    int Passes() const { return mPasses; }
    // None until a pass after the first has finished.
    std::optional<double> SecondsLeft(double now) const;

  private:
    double mStarted;
    int mPasses;
    int mFinished = 0;         // passes finished
    double mFirstEnded = 0.0;  // when the first pass finished
    double mLastEnded = 0.0;   // when the latest finished
    double mFraction = 0.0;
};

// The bar and its figures, the time since the progress started: "[#####.....] pass 2/24  3.1 s,
// about 12.0 s left".
std::string ProgressBarText(const PassProgress& progress, double now);

}  // namespace marvane_host
