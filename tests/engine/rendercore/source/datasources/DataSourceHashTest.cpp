/*
 * Checks how data sources turn values into hash text and compare by it, and how the material and
 * light lists hold their entries. The small subclasses override UpdateHash with an empty body, so
 * a hash changes only when a test calls FromDouble or FromString itself. The list tests then cover
 * lookups outside the list and the lifetime of lights held by a copy.
 */
#include "engine/rendercore/source/datasources/TulIDataSource.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"
#include "engine/rendercore/source/datasources/TulIMaterialDataSourceList.h"

namespace {

class Source : public TulIDataSource {
  public:
    void UpdateHash() override {}
};

class Material : public TulIMaterialDataSource {
  public:
    void UpdateHash() override {}
    std::string GetTextureMapKey(int) const override { return {}; }
    bool HasTransparency() const override { return false; }
};

class Materials : public TulIMaterialDataSourceList {
  public:
    void UpdateHash() override {}
};

class Light : public TulILightDataSource {
  public:
    void UpdateHash() override {}
};

class Lights : public TulILightDataSourceList {
  public:
    void UpdateHash() override {}
};

// Ten decimals limit the resolution: 1e-11 is below half of the last place (5e-11), so it gives
// the same text as 0.0.
TEST(DataSourceHash, DoublesFormatFixedWithTenDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0000000000"},           {0.5, "0.5000000000"},   {-1.25, "-1.2500000000"},
        {123456.0, "123456.0000000000"}, {1e-11, "0.0000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashFromDouble(c.value), c.text) << c.value;
}

TEST(DataSourceHash, HugeDoublesKeepEveryDigit) {
    // 1e300 needs 301 digits before the point: far more than a fixed 256-byte buffer.
    const std::string a = HashFromDouble(1e300);
    // Doubles near 1e300 lie about 1.5e284 apart, so this literal is a different value whose text
    // agrees with the first in its leading digits.
    const std::string b = HashFromDouble(1.0000000000000002e300);
    EXPECT_EQ(a.size(), 301u + 11u);
    EXPECT_EQ(a.substr(0, 2), "10");
    EXPECT_EQ(a.substr(a.size() - 11), ".0000000000");
    EXPECT_NE(a, b);
}

TEST(DataSourceHash, SourcesCompareByHashText) {
    Source a, b;
    EXPECT_FALSE(DataSourceChanged(&a, &b));  // both empty
    // Null is not treated like an empty hash: a source against null counts as changed even while
    // its text is empty.
    EXPECT_TRUE(DataSourceChanged(&a, nullptr));
    EXPECT_TRUE(DataSourceChanged(nullptr, &b));
    EXPECT_FALSE(DataSourceChanged(nullptr, nullptr));

    a.FromDouble(0.5);
    EXPECT_TRUE(a.SameHash("0.5000000000"));
    // The comparison is on text, not on the number: "0.5" names the same value but is a different
    // hash.
    EXPECT_TRUE(a.HashChanged("0.5"));
    EXPECT_TRUE(DataSourceChanged(&a, &b));
    b.FromString("0.5000000000");
    EXPECT_FALSE(DataSourceChanged(&a, &b));

    // Null replaces the earlier "0.5000000000" with an empty text instead of leaving it in place.
    b.FromString(nullptr);
    EXPECT_EQ(b.GetHash(), "");
    EXPECT_EQ(HashFromString(nullptr), "");
    EXPECT_EQ(HashFromString("abc"), "abc");
}

TEST(DataSourceLists, MaterialLookupStaysInsideTheList) {
    Materials list;
    EXPECT_EQ(list.GetGroundPlaneMaterialIndex(), -1);
    auto first = boost::make_shared<Material>();
    list.AddMaterial(first);
    list.AddMaterial(boost::make_shared<Material>());
    EXPECT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetMaterial(0).lock(), first);
    // A lookup outside the list shows as an expired weak pointer. With two entries, -1 and 2 are
    // the nearest indices outside.
    EXPECT_TRUE(list.GetMaterial(-1).expired());
    EXPECT_TRUE(list.GetMaterial(2).expired());
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
    // The test still owns the first material, so the expired result comes from the lookup and not
    // from the object having died.
    EXPECT_TRUE(list.GetMaterial(0).expired());
}

TEST(DataSourceLists, LightListCopyKeepsLightsAlive) {
    Lights list;
    EXPECT_TRUE(list.LightDataSourceList().empty());
    auto a = boost::make_shared<Light>();
    auto b = boost::make_shared<Light>();
    list.AddLight(a);
    list.AddLight(b);
    const boost::weak_ptr<Light> watch = a;
    // From here the list, and later the copy, must keep this light alive, as the test holds only a
    // weak pointer.
    a.reset();
    const auto copy = list.LightDataSourceList();
    list.Clear();
    list.DebugRefCheck();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy[1], b);
}

}  // namespace
