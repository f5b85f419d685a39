// The build volume's world size and the plate-centred millimetres to world transformation,
// against the volume box that the closed form places on the reference box's floor.

#include "engine/print/KivPrintVolume.h"

#include <gtest/gtest.h>

#include "engine/print/KivPrintUnitPopup.h"

namespace {

// Each axis is stored as minimum, maximum and midpoint, so Box(-1, 3, 2, 6, -5, 5) has its centre
// at (1, 4, 0).
KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return {x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z0, z1, (z0 + z1) / 2};
}

// The scale goes in length as millimetres per world unit; Units(10.0) therefore makes 200 mm come
// out as 20 units. The remaining members are zeroed.
KivUnitProperties Units(double millimetresPerUnit) {
    KivUnitProperties units{};
    units.length = millimetresPerUnit;
    units.unit = kKivUnitMillimetres;
    return units;
}

// Transforms (x, y, z) as a position, so the matrix's translation counts as well as its scale.
gml::Vector4f Apply(const gml::Matrix4f& m, float x, float y, float z) {
    return m * gml::Point(x, y, z);
}

// Compares the first three components within 1e-4; the fourth is not looked at.
void ExpectPoint(const gml::Vector4f& p, float x, float y, float z) {
    EXPECT_NEAR(p[0], x, 1e-4f);
    EXPECT_NEAR(p[1], y, 1e-4f);
    EXPECT_NEAR(p[2], z, 1e-4f);
}

}  // namespace

TEST(KivPrintVolumeTest, WorldSizeSwapsTheVerticalAxisOnlyWithYUp) {
    // The printer's height, 30, moves to the second place when y is up. The fourth component goes
    // in as 5 and must come back as 0 for either axis.
    EXPECT_EQ(_GetPrintVolumeWorldSizeMM(gml::Vector4f(10, 20, 30, 5), kKivYUp),
              gml::Vector4f(10, 30, 20, 0));
    EXPECT_EQ(_GetPrintVolumeWorldSizeMM(gml::Vector4f(10, 20, 30, 5), kKivZUp),
              gml::Vector4f(10, 20, 30, 0));
}

TEST(KivPrintVolumeTest, YUpPutsThePlateCentreOnTheFloorOfTheSceneBox) {
    // 200 x 100 x 150 mm at 10 mm a unit: 20 x 15 x 10 world units, y up.
    const KivBoundingBox scene = Box(-1, 3, 2, 6, -5, 5);
    const KivBoundingBox fallback = Box(100, 101, 100, 101, 100, 101);  // the scene box wins
    gml::Matrix4f m;
    KivBoundingBox volume{};
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        m, &volume, fallback, &scene, kKivYUp, Units(10.0), gml::Vector4f(200, 100, 150, 0), 1.0,
        1.0);
    // The width 200 / 10 = 20 is centred on the scene's x centre 1, giving -9 to 11. The height
    // 150 / 10 = 15 is not centred but stands on the scene's floor at y = 2, so the top is at 17.
    EXPECT_FLOAT_EQ(volume.xMin, 1.0f - 10.0f);
    EXPECT_FLOAT_EQ(volume.yMin, 2.0f);
    EXPECT_FLOAT_EQ(volume.yMax, 2.0f + 15.0f);
    EXPECT_FLOAT_EQ(volume.zMax, 0.0f + 5.0f);

    // Printer (x, y, z) after the preview's axis swap (x, z, -y) lands at
    // (cx + x/s, floor + z/s, cz - y/s).
    const float cx = 1.0f, floor = 2.0f, cz = 0.0f, s = 10.0f;
    // The plate centre, the point at full height above it, a plate edge and an inner point. For
    // example (100, -50, 30) is passed in as (100, 30, 50) and must land at (11, 5, 5).
    const float points[][3] = {{0, 0, 0}, {0, 0, 150}, {100, -50, 30}, {-37, 12, 90}};
    for (const auto& p : points)
        ExpectPoint(Apply(m, p[0], p[2], -p[1]), cx + p[0] / s, floor + p[2] / s, cz - p[1] / s);
}

TEST(KivPrintVolumeTest, ZUpStandsOnTheFloorAlongZAndScalesWorldYByTheRoadAspect) {
    const KivBoundingBox fallback = Box(-2, 2, -4, 4, 1, 3);
    gml::Matrix4f m;
    // Both box pointers may be null: no volume box is written, and the fallback box supplies the
    // centre (0, 0) and the floor z = 1.
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        m, nullptr, fallback, nullptr, kKivZUp, Units(1.0), gml::Vector4f(200, 100, 150, 0), 2.0,
        1.0);
    // The aspect is 2.0 / 1.0 and stretches world y alone: 20 becomes 40, while z is 1 + 30 = 31.
    ExpectPoint(Apply(m, 10, 20, 30), 10.0f, 2.0f * 20.0f, 1.0f + 30.0f);
}

TEST(KivPrintVolumeTest, DegenerateVolumesUnitsAndExtentsLeaveAFiniteMatrix) {
    const KivBoundingBox box = Box(0, 1, 0, 1, 0, 1);
    // The sevens mark the output box, so that a write to it shows.
    KivBoundingBox untouched = Box(7, 8, 7, 8, 7, 8);
    gml::Matrix4f m;
    // A plate extent of 0.05 mm counts as no volume: the matrix becomes the identity and the
    // output box keeps its values.
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        m, &untouched, box, nullptr, kKivYUp, Units(1.0), gml::Vector4f(200, 0.05f, 150, 0), 1, 1);
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    EXPECT_EQ(untouched.xMin, 7.0f);
    // Zero millimetres per unit leaves no scale to divide by, and the identity is the answer
    // again.
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        m, nullptr, box, nullptr, kKivYUp, Units(0.0), gml::Vector4f(200, 100, 150, 0), 1, 1);
    EXPECT_EQ(m, gml::Matrix4f::Identity());
    // A zero second extent would divide by zero: the aspect scale is left out.
    CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
        m, nullptr, box, nullptr, kKivYUp, Units(1.0), gml::Vector4f(200, 100, 150, 0), 1, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(m.data()[i]));
}

TEST(KivPrintUnitPopupTest, RowsAndFallbacks) {
    const KivPrintUnitItem* items = nullptr;
    int count = 0;
    UnitPopupContent(&items, count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(items[0].shortLabelKey, "@@@/KivPrintUnitItem/Inches=in");
    EXPECT_STREQ(items[3].longLabelKey, "@@@/KivUnitName/px=Pixels");
    // Popup indices count from 1 while the rows count from 0, so pixels are index 4 but items[3].
    // Points have no row and give -1.
    EXPECT_EQ(GetPopupUnitIndex(kKivUnitMillimetres), 3);
    EXPECT_EQ(GetPopupUnitIndex(kKivUnitPixels), 4);
    EXPECT_EQ(GetPopupUnitIndex(kKivUnitPoints), -1);
    EXPECT_EQ(GetUnitFromPopupUnitIndex(2), kKivUnitCentimetres);
    // Indices outside 1 to 4 still get an answer, but not the same one: 0 gives the unit
    // millimetres here, and 5 gives the centimetre label below.
    EXPECT_EQ(GetUnitFromPopupUnitIndex(0), kKivUnitMillimetres);
    EXPECT_STREQ(GetUnitShortStringFromPopupUnitIndex(3), "@@@/KivPrintUnitItem/MM=mm");
    EXPECT_STREQ(GetUnitShortStringFromPopupUnitIndex(5), "@@@/KivPrintUnitItem/CM=cm");
}
