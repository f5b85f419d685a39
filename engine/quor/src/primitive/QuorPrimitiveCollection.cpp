/*
 * Owns a set of analytic primitives, their tree and their placement, and answers ray queries
 * against them. Calls that describe primitives go to a builder, which exists from the first begin
 * call on; before that they do nothing. The end call builds the tree, which reorders the primitive
 * list, and then renumbers the primitives. Tree leaves store positions in that list, so list and
 * tree must change together. The ray queries all end in runQuery, which walks the tree with a
 * private record in the collection's space and writes the resulting distance back to the caller.
 * Construction must not overlap with queries, which read the same list and tree.
 */
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/primitive/QuorAnalyticPrimitive.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollectionBuilder.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/shaders/QuorIShader.h"

namespace Quor {

namespace {

// Thrown when the primitive list cannot grow.
constexpr int kOutOfPrimitives = -1;

// An axis shorter than this gives way to the x axis.
constexpr float kShortestPlacementAxis = 1e-6f;

// Gives an empty reference for any other kind of light collection, and the setters then store that
// in place of the lights held before.
Ref<LightCollection> AsLightCollection(const Ref<ILightCollection>& lights) {
    return DynamicRefCast<LightCollection>(lights);
}

}  // namespace

RefCountedObject* CreatePrimitiveCollection() {
    return new PrimitiveCollection;
}

// The axes come from the same function the tree uses for its slabs. A query ray projected on
// different axes would be compared with bounds that do not belong to it.
PrimitiveCollection::PrimitiveCollection() : mSlabAxes(BVHP<Primitive>::SlabAxes()) {}

PrimitiveCollection::~PrimitiveCollection() {
    deletePrimitives();
    mpBuilder.reset();
    mLightCollection.reset();
    mVirtualLightCollection.reset();
    mTree.clear();
}

void PrimitiveCollection::deletePrimitives() {
    for (Primitive* primitive : mPrimitives)
        delete primitive;
    mPrimitives.clear();
}

void PrimitiveCollection::setLightCollection(Ref<ILightCollection> lights) {
    mLightCollection = AsLightCollection(lights);
}

void PrimitiveCollection::setVirtualLightCollection(Ref<ILightCollection> lights) {
    mVirtualLightCollection = AsLightCollection(lights);
}

void PrimitiveCollection::beginCollectionConstruction() {
    // The builder outlives endCollectionConstruction, so a later begin returns here and keeps the
    // primitives, the tree and the builder's state; new primitives join the old ones at the next
    // end call.
    if (mpBuilder != nullptr) return;
    mpBuilder.reset(new PrimitiveCollectionBuilder(this));
    if (mpBuilder == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "no memory for the primitive collection's builder");
        return;
    }
    // The tree goes with the primitives: its leaves hold list positions, which would point past
    // the end of the emptied list.
    mTree.clear();
    deletePrimitives();
}

void PrimitiveCollection::endCollectionConstruction() {
    if (mPrimitives.empty()) return;
    // A failed build leaves the tree empty, so the primitives stay in the list but every query
    // returns null.
    if (!buildBVH()) QUOR_KIV_REPORT("[ false ]", "no memory for the primitive tree");
}

bool PrimitiveCollection::buildBVH() {
    if (mPrimitives.empty()) return true;
    if (!mTree.build(mPrimitives)) return false;
    // Numbering has to follow the build, which reorders the list. If primitives made as A, B, C
    // end up as C, A, B, they get the indices 1, 2, 0 in that order of making, matching the
    // leaves' positions.
    for (std::size_t i = 0; i < mPrimitives.size(); ++i)
        mPrimitives[i]->index = static_cast<int32_t>(i);
    return true;
}

void PrimitiveCollection::beginCylinderPolyline(bool closed) {
    if (mpBuilder != nullptr) mpBuilder->beginCylinderPoly(closed);
}

void PrimitiveCollection::endCylinderPolyline() {
    if (mpBuilder != nullptr) mpBuilder->endCylinderPoly();
}

void PrimitiveCollection::addCylinderPoint(const PrimitivePointSpec& point) {
    if (mpBuilder != nullptr) mpBuilder->addCylinderPoint(point);
}

void PrimitiveCollection::addShader(int id, Ref<IShader> shader) {
    if (mpBuilder != nullptr) mpBuilder->addShader(id, std::move(shader));
}

void PrimitiveCollection::setActiveShaderId(int id) {
    if (mpBuilder != nullptr) mpBuilder->setActiveShader(id);
}

void PrimitiveCollection::setLineProperties(float a, float b) {
    // The arguments swap places here because computeTransformation divides its first size by its
    // second. With a = 2 and b = 6 the scale along Y is 6 / 2 = 3. The placement is set even when
    // there is no builder yet.
    computeTransformation(float4(0.0f, 1.0f, 0.0f, 0.0f), b, a);
    if (mpBuilder != nullptr) mpBuilder->setLineParams(a, b);
}

void PrimitiveCollection::setSphereProperties(float /*radius*/) {}

void PrimitiveCollection::addSphere(const SphereSpec& sphere) {
    if (mpBuilder != nullptr) mpBuilder->addSphere(sphere);
}

void PrimitiveCollection::beginConePolyline(bool closed) {
    if (mpBuilder != nullptr) mpBuilder->beginConePoly(closed);
}

void PrimitiveCollection::endConePolyline() {
    if (mpBuilder != nullptr) mpBuilder->endConePoly();
}

void PrimitiveCollection::addConePolyPoint(const PrimitivePointSpec& point) {
    if (mpBuilder != nullptr) mpBuilder->addConePolyPoint(point);
}

// A position stays with its primitive only until the next tree build, which may reorder the list.
// The collection keeps ownership of the result.
Primitive* PrimitiveCollection::getPrimitive(int i) const {
    if (i < 0 || i >= getNumberOfPrimitives()) return nullptr;
    return mPrimitives[static_cast<std::size_t>(i)];
}

// Takes ownership at once: when the list cannot grow, the primitive is deleted before the throw,
// so the caller must not touch it again. Appending leaves earlier positions alone, so an existing
// tree stays usable, but queries miss the new primitive until the tree is rebuilt.
void PrimitiveCollection::add(Primitive* primitive) {
    if (primitive == nullptr) return;
    try {
        mPrimitives.push_back(primitive);
    } catch (const std::bad_alloc&) {
        delete primitive;
        throw kOutOfPrimitives;
    }
}

// The builder is kept, so further construction calls still reach it without another begin.
void PrimitiveCollection::clear() {
    deletePrimitives();
    mTree.clear();
}

void PrimitiveCollection::computeTransformation(const float4& axis, float x, float y) {
    float4 n = WithW(axis, 0.0f);
    // The comparison is on the squared length, so the x axis takes over below a length of about
    // 0.001. A NaN axis fails the comparison and gets the x axis as well.
    if (gml::Dot4(n, n) >= kShortestPlacementAxis) {
        n = n * (1.0f / std::sqrt(gml::Dot4(n, n)));
    } else {
        n = float4(1.0f, 0.0f, 0.0f, 0.0f);
    }
    // Equal sizes mean no scale, whatever they are (0 / 0 would be NaN).
    const float s = x == y ? 1.0f : x / y;
    // A zero scale would flatten the space along the axis and leave no inverse to take rays into
    // it. Sizes 0 and 2 give 0, sizes 4 and 0 give infinity; both are refused and the previous
    // placement stays in force.
    if (!std::isfinite(s) || s == 0.0f) {
        QUOR_KIV_REPORT("[ false ]", "singular primitive placement refused");
        return;
    }
    // Identity plus (s − 1)·n·nᵀ stretches by s along n and leaves directions across it alone. For
    // n = (0, 1, 0) and s = 3 only m(1, 1) changes, to 1 + 2 = 3.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) += (s - 1.0f) * n[r] * n[c];
    setMatrix(m);
}

// The axis must have unit length, as nothing here normalizes it: (0, 2, 0) with s = 3 would give 1
// + 2·4 = 9 along Y instead of 3.
gml::Matrix4f PrimitiveCollection::scaleAlongAxis(const float4& axis, float s) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) += (s - 1.0f) * axis[r] * axis[c];
    return m;
}

void PrimitiveCollection::createTestObject(int /*kind*/) {}

void PrimitiveCollection::openPathFile(std::string /*path*/) {}

void PrimitiveCollection::computeReflectionNormal(int, const float4&, bool, const float4&,
                                                  float4&) const {}

Primitive* PrimitiveCollection::runQuery(RayQueryContext& caller, LocalRayForm form,
                                         PrimitiveSearch search, PrimitiveVisits visits) const {
    if (mTree.empty() || mPrimitives.empty() || !caller.isFinite()) return nullptr;
    // An empty range has nothing to search; the unit form would search it backwards.
    if (!(caller.mfTMin <= std::min(caller.mfTMax, kLocalRayFarthest))) return nullptr;

    const LocalRay local = MakeLocalRay(form, mInverseMatrix, mSlabAxes, caller);
    // The private record: only what the primitives' tests read, so that no volume set is copied.
    RayQueryContext probe;
    probe.mvOrigin = local.ray.origin;
    probe.mvDirection = local.ray.direction;
    probe.mvInvDirection = local.ray.inverse;
    // The range is the local ray's, not the caller's. Accepted hits narrow this copy, and the
    // caller's mfTMax stays as it was until the distance has been converted back.
    probe.mfTMin = local.tMin;
    probe.mfTMax = local.tMax;
    probe.mnKindBits = caller.mnKindBits;
    probe.mpIgnore = caller.mpIgnore;

    const PrimitiveWalkResult result =
        WalkPrimitiveTree(mTree, mPrimitives.data(), local.ray, probe, search, visits);
    if (!result.rootEntered) return nullptr;
    // A nearest search writes mfTMax back even when it entered the root and hit nothing, so
    // callers must tell a hit by the returned pointer and not by a changed range. An any-hit
    // search without a hit leaves the range untouched.
    if (search == PrimitiveSearch::Nearest || result.hit != nullptr) {
        caller.mfTMax = WorldDistance(local, mMatrix, probe.mfTMax, caller.mvDirection);
    }
    return result.hit;
}

// The render context and the culling flag are ignored here and in the three queries below, so
// neither can change a result.
Primitive* PrimitiveCollection::intersects(RayQueryContext& query, const RenderContext&,
                                           bool) const {
    return runQuery(query, LocalRayForm::Segment, PrimitiveSearch::Nearest,
                    PrimitiveVisits::Recursive);
}

Primitive* PrimitiveCollection::intersectsWithStack(RayQueryContext& query, const RenderContext&,
                                                    bool) const {
    // This is the one query that asks for the unit form of the ray; the other three use the
    // segment form.
    return runQuery(query, LocalRayForm::Unit, PrimitiveSearch::Nearest, PrimitiveVisits::Stack);
}

// Any accepted hit will do, so the primitive returned, and the mfTMax written with it, need not be
// the nearest.
Primitive* PrimitiveCollection::intersectsShadow(RayQueryContext& query, const RenderContext&,
                                                 bool) const {
    return runQuery(query, LocalRayForm::Segment, PrimitiveSearch::Any, PrimitiveVisits::Recursive);
}

Primitive* PrimitiveCollection::intersectsShadowWithStack(RayQueryContext& query,
                                                          const RenderContext&, bool) const {
    return runQuery(query, LocalRayForm::Segment, PrimitiveSearch::Any, PrimitiveVisits::Stack);
}

Primitive* PrimitiveCollection::inShadow(RayQueryContext& query,
                                         const RenderContext& context) const {
    return intersectsShadow(query, context, false);
}

Primitive* PrimitiveCollection::inShadowCull(RayQueryContext& query,
                                             const RenderContext& context) const {
    // The true asks for culling, but intersectsShadow ignores that flag, so the answer equals that
    // of inShadow.
    return intersectsShadow(query, context, true);
}

Primitive* PrimitiveCollection::inShadowWithStack(RayQueryContext& query,
                                                  const RenderContext& context) const {
    return intersectsShadowWithStack(query, context, false);
}

Primitive* PrimitiveCollection::inShadowCullWithStack(RayQueryContext& query,
                                                      const RenderContext& context) const {
    return intersectsShadowWithStack(query, context, true);
}

}  // namespace Quor
