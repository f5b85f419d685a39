#pragma once
// A hash of a few 32-bit words, such as the bits of a vector's floats, for tables that are
// open-addressed by the hash's low bits: each word is mixed in by a multiply with a large odd
// constant, and the high bits are folded back down at the end, so that values that differ
// only in their low bits still spread over the whole table.

#include <array>
#include <cstddef>
#include <cstdint>

// The starting value (the golden ratio's fraction in 64 bits) and the odd multiplier.
inline constexpr uint64_t kKivWordHashSeed = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kKivWordHashMultiplier = 0xBF58476D1CE4E5B9ull;

template <std::size_t N>
constexpr uint64_t KivWordHash(const std::array<uint32_t, N>& words) {
    uint64_t hash = kKivWordHashSeed;
    for (const uint32_t word : words)
        hash = (hash ^ word) * kKivWordHashMultiplier;
    return hash ^ (hash >> 31);
}
