#pragma once
// The application's view of a triangle mesh. The application creates one with
// createGeometry("TriangleMesh"), sets its vertex and face counts and then points it at its own
// arrays, one strided stream per attribute (see QuorDataStream.h for the attribute bits):
//
//     mesh->setSize(vertexCount, faceCount);
//     mesh->setVertexStream(eVertexPosition, 3, FLOAT, positions, 0);      // 0: packed
//     mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, indices, 0);
//
// The mesh copies nothing; the arrays stay the application's and must outlive every render
// that uses the mesh. A refused call is reported through the ray tracer log and quorlog.

#include "engine/quor/src/geometry/QuorDataStream.h"
#include "engine/quor/src/geometry/QuorIGeometry.h"
#include "engine/quor/src/parameters/QuorDataTypes.h"

namespace Quor {

class ITriangleMesh : public virtual IGeometry {
  public:
    virtual void setSize(int vertexCount, int faceCount) = 0;
    // One attribute per call: the mask names exactly one stream. Components 1 to 4, of type
    // UNSIGNED_BYTE or FLOAT; positions, normals, tangents and binormals need three floats at
    // least. Stride 0 means packed. A vertex stream cannot be removed.
    virtual void setVertexStream(eVertexAttribMask mask, int components, eDataType type, void* data,
                                 int stride) = 0;
    // Components 1 or 3, of type UNSIGNED_BYTE, UNSIGNED_INT or TEXTURE (a pointer); each
    // element must be as wide as its readers read (three indices, one pointer, one 32-bit
    // value, one byte). A null data pointer removes the attribute.
    virtual void setFaceStream(eFaceAttribMask mask, int components, eDataType type, void* data,
                               int stride) = 0;
};

}  // namespace Quor
