#pragma once
// The loops that fill a realised mesh's vertex records from the mesh's vertex streams. A
// record holds one 16-byte slot per attribute of the mesh (QuorTransformedTriMesh.h); these
// write every slot:
//   bit 0, position:                  three floats, x·m0 + y·m1 + z·m2 + m3 of the matrix M
//   bits 1–3, normal/tangent/binormal: three floats, x·r0 + y·r1 + z·r2 of the normal matrix R,
//                                      not renormalised (R's first three vectors carry w = 0)
//   bits 4–9, colours and texture sets: n values of float or unsigned byte, made four floats:
//                                      (a, b, c, d), (a, b, c, 1), (a, b, 0, 1), (a, 0, 0, 1);
//                                      bytes are multiplied by 1/255, the missing ones count 255
//   bits 10–13: no stream feeds them; the general loop writes zero there.
// Bits 0–3 read three floats whatever the stream declares: the caller makes sure such a stream
// declares at least that much.
//
// transform<N> is one loop per attribute mask of the family (TransformKernelFor lists it), with
// the attribute set fixed at compile time; TransformRecordsGeneral serves every other mask with
// the same results. Streams are read at their own strides, so interleaved and separate arrays
// need no copy. Slots are written with non-temporal 16-byte stores: the record block and every
// slot offset must lie on 16 bytes. No value is tested for finiteness.

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/geometry/QuorDataStream.h"

namespace Quor {

class TriangleMesh;

// Slots a record may have: bits 0 to 13.
inline constexpr int kVertexRecordSlots = 14;

// The vertex streams a loop reads, indexed by attribute bit; null where the mesh has none.
using VertexStreams = const DataStream* [kVertexStreamCount];

namespace attrib_detail {

enum class CopyFormat : uint8_t {
    None,
    Float4,
    Float3,
    Float2,
    Float1,
    Byte4,
    Byte3,
    Byte2,
    Byte1
};

constexpr CopyFormat CopyFormatOf(const DataStream& stream) {
    const bool isFloat = stream.mDataType == FLOAT;
    if (!isFloat && stream.mDataType != UNSIGNED_BYTE) return CopyFormat::None;
    switch (stream.mnComponents) {
        case 4:
            return isFloat ? CopyFormat::Float4 : CopyFormat::Byte4;
        case 3:
            return isFloat ? CopyFormat::Float3 : CopyFormat::Byte3;
        case 2:
            return isFloat ? CopyFormat::Float2 : CopyFormat::Byte2;
        case 1:
            return isFloat ? CopyFormat::Float1 : CopyFormat::Byte1;
        default:
            return CopyFormat::None;
    }
}

struct Cursor {
    const uint8_t* p = nullptr;
    int stride = 0;
    CopyFormat format = CopyFormat::None;
};

struct Columns {
    __m128 c[4];
};

inline Columns LoadColumns(const gml::Matrix4f& m) {
    return {{_mm_load_ps(m.col[0].data()), _mm_load_ps(m.col[1].data()),
             _mm_load_ps(m.col[2].data()), _mm_load_ps(m.col[3].data())}};
}

inline void Read3(const uint8_t* p, float (&v)[3]) {
    std::memcpy(v, p, sizeof v);
}

inline __m128 Combine(const Columns& m, const float (&v)[3]) {
    return _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v[0]), m.c[0]), _mm_mul_ps(_mm_set1_ps(v[1]), m.c[1])),
        _mm_mul_ps(_mm_set1_ps(v[2]), m.c[2]));
}

inline __m128 PointTimes(const Columns& m, const uint8_t* p) {
    float v[3];
    Read3(p, v);
    return _mm_add_ps(Combine(m, v), m.c[3]);
}

inline __m128 DirectionTimes(const Columns& m, const uint8_t* p) {
    float v[3];
    Read3(p, v);
    return Combine(m, v);
}

inline __m128 Bytes(const uint8_t* p, int n) {
    const float kOneOver255 = 1.0f / 255.0f;
    float v[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(p[i]);
    return _mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(kOneOver255));
}

inline __m128 Floats(const uint8_t* p, int n) {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(v, p, static_cast<std::size_t>(n) * sizeof(float));
    return _mm_loadu_ps(v);
}

inline __m128 Converted(const uint8_t* p, CopyFormat format) {
    switch (format) {
        case CopyFormat::Float4:
            return Floats(p, 4);
        case CopyFormat::Float3:
            return Floats(p, 3);
        case CopyFormat::Float2:
            return Floats(p, 2);
        case CopyFormat::Float1:
            return Floats(p, 1);
        case CopyFormat::Byte4:
            return Bytes(p, 4);
        case CopyFormat::Byte3:
            return Bytes(p, 3);
        case CopyFormat::Byte2:
            return Bytes(p, 2);
        case CopyFormat::Byte1:
            return Bytes(p, 1);
        case CopyFormat::None:
            break;
    }
    return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
}

inline void Store(uint8_t* slot, __m128 value) {
    _mm_stream_ps(reinterpret_cast<float*>(slot), value);
}

// One loop over the records for the attribute bits of mask, which is either a compile-time
// constant (the family) or a run-time value (the general loop): with a constant every test of
// a bit folds away.
template <class Mask>
void TransformLoop(Mask mask, const gml::Matrix4f& M, const gml::Matrix4f& R,
                   const VertexStreams& streams, uint8_t* first, uint8_t* end, int stride,
                   const int* offsets) {
    const auto has = [&](int bit) { return (static_cast<uint32_t>(mask) & (1u << bit)) != 0; };
    const Columns m = LoadColumns(M);
    const Columns r = LoadColumns(R);
    Cursor cursor[kVertexStreamCount];
    for (int bit = 0; bit < kVertexStreamCount; ++bit) {
        if (has(bit) && streams[bit] != nullptr) {
            cursor[bit] = {static_cast<const uint8_t*>(streams[bit]->mpData),
                           streams[bit]->mnStride, CopyFormatOf(*streams[bit])};
        }
    }
    for (uint8_t* record = first; record != end; record += stride) {
        if (has(0)) Store(record + offsets[0], PointTimes(m, cursor[0].p));
        for (int bit = 1; bit <= 3; ++bit)
            if (has(bit)) Store(record + offsets[bit], DirectionTimes(r, cursor[bit].p));
        for (int bit = 4; bit < kVertexStreamCount; ++bit)
            if (has(bit))
                Store(record + offsets[bit], Converted(cursor[bit].p, cursor[bit].format));
        for (int bit = kVertexStreamCount; bit < kVertexRecordSlots; ++bit)
            if (has(bit)) Store(record + offsets[bit], _mm_setzero_ps());
        for (int bit = 0; bit < kVertexStreamCount; ++bit)
            if (has(bit)) cursor[bit].p += cursor[bit].stride;
    }
    _mm_sfence();
}

}  // namespace attrib_detail

// Whether transform<N> exists: the transformed group is the position alone or with the normal,
// the normal and tangent, or all three directions; the colour group none, colour 0, or colours
// 0 and 1; the texture group none, set 0, sets 0 and 1, or sets 0 to 3.
constexpr bool IsTransformKernelMask(uint32_t mask) {
    const uint32_t transformed = mask & 0xFu;
    const uint32_t colours = mask & 0x30u;
    const uint32_t textures = mask & 0x3C0u;
    const bool transformedOk =
        transformed == 1 || transformed == 3 || transformed == 7 || transformed == 15;
    const bool coloursOk = colours == 0 || colours == 0x10u || colours == 0x30u;
    const bool texturesOk =
        textures == 0 || textures == 0x40u || textures == 0xC0u || textures == 0x3C0u;
    return (mask & ~0x3FFu) == 0 && transformedOk && coloursOk && texturesOk;
}

// Fills the records first, first + stride, … up to end (exclusive) from streams for the
// attribute bits of N; offsets holds the slot offset of each bit.
template <uint32_t N>
void transform(const gml::Matrix4f& M, const gml::Matrix4f& R, const VertexStreams& streams,
               uint8_t* first, uint8_t* end, int stride, const int* offsets) {
    static_assert(IsTransformKernelMask(N), "no loop of the family has this mask");
    attrib_detail::TransformLoop(std::integral_constant<uint32_t, N>{}, M, R, streams, first, end,
                                 stride, offsets);
}

// The same for any mask with the attribute set tested per vertex; bits 10 to 13 get zero.
void TransformRecordsGeneral(uint32_t mask, const gml::Matrix4f& M, const gml::Matrix4f& R,
                             const VertexStreams& streams, uint8_t* first, uint8_t* end, int stride,
                             const int* offsets);

using TransformKernel = void (*)(const gml::Matrix4f& M, const gml::Matrix4f& R,
                                 const VertexStreams& streams, uint8_t* first, uint8_t* end,
                                 int stride, const int* offsets);

// transform<mask> when the family has it (also for the position-only and position-and-normal
// masks 1 and 3), else null.
TransformKernel TransformKernelFor(uint32_t mask);

// The streams of a mesh by attribute bit, null where it has none.
void FetchVertexStreams(const TriangleMesh& mesh, VertexStreams& streams);

// The single-attribute steps of the loops, for one element: each reads at *src, writes the
// slot at dst + dstOffset, advances *src by srcStride and answers srcStride. transformAttrib4f
// reads three floats and writes x·m0 + y·m1 + z·m2 + w·m3 (w = 1 for a point, 0 for a
// direction); the copy steps convert 4, 3 or 2 floats (f) or unsigned bytes (ub).
int transformAttrib4f(const gml::Matrix4f& M, uint8_t** src, int srcStride, uint8_t* dst,
                      int dstOffset, float w);
int copyAttrib4f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);
int copyAttrib3f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);
int copyAttrib2f(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);
int copyAttrib4ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);
int copyAttrib3ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);
int copyAttrib2ub(uint8_t** src, int srcStride, uint8_t* dst, int dstOffset);

}  // namespace Quor
