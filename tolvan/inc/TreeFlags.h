#pragma once
// The per-node flag word of the spatial trees. The level is the node's depth below its base
// cell (0 for a base cell); a node of level L has an edge of 1/2^L base cells. The level field
// has five bits, so no tree grows deeper than kMaxLevel.

#include <cstdint>

namespace Tlv {

struct TreeFlags {
    static constexpr uint32_t kLevelMask = 0x1F;
    static constexpr int kMaxLevel = 31;
    // The base cell lies outside the interior box; children inherit the bit.
    static constexpr uint32_t kBorder = 0x100;
    static constexpr uint32_t kBaseCell = 0x200;
    static constexpr uint32_t kLeaf = 0x400;
    // Read by the coarsening of the adaptive grid.
    static constexpr uint32_t kSkipCoarsening = 0x800;  // coarsening this node does nothing
    static constexpr uint32_t kMergeable = 0x1000;      // all eight children need it to merge
    static constexpr uint32_t kKeepRefined = 0x2000;    // the node may never be coarsened

    uint32_t bits = 0;

    int Level() const { return static_cast<int>(bits & kLevelMask); }
    void SetLevel(int level) {
        bits = (bits & ~kLevelMask) | (static_cast<uint32_t>(level) & kLevelMask);
    }
    bool Has(uint32_t flag) const { return (bits & flag) != 0; }
    void Set(uint32_t flag, bool on) { bits = on ? (bits | flag) : (bits & ~flag); }
};
static_assert(sizeof(TreeFlags) == 4);

}  // namespace Tlv
