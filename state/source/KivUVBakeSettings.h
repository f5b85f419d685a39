#pragma once
// The host's switches for texture-space baking, a record the render state points to (null
// means every switch off). The record's size is ours; the host's other bytes are not read.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RenderDrawBuffer;

inline constexpr float kKivDefaultBumpBaseValue = 0.5f;  // when the record is absent

struct KivUVBakeSettings {
    // Rendering the bump purpose in unlit-texture mode renders a normal map from it.
    uint8_t bumpToNormal = 0;
    uint8_t bumpToNormalAttachNormalMap = 0;  // also attach the material's own normal map
    uint8_t bumpToNormalOmitBump = 0;         // leave the bump map out
    uint8_t hostData3[21] = {};
    uint64_t tangentReprojection = 0;  // non-zero: re-project onto the simplified mesh
    // Textures whose key hash (layer id) is listed are not used.
    const std::vector<int32_t>* disabledTextureIDs = nullptr;
    uint8_t useFullMesh = 0;          // never the simplified mesh; object space for normals
    uint8_t tangentSpaceNormals = 0;  // tangent space wanted in normal rendering
    uint8_t hostData2A[6] = {};
    RenderDrawBuffer* objectSpaceNormals = nullptr;  // 32 bits per channel
    double objectSpaceNormalsStamp = 0.0;            // change stamp of that buffer
    uint8_t flatTangentFrames = 0;                   // all three corners take the face's flat frame
    uint8_t hostData41[3] = {};
    float bumpBaseValue = 0.0f;
};
static_assert(sizeof(KivUVBakeSettings) == 0x48);
static_assert(offsetof(KivUVBakeSettings, bumpToNormal) == 0x00);
static_assert(offsetof(KivUVBakeSettings, bumpToNormalAttachNormalMap) == 0x01);
static_assert(offsetof(KivUVBakeSettings, bumpToNormalOmitBump) == 0x02);
static_assert(offsetof(KivUVBakeSettings, hostData3) == 0x03);
static_assert(offsetof(KivUVBakeSettings, tangentReprojection) == 0x18);
static_assert(offsetof(KivUVBakeSettings, disabledTextureIDs) == 0x20);
static_assert(offsetof(KivUVBakeSettings, useFullMesh) == 0x28);
static_assert(offsetof(KivUVBakeSettings, tangentSpaceNormals) == 0x29);
static_assert(offsetof(KivUVBakeSettings, hostData2A) == 0x2a);
static_assert(offsetof(KivUVBakeSettings, objectSpaceNormals) == 0x30);
static_assert(offsetof(KivUVBakeSettings, objectSpaceNormalsStamp) == 0x38);
static_assert(offsetof(KivUVBakeSettings, flatTangentFrames) == 0x40);
static_assert(offsetof(KivUVBakeSettings, hostData41) == 0x41);
static_assert(offsetof(KivUVBakeSettings, bumpBaseValue) == 0x44);
