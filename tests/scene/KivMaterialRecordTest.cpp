/*
 * Checks the material record: its defaults, the comparison that decides whether two materials
 * count as equal, the shininess conversion, and the ownership of the preservation data that a
 * material points to. A material is one block that may own a second structure with its own
 * strings, so copying has to duplicate that structure and releasing has to free it before the
 * block. The helpers build and release such materials through the engine's allocator, which lets
 * the counting hooks see each block and make an allocation fail.
 */
#include "scene/source/KivMaterialRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivPreservations.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

// The string comes from the engine's allocator because a preservation owns its strings and
// releases them with that allocator's blocks. The extra byte holds the terminator.
char* Text(const char* text) {
    auto* copy =
        static_cast<char*>(KivMemoryAllocLog(std::strlen(text) + 1, __FILE__, __LINE__, true));
    std::strcpy(copy, text);
    return copy;
}

// Three strings, one of them UTF-16, an empty one that a copy must not duplicate, and the
// value.
KivPreservation* SomePreservation() {
    // The placement new value-initialises the raw block, so fields that are not set below start
    // out as zero or null.
    auto* p = new (KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, true))
        KivPreservation{};
    p->name = Text("Wood");
    // Three UTF-16 characters and the terminator take 4 · 2 = 8 bytes.
    auto* wide = static_cast<char16_t*>(KivMemoryAllocLog(8, __FILE__, __LINE__, true));
    std::memcpy(wide, u"Oak", 8);
    p->nameUTF16 = wide;
    p->text24 = Text("");
    p->text56 = Text("grain");
    p->value = 0x0123456789abcdefu;
    return p;
}

void ReleaseMaterial(KivMaterial* m) {
    if (m == nullptr) return;
    // The preservation goes first, since the only pointer to it is inside the block freed next.
    KivKillPreservation(m->preservation);
    KivMemoryFree(m);
}

// Lets a unique_ptr release the preservation along with the material, also when an assertion
// leaves a test early.
struct MaterialDeleter {
    void operator()(KivMaterial* m) const { ReleaseMaterial(m); }
};
using MaterialPtr = std::unique_ptr<KivMaterial, MaterialDeleter>;

MaterialPtr NewMaterial() {
    KivMaterial* m = KivCreateMaterial();
    // An ASSERT macro returns without a value, so it cannot be used in a function that returns
    // something.
    EXPECT_NE(m, nullptr);
    return MaterialPtr(m);
}

}  // namespace

TEST(KivMaterialRecord, FreshMaterialHasTheHostDefaults) {
    MaterialPtr m = NewMaterial();
    EXPECT_FLOAT_EQ(m->diffuse.red, 205.0f / 255.0f);
    EXPECT_FLOAT_EQ(m->specular.blue, 0.2f);
    EXPECT_FLOAT_EQ(m->shininess, 0.2f);
    // The exponent is 2 · 2^(8 · shininess): for 0.2 that is 2^2.6, about 6.06.
    EXPECT_NEAR(ShininessToPhongExponent(m->shininess), std::pow(2.0, 2.6), 1e-4);
    EXPECT_EQ(m->hostValue324, 4);
    EXPECT_EQ(m->twoSided, 1);
    EXPECT_FLOAT_EQ(m->indexOfRefraction, 1.0f);
    EXPECT_EQ(m->hostValue94472, -1);
    EXPECT_FLOAT_EQ(m->lightingEffectsA, 100.0f);
    EXPECT_FLOAT_EQ(m->lightingEffectsD, 1400.0f);
    EXPECT_EQ(m->preservation, nullptr);
    for (const KivTextureMatProp& map : m->maps) {
        EXPECT_EQ(map.path[0], '\0');
        EXPECT_EQ(map.layerID, -1);
        EXPECT_FLOAT_EQ(map.strength, 1.0f);
        EXPECT_FLOAT_EQ(map.scale[0], 1.0f);
        EXPECT_FLOAT_EQ(map.offset[1], 0.0f);
        EXPECT_FLOAT_EQ(map.range[0], 0.0f);
        EXPECT_FLOAT_EQ(map.range[1], 1.0f);
        EXPECT_EQ(map.hostValue2336, 16);
        EXPECT_EQ(map.hostValues2864[3], 1);
    }
    // An empty UV range starts with a huge minimum and a hugely negative maximum, so the first
    // real coordinate replaces both.
    EXPECT_EQ(m->mapUVs[31].minU, 1.0e12f);
    EXPECT_EQ(m->materialUVs.maxV, -1.0e12f);
}

TEST(KivMaterialRecord, InitialisingOverwritesEveryByteWithTheDefaults) {
    MaterialPtr fresh = NewMaterial();
    MaterialPtr edited = NewMaterial();
    // Any byte that the initialiser left alone, padding included, would keep this pattern and fail
    // the byte comparison.
    std::memset(static_cast<void*>(edited.get()), 0xa5, sizeof(KivMaterial));
    edited->preservation = nullptr;  // the deleter must not follow the garbage
    KivInitializeDefaultMaterial(edited.get());
    EXPECT_EQ(std::memcmp(fresh.get(), edited.get(), sizeof(KivMaterial)), 0);
    KivInitializeDefaultMaterial(nullptr);
}

TEST(KivMaterialRecord, EqualityComparesWhatMergingMayNotLose) {
    // One change to a default material, with the expected verdict on whether it still equals an
    // unchanged one.
    struct Case {
        const char* change;
        std::function<void(KivMaterial&)> apply;
        bool equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Changes expected to be ignored come first, then those that must keep two materials apart. A
    // new field belongs in one of the two groups.
    const std::vector<Case> cases = {
        {"name", [](KivMaterial& m) { std::strcpy(m.name, "Other"); }, true},
        {"unique id", [](KivMaterial& m) { std::strcpy(m.uniqueID, "1234"); }, true},
        {"layer id of a map", [](KivMaterial& m) { m.maps[3].layerID = 12; }, true},
        {"value range", [](KivMaterial& m) { m.maps[0].range[1] = 0.5f; }, true},
        {"UV record", [](KivMaterial& m) { m.mapUVs[2].minU = 0.0f; }, true},
        {"map host string", [](KivMaterial& m) { std::strcpy(m.maps[1].hostString, "x"); }, true},
        {"lighting effects", [](KivMaterial& m) { m.lightingEffectsB = 3.0f; }, true},
        {"not-a-number shininess", [nan](KivMaterial& m) { m.shininess = nan; }, true},
        {"diffuse below tolerance",
         [](KivMaterial& m) { m.diffuse.green = std::nextafter(m.diffuse.green, 0.0f); }, false},
        {"strength by 1e-6", [](KivMaterial& m) { m.maps[5].strength += 1e-6f; }, false},
        {"reflectivity", [](KivMaterial& m) { m.reflectivity = 0.5f; }, false},
        {"index of refraction", [](KivMaterial& m) { m.indexOfRefraction = 1.5f; }, false},
        {"host float 93644", [](KivMaterial& m) { m.hostValue93644 = 1.0f; }, false},
        {"host int 324", [](KivMaterial& m) { m.hostValue324 = 5; }, false},
        {"two-sided", [](KivMaterial& m) { m.twoSided = 0; }, false},
        {"ground plane", [](KivMaterial& m) { m.groundPlane = 1; }, false},
        {"selected", [](KivMaterial& m) { m.selected = 1; }, false},
        {"map path", [](KivMaterial& m) { std::strcpy(m.maps[31].path, "a.png"); }, false},
        {"texture name", [](KivMaterial& m) { std::strcpy(m.maps[8].textureName, "n"); }, false},
        {"map offset", [](KivMaterial& m) { m.maps[4].offset[1] = 0.25f; }, false},
        {"further value", [](KivMaterial& m) { m.maps[4].transformValue = 1.0f; }, false},
        {"map host int", [](KivMaterial& m) { m.maps[9].hostValue2336 = 0; }, false},
        {"map host flag", [](KivMaterial& m) { m.maps[9].hostFlag2340 = 1; }, false},
        {"map host floats", [](KivMaterial& m) { m.maps[4].hostValues2896[3] = 2.0f; }, false},
    };
    MaterialPtr reference = NewMaterial();
    for (const Case& c : cases) {
        // A new material for each case keeps the changes from adding up.
        MaterialPtr changed = NewMaterial();
        c.apply(*changed);
        EXPECT_EQ(KivMaterialsEqual(reference.get(), changed.get()), c.equal) << c.change;
        // The comparison must give the same answer with its arguments exchanged.
        EXPECT_EQ(KivMaterialsEqual(changed.get(), reference.get()), c.equal) << c.change;
    }
}

TEST(KivMaterialRecord, ColoursAreEqualWithinTheirTolerance) {
    const KivColor a{0.5f, 0.25f, 1.0f};
    EXPECT_TRUE(KivColorsEqual(a, KivColor{0.5f, 0.25f, 1.0f}));
    // A single float step above 1, about 1.2e-7, already makes two colours differ.
    EXPECT_FALSE(KivColorsEqual(a, KivColor{0.5f, 0.25f, std::nextafter(1.0f, 2.0f)}));
    EXPECT_FALSE(KivColorsEqual(a, KivColor{0.0f, 0.25f, 1.0f}));
}

TEST(KivMaterialRecord, ShininessMapsOntoPhongExponentsAndBack) {
    struct Case {
        float shininess, exponent;
    };
    // Shininess is limited to 0..1 before it is converted, so -1 gives the same exponent as 0 and
    // 7 the same as 1. In between, 0.5 gives 2 · 2^4 = 32.
    for (const Case c : {Case{-1.0f, 2.0f}, Case{0.0f, 2.0f}, Case{0.5f, 32.0f}, Case{1.0f, 512.0f},
                         Case{7.0f, 512.0f}}) {
        EXPECT_FLOAT_EQ(ShininessToPhongExponent(c.shininess), c.exponent) << c.shininess;
    }
    // The way back is limited too: exponents below 2 give 0 and those above 512 give 1.
    EXPECT_FLOAT_EQ(PhongExponentToShininess(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(PhongExponentToShininess(1000.0f), 1.0f);
    // Steps of 0.125 are exact in binary, so the loop reaches 1.0 itself and checks nine values.
    for (float s = 0.0f; s <= 1.0f; s += 0.125f)
        EXPECT_NEAR(PhongExponentToShininess(ShininessToPhongExponent(s)), s, 1e-6f) << s;
}

TEST(KivMaterialRecord, CopyOwnsItsOwnPreservation) {
    // Declared before the materials so that it is destroyed after them and is still in place when
    // they are freed.
    CountingAllocatorHooks hooks;
    MaterialPtr source = NewMaterial();
    std::strcpy(source->name, "Oak");
    source->maps[2].strength = 0.75f;
    source->preservation = SomePreservation();
    MaterialPtr copy = NewMaterial();
    KivCopyMaterial(*copy, *source);

    ASSERT_NE(copy->preservation, nullptr);
    // A shared pointer would be freed twice, once with each material; the strings inside need the
    // same separation.
    EXPECT_NE(copy->preservation, source->preservation);
    EXPECT_STREQ(copy->name, "Oak");
    EXPECT_FLOAT_EQ(copy->maps[2].strength, 0.75f);
    const KivPreservation& p = *copy->preservation;
    EXPECT_STREQ(p.name, "Wood");
    EXPECT_NE(p.name, source->preservation->name);
    EXPECT_EQ(std::u16string(p.nameUTF16), u"Oak");
    EXPECT_EQ(p.text24, nullptr);  // empty strings are not duplicated
    EXPECT_STREQ(p.text56, "grain");
    EXPECT_EQ(p.value, 0x0123456789abcdefu);

    // The source is freed while the copy lives on, so reading the copy's text afterwards shows
    // that it does not depend on the source.
    ReleaseMaterial(source.release());
    EXPECT_STREQ(copy->preservation->text56, "grain");
    // Released by hand because the block count below is taken before the unique_ptr goes out of
    // scope.
    ReleaseMaterial(copy.release());
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivMaterialRecord, CreateCopyAndReleaseAreCleanWhateverAllocationFails) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        KivMaterial* source = nullptr;
        // The source is set up where allocations do not fail, so that a failure strikes the
        // creation or the copy below.
        hooks.Reliably([&] {
            source = KivCreateMaterial();
            source->preservation = SomePreservation();
        });
        KivMaterial* copy = KivCreateMaterial();
        // Null is acceptable only if an allocation really failed, and the source must be released
        // on this path as well.
        if (copy == nullptr) {
            EXPECT_TRUE(hooks.FailureHappened());
            ReleaseMaterial(source);
            return;
        }
        try {
            KivCopyMaterial(*copy, *source);
            EXPECT_FALSE(hooks.FailureHappened());
        } catch (const kiv_exception& e) {
            // A copy that runs out of memory reports it by throwing; returning normally after a
            // failure would be an error too.
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(kKivErrOutOfMemory));
            EXPECT_TRUE(hooks.FailureHappened());
        }
        // Whatever happened, the copy never holds the source's preservation.
        EXPECT_NE(copy->preservation, source->preservation);
        // Both materials are released after a failed copy as well, which would free the
        // preservation twice if they shared it.
        ReleaseMaterial(copy);
        ReleaseMaterial(source);
    });
}

TEST(KivMaterialRecord, ListFreeReleasesTheBlocksAndEmptiesTheList) {
    CountingAllocatorHooks hooks;
    // The null entry checks that the release skips gaps; it holds no block, so two are live.
    std::vector<KivMaterial*> materials = {KivCreateMaterial(), nullptr, KivCreateMaterial()};
    EXPECT_EQ(hooks.LiveBlocks(), 2u);
    KivMaterialListFree(materials);
    EXPECT_TRUE(materials.empty());
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}
