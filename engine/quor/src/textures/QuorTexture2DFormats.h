#pragma once
// The six texture classes the application creates by type name. Each names a texel format:
// what the application delivers at each pixel, which tile pool of the cache holds the texels,
// and how a lookup expands them to four floats.
//
//   class          format code  delivered          kept       lookup result
//   Texture2D1ub   0            one byte v         v          (v, v, v, 1) / 255
//   Texture2D2ub   0            two bytes          the first  as Texture2D1ub
//   Texture2D4ub   2            bytes r, g, b, a   all four   (r, g, b, a) / 255
//   Texture2D1f    3            one float v        v          (v, v, v, 1)
//   Texture2D2f    4            two floats         the first  as Texture2D1f
//   Texture2D4f    5            floats r, g, b, a  all four   (r, g, b, a)
//
// The two-channel classes keep only their first channel: a grey-and-alpha image reads as
// opaque grey.

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

// Each convertTexel expands one delivered texel, both channels of the two-channel formats.

class Texture2D1ub final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D1ub, Texture2D, "Texture2D1ub"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D1ub() : Texture2D(kFormat1ub, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

class Texture2D2ub final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D2ub, Texture2D, "Texture2D2ub"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D2ub() : Texture2D(kFormat1ub, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

class Texture2D4ub final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D4ub, Texture2D, "Texture2D4ub"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D4ub() : Texture2D(kFormat4ub, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

class Texture2D1f final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D1f, Texture2D, "Texture2D1f"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D1f() : Texture2D(kFormat1f, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

class Texture2D2f final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D2f, Texture2D, "Texture2D2f"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D2f() : Texture2D(kFormat2f, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

class Texture2D4f final : public Texture2D {
  public:
    struct type_t : ConcreteAssetType<Texture2D4f, Texture2D, "Texture2D4f"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Texture2D4f() : Texture2D(kFormat4f, kTileSize) {}
    float4 convertTexel(const void* texel) const override;
};

}  // namespace Quor
