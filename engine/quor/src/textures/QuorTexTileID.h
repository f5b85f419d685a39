#pragma once
// The entry of a texture level's tile grid that points at a cached tile. Render workers read
// entries without a lock while the tile cache, under its lock, resets and republishes them, so
// both halves are atomic. An entry is valid when its stamp is non-zero, its tile non-null and
// the stamp equals the tile's current stamp: a tile gets a fresh stamp from its pool each time
// it is filled and stamp 0 while it is being rewritten, so an entry left over from an earlier
// filling never passes the test.
//
// Publishing stores the tile, then the stamp (release); readers load the stamp, then the tile
// (acquire).

#include <atomic>
#include <cstdint>

namespace Quor {

class TextureTile2D;

struct TexTileID {
    std::atomic<uint32_t> stamp{0};
    std::atomic<TextureTile2D*> tile{nullptr};

    void reset(TextureTile2D* target) {
        stamp.store(0, std::memory_order_release);
        tile.store(target, std::memory_order_release);
    }
    void publish(TextureTile2D* target, uint32_t newStamp) {
        tile.store(target, std::memory_order_release);
        stamp.store(newStamp, std::memory_order_release);
    }
};

}  // namespace Quor
