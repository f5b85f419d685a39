/*
 * Checks length conversions against known ratios, then the matrices built on them. The conversion
 * calls take the target unit first, then the value, its source unit and optional pixel data; the
 * double, float and four-lane forms are held to the same ratios. The transformation tests give a
 * world unit in millimetres and a display unit, then read back the matrices and their inverses.
 * Order matters there, because the scaling matrices take in the unit that was set before them.
 */
#include "base/math/KivUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(KivUnits, ConversionsFollowTheMillimetreTable) {
    struct Case {
        KivUnits to;
        double value;
        KivUnits from;
        double expected;
    };
    // The columns are target, value, source and result, so the second row reads: 72 points are 1
    // inch.
    const Case cases[] = {
        {kKivUnitCentimetres, 1.0, kKivUnitInches, 2.54},
        {kKivUnitInches, 72.0, kKivUnitPoints, 1.0},
        {kKivUnitPoints, 1.0, kKivUnitPicas, 12.0},
        {kKivUnitMillimetres, 3.0, kKivUnitPattern, 3.0},
        {kKivUnitMillimetres, 2.0, kKivUnitCentimetres, 20.0},
        {kKivUnitPicas, 25.4, kKivUnitMillimetres, 6.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(KivAbsoluteUnitConversionDouble(c.to, c.value, c.from, nullptr), c.expected,
                    1e-12);
        EXPECT_NEAR(KivAbsoluteUnitConversion(c.to, static_cast<float>(c.value), c.from, nullptr),
                    c.expected, 1e-5);
        // The coefficient is the result for a value of 1, hence the division: 1 / 72 for points to
        // inches. A row with a value of 0 would break this check.
        EXPECT_NEAR(GetScalingCoefficientForAbsoluteLengthUnitConversion(c.to, c.from, nullptr),
                    c.expected / c.value, 1e-12);
    }
}

TEST(KivUnits, PixelSizeComesFromTheResolutionOfEachCall) {
    const KivRelativeUnitData two{2.0}, four{4.0}, tooFine{0.00005};
    EXPECT_DOUBLE_EQ(KivAbsoluteUnitConversionDouble(kKivUnitMillimetres, 10, kKivUnitPixels, &two),
                     5.0);
    EXPECT_DOUBLE_EQ(
        KivAbsoluteUnitConversionDouble(kKivUnitMillimetres, 10, kKivUnitPixels, &four), 2.5);
    // A resolution this small is not divided by, which would give 200000. The result equals the
    // one without data: one pixel per millimetre.
    EXPECT_DOUBLE_EQ(
        KivAbsoluteUnitConversionDouble(kKivUnitMillimetres, 10, kKivUnitPixels, &tooFine), 10.0);
    EXPECT_DOUBLE_EQ(
        KivAbsoluteUnitConversionDouble(kKivUnitMillimetres, 10, kKivUnitPixels, nullptr), 10.0);
    // One inch at 2 pixels per millimetre.
    EXPECT_DOUBLE_EQ(KivAbsoluteUnitConversionDouble(kKivUnitPixels, 1, kKivUnitInches, &two),
                     50.8);
}

TEST(KivUnits, Float4ScalesEveryLane) {
    const gml::Vector4f v = KivAbsoluteUnitConversionFloat4(
        kKivUnitMillimetres, gml::Vector4f(1.f, 2.f, 3.f, 1.f), kKivUnitCentimetres, nullptr);
    // The fourth lane is scaled too, from 1 to 10, so a w of 1 does not survive the call.
    EXPECT_EQ(v, gml::Vector4f(10.f, 20.f, 30.f, 10.f));
}

KivUnitProperties Properties(double length, KivUnits unit) {
    KivUnitProperties p{};
    p.length = length;
    p.unit = unit;
    return p;
}

TEST(KivUnitManagementTransformations, UnitMatricesScaleByTheWorldUnitInDisplayUnits) {
    KivUnitManagementTransformations t;
    EXPECT_EQ(t.UnitDisplayMatrix(), gml::Matrix4f::Identity());
    EXPECT_EQ(t.ScalingDisplayMatrix(), gml::Matrix4f::Identity());
    // A world unit of 25.4 mm is exactly one inch, so the factor is 1.
    t.SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(Properties(25.4, kKivUnitInches),
                                                           nullptr);
    EXPECT_EQ(t.UnitDisplayMatrix(), gml::Matrix4f::Identity());
    // One world unit of 5 mm is 0.5 cm.
    t.SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(Properties(5.0, kKivUnitCentimetres),
                                                           nullptr);
    EXPECT_FLOAT_EQ(t.UnitDisplayMatrix()(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(t.UnitDisplayMatrix()(3, 3), 1.0f);
    const gml::Matrix4f product = t.UnitDisplayMatrix() * t.InverseUnitDisplayMatrix();
    EXPECT_EQ(product, gml::Matrix4f::Identity());
    EXPECT_EQ(t.Properties().unit, kKivUnitCentimetres);
}

TEST(KivUnitManagementTransformations, ScalingMatricesInvertOnlyTheNonZeroAxes) {
    KivUnitManagementTransformations t;
    t.SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(Properties(5.0, kKivUnitCentimetres),
                                                           nullptr);
    // The unit factor 0.5 set above multiplies the axes: 2, 0 and 4 become 1, 0 and 2.
    t.UpdateScalingDisplayMatrices(gml::Vector4f(2.f, 0.f, 4.f, 1.f));
    const gml::Matrix4f& c = t.ScalingDisplayMatrix();
    const gml::Matrix4f& d = t.InverseScalingDisplayMatrix();
    EXPECT_FLOAT_EQ(c(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(c(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(c(2, 2), 2.0f);
    // A zero scale has no reciprocal, so its column in the inverse is all zero.
    EXPECT_EQ(d.col[1], gml::Vector4f{});
    EXPECT_FLOAT_EQ(d(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(d(2, 2), 0.5f);

    // Built with false, the object ignores the vector: even the axis given as 0 gets 100.
    KivUnitManagementTransformations fixed(false);
    fixed.UpdateScalingDisplayMatrices(gml::Vector4f(2.f, 0.f, 4.f, 1.f));
    EXPECT_FLOAT_EQ(fixed.ScalingDisplayMatrix()(1, 1), 100.0f);
    EXPECT_FLOAT_EQ(fixed.InverseScalingDisplayMatrix()(2, 2), 0.01f);
    EXPECT_FLOAT_EQ(fixed.InverseScalingDisplayMatrix()(3, 3), 1.0f);
}

}  // namespace
