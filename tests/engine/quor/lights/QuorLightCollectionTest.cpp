/*
 * Checks which lights a fixed-size collection holds, in what order, and how many references it
 * keeps to them. The tests use reference counts as their probe: each holds one Ref of its own, so
 * a count of 1 means the collection has let go, and every count above that is a slot still
 * pointing at the light. Slot order is compared through snapshots of the slots in use. The last
 * test goes through a context instead, creating lights and a collection by way of the interfaces.
 */
#include "engine/quor/src/lights/QuorLightCollection.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/lights/QuorIPointLight.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorPointLight.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using namespace Quor;

Ref<IBaseLight> NewLight() {
    return Ref<IBaseLight>(new PointLight);
}

// The snapshot holds plain pointers, so taking one leaves the counts under test unchanged; it is
// valid only while something else keeps the lights alive.
std::vector<const RefCountedObject*> Slots(const LightCollection& lights) {
    std::vector<const RefCountedObject*> out;
    for (int i = 0; i < lights.getNumLights(); ++i)
        out.push_back(lights.getLightPtr(i));
    return out;
}

// Sixteen lights fit; the 17th is ignored and holds no reference of the collection's.
TEST(QuorLightCollection, SeventeenthLightIsIgnored) {
    Ref<LightCollection> lights(new LightCollection);
    std::vector<Ref<IBaseLight>> kept;
    for (int i = 0; i < LightCollection::kCapacity; ++i) {
        kept.push_back(NewLight());
        lights->add(kept.back());
        // One reference is the test's own in kept, the other is the collection's slot.
        EXPECT_EQ(kept.back()->getReferenceCount(), 2u);
    }
    Ref<IBaseLight> extra = NewLight();
    lights->add(extra);
    EXPECT_EQ(lights->getNumLights(), 16);
    EXPECT_EQ(extra->getReferenceCount(), 1u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(lights->getLight(i), kept[i]);
    // Index 16 is the first past the end; out-of-range indices on either side give an empty
    // reference.
    EXPECT_FALSE(lights->getLight(16));
    EXPECT_FALSE(lights->getLight(-1));
    EXPECT_EQ(lights->getLightPtr(16), nullptr);
    lights.reset();
    for (const Ref<IBaseLight>& light : kept)
        EXPECT_EQ(light->getReferenceCount(), 1u);
}

// remove moves the last light into the gap without comparing it again; the slot it left keeps
// its reference until the collection dies; clear drops the slots in use.
TEST(QuorLightCollection, RemoveFillsTheGapWithTheLastLight) {
    Ref<LightCollection> lights(new LightCollection);
    Ref<IBaseLight> a = NewLight(), b = NewLight(), c = NewLight();
    lights->add(a);
    lights->add(b);
    lights->add(c);
    lights->remove(a);
    // Removal does not preserve order: {a, b, c} becomes {c, b}.
    EXPECT_EQ(Slots(*lights), (std::vector<const RefCountedObject*>{c.get(), b.get()}));
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(c->getReferenceCount(), 3u);  // slot 0 and the left-behind slot 2
    lights->add(a);                         // overwrites slot 2
    EXPECT_EQ(c->getReferenceCount(), 2u);
    EXPECT_EQ(Slots(*lights), (std::vector<const RefCountedObject*>{c.get(), b.get(), a.get()}));

    lights->clear();
    EXPECT_EQ(lights->getNumLights(), 0);
    for (const Ref<IBaseLight>* light : {&a, &b, &c})
        EXPECT_EQ((*light)->getReferenceCount(), 1u);
    lights->clear();
    EXPECT_EQ(lights->getNumLights(), 0);

    // Duplicates are accepted, each taking a slot: the test's reference plus two slots make 3.
    lights->add(a);
    lights->add(a);
    EXPECT_EQ(a->getReferenceCount(), 3u);
    // The second a moves into slot 0 and is not examined again, so one call removes just one of
    // the two entries.
    lights->remove(a);
    EXPECT_EQ(Slots(*lights), (std::vector<const RefCountedObject*>{a.get()}));
    // Removing a light that is not in the collection changes nothing.
    lights->remove(b);
    EXPECT_EQ(lights->getNumLights(), 1);
    lights->remove(a);
    EXPECT_EQ(lights->getNumLights(), 0);
    // An empty reference is ignored and takes no slot.
    lights->add(Ref<IBaseLight>());
    EXPECT_EQ(lights->getNumLights(), 0);
    lights.reset();
    EXPECT_EQ(a->getReferenceCount(), 1u);
}

// The context makes the five lights of this family by name, each answering its kind, and
// empty collections.
TEST(QuorLightCollection, ContextCreatesLightsByNameAndCollections) {
    // Declared first and so destroyed last, the allocator outlives the context and everything
    // created from it below.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    Ref<IContext> context = CreateContext(&allocator);
    ASSERT_TRUE(context);
    struct Case {
        const char* name;
        int kind;
    };
    // Two of the cases share the directional kind, so the kind alone cannot identify a type; the
    // type name check below tells them apart.
    for (const Case& c : {Case{"PointLight", kLightKindPoint}, Case{"SpotLight", kLightKindSpot},
                          Case{"DirectionalLight", kLightKindDirectional},
                          Case{"SphericalEnvIBLLight", kLightKindDirectional},
                          Case{"BounceLight", kLightKindBounce}}) {
        SCOPED_TRACE(c.name);
        Ref<ILight> light = context->createLight(c.name);
        ASSERT_TRUE(light);
        EXPECT_EQ(light->getKind(), c.kind);
        EXPECT_EQ(light->getSamples(), 64);
        EXPECT_STREQ(dynamic_cast<Light*>(light.get())->getType().name(), c.name);
    }
    EXPECT_FALSE(context->createLight("Light"));
    EXPECT_FALSE(context->createLight("BaseLight"));
    Ref<IPointLight> point = DynamicRefCast<IPointLight>(context->createLight("PointLight"));
    ASSERT_TRUE(point);
    Ref<ILightCollection> lights = context->createLightCollection();
    ASSERT_TRUE(lights);
    EXPECT_EQ(lights->getNumLights(), 0);
    lights->add(point);
    EXPECT_EQ(lights->getNumLights(), 1);
}

}  // namespace
