#pragma once
// The abstract clipper. Before a ray searches for its nearest hit, the clipper narrows the ray's
// distance range to the part on the kept side; the range may end up empty (tmin > tmax), and
// the search then finds nothing. The scene's enabled clipper is applied by the ray caster and
// the tile loop; a clipper held by a geometry instance only contributes its change stamp.
//
// During a frame all render workers call clip and clip4 on one clipper at once: both only read
// the clipper and write the caller's ray record.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/transformers/QuorIClipper.h"

namespace Quor {

struct RayQueryContext;
struct RayPacketQueryContext;

class Clipper : public Asset,
                public virtual IClipper,
                public TimeStampedObject,
                public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Clipper, Asset, "Clipper"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Clipper() override;

    // Narrows mfTMin and mfTMax of one ray.
    virtual void clip(RayQueryContext& query) = 0;
    // Narrows the ranges of the four lanes of a packet.
    virtual void clip4(RayPacketQueryContext& packet) = 0;
    // Whether a point (w = 1) lies strictly on the kept side.
    virtual bool side(const float4& point) const = 0;
    // Bit k set when point k lies on the kept side.
    virtual int classify(const float4& p0, const float4& p1, const float4& p2) const = 0;

  protected:
    Clipper() = default;
    Clipper(const Clipper&) = delete;
    Clipper& operator=(const Clipper&) = delete;
};

}  // namespace Quor
