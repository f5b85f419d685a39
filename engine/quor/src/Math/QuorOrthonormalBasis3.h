#pragma once
// Right-handed orthonormal frames (U, V, W) built from one or two directions, and the
// perpendicular rule they start from. The lights and the render context build a frame
// round a normal or a light axis with CreateFromW and carry samples drawn round the local
// +z axis into world directions with GetCanonicalToBasisMatrix or Transform.
//
// Directions carry w = 0. Normalising counts all four lanes and uses the processor's
// reciprocal square root estimate with one Newton step, no square root and no division:
// a zero or infinite direction becomes not-a-number in every lane, and only a squared
// length that is itself not a number gives the zero vector. Frames are plain values.

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"

namespace Quor {

// A vector at right angles to v, not normalised: the axis along which v is smallest,
// made perpendicular to v and scaled by |v|²; ties fall to the later axis.
float4 perpendicular(const float4& v);

class OrthonormalBasis3 {
  public:
    // One direction: its axis is exact, the others follow from perpendicular().
    static OrthonormalBasis3 CreateFromU(const float4& u);
    static OrthonormalBasis3 CreateFromV(const float4& v);
    static OrthonormalBasis3 CreateFromW(const float4& w);
    // As CreateFromW, but V = W × U is not normalised again.
    static OrthonormalBasis3 FastCreateFromW(const float4& w);

    // Two directions: the first gives its axis exactly; the second only fixes the plane,
    // and the axis it names is its part perpendicular to the first, on its own side.
    static OrthonormalBasis3 CreateFromUV(const float4& u, const float4& v);
    static OrthonormalBasis3 CreateFromVU(const float4& v, const float4& u);
    static OrthonormalBasis3 CreateFromUW(const float4& u, const float4& w);
    static OrthonormalBasis3 CreateFromWU(const float4& w, const float4& u);
    static OrthonormalBasis3 CreateFromVW(const float4& v, const float4& w);
    static OrthonormalBasis3 CreateFromWV(const float4& w, const float4& v);

    // Rows U, V, W: a world direction p becomes (U·p, V·p, W·p, 0).
    gml::Matrix4f GetBasisToCanonicalMatrix() const;
    // Columns U, V, W: a local direction p becomes p.x·U + p.y·V + p.z·W.
    gml::Matrix4f GetCanonicalToBasisMatrix() const;
    // Local coordinates to world, w = 0.
    float4 Transform(const float4& p) const;

    const float4& U() const { return mvU; }
    const float4& V() const { return mvV; }
    const float4& W() const { return mvW; }

  private:
    OrthonormalBasis3(const float4& u, const float4& v, const float4& w) : mvU(u), mvV(v), mvW(w) {}

    float4 mvU;
    float4 mvV;
    float4 mvW;
};

}  // namespace Quor
