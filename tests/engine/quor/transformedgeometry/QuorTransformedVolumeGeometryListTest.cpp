/*
 * Checks which registered volumes contain a ray origin. Each test places unit cubes by matrix,
 * adds them through static calls and compares the set a query fills. That registry outlives a
 * test, so a volume has to leave it before it dies, or later queries would meet a dangling
 * pointer.
 */
#include "engine/quor/src/transformedgeometry/QuorTransformedVolumeGeometryList.h"

#include <gtest/gtest.h>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace {

using namespace Quor;

class Volume : public TransformedGeometry {
  public:
    explicit Volume(const gml::Matrix4f& m) { setMatrix(m); }
    // Runs also for volumes never added or already removed, so it relies on removing an absent
    // entry doing nothing.
    ~Volume() override { TransformedVolumeGeometryList::deleteFromVolumeList(this); }
    void computeReflectionNormal(int, const float4&, bool, const float4&, float4&) const override {}
};

// Maps the unit cube to side s with its low corner at t. The caller passes t with w = 1 to keep
// the matrix affine.
gml::Matrix4f ScaleThenTranslate(float s, const float4& t) {
    return gml::Matrix4f::FromColumns(float4(s, 0, 0, 0), float4(0, s, 0, 0), float4(0, 0, s, 0),
                                      t);
}

TransformedGeometrySet Query(const float4& origin) {
    TransformedGeometrySet result;
    TransformedVolumeGeometryList::addAllTransformedVolumeGeometriesForThisRay(origin, result);
    return result;
}

TEST(QuorTransformedVolumeGeometryList, AnEmptyRegistryAddsNothing) {
    TransformedGeometrySet result;
    // The null entry is a marker: a size still 1 afterwards shows the query neither added to the
    // set nor cleared it.
    result.insert(nullptr);
    TransformedVolumeGeometryList::addAllTransformedVolumeGeometriesForThisRay(float4(0, 0, 0, 1),
                                                                               result);
    EXPECT_EQ(result.size(), 1u);
}

TEST(QuorTransformedVolumeGeometryList, TheUnitCubeContainsItsBoundsAndNothingBeyond) {
    Ref<Volume> unit(new Volume(gml::Matrix4f::Identity()));
    TransformedVolumeGeometryList::addToVolumeList(unit.get());
    struct Case {
        float4 origin;
        bool inside;
    };
    const Case cases[] = {
        {float4(0, 0, 0, 1), true},
        {float4(1, 1, 1, 1), true},
        {float4(0.5f, 0.25f, 0.75f, 1), true},
        {float4(1.0001f, 0.5f, 0.5f, 1), false},
        {float4(0.5f, -1e-6f, 0.5f, 1), false},
        {float4(0.5f, 0.5f, 0.5f, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.origin).count(unit.get()), c.inside ? 1u : 0u)
            << c.origin[0] << " " << c.origin[1] << " " << c.origin[2];
    // Comparisons with NaN are false, so containment has to be something a coordinate passes, not
    // something it fails to violate.
    const float nan = std::nanf("");
    EXPECT_TRUE(Query(float4(nan, 0.5f, 0.5f, 1)).empty());
}

TEST(QuorTransformedVolumeGeometryList, PlacedVolumesAnswerByTheirInverse) {
    // Spans −5 to 5, so the origin maps to (0 + 5) / 10 = 0.5 on each axis.
    Ref<Volume> big(new Volume(ScaleThenTranslate(10, float4(-5, -5, -5, 1))));
    Ref<Volume> far(new Volume(ScaleThenTranslate(1, float4(100, 0, 0, 1))));
    Ref<Volume> flat(new Volume(ScaleThenTranslate(0, float4(0, 0, 0, 1))));  // singular
    for (Volume* v : {big.get(), far.get(), flat.get()})
        TransformedVolumeGeometryList::addToVolumeList(v);
    TransformedGeometrySet result = Query(float4(0, 0, 0, 1));
    EXPECT_EQ(result, TransformedGeometrySet{big.get()});
    // A geometry already in the caller's set is not inserted twice.
    TransformedVolumeGeometryList::addAllTransformedVolumeGeometriesForThisRay(
        float4(100.5f, 0.5f, 0.5f, 1), result);
    // Here big maps x to 10.55 and stays only from the first query.
    EXPECT_EQ(result, (TransformedGeometrySet{big.get(), far.get()}));
}

TEST(QuorTransformedVolumeGeometryList, RegisteringTwiceAndDeletingOnceLeavesItUnregistered) {
    Ref<Volume> unit(new Volume(gml::Matrix4f::Identity()));
    unit->addToVolumeList();
    // Must not make a second entry, or one deletion would leave the volume listed.
    unit->addToVolumeList();
    EXPECT_TRUE(TransformedVolumeGeometryList::contains(unit.get()));
    unit->deleteFromVolumeList();
    EXPECT_FALSE(TransformedVolumeGeometryList::contains(unit.get()));
    EXPECT_TRUE(Query(float4(0.5f, 0.5f, 0.5f, 1)).empty());
    TransformedVolumeGeometryList::deleteFromVolumeList(unit.get());  // absent: nothing
}

}  // namespace
