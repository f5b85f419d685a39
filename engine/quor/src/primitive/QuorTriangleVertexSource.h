#pragma once
// Where the triangles of one transformed mesh find their corners: the mesh's face index
// triples (three unsigned 32-bit vertex indices per face, faces a stride apart) and its
// world-space vertex records (the position in the first four floats of each record, records
// a stride apart). The owning mesh keeps one of these beside its records and points each of
// its triangle records at it; the tree builders read corners only through it, on the hot path
// of every build, so it is a plain description rather than a virtual call. Offsets are 64-bit
// products, so meshes whose records exceed 2 GiB are read correctly.
//
// The memory described belongs to the mesh and must outlive every triangle that points here.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

struct TriangleVertexSource {
    const uint8_t* mpFaceIndices = nullptr;
    int64_t mnFaceIndexStride = 0;
    const uint8_t* mpVertexRecords = nullptr;
    int64_t mnVertexRecordStride = 0;

    const uint32_t* faceIndices(int face) const {
        return reinterpret_cast<const uint32_t*>(mpFaceIndices + face * mnFaceIndexStride);
    }
    const float4& position(uint32_t vertex) const {
        return *reinterpret_cast<const float4*>(mpVertexRecords + static_cast<int64_t>(vertex) *
                                                                      mnVertexRecordStride);
    }
    // Corner c (0, 1 or 2, in face order) of the face.
    const float4& corner(int face, int c) const { return position(faceIndices(face)[c]); }
};

}  // namespace Quor
