/*
 * Checks how light records are created, named, numbered, given ids and linked into a list, and how
 * later changes to a light keep its matrix in step. The create functions return a loose light that
 * carries the number it was given, while the add functions also link the light and number it from
 * the lists' contents. Several tests install counting allocator hooks first, make an allocation
 * fail on purpose, and expect no live blocks once the lights are freed.
 */
#include "scene/source/KivLightRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivSceneLists.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/LightTestSupport.h"

namespace {

// Frees each light on the list, so the tests that count blocks can expect none afterwards.
void FreeList(KivLight*& head) {
    KivListDelete(KivListHead(head));
}

// Collects the names in list order, so one comparison checks the numbering and the order together.
std::vector<std::string> Names(KivLight* head) {
    std::vector<std::string> names;
    for (KivLight* l = head; l != nullptr; l = KivListNext(l))
        names.emplace_back(l->list.name);
    return names;
}

gml::Vector4f Image(const KivLegacyMatrix& m, float x, float y, float z) {
    const float p[3] = {x, y, z};
    float out[3];
    KivTransformPoint(p, m, out);
    return gml::Point(out[0], out[1], out[2]);
}

}  // namespace

TEST(KivLightRecord, PlainLightHasTheDefaults) {
    CountingAllocatorHooks hooks;
    KivLight* light = KivCreateLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->kind, KivLightKind::Unset);
    EXPECT_TRUE(KivIsIdentityMatrix(light->orientation));
    EXPECT_FLOAT_EQ(light->color[1], 0.6f);
    EXPECT_FLOAT_EQ(light->hotspotAngle, 31.5f);
    EXPECT_FLOAT_EQ(light->coneAngle, 45.0f);
    EXPECT_FLOAT_EQ(light->intensity, 1.0f);
    EXPECT_EQ(light->castsShadows, 1);
    EXPECT_EQ(light->on, 1);
    EXPECT_EQ(light->list.name[0], '\0');
    EXPECT_EQ(light->preservation, nullptr);
    // A light that was never linked into a list is released directly as a single block.
    KivMemoryFree(light);

    // After Restart(0) the next allocation fails. Creation must then return null and leave no
    // block behind.
    hooks.Restart(0);
    EXPECT_EQ(KivCreateLight(), nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivLightRecord, AddedLightsAreNumberedWithinTheirKind) {
    CountingAllocatorHooks hooks;
    KivLight* list = nullptr;
    // Adding to an empty list goes through the address of the head pointer, which then points to
    // the new light.
    KivLight* first = KivAddInfiniteLight(&list, 0, -1, 0, 1, 1, 1, false, 0.9f, 0.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list, first);
    // This light is created with its number given and linked by hand, so the list holds a light
    // that no add function numbered.
    KivListAdd(KivListHead(list),
               &KivCreateImageBasedLight(kKivZUp, 0.1f, 0.1f, 0.1f, false, 1)->list);
    KivAddInfiniteLight(&list, 1, 0, 0, 1, 1, 1, false, 1.0f, 0.0f);
    KivAddSpotLight(&list, 0, 5, 0, 1, 1, 1, false);
    KivAddPointLight(&list, 0, 5, 0, 1, 1, 1, false);
    KivAddSpotLight(&list, 5, 5, 0, 1, 1, 1, false);
    KivAddSpotLight(&list, 5, 5, 5, 1, 1, 1, false);
    // Numbers count within a kind, not along the list: the third entry is the second infinite
    // light, and the last of the seven is the third spot.
    EXPECT_EQ(Names(list), (std::vector<std::string>{
                               "Infinite Light 1", "Image Based Light 1", "Infinite Light 2",
                               "Spot Light 1", "Point Light 1", "Spot Light 2", "Spot Light 3"}));
    FreeList(list);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

// The GL caches key lights by id: lights added together must never share one, also when the
// list already holds an id of the engine's own form, and a light with an id keeps it.
TEST(KivLightRecord, AddedLightsNeverShareAnID) {
    CountingAllocatorHooks hooks;
    KivLight* list = nullptr;
    KivLight* first = KivAddInfiniteLight(&list, 0, -1, 0, 1, 1, 1, false, 0.9f, 0.0f);
    ASSERT_NE(first, nullptr);
    const std::string firstID(first->uniqueID);
    EXPECT_EQ(firstID.size(), 36u);
    // A host light that took the next id the engine would give.
    KivLight* host = KivCreateImageBasedLight(kKivZUp, 0.1f, 0.1f, 0.1f, false, 1);
    std::memcpy(host->uniqueID, firstID.data(), 36);
    // Changing the last character to '2', or to '3' if it already was '2', gives an id that
    // differs from the first one in either case.
    host->uniqueID[35] = host->uniqueID[35] == '2' ? '3' : '2';
    const std::string hostID(host->uniqueID);
    // The host light is not on the list yet at this point. Since it already has an id, the call
    // must leave it alone.
    KivGiveLightUnusedID(list, host);
    EXPECT_EQ(std::string(host->uniqueID), hostID) << "an id is kept";
    KivListAdd(KivListHead(list), &host->list);
    KivAddPointLight(&list, 0, 5, 0, 1, 1, 1, false);
    KivAddSpotLight(&list, 0, 5, 0, 1, 1, 1, false);
    KivAddInfiniteLight(&list, 1, 0, 0, 1, 1, 1, false, 1.0f, 0.0f);
    std::vector<std::string> ids;
    // strnlen limits each read to the size of the field, so an id that fills it without a
    // terminator is not read past its end.
    for (KivLight* l = list; l != nullptr; l = KivListNext(l))
        ids.emplace_back(l->uniqueID, strnlen(l->uniqueID, sizeof l->uniqueID));
    ASSERT_EQ(ids.size(), 5u);
    // Comparing each id with the ones before it covers each pair once, ten pairs for the five
    // lights.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].size(), 36u) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
    }
    FreeList(list);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivLightRecord, InfiniteLightCarriesItsArguments) {
    KivLight* list = nullptr;
    KivLight* sun = KivAddInfiniteLight(&list, 0, -2, 0, 0.5f, 0.25f, 1, false, 0.9f, 0.3f);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->kind, KivLightKind::Infinite);
    // An infinite light stores its direction as a target seen from the origin, with the given
    // length of 2 kept.
    EXPECT_EQ(PositionOf(*sun), gml::Point(0, 0, 0));
    EXPECT_EQ(TargetOf(*sun), gml::Point(0, -2, 0));
    EXPECT_FLOAT_EQ(sun->color[1], 0.25f);
    EXPECT_FLOAT_EQ(sun->intensity, 0.9f);
    EXPECT_FLOAT_EQ(sun->shadowSoftness, 0.3f);
    EXPECT_EQ(sun->hostFlag, 0);
    EXPECT_EQ(sun->castsShadows, 1);                   // the flag is no shadow switch
    EXPECT_NEAR(sun->orientation[2][1], 1.0f, 3e-3f);  // local Z from the target to the origin
    KivLight* flagged = KivAddInfiniteLight(&list, 1, 0, 0, 1, 1, 1, true, 1.0f, 0.0f);
    EXPECT_EQ(flagged->hostFlag, 1);
    EXPECT_EQ(flagged->castsShadows, 1);
    FreeList(list);
}

TEST(KivLightRecord, FailedAddLeavesTheListAsItWas) {
    CountingAllocatorHooks hooks;
    KivLight* list = nullptr;
    KivAddPointLight(&list, 1, 2, 3, 1, 1, 1, false);
    // The first light is made before the failure is set up, so the failed add meets a list that
    // already has an entry.
    hooks.Restart(0);
    EXPECT_EQ(KivAddSpotLight(&list, 0, 1, 0, 1, 1, 1, false), nullptr);
    // A null list address is refused as well.
    EXPECT_EQ(KivAddInfiniteLight(nullptr, 0, 1, 0, 1, 1, 1, false, 1, 0), nullptr);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Point Light 1"});
    // The remaining light must not point to a half-made successor.
    EXPECT_EQ(list->list.next, nullptr);
    FreeList(list);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivLightRecord, ImageBasedLightKeepsItsUpTurn) {
    KivLight* yUp = KivCreateImageBasedLight(kKivYUp, 0.1f, 0.2f, 0.3f, true, 4);
    ASSERT_NE(yUp, nullptr);
    EXPECT_STREQ(yUp->list.name, "Image Based Light 4");
    EXPECT_EQ(yUp->kind, KivLightKind::ImageBased);
    EXPECT_EQ(TargetOf(*yUp), gml::Point(1, 1, 1));
    EXPECT_EQ(yUp->hostFlag, 1);
    const gml::Vector4f up = Image(yUp->orientation, 0, 0, 1);  // +Z of the map becomes +Y
    EXPECT_NEAR(up.y(), 1.0f, 1e-6f);
    EXPECT_NEAR(up.z(), 0.0f, 1e-6f);
    // With Z up the map needs no turn, so the matrix stays the identity.
    KivLight* zUp = KivCreateImageBasedLight(kKivZUp, 0.1f, 0.1f, 0.1f, false, 1);
    EXPECT_TRUE(KivIsIdentityMatrix(zUp->orientation));
    KivMemoryFree(yUp);
    KivMemoryFree(zUp);
}

TEST(KivLightRecord, CreatedLightsTakeTheirNumberAndPlacement) {
    // The number 7 is taken as given; no list is passed that it could be counted from.
    KivLight* sun = KivCreateInfiniteLight(1, 1, 1, 1, 1, 1, false, 7);
    EXPECT_STREQ(sun->list.name, "Infinite Light 7");
    EXPECT_EQ(sun->list.next, nullptr);

    const KivBoundingBox solid = Box(0, 1, 0, 1, 0, 1);
    KivLight* lamp = KivCreatePointLight(3, 4, 5, 1, 1, 1, false, 2, &solid);
    EXPECT_STREQ(lamp->list.name, "Point Light 2");
    EXPECT_EQ(PositionOf(*lamp), gml::Point(3, 4, 5));  // no default for a solid box
    // The box has no extent in X, so the given position (3, 4, 5) is replaced: y and z go to the
    // middle of 0..4 and 0..8, and x goes two units off the box's plane at 2.
    const KivBoundingBox flatX = Box(2, 2, 0, 4, 0, 8);
    KivLight* placed = KivCreatePointLight(3, 4, 5, 1, 1, 1, false, 3, &flatX);
    EXPECT_EQ(PositionOf(*placed), gml::Point(4, 2, 4));
    // The matrix must follow the replaced position, not the one passed in.
    EXPECT_FLOAT_EQ(placed->orientation[3][0], 4.0f);

    KivLight* spot = KivCreateSpotLight(0, 9, 0, 1, 1, 1, false, 1, nullptr);
    EXPECT_STREQ(spot->list.name, "Spot Light 1");
    EXPECT_EQ(PositionOf(*spot), gml::Point(0, 9, 0));
    EXPECT_FLOAT_EQ(spot->falloffPower, 3.0f);
    EXPECT_EQ(spot->falloffPowerOn, 0);
    // A box that is flat in Z changes more than the place of a spot: it also gets a narrow
    // hotspot, a wide cone and its falloff power switched on, which stays off without a box.
    const KivBoundingBox flatZ = Box(0, 4, 0, 4, 1, 1);
    KivLight* nimbo = KivCreateSpotLight(0, 9, 0, 1, 1, 1, false, 2, &flatZ);
    EXPECT_FLOAT_EQ(nimbo->hotspotAngle, 2.0f);
    EXPECT_FLOAT_EQ(nimbo->coneAngle, 90.0f);
    EXPECT_EQ(nimbo->falloffPowerOn, 1);
    EXPECT_GT(nimbo->position[2], 1.0f);
    for (KivLight* l : {sun, lamp, placed, spot, nimbo})
        KivMemoryFree(l);
}

TEST(KivLightRecord, SettingPositionAndTargetRebuildsTheMatrix) {
    KivLight light = MakeLight(KivLightKind::Spot, gml::Point(0, 0, 5), gml::Point(0, 0, 0));
    const float position[3] = {0, 7, 0};
    // A null argument keeps the stored value: the target stays at the origin, so local Z now
    // points up towards (0, 7, 0).
    KivSetLightLegacyPositionAndTarget(&light, position, nullptr);
    EXPECT_EQ(TargetOf(light), gml::Point(0, 0, 0));
    EXPECT_FLOAT_EQ(light.orientation[3][1], 7.0f);
    EXPECT_NEAR(light.orientation[2][1], 1.0f, 3e-3f);
    const float target[3] = {0, 7, -3};
    // The position (0, 7, 0) is kept from the call before. From the target at z = -3 back to it,
    // local Z is +Z.
    KivSetLightLegacyPositionAndTarget(&light, nullptr, target);
    EXPECT_NEAR(light.orientation[2][2], 1.0f, 3e-3f);
}

TEST(KivLightRecord, AttenuationResetClearsStateAndDistances) {
    KivLight light;
    light.attenuationOn = 1;
    // The fill pattern makes sure that leftover bytes would show in the comparison below.
    std::memset(light.attenuationData, 0x7f, sizeof(light.attenuationData));
    light.attenuationInner = 3.0f;
    light.attenuationOuter = 9.0f;
    light.intensity = 0.5f;
    KivInitializeLightAttenuationState(&light);
    const KivLight reset;
    EXPECT_EQ(light.attenuationOn, 0);
    EXPECT_EQ(std::memcmp(light.attenuationData, reset.attenuationData, 24), 0);
    // The reset is limited to attenuation, so the intensity set above survives.
    EXPECT_FLOAT_EQ(light.intensity, 0.5f);
    KivInitializeLightAttenuationState(nullptr);
}
