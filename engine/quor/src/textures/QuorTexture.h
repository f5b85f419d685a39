#pragma once
// The base of the ray tracer's textures: a named, time-stamped asset configured through named
// parameters. Only the format classes of two-dimensional textures are ever created.

#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/textures/QuorITexture2D.h"

namespace Quor {

class Texture : public Asset,
                public virtual ITexture,
                public TimeStampedObject,
                public ParameterCollection {
  public:
    struct type_t : AbstractAssetType<Texture, Asset, "Texture"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Texture() override = default;

  protected:
    Texture() = default;
};

}  // namespace Quor
