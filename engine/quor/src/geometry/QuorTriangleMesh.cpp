/*
 * Checks and records the counts and streams that describe a mesh in the application's memory, and
 * hands the streams out to readers. A setter tests its arguments before it stores anything in a
 * stream, so a refused call leaves the earlier stream and its mask bit in place. Accepted stream
 * changes update stream, mask and change stamp together. Readers get pointers into the
 * application's arrays, whose length the mesh never learns.
 */
#include "engine/quor/src/geometry/QuorTriangleMesh.h"

#include <bit>
#include <cstdint>
#include <string>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorGeometryReport.h"

namespace Quor {

// Constant initialisation is enforced here, so the type object is ready before any dynamic
// initialiser in another source file can use it.
constinit const TriangleMesh::type_t TriangleMesh::mType;

namespace {

// Bytes that the readers of each stream read per element: three floats for positions and
// directions, three 32-bit indices, one pointer, one 32-bit value, one flag byte.
constexpr int kVertexReadBytes[kVertexStreamCount] = {12, 12, 12, 12, 0, 0, 0, 0, 0, 0};
// Indexed by stream number, like the table above; a 0 there means that the stream has no minimum
// width.
constexpr int kFaceReadBytes[kFaceStreamCount] = {12, 8, 4, 1};

// Strides are stored as int16_t, so a larger value would not survive the cast in the setters.
constexpr int kMaxStride = INT16_MAX;

bool NamesOneStream(uint32_t mask, int streamCount) {
    // With four streams the limit is 16: mask 8 passes, 16 is beyond the streams, 3 has two bits
    // and 0 has none.
    return std::has_single_bit(mask) && mask < (1u << streamCount);
}

bool StrideFits(int stride) {
    return stride >= 0 && stride <= kMaxStride;
}

// The count as stored: a negative one is reported and the mesh has no such elements.
int CheckedCount(int count, const char* what) {
    if (count >= 0) return count;
    QUOR_GEOMETRY_ERROR(std::string(what) + std::to_string(count) + " is negative");
    return 0;
}

}  // namespace

TriangleMesh::~TriangleMesh() = default;

void TriangleMesh::setSize(int vertexCount, int faceCount) {
    vertexCount = CheckedCount(vertexCount, "vertex count");
    faceCount = CheckedCount(faceCount, "face count");
    // The comparison must precede the assignments below and uses the checked counts: setting -5 on
    // a mesh that already has 0 vertices is reported but does not stamp it.
    if (vertexCount != mnVertexCount || faceCount != mnFaceCount) setChanged();
    mnVertexCount = vertexCount;
    mnFaceCount = faceCount;
}

void TriangleMesh::setVertexStream(eVertexAttribMask mask, int components, eDataType type,
                                   void* data, int stride) {
    setLoaded(true);
    if (!NamesOneStream(mask, kVertexStreamCount)) {
        QUOR_GEOMETRY_ERROR("attribute mask must name one stream");
        return;
    }
    if (components < 1 || components > 4) {
        QUOR_GEOMETRY_ERROR("components must be between 1..4");
        return;
    }
    if (type != UNSIGNED_BYTE && type != FLOAT) {
        QUOR_GEOMETRY_ERROR("unsupported data type");
        return;
    }
    if (data == nullptr) {
        QUOR_GEOMETRY_ERROR("null pointer to data");
        return;
    }
    if (!StrideFits(stride)) {
        QUOR_GEOMETRY_ERROR("stride out of range");
        return;
    }
    // The mask is known to have one bit within the streams by now, so the number is a valid index
    // for both arrays.
    const int number = StreamNumberOfMask(mask);
    // Three FLOAT components make 12 bytes and are enough for a position; four UNSIGNED_BYTE
    // components make 4 and are refused there, yet accepted for streams 4 to 9.
    if (components * DataTypeSize(type) < kVertexReadBytes[number]) {
        QUOR_GEOMETRY_ERROR("stream too narrow for three floats");
        return;
    }
    mVertexStreams[number].set(static_cast<int16_t>(components), type, data,
                               static_cast<int16_t>(stride));
    mVertexAttribMask |= mask;
    setChanged();
}

void TriangleMesh::setFaceStream(eFaceAttribMask mask, int components, eDataType type, void* data,
                                 int stride) {
    if (!NamesOneStream(mask, kFaceStreamCount)) {
        QUOR_GEOMETRY_ERROR("attribute mask must name one stream");
        return;
    }
    const int number = StreamNumberOfMask(mask);
    // Removal comes before the other checks, so components, type and stride do not matter when
    // data is null, and the loaded mark is left alone.
    if (data == nullptr) {
        mFaceStreams[number].set(1, type, nullptr, 0);
        mFaceAttribMask &= ~static_cast<uint32_t>(mask);
        setChanged();
        return;
    }
    setLoaded(true);
    if (components != 1 && components != 3) {
        QUOR_GEOMETRY_ERROR("components must be between 1 and 3");
        return;
    }
    if (type != UNSIGNED_BYTE && type != UNSIGNED_INT && type != TEXTURE) {
        QUOR_GEOMETRY_ERROR("unsupported data type");
        return;
    }
    if (!StrideFits(stride)) {
        QUOR_GEOMETRY_ERROR("stride out of range");
        return;
    }
    // The index stream needs 12 bytes per element: three UNSIGNED_INT values fit, while a single
    // one with its 4 bytes is refused.
    if (components * DataTypeSize(type) < kFaceReadBytes[number]) {
        QUOR_GEOMETRY_ERROR("stream too narrow for its values");
        return;
    }
    mFaceStreams[number].set(static_cast<int16_t>(components), type, data,
                             static_cast<int16_t>(stride));
    mFaceAttribMask |= mask;
    setChanged();
}

const DataStream* TriangleMesh::getVertexDataStream(eVertexAttribMask mask) const {
    return getVertexDataStreamByIndex(StreamNumberOfMask(mask));
}

const DataStream* TriangleMesh::getFaceDataStream(eFaceAttribMask mask) const {
    return getFaceDataStreamByIndex(StreamNumberOfMask(mask));
}

const DataStream* TriangleMesh::getVertexDataStreamByIndex(int i) const {
    // The range test also covers masks whose highest bit lies beyond the streams, since the
    // lookups by mask come through here.
    return i >= 0 && i < kVertexStreamCount ? &mVertexStreams[i] : nullptr;
}

const DataStream* TriangleMesh::getFaceDataStreamByIndex(int i) const {
    return i >= 0 && i < kFaceStreamCount ? &mFaceStreams[i] : nullptr;
}

const uint32_t* TriangleMesh::getFaceIndices(int nFace) const {
    if (!isLoaded()) QUOR_KIV_REPORT("[ isLoaded() ]");
    // The bound is the count given to setSize, not the length of the index array, so the
    // application must supply at least that many faces.
    if (nFace < 0 || nFace >= mnFaceCount) {
        QUOR_KIV_REPORT("[ nFace>=0 && nFace < mnFaceCount ]");
        return nullptr;
    }
    if (!mFaceStreams[0].isValid()) {
        QUOR_KIV_REPORT("[ mFaceStreams[0].isValid() ]");
        return nullptr;
    }
    // The pointer leads straight into the application's array and is valid only as long as that
    // array is.
    return reinterpret_cast<const uint32_t*>(mFaceStreams[0].element(nFace));
}

}  // namespace Quor
