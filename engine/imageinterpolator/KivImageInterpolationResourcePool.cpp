/*
 * Keeps the lists of memory chunks and GL textures through which the interpolator drops everything
 * at once. Memory is freed at once on whichever thread asks, whereas texture names released off
 * the GL thread move to a pending list. RecordTexture sets which thread counts as the GL thread
 * and, like ReleaseResources on that thread, empties the pending list. The scratch buffer draws
 * its block from the same pool, so the pool must outlive it.
 */
#include "engine/imageinterpolator/KivImageInterpolationResourcePool.h"

#include <algorithm>

#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

// Room reserved up front, not a limit; both lists grow past it.
constexpr size_t kInitialSlots = 32;
constexpr uintptr_t kScratchAlignment = 16;

}  // namespace

KivMasterImageInterpolationResourcePool::KivMasterImageInterpolationResourcePool() {
    fTextures.reserve(kInitialSlots);
    fMemoryChunks.reserve(kInitialSlots);
}

int KivMasterImageInterpolationResourcePool::AllocateTextureID() {
    int32_t name = static_cast<int32_t>(kInvalidGLName);
    RCONTEXT()->texture2D.GenerateNewTextureID(name);
    return name;
}

void KivMasterImageInterpolationResourcePool::RecordTexture(int name) {
    if (name == static_cast<int>(kInvalidGLName)) return;
    // Set before the pending names are deleted. Until the first texture is recorded the id is a
    // default one that matches no running thread, so OnGLThread answers false.
    fGLThread = std::this_thread::get_id();
    DeletePendingTextures();
    fTextures.push_back(name);
}

void KivMasterImageInterpolationResourcePool::DeallocateTextureID(int name) {
    if (name == static_cast<int>(kInvalidGLName)) return;
    for (int& slot : fTextures) {
        if (slot != name) continue;
        if (OnGLThread()) {
            DeleteTexture(slot);
        } else {
            // The name moves to the pending list and its slot is blanked, so that a later
            // ReleaseResources does not queue it a second time.
            fPendingTextures.push_back(slot);
            slot = static_cast<int>(kInvalidGLName);
        }
    }
}

// To be called only on the GL thread; both callers see to that, one by having just recorded the
// thread, the other by testing it.
void KivMasterImageInterpolationResourcePool::DeletePendingTextures() {
    for (int& name : fPendingTextures)
        DeleteTexture(name);
    fPendingTextures.clear();
}

KivMasterImageInterpolationResourcePool::~KivMasterImageInterpolationResourcePool() {
    for (void* chunk : fMemoryChunks)
        if (chunk != nullptr) KivMemoryFree(chunk);
}

void* KivMasterImageInterpolationResourcePool::AllocateMemoryBuffer(uint64_t size) {
    void* block = KIV_ALLOC(size, false);
    if (block == nullptr) return nullptr;
    // Each block gets a new slot at the end, and nulled slots are not reused, so the list grows
    // with every allocation until ReleaseResources.
    fMemoryChunks.push_back(block);
    return block;
}

// The search is linear over all slots, released ones included. A pointer freed before finds no
// slot, unless the allocator has since handed out the same address again, so callers must drop
// their copy.
void KivMasterImageInterpolationResourcePool::DeallocateMemoryBuffer(void* block) {
    if (block == nullptr) return;
    const auto slot = std::find(fMemoryChunks.begin(), fMemoryChunks.end(), block);
    if (slot == fMemoryChunks.end()) return;
    KivMemoryFree(block);
    *slot = nullptr;
}

void KivMasterImageInterpolationResourcePool::ReleaseResources() {
    if (OnGLThread()) {
        DeletePendingTextures();
        for (int& slot : fTextures)
            DeleteTexture(slot);
    } else {
        // Blanked slots are skipped, as their names are already pending or gone. The memory below
        // is freed on either thread, since it needs no GL context.
        for (const int slot : fTextures)
            if (slot != static_cast<int>(kInvalidGLName)) fPendingTextures.push_back(slot);
    }
    fTextures.clear();
    for (size_t i = 0; i < fMemoryChunks.size(); ++i) {
        writelog("KivMasterImageInterpolationResourcePool: deallocating memory chunk #%d\n",
                 static_cast<int>(i));
        if (fMemoryChunks[i] != nullptr) KivMemoryFree(fMemoryChunks[i]);
    }
    fMemoryChunks.clear();
}

size_t KivMasterImageInterpolationResourcePool::LiveChunkCount() const {
    return static_cast<size_t>(std::count_if(fMemoryChunks.begin(), fMemoryChunks.end(),
                                             [](const void* chunk) { return chunk != nullptr; }));
}

KivImageInterpolationCustomScratchBuffer::~KivImageInterpolationCustomScratchBuffer() {
    if (fPool != nullptr) fPool->DeallocateMemoryBuffer(fBlock);
}

// Earlier contents are not kept when the block is replaced, and pointers handed out before then
// dangle. A caller that needs k bytes asks for k + 16 to cover the alignment.
void* KivImageInterpolationCustomScratchBuffer::GetScratchSpacePointerForSize(uint64_t n) {
    if (fPool == nullptr) return nullptr;
    // Strictly larger: a repeated request for the same size gets a new block.
    if (fSize > n) return fAligned;
    fPool->DeallocateMemoryBuffer(fBlock);
    // All three fields are reset before the request, so a failure leaves an empty buffer and the
    // next call tries again.
    fBlock = nullptr;
    fAligned = nullptr;
    fSize = 0;
    fBlock = fPool->AllocateMemoryBuffer(n);
    if (fBlock == nullptr) return nullptr;
    fSize = n;
    // Always 1 to 16 bytes inside the block, hence the n - 16 usable bytes.
    const uintptr_t address = reinterpret_cast<uintptr_t>(fBlock);
    // Rounds down to a multiple of 16 and then adds 16: 0x1008 becomes 0x1010, 8 bytes in, and
    // 0x1000 also becomes 0x1010, 16 bytes in. fBlock keeps the original address, because the pool
    // finds the chunk only by that.
    fAligned = reinterpret_cast<void*>((address & ~(kScratchAlignment - 1)) + kScratchAlignment);
    return fAligned;
}
