#pragma once
// The memory of the image interpolator. Every pixel block of a source view, of a produced
// view, of the load scratch block and of the tile buffer is a chunk recorded here, and so
// is every GL texture a view was given, so that the interpolator can drop all of them at
// once when its sequence changes. A released chunk or texture leaves a null (or 47789)
// slot behind; slots go only with the whole list.
//
// Textures are made and deleted through the GL state cache on the thread that recorded
// them, the one with the engine's GL context current. A release on another thread (a ray
// tracer worker dropping the sequence) keeps their names and leaves them to the next call
// on the GL thread that records or releases.
//
// All memory comes from the engine allocator without throwing: a failure answers null.
// Not locked: the interpolator's callers take turns (see KivImageInterpolator.h).

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class KivMasterImageInterpolationResourcePool {
  public:
    KivMasterImageInterpolationResourcePool();
    // Chunks still recorded are freed: the pool owns them whoever forgot to release.
    // Textures are left to ReleaseResources, which needs the GL context.
    ~KivMasterImageInterpolationResourcePool();
    KivMasterImageInterpolationResourcePool(const KivMasterImageInterpolationResourcePool&) =
        delete;
    KivMasterImageInterpolationResourcePool& operator=(
        const KivMasterImageInterpolationResourcePool&) = delete;

    // A fresh GL texture name (47789 when GL gives none); not recorded.
    int AllocateTextureID();
    // Records a texture that the pool is to delete on release.
    void RecordTexture(int name);
    // Deletes every recorded slot holding the name whose texture still exists; 47789 and
    // unrecorded names are ignored.
    void DeallocateTextureID(int name);

    // A recorded block of size bytes; null (and nothing recorded) on failure.
    void* AllocateMemoryBuffer(uint64_t size);
    // Frees a recorded block and nulls its slot; an unrecorded or null pointer is ignored.
    void DeallocateMemoryBuffer(void* block);
    // Deletes every recorded texture, frees every recorded chunk (logging each slot) and
    // empties both lists.
    void ReleaseResources();

    // Slots in the list, released ones included.
    size_t ChunkSlotCount() const { return fMemoryChunks.size(); }
    // Chunks still held.
    size_t LiveChunkCount() const;
    const std::vector<int>& TextureSlots() const { return fTextures; }
    // Textures released on a thread without the GL context, still to be deleted.
    const std::vector<int>& PendingTextures() const { return fPendingTextures; }

  private:
    bool OnGLThread() const { return std::this_thread::get_id() == fGLThread; }
    void DeletePendingTextures();

    std::thread::id fGLThread;
    std::vector<int> fPendingTextures;
    std::vector<int> fTextures;
    std::vector<void*> fMemoryChunks;
};

// A grow-only, 16-byte-aligned scratch block taken from a pool, given back when it ends.
class KivImageInterpolationCustomScratchBuffer {
  public:
    explicit KivImageInterpolationCustomScratchBuffer(KivMasterImageInterpolationResourcePool* pool)
        : fPool(pool) {}
    ~KivImageInterpolationCustomScratchBuffer();
    KivImageInterpolationCustomScratchBuffer(const KivImageInterpolationCustomScratchBuffer&) =
        delete;
    KivImageInterpolationCustomScratchBuffer& operator=(
        const KivImageInterpolationCustomScratchBuffer&) = delete;

    // An aligned address with at least n - 16 usable bytes behind it: the current block when
    // it is larger than n, otherwise a new block of n bytes (the old one is freed). Null
    // without a pool or memory.
    void* GetScratchSpacePointerForSize(uint64_t n);

  private:
    KivMasterImageInterpolationResourcePool* fPool = nullptr;
    uint64_t fSize = 0;
    void* fBlock = nullptr;
    void* fAligned = nullptr;
};
