#pragma once
// How a transformed triangle mesh obtains the pre-shader for one of its shaders. The family of
// triangle-mesh pre-shaders has one member per attribute key, each interpolating exactly the
// vertex attributes of its key; TriMeshPreShaderClassKey picks the member for the combined
// mask (the shader's required attributes | the mesh's own streams | the position).
//
// The mesh calls the registered maker with the chosen class key. The family's own maker
// (MakeTriMeshPreShader, QuorTriMeshPreShader.h) is registered from the start; another may take
// its place through SetTriMeshPreShaderMaker. While none is registered (null) no triangle-mesh
// pre-shader can be made, and a mesh that needs one is left empty. Set it on the application's
// thread, before any scene is prepared.

#include <cstdint>

namespace Quor {

class PreShader;
class Shader;
class TriangleMesh;
class TransformedTriMesh;

// The key of the general member, which reads every attribute of the record.
inline constexpr uint32_t kGeneralTriMeshPreShaderKey = 0xFFFFFFFFu;

// The member for a combined mask: the mask itself when the family has a member of its own for
// it (the position, then the normal, tangent, binormal and colour added one after the other,
// each with zero, one, two or four texture-coordinate sets); the position-only member when
// texture sets come without a normal; the general member for anything else.
constexpr uint32_t TriMeshPreShaderClassKey(uint32_t combinedMask) {
    switch (combinedMask) {
        case 1:
        case 65:
        case 193:
        case 449:
        case 961:
            return 1;
        case 3:
        case 7:
        case 15:
        case 31:
        case 67:
        case 71:
        case 79:
        case 95:
        case 195:
        case 199:
        case 207:
        case 223:
        case 451:
        case 455:
        case 463:
        case 479:
        case 963:
        case 967:
        case 975:
        case 991:
            return combinedMask;
        default:
            return kGeneralTriMeshPreShaderKey;
    }
}

// Makes the member of the given class key on the general heap for shader on mesh, owned by
// owner; null when it cannot.
using TriMeshPreShaderMaker = PreShader* (*)(uint32_t classKey, Shader* shader, TriangleMesh* mesh,
                                             TransformedTriMesh* owner);

void SetTriMeshPreShaderMaker(TriMeshPreShaderMaker maker);
// The registered maker, or null.
TriMeshPreShaderMaker GetTriMeshPreShaderMaker();

}  // namespace Quor
