#pragma once
// Quor::Primitive: everything a ray can hit. The triangles of transformed meshes
// (QuorTriangle.h) and the analytic spheres, cones and cylinders of a primitive collection
// derive from it. A primitive carries its visibility flags, its number in its owner, its slot in
// the mesh light and the pre-shader that fills the surface record of a hit; the tree builders
// ask it for bounds, and ray casting for a hit.
//
// Primitives sit on 64-byte boundaries (one cache line for the hot fields) with the aligned
// placement of the global allocator. Records are written while the scene is prepared and only
// read while rendering, by any number of threads at once.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"

namespace Quor {

class PreShader;
struct RayQueryContext;
struct SurfaceContext;

inline constexpr std::size_t kPrimitiveAlignment = 64;

class alignas(kPrimitiveAlignment) Primitive : public GlobalAlignedObject<kPrimitiveAlignment> {
  public:
    Primitive() = default;
    Primitive(const Primitive&) = default;
    Primitive& operator=(const Primitive&) = default;
    virtual ~Primitive() = default;

    virtual float4 getCentroid() const = 0;
    virtual float4 getBoundsMin() const = 0;
    virtual float4 getBoundsMax() const = 0;
    // Lane j: the minimum (maximum) over the primitive of dot4(row j of axes, point).
    virtual float4 getSlabMin(const gml::Matrix4f& axes) const = 0;
    virtual float4 getSlabMax(const gml::Matrix4f& axes) const = 0;
    // On a hit within the query's range: narrows the range to the hit and records the hit.
    virtual bool intersectAnalytic(RayQueryContext& query, bool cullBackFaces) = 0;
    // Fills the geometric fields of a surface record from a hit point.
    virtual void updateSurfaceContextFromIntersectionPoint(const float4& point,
                                                           SurfaceContext* surface) const = 0;

    // Visibility bits (QuorTriangle.h); analytic primitives have 0.
    uint32_t flags = 0;
    // For a triangle its mesh's face number, for an analytic primitive its place in the
    // collection.
    int32_t index = 0;
    // The primitive's slot in the mesh light, −1 when it has none.
    int32_t lightIndex = -1;
    PreShader* preShader = nullptr;
};

static_assert(alignof(Primitive) == kPrimitiveAlignment);

}  // namespace Quor
