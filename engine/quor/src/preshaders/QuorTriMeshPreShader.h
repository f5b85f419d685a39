#pragma once
// The pre-shaders of a transformed triangle mesh: at a hit on one of its faces, the member of
// class key N interpolates the three corners' vertex records with the hit's barycentric
// weights (b0, b1, b2), used as given, and fills the surface context. N is a vertex attribute
// mask; each member reads exactly the attributes of its key, at slots fixed at compile time,
// so the hit path tests no attribute. The family (kTriMeshPreShaderKeys) is the position, then
// the normal, tangent, binormal and colour added one after the other, each with zero, one, two
// or four texture-coordinate sets, and the general member kGeneralTriMeshPreShaderKey.
//
// Every member writes mBarycentric, mPosition (fourth lane 1), mFaceNormal (the unit
// e1 × e2 of the corners' positions in face order, turned to the side of the interpolated
// normal when the key has normals), mPrimitiveIndex, mpGeometry and both light collections;
// then, as its key has them: the unit interpolated normal, tangent and binormal, the colour
// (alpha 1) and the texture sets with their scales, |ΔUV| / |e1| along the first edge. Without
// a tangent the tangent is X × normal, or Y × normal where that vanishes; without a binormal it
// is (0, 0, 1, 0); without colours the colour is (1, 1, 0, 1). The position-only member has no
// shading normal: it gives the face normal as the normal, with the tangent made from it.
//
// Slots follow the owner's record layout: one 16-byte slot per attribute of the mesh, in bit
// order. The colour slot exists when the mesh carries the colour stream, and its value is used
// only while the mesh's colour presence flag is set. The general member reads the owner's slot
// table and gives the defaults above (zero for the auxiliary attribute and for texture sets,
// with scale 0) for any attribute the mesh lacks; MakeTriMeshPreShader never makes a member
// that would read a slot the record does not have.
//
// Made on the general heap while the mesh is realised and deleted by the mesh. Any number of
// workers run preShade on one member at once: it reads the owner's records, the mesh's face
// indices and flags and the instance's light collections, and writes only the caller's record.

#include <cstdint>

#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"

namespace Quor {

class Shader;
class TriangleMesh;
class TransformedTriMesh;

// The class keys that have a member of their own, and the general one.
inline constexpr uint32_t kTriMeshPreShaderKeys[] = {
    1,   3,   7,   15,  31,  67,  71,  79,  95,  195, 199,
    207, 223, 451, 455, 463, 479, 963, 967, 975, 991, kGeneralTriMeshPreShaderKey};

template <uint32_t N>
class TriMeshPreShader final : public PreShader {
  public:
    static constexpr uint32_t kClassKey = N;

    TriMeshPreShader(Shader* shader, TriangleMesh* mesh, TransformedTriMesh* owner);
    ~TriMeshPreShader() override = default;

    // index is the face number in the mesh; point is not used. A face the mesh does not have
    // leaves surface as it was.
    void preShade(int index, const float4& barycentric, const float4& point,
                  SurfaceContext* surface) const override;

    const TransformedTriMesh* getTriMesh() const;
};

// The key whose member reads only slots the mesh's records have, where they are: classKey
// itself when the mesh carries every attribute it names (the colour aside, which its flag
// governs) and no other below them, else the key chosen for what classKey and the mesh have in
// common, or the general key, which reads the owner's slot table.
uint32_t TriMeshPreShaderKeyForMesh(uint32_t classKey, uint32_t meshVertexMask);

// The family's maker (QuorTriMeshPreShaderMaker.h), registered from the start: the member for
// classKey, corrected by TriMeshPreShaderKeyForMesh, on the general heap; null without memory.
PreShader* MakeTriMeshPreShader(uint32_t classKey, Shader* shader, TriangleMesh* mesh,
                                TransformedTriMesh* owner);

}  // namespace Quor
