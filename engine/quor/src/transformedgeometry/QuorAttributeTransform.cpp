/*
 * Maps an attribute mask to a loop that transforms vertex records. A table built at compile time
 * pairs 48 masks with instances of transform, and TransformKernelFor searches it;
 * TransformRecordsGeneral takes its mask at run time instead. FetchVertexStreams gathers a mesh's
 * streams in the form that function expects. The transformAttrib and copyAttrib functions handle
 * one attribute of one vertex and advance the caller's source pointer.
 */
#include "engine/quor/src/transformedgeometry/QuorAttributeTransform.h"

#include <array>

#include "engine/quor/src/geometry/QuorTriangleMesh.h"

namespace Quor {

namespace {

using attrib_detail::CopyFormat;

// Every mask of the family: {1, 3, 7, 15} × {0, 16, 48} × {0, 64, 192, 960}.
constexpr std::array<uint32_t, 48> kKernelMasks = [] {
    std::array<uint32_t, 48> masks{};
    const uint32_t transformed[] = {1, 3, 7, 15};
    const uint32_t colours[] = {0, 16, 48};
    const uint32_t textures[] = {0, 64, 192, 960};
    // The last list varies fastest: index 17 is 1 × 12 + 1 × 4 + 1, giving 3 | 16 | 64 = 83. The
    // array size must equal 4 × 3 × 4.
    int i = 0;
    for (uint32_t t : transformed)
        for (uint32_t c : colours)
            for (uint32_t x : textures)
                masks[i++] = t | c | x;
    return masks;
}();

// Expands in the order of kKernelMasks, so one index serves both arrays.
template <std::size_t... I>
constexpr std::array<TransformKernel, sizeof...(I)> MakeKernels(std::index_sequence<I...>) {
    return {&transform<kKernelMasks[I]>...};
}

constexpr auto kKernels = MakeKernels(std::make_index_sequence<kKernelMasks.size()>{});

// Only the source pointer advances, after the read; the caller moves dst to the next record
// itself.
int CopyStep(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset, CopyFormat format) {
    attrib_detail::Store(dst + dstOffset, attrib_detail::Converted(*src, format));
    *src += srcStride;
    return srcStride;
}

}  // namespace

void TransformRecordsGeneral(uint32_t mask, const gml::Matrix4f& M, const gml::Matrix4f& R,
                             const VertexStreams& streams, uint8_t* first, uint8_t* end, int stride,
                             const int* offsets) {
    // Drops mask bits at or above kVertexRecordSlots, so the loop never sees a slot the record
    // does not have.
    attrib_detail::TransformLoop(mask & ((1u << kVertexRecordSlots) - 1), M, R, streams, first, end,
                                 stride, offsets);
}

// Returns null for a mask outside the family, such as 0, 5 or 128, so callers must test the result
// before calling it.
TransformKernel TransformKernelFor(uint32_t mask) {
    for (std::size_t i = 0; i < kKernelMasks.size(); ++i)
        if (kKernelMasks[i] == mask) return kKernels[i];
    return nullptr;
}

void FetchVertexStreams(const TriangleMesh& mesh, VertexStreams& streams) {
    const uint32_t mask = mesh.getVertexAttribMask();
    // Every entry is written, null for an absent or invalid stream, so an array reused from
    // another mesh keeps no stale pointers.
    for (int bit = 0; bit < kVertexStreamCount; ++bit) {
        const DataStream* stream = mesh.getVertexDataStreamByIndex(bit);
        const bool present = (mask & (1u << bit)) != 0 && stream != nullptr && stream->isValid();
        streams[bit] = present ? stream : nullptr;
    }
}

// Only three floats are read and w comes from the caller: it scales the fourth column, so 1 adds
// that column in full and 0 leaves it out.
int transformAttrib4f(const gml::Matrix4f& M, uint8_t** src, int srcStride, uint8_t* dst,
                      int dstOffset, float w) {
    const attrib_detail::Columns m = attrib_detail::LoadColumns(M);
    float v[3];
    attrib_detail::Read3(*src, v);
    const __m128 value =
        _mm_add_ps(attrib_detail::Combine(m, v), _mm_mul_ps(_mm_set1_ps(w), m.c[3]));
    attrib_detail::Store(dst + dstOffset, value);
    *src += srcStride;
    return srcStride;
}

// The six copies differ only in the source format they pass to CopyStep; the return value is the
// stride, not the bytes read.
int copyAttrib4f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Float4);
}
int copyAttrib3f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Float3);
}
int copyAttrib2f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Float2);
}
int copyAttrib4ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Byte4);
}
int copyAttrib3ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Byte3);
}
int copyAttrib2ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset) {
    return CopyStep(src, srcStride, dst, dstOffset, CopyFormat::Byte2);
}

}  // namespace Quor
