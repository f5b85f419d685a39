#include "engine/quor/src/Core/QuorMersenneTwister.h"

namespace Quor {

namespace {

constexpr unsigned int kShift = 397;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kTemperingMaskB = 0x9D2C5680u;
constexpr uint32_t kTemperingMaskC = 0xEFC60000u;

// Groups whose partner words wrap round the end of the state are twisted one word at a
// time: words 224..227 reach 397 ahead past word 623, words 620..623 reach 1 ahead.
constexpr unsigned int kFirstWrapGroup = 224;
constexpr unsigned int kLastGroup = MersenneTwister::kStateWords - 4;

__m128i Load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void Store(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

MersenneTwister::MersenneTwister(unsigned int seed)
    : mvTemperingMaskB(_mm_set1_epi32(static_cast<int>(kTemperingMaskB))),
      mvTemperingMaskC(_mm_set1_epi32(static_cast<int>(kTemperingMaskC))),
      mvUpperMask(_mm_set1_epi32(static_cast<int>(kUpperMask))),
      mvLowerMask(_mm_set1_epi32(static_cast<int>(kLowerMask))),
      mvOddBit(_mm_set1_epi32(1)),
      mvMatrixA(_mm_set1_epi32(static_cast<int>(kMatrixA))),
      mnIndex(0) {
    initialize(seed);
    generateNumbers();
}

unsigned int MersenneTwister::initialize(unsigned int seed) {
    mState[0] = seed;
    for (unsigned int i = 1; i < kStateWords; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
    return kStateWords;
}

// new = partner ^ (y >> 1) ^ (y odd ? A : 0), y = (current & upper) | (next & lower).
__m128i MersenneTwister::TwistGroup(__m128i current, __m128i next, __m128i partner) const {
    const __m128i y =
        _mm_or_si128(_mm_and_si128(current, mvUpperMask), _mm_and_si128(next, mvLowerMask));
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(y, mvOddBit), mvOddBit);
    return _mm_xor_si128(_mm_xor_si128(partner, _mm_srli_epi32(y, 1)),
                         _mm_and_si128(odd, mvMatrixA));
}

void MersenneTwister::TwistScalar(unsigned int i) {
    const uint32_t y = (mState[i] & kUpperMask) | (mState[(i + 1) % kStateWords] & kLowerMask);
    mState[i] = mState[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
}

void MersenneTwister::generateNumbers() {
    // In place and in increasing order, as the sequential algorithm: a partner below the
    // current group has already been twisted, one above it not yet.
    for (unsigned int i = 0; i < kFirstWrapGroup; i += 4)
        Store(mState + i,
              TwistGroup(Load(mState + i), Load(mState + i + 1), Load(mState + i + kShift)));
    for (unsigned int i = kFirstWrapGroup; i < kFirstWrapGroup + 4; ++i)
        TwistScalar(i);
    for (unsigned int i = kFirstWrapGroup + 4; i < kLastGroup; i += 4)
        Store(mState + i, TwistGroup(Load(mState + i), Load(mState + i + 1),
                                     Load(mState + i + kShift - kStateWords)));
    for (unsigned int i = kLastGroup; i < kStateWords; ++i)
        TwistScalar(i);

    for (unsigned int i = 0; i < kStateWords; i += 4) {
        __m128i y = Load(mState + i);
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), mvTemperingMaskB));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), mvTemperingMaskC));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
        Store(mOutput + i, y);
    }
}

}  // namespace Quor
