#pragma once
// The permutation tables behind the progressive integrator: m "full-range" permutations of
// 0 … n − 1 and n row permutations of 0 … n − 1. scramble(a, b, c) reads entry b of row a and
// passes it through full-range permutation c, so for fixed a and c the answers for
// b = 0 … n − 1 are again a permutation. With n = s² and n, s and m all powers of two the
// reductions are masks, else non-negative remainders.
//
// The tables come from one continuing stream of the C library's rand(), drawn on the thread
// that builds them, before rendering; afterwards they are only read, by every render thread.
// Owned on the general heap by the integrator or the incremental filter.

#include <memory>

namespace Quor {

class Scrambler {
  public:
    // n = m = 0, no tables.
    Scrambler() = default;
    virtual ~Scrambler() = default;
    Scrambler(const Scrambler&) = delete;
    Scrambler& operator=(const Scrambler&) = delete;

    // Builds the tables for n entries and m full-range permutations; the current sizes keep
    // the current tables.
    virtual void createTables(int n, int m);
    // A random permutation of 0 … n − 1, filled from the back by drawing without replacement.
    virtual void createScrambledIndexList(int* out);
    // fullRange[(c mod m) · n + rows[(a mod n) · n + (b mod n)]].
    virtual int scramble(int a, int b, int c) const;
    // fullRange[i mod (m · n)].
    virtual int scrambleFullRange(int i) const;

    int listSize() const { return mListSize; }
    int numPermutations() const { return mNumPermutations; }
    int side() const { return mSide; }
    bool isPowerOfTwo() const { return mPowerOfTwo; }

  private:
    std::unique_ptr<int[]> mpFullRangeTable;    // m permutations, one after the other
    std::unique_ptr<int[]> mpScratchList;       // n entries of work space
    std::unique_ptr<int[]> mpPermutationTable;  // n permutations
    int mNumPermutations = 0;                   // m
    int mPermutationShift = 0;
    int mPermutationMask = 0;
    int mListSize = 0;  // n
    int mListShift = 0;
    int mListMask = 0;
    int mSide = 0;  // s = ⌊√n⌋
    int mSideShift = 0;
    int mSideMask = 0;
    bool mPowerOfTwo = false;
};

// x mod m in [0, m) for any sign of x, m > 0.
inline int PositiveModulo(int x, int m) {
    const int r = x % m;
    return r < 0 ? r + m : r;
}

// ⌊x / m⌋ for any sign of x, m > 0.
inline int FloorDivide(int x, int m) {
    const int q = x / m;
    return (x % m < 0) ? q - 1 : q;
}

}  // namespace Quor
