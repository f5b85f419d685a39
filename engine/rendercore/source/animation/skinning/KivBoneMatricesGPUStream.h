#pragma once
// The bone uniforms of one GPU-skinned mesh on their way to the surface shader. The record
// borrows the skin transformer's arrays: per bone one matrix, one normal matrix, the three
// affine rows of the matrix (translation in the fourth lane) and one unit quaternion
// (x, y, z, w) of its rotation, four floats each. The shader passes the rows and the
// quaternions as "row1_bone_matrices", "row2_bone_matrices", "row3_bone_matrices" and
// "quaternion_direction_rotations", the count as "kiv_bonecount".
//
// gCurrentGPUMatrixBoneStream is filled by the vertex buffer just before it draws a
// GPU-skinned mesh and cleared right after; the transformer outlives that span. Rendering
// thread only.

#include <cstdint>

#include "base/math/GmlMatrix.h"

// The GPU side holds at most this many bones.
inline constexpr int kTulGPUBonePaletteSize = 200;

class KivBoneMatricesGPUStream {
  public:
    virtual ~KivBoneMatricesGPUStream() {}

    int32_t boneCount = 0;
    const gml::Matrix4f* boneMatrices = nullptr;
    const gml::Matrix4f* boneNormalMatrices = nullptr;
    const float* firstRows = nullptr;    // 4 floats per bone
    const float* secondRows = nullptr;   // 4 floats per bone
    const float* thirdRows = nullptr;    // 4 floats per bone
    const float* quaternions = nullptr;  // 4 floats per bone: x, y, z, w
};

extern KivBoneMatricesGPUStream gCurrentGPUMatrixBoneStream;
