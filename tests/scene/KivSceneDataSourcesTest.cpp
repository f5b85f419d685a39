/*
 * Checks the wrappers that present engine materials, lights and scenes as data sources. A material
 * or light wrapper keeps a pointer to the engine object it was given and answers from it, while a
 * light list repoints its entries in place. Scenes are found by name in gEngineScenes, which
 * outlives a single test, so the scene test empties it first and last.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>

#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivMakeStdString.h"
#include "scene/source/KivMaterialDataSource.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "tests/scene/DisplayListBuilder.h"

TEST(KivMaterialDataSource, TextureMapKeyIsThePresentMapsLayerId) {
    KivMaterial material;
    KivMaterialDataSourceImplementation source(&material);
    struct Case {
        const char* path;
        int32_t layer;
        std::string key;
    };
    // A key needs both a path and a layer id of 0 or more: 17 gives "17" and 0 gives "0", but -1
    // or an empty path gives an empty key.
    const Case cases[] = {
        {"diffuse.png", 17, "17"}, {"diffuse.png", 0, "0"}, {"diffuse.png", -1, ""}, {"", 17, ""}};
    for (const Case& c : cases) {
        std::strcpy(material.maps[KivTexturePurpose::Diffuse].path, c.path);
        material.maps[KivTexturePurpose::Diffuse].layerID = c.layer;
        EXPECT_EQ(source.GetTextureMapKey(KivTexturePurpose::Diffuse), c.key)
            << c.path << " " << c.layer;
    }
    EXPECT_EQ(source.GetTextureMapKey(-1), "");
    EXPECT_EQ(source.GetTextureMapKey(32), "");
    EXPECT_FALSE(source.HasTransparency());
    EXPECT_EQ(source.GetKivMaterial(), &material);
    source.UpdateHash();
    EXPECT_TRUE(source.GetHash().empty());
    EXPECT_EQ(KivMaterialDataSourceImplementation(nullptr).GetTextureMapKey(0), "");
    EXPECT_EQ(MakeStdStringFrom<int>(-7), "-7");
}

TEST(KivLightDataSource, WrapsSupportedKindsOnly) {
    DisplayListBuilder host;
    KivLight* unset = host.NewLight(KivLightKind::Unset);
    KivLight* spot = host.NewLight(KivLightKind::Spot);
    KivLight* twin = host.NewLight(KivLightKind::Point);
    std::memcpy(twin->uniqueID, spot->uniqueID, 36);

    KivLightDataSourceImplementation overUnset(unset);
    EXPECT_EQ(overUnset.GetKivLight(), nullptr);
    KivLightDataSourceImplementation overSpot(spot);
    EXPECT_EQ(overSpot.GetKivLight(), spot);
    EXPECT_EQ(overSpot.UniqueID().size(), 32u);
    EXPECT_EQ(KivLightDataSourceImplementation(twin).UniqueID(), overSpot.UniqueID());
    overSpot.UpdateHash();
    EXPECT_EQ(overSpot.GetHash(), "constant-hash-kiv-light");

    KivLightListDataSourceImplementation list;
    list.AddLight(boost::make_shared<KivLightDataSourceImplementation>(unset));
    // The entry was built over an unset light and so holds null. The update repoints that same
    // object, which is why the reference taken next stays good through the later updates.
    list.UpdateLight(0, spot);
    const auto& entry = dynamic_cast<const KivLightDataSourceImplementation&>(*list.mLights[0]);
    EXPECT_EQ(entry.GetKivLight(), spot);
    // The list has one entry, so 1 and -1 are both outside it and must change nothing.
    list.UpdateLight(1, twin);
    list.UpdateLight(-1, twin);
    EXPECT_EQ(entry.GetKivLight(), spot);
    list.UpdateLight(0, unset);
    EXPECT_EQ(entry.GetKivLight(), nullptr);
}

TEST(KivEngineScenes, NamesMapToOneSceneUntilDestroyed) {
    DestroyEngineScenes();
    const auto main = GetEngineScene(kKivMainSceneName);
    ASSERT_NE(dynamic_cast<KivSceneDataSourceAdapterImplementation*>(main.get()), nullptr);
    EXPECT_EQ(GetEngineScene(kKivMainSceneName), main);
    EXPECT_NE(GetEngineScene(kKivAxisWidgetSceneName), main);

    // Destroying an unknown name must not create an entry: the count stays at the two scenes
    // requested above.
    DestroyEngineScene("never asked for");
    EXPECT_EQ(gEngineScenes.size(), 2u);

    DestroyEngineScene(kKivMainSceneName);
    const auto fresh = GetEngineScene(kKivMainSceneName);
    // main still holds the old scene, so its address cannot be reused and unequal pointers prove a
    // new object.
    EXPECT_NE(fresh, main);
    EXPECT_TRUE(fresh->mGeometries->mMeshes.empty());
    EXPECT_EQ(main.use_count(), 1);  // the caller's reference keeps the old scene alive

    const boost::weak_ptr<TulISceneDataSource> watched = fresh;
    DestroyEngineScenes();
    EXPECT_TRUE(gEngineScenes.empty());
    EXPECT_FALSE(watched.expired());  // fresh still holds it
    DestroyEngineScenes();
    EXPECT_NE(GetEngineScene(kKivMainSceneName), fresh);
    DestroyEngineScenes();
}
