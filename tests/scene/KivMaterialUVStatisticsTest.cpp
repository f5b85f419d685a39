/*
 * Checks the UV ranges a material keeps for each map and the flags that go with them. A range is
 * put into a record, then either its flags are derived from the ends or the whole range is moved
 * to a new map transformation, which derives the flags again. The last test covers the flags that
 * decide whether a simplified material may use normal maps or keep its texture seams. Those
 * answers also depend on the record for the material as a whole, not just on the records of single
 * maps.
 */
#include "scene/source/KivMaterialUVStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMaterialRecord.h"

namespace {

struct MaterialDeleter {
    void operator()(KivMaterial* m) const { KivMemoryFree(m); }
};
using MaterialPtr = std::unique_ptr<KivMaterial, MaterialDeleter>;

// Takes both minima first and then both maxima. The flags keep their default values.
KivDynamicTextureProp Range(float umin, float vmin, float umax, float vmax) {
    KivDynamicTextureProp uvs;
    uvs.minU = umin, uvs.minV = vmin, uvs.maxU = umax, uvs.maxV = vmax;
    return uvs;
}

}  // namespace

TEST(KivMaterialUVStatistics, RangeFlagsFollowTheRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        KivDynamicTextureProp uvs;
        bool outOfRange, spanTooLarge;
    };
    // The two flags are independent and each has a small tolerance. 0.5 to 1.2 leaves the unit
    // range with a span of only 0.7, while -0.01 to 1.01 has both ends tolerated but a span of
    // 1.02, which is too large. NaN ends raise neither flag.
    const Case cases[] = {
        {KivDynamicTextureProp{}, false, false},  // the empty default range
        {Range(0.0f, 0.0f, 1.0f, 1.0f), false, false},
        {Range(0.5f, 0.0f, 1.2f, 1.0f), true, false},
        {Range(-0.01f, 0.0f, 1.01f, 1.0f), false, true},
        {Range(0.0f, 0.0f, 1.02f, 1.02f), true, true},
        {Range(0.0f, -0.5f, 0.4f, 0.4f), true, false},
        {Range(nan, nan, nan, nan), false, false},
    };
    for (const Case& c : cases) {
        KivDynamicTextureProp uvs = c.uvs;
        // Both flags start set, so the cases expecting false prove that the update clears old
        // flags. The non-unique flag is not derived from the range and must survive.
        uvs.uvsOutOfRange = uvs.uvSpanTooLarge = 1;
        uvs.nonUniqueUVs = 1;
        KivUpdateBadUVFlagsInDynamicTexPropFromUVMinMaxRanges(uvs);
        EXPECT_EQ(uvs.uvsOutOfRange, c.outOfRange ? 1 : 0) << c.uvs.minU << " " << c.uvs.maxU;
        EXPECT_EQ(uvs.uvSpanTooLarge, c.spanTooLarge ? 1 : 0) << c.uvs.minU << " " << c.uvs.maxU;
        EXPECT_EQ(uvs.nonUniqueUVs, 1);
    }
}

TEST(KivMaterialUVStatistics, MaterialVariantUpdatesOneMapsRecord) {
    MaterialPtr m(KivCreateMaterial());
    m->mapUVs[7] = Range(0.0f, 0.0f, 1.02f, 1.02f);
    KivUpdateBadUVFlagsFromUVMinMaxRanges(m.get(), 7);
    EXPECT_EQ(m->mapUVs[7].uvsOutOfRange + m->mapUVs[7].uvSpanTooLarge, 2);
    // The neighbouring map and the material-wide record stay as they were, so the update does not
    // spread beyond the given index.
    EXPECT_EQ(m->mapUVs[6].uvsOutOfRange + m->materialUVs.uvsOutOfRange, 0);
    KivUpdateBadUVFlagsFromUVMinMaxRanges(m.get(), 32);
    KivUpdateBadUVFlagsFromUVMinMaxRanges(nullptr, 0);
}

TEST(KivMaterialUVStatistics, DefaultRecordIsAnEmptyRange) {
    KivDynamicTextureProp uvs = Range(0, 0, 1, 1);
    uvs.hostFlag = uvs.uvsOutOfRange = uvs.discontinuousUVs = 1;
    KivInitializeDefaultDynamicTexProp(uvs);
    const KivDynamicTextureProp fresh;
    // A byte comparison covers the whole record, so a field added later but forgotten in the
    // initialiser can show up here.
    EXPECT_EQ(std::memcmp(&uvs, &fresh, sizeof(uvs)), 0);
}

TEST(KivMaterialUVStatistics, NewTransformationMovesTheRanges) {
    MaterialPtr m(KivCreateMaterial());
    KivTextureMatProp& map = m->maps[3];
    map.scale[0] = 2.0f, map.scale[1] = 1.0f, map.offset[0] = 0.5f, map.offset[1] = 0.0f;
    // Stored ranges already include the map's scale and offset. They must be taken back through
    // the old transformation before the new one is applied.
    m->mapUVs[3] = Range(0.5f, 0.0f, 1.5f, 0.8f);  // UVs 0 to 0.5 in u under the old map
    KivTextureMatProp next = map;
    next.scale[0] = 4.0f, next.offset[0] = -1.0f, next.scale[1] = 1.0f, next.offset[1] = 0.1f;

    // The old transformation is read from the material's own map, so this call has to come before
    // the caller stores the new one there.
    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(m.get(), 3, next);
    const KivDynamicTextureProp& uvs = m->mapUVs[3];
    EXPECT_FLOAT_EQ(uvs.minU, -1.0f);  // (0.5 − 0.5)/2·4 − 1
    EXPECT_FLOAT_EQ(uvs.maxU, 1.0f);   // (1.5 − 0.5)/2·4 − 1
    EXPECT_FLOAT_EQ(uvs.minV, 0.1f);
    EXPECT_FLOAT_EQ(uvs.maxV, 0.9f);
    EXPECT_EQ(uvs.uvsOutOfRange, 1);
    EXPECT_EQ(uvs.uvSpanTooLarge, 1);
    EXPECT_FLOAT_EQ(map.scale[0], 2.0f);  // the map itself is the caller's to change
}

TEST(KivMaterialUVStatistics, ZeroScaleOrEmptyRangeIsLeftInPlace) {
    MaterialPtr m(KivCreateMaterial());
    // A zero scale cannot be undone by division, so the u range keeps its ends. The v axis is
    // handled on its own: 0.6 / 1 * 3 = 1.8, which also sets the out-of-range flag.
    m->maps[0].scale[0] = 0.0f;
    m->mapUVs[0] = Range(0.2f, 0.2f, 0.6f, 0.6f);
    KivTextureMatProp next = m->maps[0];
    next.scale[0] = next.scale[1] = 3.0f;
    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(m.get(), 0, next);
    EXPECT_FLOAT_EQ(m->mapUVs[0].minU, 0.2f);
    EXPECT_FLOAT_EQ(m->mapUVs[0].maxU, 0.6f);
    EXPECT_FLOAT_EQ(m->mapUVs[0].maxV, 1.8f);  // the v axis still moves
    EXPECT_EQ(m->mapUVs[0].uvsOutOfRange, 1);

    next.scale[0] = next.scale[1] = -1.0f;  // an empty range stays empty, flags clear
    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(m.get(), 1, next);
    const KivDynamicTextureProp empty;
    EXPECT_EQ(m->mapUVs[1].minU, empty.minU);
    EXPECT_EQ(m->mapUVs[1].maxV, empty.maxV);
    EXPECT_EQ(m->mapUVs[1].uvsOutOfRange + m->mapUVs[1].uvSpanTooLarge, 0);

    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(m.get(), 32, next);
    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(nullptr, 0, next);
}

TEST(KivMaterialUVStatistics, MirroringKeepsTheLowEndLow) {
    MaterialPtr m(KivCreateMaterial());
    m->mapUVs[2] = Range(0.0f, 0.0f, 2.0f, 1.0f);
    // Scaling by -1 takes the ends 0 and 2 to 0 and -2, so they have to trade places for minU to
    // remain the smaller one.
    KivTextureMatProp next = m->maps[2];
    next.scale[0] = -1.0f;
    KivUpdateDynamicTexturePropertiesAfterNewTextureTransformation(m.get(), 2, next);
    EXPECT_FLOAT_EQ(m->mapUVs[2].minU, -2.0f);
    EXPECT_FLOAT_EQ(m->mapUVs[2].maxU, 0.0f);
    EXPECT_EQ(m->mapUVs[2].uvsOutOfRange, 1);
    EXPECT_EQ(m->mapUVs[2].uvSpanTooLarge, 1);
}

TEST(KivMaterialUVStatistics, SimplificationFlags) {
    MaterialPtr m(KivCreateMaterial());
    EXPECT_TRUE(KivMaterialOKForNormalMapRenderingAfterSimplification(m.get()));
    EXPECT_TRUE(KivMaterialOKForTextureSeamPreservationDuringSimplification(m.get()));

    KivMarkMaterialHasNonUniqueUVs(m.get(), true);
    EXPECT_FALSE(KivMaterialOKForNormalMapRenderingAfterSimplification(m.get()));
    // Clearing non-unique UVs also resets what the material-wide answer depends on, so normal maps
    // are allowed again. Discontinuous UVs behave differently below.
    KivMarkMaterialHasNonUniqueUVs(m.get(), false);
    EXPECT_TRUE(KivMaterialOKForNormalMapRenderingAfterSimplification(m.get()));
    for (const KivDynamicTextureProp& uvs : m->mapUVs)
        EXPECT_EQ(uvs.nonUniqueUVs, 0);

    KivMarkMaterialHasDiscontinousUVs(m.get(), true);
    EXPECT_FALSE(KivMaterialOKForTextureSeamPreservationDuringSimplification(m.get()));
    KivMarkMaterialHasDiscontinousUVs(m.get(), false);
    for (const KivDynamicTextureProp& uvs : m->mapUVs)
        EXPECT_EQ(uvs.discontinuousUVs, 0);
    EXPECT_EQ(m->materialUVs.discontinuousUVs, 1);  // only the host clears it
    // The map records are all clear by now, so the flag left on the material-wide record is enough
    // to refuse seam preservation.
    EXPECT_FALSE(KivMaterialOKForTextureSeamPreservationDuringSimplification(m.get()));

    m->materialUVs.uvSpanTooLarge = 1;
    // Non-unique UVs were cleared above, so this refusal does not come from them.
    EXPECT_FALSE(KivMaterialOKForNormalMapRenderingAfterSimplification(m.get()));
    // A null material gets the cautious answer, false, from both queries, and marking one does
    // nothing.
    EXPECT_FALSE(KivMaterialOKForNormalMapRenderingAfterSimplification(nullptr));
    EXPECT_FALSE(KivMaterialOKForTextureSeamPreservationDuringSimplification(nullptr));
    KivMarkMaterialHasNonUniqueUVs(nullptr, true);
    KivMarkMaterialHasDiscontinousUVs(nullptr, true);
}
