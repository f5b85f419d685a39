#pragma once
// One emissive triangle of the mesh light: its world corners as the geometry handed them in,
// the pre-shader of its surface (borrowed from the transformed mesh, which owns it), the face
// index the geometry gave with it, where it was inserted and which tree leaf holds it.
// Records are plain data; the tree build reorders them in place.

#include <cstdint>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

class PreShader;

struct alignas(16) MeshLightPrimitive {
    float4 T0, T1, T2;
    PreShader* mpPreShader = nullptr;
    int32_t mFaceIndex = 0;
    // The record's position in the list when it was added: what addTriangle answered.
    int32_t mInsertionIndex = 0;
    // The tree leaf that holds the record; −1 until the tree is built.
    int32_t mLeafNode = -1;
    // Average emitted colour, (0, 0, 0, 0) until the light measures it.
    float4 mEmittedColor;

    float4 getBoundsMin() const;
    float4 getBoundsMax() const;
    // (T0 + T1 + T2) / 3.
    float4 getCentroid() const;
};

}  // namespace Quor
