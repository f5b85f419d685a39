#pragma once
// Quor::PrimitiveCollection: a set of analytic primitives (spheres, rounded cones, rounded
// cylinders) with its own shader table, its own two light collections and its own tree. The bridge
// keeps one per scene for a 3D printer's tool path, mesh edges, the print volume's edges and vertex
// markers; the scene hands it to every render context, whose ray casting asks it for the nearest
// hit beside the triangle tree and whose lights ask it for shadows.
//
// The collection is a TransformedGeometry: its primitives live in its object space, which the
// placement (setLineProperties, computeTransformation) maps to the world, and a hit on one of them
// names the collection as the hit geometry. The base's bounding box stays empty; the tree's root
// holds the real bounds.
//
// Construction goes through IPrimitiveCollection and a builder that exists from the first
// beginCollectionConstruction on. After endCollectionConstruction the primitive list is in the
// tree's order and each primitive's index is its position in it; the queries depend on that.
//
// Queries (QuorPrimitiveTreeWalk.h) take the caller's ray in world space and answer the hit
// primitive or null. They write nothing into the caller's record but mfTMax: the nearest-hit
// queries always once the tree's root is entered (the hit distance, or min(mfTMax, 1e12) when
// nothing was hit), the shadow queries only on a hit. The render context is not read; the
// back-face-culling flag changes nothing for analytic primitives. A query on an empty range
// (mfTMin > mfTMax, as a clipper may leave it, or a start beyond 1e12) answers null and writes
// nothing.
//
// Built on the application's thread; during a render any number of threads query it at once.

#include <memory>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/primitive/QuorBVHP.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveLocalRay.h"
#include "engine/quor/src/primitive/QuorPrimitiveTreeWalk.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

class LightCollection;
class PrimitiveCollectionBuilder;
class RenderContext;
struct RayQueryContext;

class PrimitiveCollection final : public IPrimitiveCollection,
                                  public TransformedGeometry,
                                  public GlobalAlignedObject<> {
  public:
    // Empty: no primitive, no tree, no light collections, no builder, identity placement.
    PrimitiveCollection();
    ~PrimitiveCollection() override;
    PrimitiveCollection(const PrimitiveCollection&) = delete;
    PrimitiveCollection& operator=(const PrimitiveCollection&) = delete;

    void setLightCollection(Ref<ILightCollection> lights) override;
    void setVirtualLightCollection(Ref<ILightCollection> lights) override;
    void beginCollectionConstruction() override;
    void endCollectionConstruction() override;
    void beginCylinderPolyline(bool closed) override;
    void endCylinderPolyline() override;
    void addCylinderPoint(const PrimitivePointSpec& point) override;
    void addShader(int id, Ref<IShader> shader) override;
    void setActiveShaderId(int id) override;
    void setLineProperties(float a, float b) override;
    void setSphereProperties(float radius) override;
    void addSphere(const SphereSpec& sphere) override;
    void beginConePolyline(bool closed) override;
    void endConePolyline() override;
    void addConePolyPoint(const PrimitivePointSpec& point) override;

    // Nearest hit: recursive visits on the segment form of the local ray, stack visits on the unit
    // form.
    Primitive* intersects(RayQueryContext& query, const RenderContext& context,
                          bool backFaceCulling) const;
    Primitive* intersectsWithStack(RayQueryContext& query, const RenderContext& context,
                                   bool backFaceCulling) const;
    // Any hit within the range, both on the segment form.
    Primitive* intersectsShadow(RayQueryContext& query, const RenderContext& context,
                                bool backFaceCulling) const;
    Primitive* intersectsShadowWithStack(RayQueryContext& query, const RenderContext& context,
                                         bool backFaceCulling) const;
    // The shadow queries with the culling flag false (inShadow) and true (inShadowCull); non-null
    // means occluded.
    Primitive* inShadow(RayQueryContext& query, const RenderContext& context) const;
    Primitive* inShadowCull(RayQueryContext& query, const RenderContext& context) const;
    Primitive* inShadowWithStack(RayQueryContext& query, const RenderContext& context) const;
    Primitive* inShadowCullWithStack(RayQueryContext& query, const RenderContext& context) const;

    bool hasPrimitives() const { return !mPrimitives.empty(); }
    int getNumberOfPrimitives() const { return static_cast<int>(mPrimitives.size()); }
    Primitive* getPrimitive(int i) const;

    // Appends a primitive made elsewhere and takes ownership of it; it takes part in queries after
    // the next build. Throws the integer −1, deleting the primitive, when the list cannot grow.
    void add(Primitive* primitive);
    // Deletes every primitive and discards the tree.
    void clear();
    // Rebuilds the tree over the current list and numbers the primitives in its order; nothing
    // happens for an empty list. False, with the tree left empty (every query misses), when the
    // tree's nodes cannot be allocated.
    bool buildBVH();

    // The placement becomes a scale by x / y along axis (normalised; (1, 0, 0) when its squared
    // length is below 1e-6). Equal x and y give the identity; a ratio that is zero or not finite
    // would make the placement singular and is refused with a report.
    void computeTransformation(const float4& axis, float x, float y);
    // I + (s − 1)·a·aᵀ with a taken as it is, last row and column (0, 0, 0, 1).
    static gml::Matrix4f scaleAlongAxis(const float4& axis, float s);

    // Do nothing: the collection stays as it is.
    void createTestObject(int kind);
    void openPathFile(std::string path);

    // Leaves normal as it is: analytic primitives have no vertex normals to bend.
    void computeReflectionNormal(int face, const float4& barycentric, bool flip,
                                 const float4& direction, float4& normal) const override;

    LightCollection* getLightCollectionPtr() const { return mLightCollection.get(); }
    LightCollection* getVirtualLightCollectionPtr() const { return mVirtualLightCollection.get(); }
    const BVHP<Primitive>& getTree() const { return mTree; }
    const gml::Matrix4f& getSlabAxes() const { return mSlabAxes; }
    // Null until the first beginCollectionConstruction.
    PrimitiveCollectionBuilder* getBuilder() const { return mpBuilder.get(); }

    using GlobalAlignedObject<>::operator new;
    using GlobalAlignedObject<>::operator delete;

  private:
    Primitive* runQuery(RayQueryContext& caller, LocalRayForm form, PrimitiveSearch search,
                        PrimitiveVisits visits) const;
    void deletePrimitives();

    std::vector<Primitive*> mPrimitives;  // owned
    BVHP<Primitive> mTree;
    Ref<LightCollection> mLightCollection;
    Ref<LightCollection> mVirtualLightCollection;
    std::unique_ptr<PrimitiveCollectionBuilder> mpBuilder;  // kept once made
    gml::Matrix4f mSlabAxes;                                // the tree's axes
};

// The context's creator: a new, empty collection with count 0, through the global allocator; null
// without memory.
RefCountedObject* CreatePrimitiveCollection();

}  // namespace Quor
