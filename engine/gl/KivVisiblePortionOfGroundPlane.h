#pragma once
// The part of the infinite ground plane that a camera sees: the cross-section of the plane
// with the camera's view frustum, as at most ten triangles with a constant normal, in world
// space. The planar-reflection camera (TulCamera::CalculatePlanarReflectionCamera) reads
// the corners and writes one texture coordinate per corner: where the corner lies in the
// mirrored view's window, from 0 to 1.
//
// A plain record that owns no heap memory; the GL scene rendering computes and draws it.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivFrustum.h"

struct KivVisiblePortionOfGroundPlane {
    static constexpr int32_t kMaxVertices = 32;
    static constexpr int32_t kMaxTriangles = 10;

    KivSSEFrustum frustum;        // the camera's view volume of the last computation
    gml::Matrix4f viewProjection  // the camera's projection × modelview it was built from
        = gml::Matrix4f::Identity();
    gml::Vector4f positions[kMaxVertices]{};           // three corners a triangle, w = 1
    gml::Vector4f textureCoordinates[kMaxVertices]{};  // (u, v, 0, 1) a corner
    gml::Vector4f normals[kMaxVertices]{};             // the same for every corner
    int32_t triangleCount = 0;                         // 0 to kMaxTriangles
};
