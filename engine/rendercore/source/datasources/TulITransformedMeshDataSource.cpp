/*
 * Gives a placement its fixed hash and its box centre in world space: a centre at x = 1 under a
 * translation of 5 along x lands at 6.
 */
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"

void TulITransformedMeshDataSource::UpdateHash() {
    mHash = kTulConstantHash;
}

gml::Vector4f TulITransformedMeshDataSource::GetTransformedBBOXCenter() const {
    if (mGeometry == nullptr) return gml::Point(0.0f, 0.0f, 0.0f);
    KivBoundingBox box{};
    mGeometry->GetUntransformedBoundingBox(box);
    const gml::Vector4f centre = gml::Point(box.xCenter, box.yCenter, box.zCenter);
    if (mTransformation == nullptr) return centre;
    return mTransformation->GetMeshMatrix() * centre;
}
