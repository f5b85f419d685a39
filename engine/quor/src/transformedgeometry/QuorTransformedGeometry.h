#pragma once
// The common base of every world-space geometry that a ray can hit: a triangle mesh realised
// for one instance (QuorTransformedTriMesh.h) and the primitive collection. It holds the
// placement with its inverse and normal matrices, the world-space box and the element count,
// and declares the queries that shaders and lights put to the hit geometry. The base answers
// every query with nothing (0, null, empty); the kinds override what they support.
//
// Matrices are four stored vectors m0 … m3 (the columns of gml::Matrix4f): a point (x, y, z)
// maps to x·m0 + y·m1 + z·m2 + m3, a direction to x·m0 + y·m1 + z·m2. Normals use the
// transpose of the inverse.
//
// Built on the application's thread while the scene is prepared; rendering threads only call
// the const queries, which write nothing.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"
#include "engine/quor/src/geometry/QuorDataStream.h"

namespace Quor {

class TransformedGeometry : public virtual RefCountedObject {
  public:
    TransformedGeometry() = default;
    ~TransformedGeometry() override = default;
    TransformedGeometry(const TransformedGeometry&) = delete;
    TransformedGeometry& operator=(const TransformedGeometry&) = delete;

    // Element counts on either side of the interval [a, b] along an axis: a mesh adds to below
    // the elements that lie at or below b and to above those at or above a, an element reaching
    // over both counting in both. The base sets both counts to 0.
    virtual void getElementCounts(int axis, float a, float b, float minWidth, int* below,
                                  int* above) const;

    // The per-face stream of the attribute, or null.
    virtual const DataStream* getFaceDataStream(eFaceAttribMask mask) const;
    virtual uint32_t getFaceAttribMask() const;

    virtual const gml::Matrix4f* getMatrix() const { return &mMatrix; }
    virtual const gml::Matrix4f* getInverseMatrix() const { return &mInverseMatrix; }
    virtual const gml::Matrix4f* getInverseNormalMatrix() const { return &mInverseNormalMatrix; }
    virtual const gml::Matrix4f* getNormalMatrix() const { return &mNormalMatrix; }

    // Steradians, 0 to 2π: the solid angle that a face subtends at point.
    virtual float computeTriangleSolidAngle(int face, const float4& point) const;
    // The distance from point to a face, at least 0.
    virtual float computeDistanceToTriangle(int face, const float4& point) const;
    // How far the smooth surface that the vertex normals suggest rises above the flat face at
    // the barycentric weights, measured along normal (seen from behind when flip); at least 0.
    virtual float computeSurfaceOffset(int face, const float4& barycentric, const float4& normal,
                                       bool flip) const;
    // The interpolated shading normal with every vertex normal that faces away from direction
    // bent perpendicular to it; normal is written only when some vertex normal was bent.
    virtual void computeReflectionNormal(int face, const float4& barycentric, bool flip,
                                         const float4& direction, float4& normal) const = 0;

    // The volume object of the geometry, as a plain pointer; non-null marks a volume.
    virtual RefCountedObject* isVolume() const;

    // mMatrix = M, then its inverse from cofactors, the normal matrix (the inverse's
    // transpose) and the normal matrix's inverse computed the same way. A singular M is not
    // detected: its inverses are not finite.
    virtual void setMatrix(const gml::Matrix4f& M);

    const BBox& getBoundingBox() const { return mBoundingBox; }
    int getElementCount() const { return mnElementCount; }

    // Enters this geometry in, or removes it from, the process-wide registry of volumes
    // (QuorTransformedVolumeGeometryList.h); a registered geometry leaves it before it dies.
    void addToVolumeList();
    void deleteFromVolumeList();

  protected:
    gml::Matrix4f mMatrix = gml::Matrix4f::Identity();
    gml::Matrix4f mNormalMatrix = gml::Matrix4f::Identity();
    gml::Matrix4f mInverseMatrix = gml::Matrix4f::Identity();
    gml::Matrix4f mInverseNormalMatrix = gml::Matrix4f::Identity();
    BBox mBoundingBox;
    int32_t mnElementCount = 0;
};

}  // namespace Quor
