#pragma once
// The renderer's uniform random numbers: the 32-bit Mersenne Twister MT19937 with its
// standard parameters, bit-identical to the published sequential algorithm. The state is
// refilled a whole block of 624 words at a time, four words per vector operation, so a
// draw is an index bump and a load. One generator per render thread; nothing is locked.

#include <emmintrin.h>

#include <cstdint>

namespace Quor {

class MersenneTwister {
  public:
    static constexpr unsigned int kStateWords = 624;

    explicit MersenneTwister(unsigned int seed);

    // Re-seeds the state only; the output block and the index are left alone, so the new
    // seed shows from the next refill on. Returns the state size.
    unsigned int initialize(unsigned int seed);

    // One twist of the whole state, then the tempered block. Leaves the index as it is.
    void generateNumbers();

    uint32_t nextUInt() {
        if (mnIndex == kStateWords) {
            generateNumbers();
            mnIndex = 0;
        }
        return mOutput[mnIndex++];
    }

    float nextFloat() { return ToUnitFloat(nextUInt()); }

    // The top 24 bits over 2^24 − 1 (not 2^24): both 0 and 1 can come out.
    static float ToUnitFloat(uint32_t x) { return static_cast<float>(x >> 8) / 16777215.0f; }

  private:
    alignas(16) uint32_t mState[kStateWords];
    alignas(16) uint32_t mOutput[kStateWords];
    __m128i mvTemperingMaskB;
    __m128i mvTemperingMaskC;
    __m128i mvUpperMask;
    __m128i mvLowerMask;
    __m128i mvOddBit;
    __m128i mvMatrixA;
    uint32_t mnIndex;

    __m128i TwistGroup(__m128i current, __m128i next, __m128i partner) const;
    void TwistScalar(unsigned int i);
};

}  // namespace Quor
