#pragma once
// The ray tracer's triangle mesh: vertex and face counts and up to ten vertex and four face
// streams over the application's memory (QuorITriangleMesh.h). A transformed mesh reads the
// streams when it realises the mesh in world space; pre-shaders, triangle queries and shaders
// read the face streams while rendering.
//
// Every accepted stream change and every size change that alters a count stamps the mesh
// (setChanged), so instances report their geometry changed. Setting any vertex stream, or any
// face stream with data, marks the mesh loaded: a mesh filled directly needs no loader.
//
// Streams are read as their readers need them, and the setters refuse what a reader would
// overrun: a position or direction element is read as three floats, an index element as three
// unsigned 32-bit values, a shader element as one pointer, an identification value as 32 bits
// and a flag entry as its first byte. A negative count is reported and taken as 0.
//
// Set up on the application's thread; during a render the mesh is only read, without locks.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/geometry/QuorDataStream.h"
#include "engine/quor/src/geometry/QuorGeometry.h"
#include "engine/quor/src/geometry/QuorITriangleMesh.h"

namespace Quor {

class TriangleMesh : public Geometry, public ITriangleMesh {
  public:
    struct type_t : ConcreteAssetType<TriangleMesh, Geometry, "TriangleMesh"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    TriangleMesh() = default;
    ~TriangleMesh() override;
    TriangleMesh(const TriangleMesh&) = delete;
    TriangleMesh& operator=(const TriangleMesh&) = delete;

    void setSize(int vertexCount, int faceCount) override;
    void setVertexStream(eVertexAttribMask mask, int components, eDataType type, void* data,
                         int stride) override;
    void setFaceStream(eFaceAttribMask mask, int components, eDataType type, void* data,
                       int stride) override;

    int getVertexCount() const { return mnVertexCount; }
    int getFaceCount() const { return mnFaceCount; }
    // The attributes that have a stream.
    uint32_t getVertexAttribMask() const { return mVertexAttribMask; }
    uint32_t getFaceAttribMask() const { return mFaceAttribMask; }

    // The stream of the mask's highest set bit (stream 0 for the mask 0); null for a bit beyond
    // the streams.
    const DataStream* getVertexDataStream(eVertexAttribMask mask) const;
    const DataStream* getFaceDataStream(eFaceAttribMask mask) const;
    // Stream i directly; null outside 0 … 9 (vertex) or 0 … 3 (face).
    const DataStream* getVertexDataStreamByIndex(int i) const;
    const DataStream* getFaceDataStreamByIndex(int i) const;

    // The three vertex indices of a face, in its vertex order. Reports a mesh that is not
    // loaded and goes on; reports and answers null for a face outside the mesh or a mesh
    // without an index stream.
    const uint32_t* getFaceIndices(int nFace) const;

  private:
    int32_t mnVertexCount = 0;
    uint32_t mVertexAttribMask = 0;
    DataStream mVertexStreams[kVertexStreamCount];
    int32_t mnFaceCount = 0;
    uint32_t mFaceAttribMask = 0;
    DataStream mFaceStreams[kFaceStreamCount];
};

}  // namespace Quor
