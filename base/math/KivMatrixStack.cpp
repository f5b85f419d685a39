/*
 * Keeps matrix copies in individually allocated aligned blocks, with a list of pointers giving
 * their order. Push hands a block to the list only once the copy is complete; Pop and the
 * destructor take pointers off the list and free the blocks behind them.
 */
#include "base/math/KivMatrixStack.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/source/KivErrorCodes.h"

namespace {

constexpr std::size_t kAlignment = 16;

// A block of sizeof(matrix) + 16 bytes; the matrix starts 1 to 16 bytes in, and the byte
// just before it records that distance so that the block can be found again.
gml::Matrix4f* AllocateAlignedMatrix() {
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(gml::Matrix4f) + kAlignment));
    if (block == nullptr) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // The offset is never 0, which leaves room for the byte in front: an address 8 past a multiple
    // of 16 gives 8, an exact multiple gives 16.
    const std::size_t offset = kAlignment - (address % kAlignment);  // 1 to 16
    unsigned char* start = block + offset;
    start[-1] = static_cast<unsigned char>(offset);
    return reinterpret_cast<gml::Matrix4f*>(start);
}

// Accepts only pointers from AllocateAlignedMatrix, and not null, because it reads the byte before
// the matrix.
void ReleaseAlignedMatrix(const gml::Matrix4f* matrix) {
    const auto* start = reinterpret_cast<const unsigned char*>(matrix);
    std::free(const_cast<unsigned char*>(start - start[-1]));
}

struct AlignedMatrixRelease {
    void operator()(const gml::Matrix4f* matrix) const { ReleaseAlignedMatrix(matrix); }
};

}  // namespace

void KivSSEMatrixStack::KivSSEMatrixPointerStack::Push(const gml::Matrix4f* matrix) {
    mPointers.push_back(matrix);
}

const gml::Matrix4f* KivSSEMatrixStack::KivSSEMatrixPointerStack::Pop() {
    if (mPointers.empty()) return nullptr;
    const gml::Matrix4f* top = mPointers.back();
    mPointers.pop_back();
    return top;
}

bool KivSSEMatrixStack::KivSSEMatrixPointerStack::IsEmpty() const {
    return mPointers.empty();
}

KivSSEMatrixStack::~KivSSEMatrixStack() {
    // Null marks the empty stack; Push never stores one.
    while (const gml::Matrix4f* top = mCopies.Pop())
        ReleaseAlignedMatrix(top);
}

void KivSSEMatrixStack::Push(const gml::Matrix4f& matrix) {
    gml::Matrix4f* storage = AllocateAlignedMatrix();
    if (storage == nullptr) throw kKivErrOutOfMemory;
    std::unique_ptr<gml::Matrix4f, AlignedMatrixRelease> copy(new (storage) gml::Matrix4f(matrix));
    try {
        mCopies.Push(copy.get());
    } catch (const std::bad_alloc&) {
        throw kKivErrOutOfMemory;  // the list node failed; copy releases the block
    }
    // The list holds the pointer now, so the guard must let go or the block would be freed twice.
    copy.release();
}

gml::Matrix4f KivSSEMatrixStack::Pop() {
    // The guard frees the block after the return value has been copied from it.
    const std::unique_ptr<const gml::Matrix4f, AlignedMatrixRelease> top(mCopies.Pop());
    return top ? *top : gml::Matrix4f::Identity();
}
