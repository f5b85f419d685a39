/*
 * Tests how scene lights become cached shader parameters, and how the light cacher decides when to
 * rebuild them. The first group calls UpdateLightParameters on single lights and checks the cone,
 * direction, attenuation and colour terms. The second feeds a KivGLLightCacher from a SceneLights
 * list: a changed list hash rebuilds the map and the list, while an unchanged hash refreshes the
 * existing entries in place. The last group adds a GL context and follows the image-based light's
 * texture as it is loaded, dimmed, replaced and released. In that group the engine must be bound
 * before the first update.
 */
#include "engine/gl/cache/KivGLLightCacher.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "scene/source/KivLightDataSource.h"
#include "tests/engine/gl/cache/CacheLogCapture.h"
#include "tests/engine/gl/cache/LeafCacheKit.h"
#include "tests/opengl_core/GLTestContext.h"

namespace {

using kivtest::GroundPlaneScene;
using kivtest::LeafCacheEngine;
using kivtest::LeafTextureHost;

// Pi / 180, to turn degrees into radians.
constexpr float kDegrees = 0.017453292f;

// A light whose orientation matrix places it at position; a null rotation makes the target
// read back from the matrix coincide with the position.
KivLight PlacedLight(KivLightKind kind, const float (&position)[3], bool degenerate = false) {
    KivLight light;
    light.kind = kind;
    if (degenerate)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                light.orientation[r][c] = 0.0f;
    // The fourth row of the matrix holds the position; the rows above it hold the rotation.
    for (int i = 0; i < 3; ++i)
        light.orientation[3][i] = position[i];
    return light;
}

// Starts from a fresh entry, so the result depends on this light alone. Tests of what an update
// leaves untouched call UpdateLightParameters again on the same entry.
boost::shared_ptr<KivCachedLightParameters> Parameters(const KivLight& light) {
    auto entry = boost::make_shared<KivCachedLightParameters>();
    UpdateLightParameters(entry, &light);
    return entry;
}

// The tolerance is absolute. Floats near 200000 lie 1/64 apart, so distances of that size have to
// match exactly.
void ExpectVector(const gml::Vector4f& v, float x, float y, float z, float w) {
    EXPECT_NEAR(v.e[0], x, 1e-6f);
    EXPECT_NEAR(v.e[1], y, 1e-6f);
    EXPECT_NEAR(v.e[2], z, 1e-6f);
    EXPECT_NEAR(v.e[3], w, 1e-6f);
}

TEST(UpdateLightParameters, SpotConeTermsFollowTheOuterAndInnerAngles) {
    KivLight spot = PlacedLight(KivLightKind::Spot, {1.0f, 2.0f, 3.0f});
    spot.coneAngle = 45.0f;
    spot.hotspotAngle = 31.5f;
    const auto entry = Parameters(spot);
    // The terms use half angles: the cosine of 45 / 2 = 22.5 degrees is about 0.924, the cosine of
    // 31.5 / 2 = 15.75 degrees about 0.962, the projection scale 1 / tan(22.5) about 2.414, and
    // the last term is 22.5 degrees in radians.
    ExpectVector(entry->coneTerms, std::cos(22.5f * kDegrees), std::cos(15.75f * kDegrees),
                 1.0f / std::tan(22.5f * kDegrees), 0.3926991f);
    ExpectVector(entry->positionOrDirection, 1.0f, 2.0f, 3.0f, 1.0f);
    // The identity rotation looks down -z; the target lies 10 units along it.
    ExpectVector(entry->target, 1.0f, 2.0f, -7.0f, 1.0f);
    // The entry keeps a full copy of the light, equal byte for byte.
    EXPECT_EQ(std::memcmp(&entry->light, &spot, sizeof spot), 0);

    KivLight narrow = spot;
    narrow.coneAngle = 1.0f;
    narrow.hotspotAngle = -1.0f;
    // A value no rule would produce, planted to show whether the update writes y.
    entry->coneTerms.e[1] = 0.25f;
    UpdateLightParameters(entry, &narrow);
    EXPECT_EQ(entry->coneTerms.e[1], 0.25f);  // neither rule applies: y stays

    KivLight wideWithoutHotspot = spot;
    // A negative hotspot angle counts as not set. The inner half angle then comes from the cone,
    // one degree inside it: 22.5 - 1 = 21.5 degrees.
    wideWithoutHotspot.hotspotAngle = -1.0f;
    EXPECT_NEAR(Parameters(wideWithoutHotspot)->coneTerms.e[1], std::cos(21.5f * kDegrees), 1e-6f);
}

TEST(UpdateLightParameters, ZeroConeAngleGivesFiniteTerms) {
    KivLight spot = PlacedLight(KivLightKind::Spot, {0.0f, 0.0f, 0.0f});
    // The tangent of a zero half angle is 0, so a plain 1 / tan would be infinite and spoil the
    // projection.
    spot.coneAngle = 0.0f;
    spot.hotspotAngle = 0.0f;
    const auto entry = Parameters(spot);
    for (float term : entry->coneTerms.e)
        EXPECT_TRUE(std::isfinite(term)) << term;
    EXPECT_GT(entry->coneTerms.e[2], 1e5f);  // a cone of no width: a very steep projection
}

TEST(UpdateLightParameters, DegeneratePlacementsGetUsableDirections) {
    const KivLight spot = PlacedLight(KivLightKind::Spot, {4.0f, 5.0f, 6.0f}, true);
    // With no direction to read, the target is put 10 units along +z, from 6 to 16. A proper
    // rotation looks the other way, as in the spot test, where z goes from 3 to -7.
    ExpectVector(Parameters(spot)->target, 4.0f, 5.0f, 16.0f, 1.0f);
    const KivLight infinite = PlacedLight(KivLightKind::Infinite, {4.0f, 5.0f, 6.0f}, true);
    const auto entry = Parameters(infinite);
    // Position and target coincide, so their difference is zero and cannot serve as a direction;
    // (1, 1, 1) stands in. The w of 0 marks a direction, where a spot's position has 1.
    ExpectVector(entry->positionOrDirection, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(entry->coneTerms.e[0], kKivNoConeCosine);
    ExpectVector(entry->attenuationTerms, 1.0f, 0.0f, 0.0f, 0.0f);
    // A proper infinite light points from its target to its position: along +z here.
    ExpectVector(
        Parameters(PlacedLight(KivLightKind::Infinite, {0.0f, 0.0f, 0.0f}))->positionOrDirection,
        0.0f, 0.0f, 1.0f, 0.0f);
}

TEST(UpdateLightParameters, AttenuationAndColourByKindAndSwitch) {
    KivLight point = PlacedLight(KivLightKind::Point, {0.0f, 1.0f, 0.0f});
    point.color[0] = 0.5f;
    point.color[1] = 0.25f;
    point.color[2] = 1.0f;
    point.intensity = 2.0f;
    const auto entry = Parameters(point);
    // With attenuation off the first term is 0 and the distances are very large, so the light does
    // not fade within a scene of ordinary size.
    ExpectVector(entry->attenuationTerms, 0.0f, 200000.0f, 300000.0f, 0.0f);
    // Colour times intensity, without clamping: 0.5 * 2 = 1, 0.25 * 2 = 0.5 and 1 * 2 = 2.
    ExpectVector(entry->effectiveColor, 1.0f, 0.5f, 2.0f, 1.0f);
    EXPECT_EQ(entry->coneTerms.e[0], kKivNoConeCosine);

    KivLight attenuated = point;
    attenuated.attenuationOn = 1;
    attenuated.attenuationInner = 3.0f;
    attenuated.attenuationOuter = 9.0f;
    attenuated.falloffPowerOn = 1;
    attenuated.falloffPower = 2.5f;
    attenuated.on = 0;
    attenuated.intensity = 7.0f;
    UpdateLightParameters(entry, &attenuated);
    // The order is switch, inner distance, outer distance, falloff power.
    ExpectVector(entry->attenuationTerms, 1.0f, 3.0f, 9.0f, 2.5f);
    ExpectVector(entry->effectiveColor, 1.0f, 0.5f, 2.0f, 1.0f);  // off: the old colour stays

    KivLight unset = point;
    unset.kind = KivLightKind::Unset;
    unset.intensity = 100.0f;
    UpdateLightParameters(entry, &unset);
    // The 7 comes from the light that was switched off: its copy was updated although its colour
    // was not. The unset light with 100 changed neither.
    EXPECT_EQ(entry->light.intensity, 7.0f);  // not touched
}

// A scene light list of the scene model, with lights that keep their addresses.
class SceneLights {
  public:
    // Adds a light and its data source. The source keeps the light's address, so the returned
    // reference can be edited in place and the cacher sees the edit on its next update.
    KivLight& Add(KivLightKind kind, const char* uniqueID) {
        KivLight& light = mLights.emplace_back(PlacedLight(kind, {1.0f, 1.0f, 1.0f}));
        // snprintf cuts an id that is too long and still terminates it.
        std::snprintf(light.uniqueID, sizeof light.uniqueID, "%s", uniqueID);
        mList->AddLight(boost::make_shared<KivLightDataSourceImplementation>(&light));
        return light;
    }
    // The cacher compares this hash to decide on a rebuild. Tests set it by hand after changing
    // the list, and leave it alone to imitate an edit in place.
    void SetHash(const char* hash) { mList->FromString(hash); }
    // Empties the list alone; the KivLight objects stay in the deque, so addresses taken earlier
    // remain valid.
    void Clear() { mList->Clear(); }
    boost::shared_ptr<KivLightListDataSourceImplementation>& List() { return mList; }
    boost::weak_ptr<TulILightDataSourceList> Weak() const {
        return boost::static_pointer_cast<TulILightDataSourceList>(mList);
    }

  private:
    // A deque does not move its elements when it grows at the end, which the stored addresses rely
    // on. Declared before the list, it is also destroyed after it.
    std::deque<KivLight> mLights;
    boost::shared_ptr<KivLightListDataSourceImplementation> mList =
        boost::make_shared<KivLightListDataSourceImplementation>();
};

// Needs a cacher that has built its list and whose entries are alive, since neither the list nor
// the locked pointers are checked.
std::vector<std::string> CachedOrder(const KivGLLightCacher& cacher) {
    std::vector<std::string> ids;
    for (const auto& weak : *cacher.CachedLightListPtr())
        ids.emplace_back(weak.lock()->light.uniqueID);
    return ids;
}

TEST(KivGLLightCacher, RebuildsOnlyWhenTheListHashChangesAndListsLightsByUniqueID) {
    SceneLights scene;
    KivLight& first = scene.Add(KivLightKind::Point, "first-light");
    scene.Add(KivLightKind::Spot, "second-light");
    scene.SetHash("one");
    KivGLLightCacher cacher(scene.Weak(), "scene lights");
    EXPECT_EQ(cacher.CachedLightListPtr(), nullptr);
    EXPECT_EQ(cacher.UpdateLightCache(), kKivLightsChanged);
    const auto list = cacher.CachedLightListPtr();
    ASSERT_NE(list, nullptr);

    // The map's order is that of the data sources' ids, whatever the scene order.
    std::vector<std::pair<std::string, std::string>> byID;
    // The expected order is worked out from the sources' own ids, so the test does not depend on
    // how those ids are formed.
    for (const auto& source : scene.List()->mLights) {
        const auto* light = static_cast<KivLightDataSourceImplementation*>(source.get());
        byID.emplace_back(source->UniqueID(), light->GetKivLight()->uniqueID);
    }
    std::sort(byID.begin(), byID.end());
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(CachedOrder(cacher), (std::vector<std::string>{byID[0].second, byID[1].second}));

    first.intensity = 3.0f;  // edited in place, hash unchanged
    EXPECT_EQ(cacher.UpdateLightCache(), 0);
    EXPECT_EQ(cacher.CachedLightListPtr(), list);
    EXPECT_EQ(cacher.CachedLights().size(), 2u);
    // The key joins the id with the light's address, which is what keeps two lights of one id
    // apart.
    const KivCachedLightKey firstKey(scene.List()->mLights[0]->UniqueID(),
                                     reinterpret_cast<std::uintptr_t>(&first));
    // The entry was refreshed without a rebuild: the list pointer is the same, but the red of 0.6
    // is now multiplied by the new intensity of 3.
    EXPECT_FLOAT_EQ(cacher.CachedLights().at(firstKey)->effectiveColor.e[0], 0.6f * 3.0f);

    // A cleared cache is rebuilt by the next update although the hash stayed.
    cacher.ClearLightCache();
    EXPECT_EQ(cacher.CachedLightListPtr(), nullptr);
    EXPECT_EQ(cacher.UpdateLightCache(), kKivLightsChanged);
    ASSERT_NE(cacher.CachedLightListPtr(), nullptr);
    EXPECT_EQ(cacher.CachedLightListPtr()->size(), 2u);
    // Holding the old list keeps its address from being reused, so the comparison after the next
    // rebuild means something. It does not keep the lights alive, because the list stores weak
    // pointers.
    const auto rebuilt = cacher.CachedLightListPtr();

    scene.Clear();
    scene.Add(KivLightKind::Infinite, "third-light");
    scene.SetHash("two");
    EXPECT_EQ(cacher.UpdateLightCache(), kKivLightsChanged);
    EXPECT_NE(cacher.CachedLightListPtr(), rebuilt);
    EXPECT_EQ(CachedOrder(cacher), (std::vector<std::string>{"third-light"}));
    EXPECT_TRUE(rebuilt->front().expired());  // the old entries went with the old map
    EXPECT_TRUE(list->front().expired());
}

// Lights of one id (the defaults of a scene once had none) are two lights: a sun and a sky
// that share an id both reach the shaders, each with its own colour, and the cacher says so.
TEST(KivGLLightCacher, LightsThatShareAnIDAreBothCached) {
    SceneLights scene;
    KivLight& sun = scene.Add(KivLightKind::Infinite, "");
    sun.color[0] = 0.9f;
    KivLight& sky = scene.Add(KivLightKind::ImageBased, "");
    sky.color[0] = 0.1f;
    scene.Add(KivLightKind::Point, "a-light-of-its-own");
    scene.SetHash("shared");
    KivGLLightCacher cacher(scene.Weak(), "scene lights");
    kivtest::CacheLogCapture log;
    EXPECT_EQ(cacher.UpdateLightCache(), kKivLightsChanged);
    ASSERT_NE(cacher.CachedLightListPtr(), nullptr);
    std::vector<float> reds;
    for (const auto& weak : *cacher.CachedLightListPtr())
        if (weak.lock()->light.uniqueID[0] == 0) reds.push_back(weak.lock()->effectiveColor.e[0]);
    // Two entries with one id have no order a test can count on, so the reds are sorted before
    // comparing.
    std::sort(reds.begin(), reds.end());
    EXPECT_EQ(reds, (std::vector<float>{0.1f, 0.9f}));
    EXPECT_EQ(cacher.CachedLightListPtr()->size(), 3u);
    // Counts the warnings logged so far; it is called again after a second update to show that the
    // number does not grow.
    const auto shared = [&] {
        return std::count_if(log.Messages().begin(), log.Messages().end(), [](const auto& m) {
            return m.find("share the unique id") != std::string::npos;
        });
    };
    EXPECT_EQ(shared(), 1);
    EXPECT_EQ(cacher.UpdateLightCache(), 0);
    EXPECT_EQ(shared(), 1) << "said once, not every frame";
}

TEST(KivGLLightCacher, WithoutALiveListReportsChangeAndAnEmptyTally) {
    SceneLights scene;
    KivLightTally tally;
    // A mix of true and false, so that the tally differs from a default one and the comparison
    // below can fail.
    tally.CountTheLight(false, true, false, true, false, true);
    scene.List()->SetLightTally(tally);
    KivGLLightCacher cacher(scene.Weak(), "scene lights");
    EXPECT_EQ(cacher.GetLightTally(), tally);
    // The weak pointer never had a list, so there is no hash to compare and each update reports a
    // change.
    KivGLLightCacher orphan(boost::weak_ptr<TulILightDataSourceList>(), "no list");
    EXPECT_EQ(orphan.UpdateLightCache(), kKivLightsChanged);
    EXPECT_EQ(orphan.UpdateLightCache(), kKivLightsChanged);
    EXPECT_EQ(orphan.GetLightTally(), KivLightTally());
    EXPECT_EQ(orphan.CachedLightListPtr(), nullptr);
}

class LightCacherIBLTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mGround.SetMap(KivTexturePurpose::IBL, kivtest::kIBLLayer, "sky");
        mEngine.displayList = mGround.List();
    }
    // The IBL object exists as soon as the cacher is constructed, so the engine can be set before
    // any light is cached. The engine belongs to the fixture and outlives the cachers, which are
    // local to the tests.
    void Bind(KivGLLightCacher& cacher) { cacher.GetCachedIBL().lock()->SetEngine(&mEngine); }

    GroundPlaneScene mGround;
    LeafCacheEngine mEngine;
    LeafTextureHost mHost{16, 8};
};

TEST_F(LightCacherIBLTest, ImageBasedLightIsSwitchedOnOffAndReleasedWithTheScene) {
    SceneLights scene;
    scene.Add(KivLightKind::Point, "point-light");
    KivLight& sky = scene.Add(KivLightKind::ImageBased, "sky-light");
    sky.color[0] = sky.color[1] = sky.color[2] = 0.5f;
    sky.intensity = 2.0f;
    scene.SetHash("with sky");
    KivGLLightCacher cacher(scene.Weak(), "scene lights");
    Bind(cacher);
    const auto ibl = cacher.GetCachedIBL().lock();
    cacher.UpdateLightCache();
    const std::string skyID = scene.List()->mLights[1]->UniqueID();
    EXPECT_EQ(cacher.ImageBasedLightID(), skyID);
    EXPECT_FALSE(cacher.ImageBasedLightOff());
    ASSERT_NE(ibl->GetImageBasedLight(), nullptr);
    const auto texture = ibl->GetCachedIBLTexture().lock();
    EXPECT_TRUE(texture->HasGLTexture());
    EXPECT_FLOAT_EQ(texture->LightIntensity(), 2.0f);
    const GLuint name = texture->GetGLID();

    // Edited in place with the hash unchanged, so the switch has to be noticed by the refresh and
    // not by a rebuild.
    sky.on = 0;
    cacher.UpdateLightCache();
    EXPECT_TRUE(cacher.ImageBasedLightOff());
    EXPECT_EQ(cacher.ImageBasedLightID(), skyID);
    // Switched off, the light turns black but keeps its id and its place as the image-based light;
    // its removal from the scene is what releases the texture.
    EXPECT_EQ(texture->LightIntensity(), 0.0f);
    EXPECT_EQ(texture->LightColour(), KivColor{});

    scene.Clear();
    scene.Add(KivLightKind::Point, "point-light");
    scene.SetHash("no sky");
    cacher.UpdateLightCache();
    EXPECT_TRUE(cacher.ImageBasedLightID().empty());
    EXPECT_EQ(ibl->GetImageBasedLight(), nullptr);
    EXPECT_FALSE(ibl->GetCachedIBLTexture().lock()->HasGLTexture());
    // The GL texture is gone although this test still holds a pointer to the cached texture
    // object, so the release does not wait for the last reference.
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    // Released once: later frames without a sky keep the same empty texture.
    const auto released = ibl->GetCachedIBLTexture().lock();
    cacher.UpdateLightCache();
    EXPECT_EQ(ibl->GetCachedIBLTexture().lock(), released);
    ExpectNoGLError();
}

TEST_F(LightCacherIBLTest, RecacheIBLReloadsOnlyForAnotherLight) {
    SceneLights scene;
    KivLight& sky = scene.Add(KivLightKind::ImageBased, "sky-one");
    KivGLLightCacher cacher(scene.Weak(), "scene lights");
    Bind(cacher);
    cacher.RecacheIBL(&sky);
    const auto ibl = cacher.GetCachedIBL().lock();
    ASSERT_NE(ibl->GetImageBasedLight(), nullptr);
    const auto texture = ibl->GetCachedIBLTexture().lock();
    EXPECT_TRUE(texture->HasGLTexture());
    // The total so far; the test looks at how it changes, since the first load may take several
    // requests.
    const size_t requests = LeafTextureHost::PixelRequests().size();
    cacher.RecacheIBL(&sky);
    EXPECT_EQ(LeafTextureHost::PixelRequests().size(), requests);
    EXPECT_EQ(ibl->GetCachedIBLTexture().lock(), texture);

    // A copy that differs in its id is enough to count as another light.
    KivLight other = sky;
    std::snprintf(other.uniqueID, sizeof other.uniqueID, "%s", "sky-two");
    cacher.RecacheIBL(&other);
    EXPECT_STREQ(ibl->GetImageBasedLight()->uniqueID, "sky-two");
    EXPECT_TRUE(ibl->GetCachedIBLTexture().lock()->HasGLTexture());
    EXPECT_TRUE(ibl->GetCachedIBLTexture().lock() != texture);
    EXPECT_GT(LeafTextureHost::PixelRequests().size(), requests);

    KivLight point = sky;
    point.kind = KivLightKind::Point;
    // Neither a light of another kind nor a null pointer replaces or drops the current image-based
    // light.
    cacher.RecacheIBL(&point);
    cacher.RecacheIBL(nullptr);
    EXPECT_STREQ(ibl->GetImageBasedLight()->uniqueID, "sky-two");
    ExpectNoGLError();
}

// A full cache throws the light cacher away and makes a new one before walking the scene
// again: the old one's textures go with it, the new one rebuilds every light.
TEST_F(LightCacherIBLTest, RecreatedCacherRebuildsAndTheOldOneLeavesNoTexture) {
    SceneLights scene;
    scene.Add(KivLightKind::Spot, "spot-light");
    scene.Add(KivLightKind::ImageBased, "sky-light");
    scene.SetHash("scene");
    auto cacher = std::make_unique<KivGLLightCacher>(scene.Weak(), "scene lights");
    Bind(*cacher);
    cacher->UpdateLightCache();
    // Takes the name through temporaries only, so no strong pointer here can keep the texture
    // alive past the reset.
    const GLuint name = cacher->GetCachedIBL().lock()->GetCachedIBLTexture().lock()->GetGLID();
    ASSERT_EQ(glIsTexture(name), GL_TRUE);
    // Destroyed before the replacement is made, so the check that follows sees the work of the
    // destructor alone.
    cacher.reset();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);

    cacher = std::make_unique<KivGLLightCacher>(scene.Weak(), "scene lights");
    Bind(*cacher);
    // The scene's hash is the same as before, but a new cacher has nothing cached and must report
    // a change.
    EXPECT_EQ(cacher->UpdateLightCache(), kKivLightsChanged);
    EXPECT_EQ(cacher->CachedLightListPtr()->size(), 2u);
    EXPECT_TRUE(cacher->GetCachedIBL().lock()->GetCachedIBLTexture().lock()->HasGLTexture());
    // Reset before the error check, so that the GL calls of the destructor are covered by it.
    cacher.reset();
    ExpectNoGLError();
}

}  // namespace
