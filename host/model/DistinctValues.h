#pragma once
// The distinct values of an attribute (normals, texture coordinates, points) and, for every
// input value, the index of its distinct value. Values are equal when their floats have the
// same bits, except that -0 and +0 count as one; distinct values keep the order of their
// first appearance, so the result does not depend on hashing.
//
// An open-addressed table of indices, linear in the number of values. No tolerance: values
// that are close but not equal stay apart.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/source/KivWordHash.h"

namespace marvane_host {

template <std::size_t N>
struct DistinctValues {
    std::vector<std::array<float, N>> values;
    std::vector<int32_t> indexOf;  // one per input value
};

template <std::size_t N>
DistinctValues<N> FindDistinctValues(std::span<const std::array<float, N>> input) {
    const auto bitsOf = [](const std::array<float, N>& value) {
        std::array<uint32_t, N> bits;
        for (std::size_t k = 0; k < N; ++k) {
            const float plainZero = value[k] == 0.0f ? 0.0f : value[k];  // NaN keeps its bits
            std::memcpy(&bits[k], &plainZero, sizeof(float));
        }
        return bits;
    };
    std::size_t capacity = 16;
    while (capacity < 2 * input.size())
        capacity <<= 1;
    constexpr int32_t kFree = -1;
    std::vector<int32_t> table(capacity, kFree);
    DistinctValues<N> result;
    result.indexOf.resize(input.size());
    std::vector<std::array<uint32_t, N>> distinctBits;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::array<uint32_t, N> bits = bitsOf(input[i]);
        for (std::size_t slot = KivWordHash(bits) & (capacity - 1);;
             slot = (slot + 1) & (capacity - 1)) {
            if (table[slot] == kFree) {
                table[slot] = static_cast<int32_t>(result.values.size());
                result.indexOf[i] = table[slot];
                result.values.push_back(input[i]);
                distinctBits.push_back(bits);
                break;
            }
            if (distinctBits[static_cast<std::size_t>(table[slot])] == bits) {
                result.indexOf[i] = table[slot];
                break;
            }
        }
    }
    return result;
}

}  // namespace marvane_host
