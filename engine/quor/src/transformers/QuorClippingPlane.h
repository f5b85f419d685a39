#pragma once
// The clipper that keeps one side of a plane: a·x + b·y + c·z + d ≥ 0 with (a, b, c, d) the
// parameter "Plane Equation", default (1, 0, 0, 0), taken as given (not normalised). A ray
// keeps the part of its range on that side: with n = (a, b, c), t = −(n·O + d) / (n·D) is
// where it crosses the plane; a ray running towards the kept side (n·D > 0) has its near end
// raised to t, any other ray its far end lowered to t. Nothing is capped where the plane cuts
// a closed object.
//
// A ray parallel to the plane (n·D = 0) follows IEEE arithmetic: in clip the quotient is an
// infinity or NaN and the far end takes the second rule, so −∞ empties the range while +∞ and
// NaN leave it; in clip4 the refined reciprocal is NaN and the lane keeps its range.
//
// Every parameter set and setChanged stamp the clipper with clock(). Render workers share one
// plane and only read it.

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

class ClippingPlane : public Clipper {
  public:
    struct type_t : ConcreteAssetType<ClippingPlane, Clipper, "ClippingPlane"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Plane (1, 0, 0, 0), stamped now, "Plane Equation" registered.
    ClippingPlane();
    ~ClippingPlane() override;

    // A true division per ray.
    void clip(RayQueryContext& query) override;
    // The four lanes at once with the refined reciprocal estimate of n·D.
    void clip4(RayPacketQueryContext& packet) override;
    // a·x + b·y + c·z + d·w > 0: a point on the plane is not on the kept side.
    bool side(const float4& point) const override;
    int classify(const float4& p0, const float4& p1, const float4& p2) const override;

    void setChanged() { updateTimeStamp(); }
    void onParamChange(int index) override;

    const float4& getPlane() const { return mvPlane; }

  private:
    float4 mvPlane = float4(1.0f, 0.0f, 0.0f, 0.0f);
};

}  // namespace Quor
