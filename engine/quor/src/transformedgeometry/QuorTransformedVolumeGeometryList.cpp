/*
 * Keeps one process-wide set of volume geometries and tests a ray origin against each of them. The
 * two TransformedGeometry members defined here pass their own object to that set, so a geometry
 * can enter and leave it by itself. The query walks the whole set and adds to the caller's result
 * without clearing it.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedVolumeGeometryList.h"

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

namespace {

// Within [0, 1] on x, y and z; a NaN lane fails.
bool InUnitCube(const float4& p) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(p[axis] >= 0.0f && p[axis] <= 1.0f)) return false;
    return true;
}

}  // namespace

TransformedGeometrySet& TransformedVolumeGeometryList::registry() {
    static TransformedGeometrySet volumes;
    return volumes;
}

void TransformedVolumeGeometryList::addToVolumeList(TransformedGeometry* geometry) {
    registry().insert(geometry);
}

void TransformedVolumeGeometryList::deleteFromVolumeList(TransformedGeometry* geometry) {
    registry().erase(geometry);
}

bool TransformedVolumeGeometryList::contains(const TransformedGeometry* geometry) {
    return registry().contains(const_cast<TransformedGeometry*>(geometry));
}

void TransformedGeometry::addToVolumeList() {
    TransformedVolumeGeometryList::addToVolumeList(this);
}

void TransformedGeometry::deleteFromVolumeList() {
    TransformedVolumeGeometryList::deleteFromVolumeList(this);
}

void TransformedVolumeGeometryList::addAllTransformedVolumeGeometriesForThisRay(
    const float4& origin, TransformedGeometrySet& result) {
    for (TransformedGeometry* geometry : registry()) {
        // Testing in object space handles rotated or stretched volumes alike: under a uniform
        // scale by 2, origin (1, 1, 1, 1) maps to 0.5 per axis and is inside.
        const gml::Matrix4f worldToLocal = gml::Inverse(*geometry->getMatrix());
        if (InUnitCube(worldToLocal * origin)) result.insert(geometry);
    }
}

}  // namespace Quor
