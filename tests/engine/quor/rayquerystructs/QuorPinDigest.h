#pragma once
// What the tests that pin the ray tracer's structures share: the model they pin and an
// address-free digest of the words they record.

#include <bit>
#include <cstdint>

namespace quor_test {

inline constexpr const char* kPinnedBunnyPath = "/usr/share/glmark2/models/bunny.obj";

// 64-bit FNV-1a over 32-bit words.
class Digest {
  public:
    void add(uint32_t word) {
        for (int b = 0; b < 4; ++b) {
            mnValue ^= (word >> (8 * b)) & 0xFFu;
            mnValue *= 0x100000001B3ull;
        }
    }
    void add(float value) { add(std::bit_cast<uint32_t>(value)); }
    void add(int32_t value) { add(static_cast<uint32_t>(value)); }
    uint64_t value() const { return mnValue; }

  private:
    uint64_t mnValue = 0xCBF29CE484222325ull;
};

}  // namespace quor_test
