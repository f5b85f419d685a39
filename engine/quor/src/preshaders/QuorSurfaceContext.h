#pragma once
// The record of one ray hit that the shaders, lights and reflectance models read: where the
// surface is, which way it faces, its tangent frame, colour and texture coordinates, and the
// geometry and lights it belongs to. A pre-shader fills it on the caller's stack for every hit
// (QuorPreShader.h); it owns nothing, and the pointers it holds are borrowed from the scene.
//
// World space throughout. Points carry 1 in the fourth lane, directions 0. Two normals: mNormal
// is the interpolated shading normal, mFaceNormal the triangle's geometric normal, which ray
// casting reads to tell a ray entering a surface from one leaving it.
//
// A pre-shader writes only the fields its attribute set defines; the others keep what the
// caller's record held.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

class TransformedGeometry;
class LightCollection;

inline constexpr int kSurfaceTexCoordSets = 8;

struct SurfaceContext {
    // The hit's weights (w0, w1, w2) of the face's vertices in the face's own order; the
    // fourth lane is the caller's. Passed back to the geometry's surface-offset query.
    float4 mBarycentric;
    float4 mPosition;
    float4 mNormal;      // shading normal, unit length
    float4 mFaceNormal;  // geometric normal, unit length, turned to the side of mNormal
    float4 mTangent;
    float4 mBinormal;  // (0, 0, 1, 0) on a mesh without binormals
    float4 mColor;     // (1, 1, 0, 1) on a mesh without vertex colours
    float4 mAuxAttrib;
    float4 mTexCoord[kSurfaceTexCoordSets];  // u, v in the first two lanes
    // Texture-coordinate distance per unit of world distance along the face's first edge.
    float mTexCoordScale[kSurfaceTexCoordSets];
    int32_t mPrimitiveIndex;  // face number in its mesh, or primitive number in its collection
    TransformedGeometry* mpGeometry;
    LightCollection* mpLightCollection;         // may be null
    LightCollection* mpVirtualLightCollection;  // may be null
};

}  // namespace Quor
