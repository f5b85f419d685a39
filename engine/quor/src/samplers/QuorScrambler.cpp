/*
 * Builds random permutations of 0 … n − 1 and looks values up in them in two chained steps.
 * createTables settles the sizes and the choice between masks and remainders, then has
 * createScrambledIndexList fill one block after another; the lookups rely on those sizes and need
 * n and m above 0. All blocks share one scratch list and one rand() stream, so the order in which
 * they are filled decides their contents for a given seed.
 */
#include "engine/quor/src/samplers/QuorScrambler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace Quor {

namespace {

constexpr float kRandScale = 4.656613e-10f;  // 2^−31
constexpr double kLn2 = 0.6931471805599453;

// ⌊log2 x + 0.0001⌋ from a single-precision logarithm divided in double precision.
int Log2Floor(int x) {
    // The 0.0001 lifts a quotient that rounding has left just under a whole number, say 2.9999999
    // for x = 8, before the cast cuts it off.
    return static_cast<int>(static_cast<double>(std::log(static_cast<float>(x))) / kLn2 + 0.0001);
}

bool IsPowerOf(int shift, int value) {
    return shift >= 0 && shift < 31 && (1 << shift) == value;
}

std::unique_ptr<int[]> Table(long count) {
    return std::unique_ptr<int[]>(count > 0 ? new int[static_cast<std::size_t>(count)] : nullptr);
}

}  // namespace

void Scrambler::createTables(int n, int m) {
    if (n == mListSize && m == mNumPermutations) return;
    mpFullRangeTable.reset();
    mpScratchList.reset();
    mpPermutationTable.reset();
    n = std::max(n, 0);
    m = std::max(m, 0);
    mNumPermutations = m;
    mListSize = n;

    mSide = static_cast<int>(std::sqrt(static_cast<float>(n)));
    mSideShift = mSide > 0 ? Log2Floor(mSide) : 0;
    mPermutationShift = m > 0 ? Log2Floor(m) : 0;
    mListShift = 2 * mSideShift;
    // n = 16 has side 4 and list shift 4, and 1 << 4 is 16, so masks work. n = 32 has side 5 and
    // also list shift 4, which does not give 32, so it takes remainders.
    mPowerOfTwo = n > 0 && m > 0 && IsPowerOf(mListShift, n) && IsPowerOf(mSideShift, mSide) &&
                  IsPowerOf(mPermutationShift, m);
    if (mPowerOfTwo) {
        mSideMask = mSide - 1;
        mListMask = n - 1;
        mPermutationMask = m - 1;
    }

    mpFullRangeTable = Table(static_cast<long>(m) * n);
    mpScratchList = Table(n);
    mpPermutationTable = Table(static_cast<long>(n) * n);
    if (n == 0) return;
    for (int block = 0; block < m; ++block)
        createScrambledIndexList(mpFullRangeTable.get() + static_cast<long>(block) * n);
    for (int block = 0; block < n; ++block)
        createScrambledIndexList(mpPermutationTable.get() + static_cast<long>(block) * n);
}

void Scrambler::createScrambledIndexList(int* out) {
    int* scratch = mpScratchList.get();
    for (int i = 0; i < mListSize; ++i)
        scratch[i] = i;
    // The first k scratch entries are the values not drawn yet. From 0 1 2 3 with j = 1, out[3]
    // becomes 1 and the list closes up to 0 2 3.
    for (int k = mListSize; k >= 1; --k) {
        int j =
            static_cast<int>(static_cast<float>(std::rand()) * kRandScale * static_cast<float>(k));
        // A rand() close to 2^31 rounds up to 2^31 as a float, which would make j equal to k, one
        // past the remaining values.
        j = std::clamp(j, 0, k - 1);
        out[k - 1] = scratch[j];
        std::copy(scratch + j + 1, scratch + k, scratch + j);
        const int discards = static_cast<int>(static_cast<float>(std::rand()) * kRandScale * 3.0f);
        for (int t = 0; t < discards; ++t)
            static_cast<void>(std::rand());
    }
}

// row is below n, so the second read stays inside the permutation that c selects.
int Scrambler::scramble(int a, int b, int c) const {
    if (mPowerOfTwo) {
        const int row = mpPermutationTable[((a & mListMask) << mListShift) + (b & mListMask)];
        return mpFullRangeTable[((c & mPermutationMask) << mListShift) + row];
    }
    const int row = mpPermutationTable[static_cast<long>(PositiveModulo(a, mListSize)) * mListSize +
                                       PositiveModulo(b, mListSize)];
    return mpFullRangeTable[static_cast<long>(PositiveModulo(c, mNumPermutations)) * mListSize +
                            row];
}

int Scrambler::scrambleFullRange(int i) const {
    const int size = mNumPermutations * mListSize;
    return mpFullRangeTable[mPowerOfTwo ? (i & (size - 1)) : PositiveModulo(i, size)];
}

}  // namespace Quor
