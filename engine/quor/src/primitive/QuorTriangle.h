#pragma once
// Quor::Triangle: the record of one kept face of a transformed mesh, holding the constants of
// a projected-plane ray test worked out once, in double precision, when the mesh is realised.
// With A, B, C the face's world corners, e1 = B − A, e2 = C − A and N = e1 × e2, the test
// projects onto the plane of the two axes u, v other than N's dominant axis k
// (u = TRI_INTERSECT_TABLE[k + 1], v = TRI_INTERSECT_TABLE[k + 2]):
//
//     denominator = D_k + nu·D_u + nv·D_v                     (nu = N_u / N_k, nv = N_v / N_k)
//     t           = ((ak − O_k) + nu·(au − O_u) + nv·(av − O_v)) × (1 / denominator)
//     β = beta0·H_u + beta1·H_v,  γ = gamma0·H_u + gamma1·H_v,  H = O + t·D − A on (u, v)
//
// and hits when β ≥ 0, γ ≥ 0 and β + γ ≤ det, edges included; the barycentric weights of
// corners 1 and 2 are then β·invDet and γ·invDet. The record keeps no corners: they are read
// through its mesh's vertex source, for bounds and shading only.
//
// Flag word: 3 by default, else the face's byte of the mesh's flag stream. Bit 0 lets rays of
// kind 2 (transparency continuations) see the triangle, bit 3 hides it from every other ray;
// the scene tree orders leaf entries by the low four bits.
//
// Records lie in one 64-byte-aligned array per mesh and are given back whole by the mesh,
// never one by one. They are written once and then read by any number of threads.

#include <cstdint>

#include "engine/quor/src/DataStructs/QuorBBox.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorTriangleVertexSource.h"

namespace Quor {

class TransformedTriMesh;

// For dominant axis k the projection axes are TRI_INTERSECT_TABLE[k + 1] and [k + 2].
inline constexpr int TRI_INTERSECT_TABLE[5] = {0, 1, 2, 0, 1};

enum TriangleFlags : uint32_t {
    kTriangleSeenByTransparentRays = 1,  // bit 0
    kTriangleDefaultFlags = 3,
    kTriangleHiddenFromOtherRays = 8,  // bit 3
    kTriangleLeafOrderBits = 0xF,      // the key of the scene tree's leaf order
};

// A determinant of exactly zero is stored as this, so that invDet stays finite.
inline constexpr double kZeroDeterminantReplacement = 1e-7;

class Triangle : public Primitive {
  public:
    Triangle() = default;
    ~Triangle() override = default;

    // Fills the record from A and the edges e1 = B − A, e2 = C − A of the face (x, y, z, in
    // double precision). False, with the record untouched, when N = e1 × e2 is exactly zero:
    // such a face gets no record. lightIndex becomes −1.
    bool setUp(const double a[3], const double e1[3], const double e2[3], int face,
               uint32_t faceFlags, PreShader* faceShader, TransformedTriMesh* owner,
               const TriangleVertexSource* vertexSource);

    float4 getCentroid() const override;
    float4 getBoundsMin() const override;
    float4 getBoundsMax() const override;
    float4 getSlabMin(const gml::Matrix4f& axes) const override;
    float4 getSlabMax(const gml::Matrix4f& axes) const override;
    // The record's own one-sided test: a ray running along N never hits it, whatever
    // cullBackFaces says (the flag is not read). Visibility follows the ray's kind.
    bool intersectAnalytic(RayQueryContext& query, bool cullBackFaces) override;
    // Nothing: a triangle's pre-shader fills the whole surface record.
    void updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                   SurfaceContext* surface) const override;

    virtual PreShader* getPreShader() const { return preShader; }
    virtual float4 getVertex0() const { return corner(0); }
    virtual float4 getVertex1() const { return corner(1); }
    virtual float4 getVertex2() const { return corner(2); }

    // Corner c in face order, read from the mesh's vertex records.
    const float4& corner(int c) const { return vertexSource->corner(index, c); }
    // The box of the three corners, seeded with the empty box.
    BBox getBounds() const {
        BBox box;
        box.grow(corner(0));
        box.grow(corner(1));
        box.grow(corner(2));
        return box;
    }

    float nu;
    float nv;
    float ak;
    float sign;  // +1 when N_k ≥ 0, −1 when N_k < 0
    float beta0;
    float beta1;
    float gamma0;
    float gamma1;
    float au;
    float av;
    float det;  // positive
    float invDet;
    int32_t k;  // dominant axis of N: 0, 1 or 2
    TransformedTriMesh* mesh;
    const TriangleVertexSource* vertexSource;
};

static_assert(sizeof(Triangle) == 2 * kPrimitiveAlignment);

}  // namespace Quor
