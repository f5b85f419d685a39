#pragma once
// The part of the infinite ground plane that a camera sees: the cross-section of the plane
// with the camera's view frustum (full view), as at most ten triangles with a constant
// normal, in world space, drawn as a handful of triangles. The overlay draws the ground
// widget with it, the shadow-catcher pass draws it in place of a ground-plane mesh, and the
// planar-reflection camera (TulCamera::CalculatePlanarReflectionCamera) reads its corners
// and overwrites their texture coordinates with where each lies in the mirrored view.
//
// Texture coordinates from Calculate are a planar mapping in world units: u and v measure
// the corner's offset from the plane point along two unit axes of the plane, u along the
// world axis least aligned with the normal (x first, then y, then z, made perpendicular to
// the normal) and v along u × normal, so that a Y-up ground gives (x, z) and a Z-up ground
// (x, −y) about the point.
//
// Call Calculate once per frame or whenever camera or plane change, then EmitGLTriangles
// as often as needed. A value that owns no heap memory; EmitGLTriangles draws with the
// current program and GL state, on the GL thread.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivFrustum.h"

class TulCamera;

struct KivVisiblePortionOfGroundPlane {
    static constexpr int32_t kMaxVertices = 32;
    static constexpr int32_t kMaxTriangles = 10;

    // The polygon for the plane through point with normal (w = 0); the corners' normals are
    // the normal itself when normalAlongPlane is set, its negation otherwise. False, with no
    // triangles, when the camera is missing, its frustum cannot be built or the cut fails; a
    // plane outside the frustum gives true and no triangles.
    bool Calculate(const boost::shared_ptr<const TulCamera>& camera, const gml::Vector4f& point,
                   const gml::Vector4f& normal, bool normalAlongPlane);
    // Draws the triangles (positions, normals and texture coordinates (u, v, 0)) through a
    // temporary vertex stream; nothing without triangles.
    void EmitGLTriangles() const;

    KivSSEFrustum frustum;        // the camera's view volume of the last computation
    gml::Matrix4f viewProjection  // the camera's projection × modelview it was built from
        = gml::Matrix4f::Identity();
    gml::Vector4f positions[kMaxVertices]{};           // three corners a triangle, w = 1
    gml::Vector4f textureCoordinates[kMaxVertices]{};  // (u, v, 0, 1) a corner
    gml::Vector4f normals[kMaxVertices]{};             // the same for every corner
    int32_t triangleCount = 0;                         // 0 to kMaxTriangles
};
