/*
 * Derives a triangle's bounding box and centroid from its three corners on each call, so the
 * results follow any corner change.
 */
#include "engine/quor/src/lights/QuorMeshLightPrimitive.h"

#include "engine/quor/src/DataStructs/QuorBBox.h"

namespace Quor {

float4 MeshLightPrimitive::getBoundsMin() const {
    return BBox::Min(BBox::Min(T0, T1), T2);
}

float4 MeshLightPrimitive::getBoundsMax() const {
    return BBox::Max(BBox::Max(T0, T1), T2);
}

float4 MeshLightPrimitive::getCentroid() const {
    return (T0 + T1 + T2) * (1.0f / 3.0f);
}

}  // namespace Quor
