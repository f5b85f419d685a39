/*
 * Exercises the object model from the bottom up: aligned placement of blocks, reference counting,
 * type descriptors, the factory that creates objects by name and the library that files them. A
 * small class hierarchy defined here stands in for real assets, and its constructors and
 * destructors keep a global count of live objects. The fixture resets that count and routes
 * allocations through a counting allocator, so a test can show that both objects and blocks are
 * gone. Descriptors link each type to its parent, which the factory uses to decide whether an
 * object is of the kind asked for.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetFactory.h"
#include "engine/quor/src/asset/QuorAssetLibrary.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"

namespace {

using Quor::Asset;
using Quor::AssetType;
using Quor::Ref;
using quor_test::CountingAllocator;
using quor_test::IsAligned;
using quor_test::ScopedGlobalAllocator;

int gLiveObjects = 0;
// Makes the PinholeLens constructor throw, imitating a constructor that fails after its block was
// obtained. TearDown resets it so that it can't spill into the next test.
bool gThrowInConstructor = false;

// A small hierarchy of our own: Instrument (abstract) with Lens (abstract) and its child
// PinholeLens, and Lamp, a creatable sibling branch.
class Instrument : public Asset {
  public:
    struct type_t : Quor::AbstractAssetType<Instrument, Asset, "Instrument"> {};
    static const type_t mType;
};

class Lens : public Instrument {
  public:
    struct type_t : Quor::AbstractAssetType<Lens, Instrument, "Lens"> {};
    static const type_t mType;
};

class PinholeLens : public Lens {
  public:
    struct type_t : Quor::ConcreteAssetType<PinholeLens, Lens, "PinholeLens"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    PinholeLens() {
        // Throws before counting, because no destructor runs for an object whose constructor
        // failed and the count would stay one too high.
        if (gThrowInConstructor) throw std::bad_alloc();
        ++gLiveObjects;
    }
    ~PinholeLens() override { --gLiveObjects; }
};

class Lamp : public Instrument {
  public:
    struct type_t : Quor::ConcreteAssetType<Lamp, Instrument, "Lamp"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    Lamp() { ++gLiveObjects; }
    ~Lamp() override { --gLiveObjects; }
};

// constinit has these descriptors initialised at compile time, so they are usable even from static
// initialisers in other source files, whatever the order.
constinit const Instrument::type_t Instrument::mType;
constinit const Lens::type_t Lens::mType;
constinit const PinholeLens::type_t PinholeLens::mType;
constinit const Lamp::type_t Lamp::mType;

// Two interfaces over one count, as the ray tracer's interfaces share RefCountedObject.
class IFirst : public virtual Quor::RefCountedObject {
  public:
    virtual int first() const = 0;
};
class ISecond : public virtual Quor::RefCountedObject {
  public:
    virtual int second() const = 0;
};
// The virtual base gives both interfaces a single shared count, and the aligned base supplies
// operator new and delete over the global allocator.
class Both : public IFirst, public ISecond, public Quor::GlobalAlignedObject<> {
  public:
    Both() { ++gLiveObjects; }
    ~Both() override { --gLiveObjects; }
    int first() const override { return 1; }
    int second() const override { return 2; }
};

// Its alignment of 64 exceeds the default of 16, which shows that the class operators follow the
// declared alignment. It doesn't take part in the live object count.
struct alignas(64) WideRecord : Quor::GlobalAlignedObject<> {
    float values[16];
};

class ObjectModel : public ::testing::Test {
  protected:
    void SetUp() override { gLiveObjects = 0; }
    void TearDown() override {
        gThrowInConstructor = false;
        EXPECT_EQ(gLiveObjects, 0);
    }

    CountingAllocator mAllocator;
    // Must follow mAllocator: members are destroyed in reverse, so the old global allocator is
    // back before the counting one goes away.
    ScopedGlobalAllocator mScope{&mAllocator};
};

TEST_F(ObjectModel, ReferencesCountOneObjectThroughEveryInterface) {
    Both* both = new Both;
    {
        Ref<IFirst> first(both);
        Ref<ISecond> second(both);
        EXPECT_EQ(both->getReferenceCount(), 2u);
        // The copy raises the count to 3. The move hands that share over without changing the
        // count and leaves copy empty.
        Ref<IFirst> copy = first;
        Ref<IFirst> moved = std::move(copy);
        EXPECT_EQ(both->getReferenceCount(), 3u);
        EXPECT_FALSE(copy);
        first = first;  // self-assignment keeps the object
        // The count must not touch zero on the way, or the object would be destroyed while still
        // in use.
        moved = both;   // assigning the object a reference already holds
        EXPECT_EQ(both->getReferenceCount(), 3u);
        EXPECT_EQ(gLiveObjects, 1);
        first.reset();
        moved = nullptr;
        EXPECT_EQ(both->getReferenceCount(), 1u);
        EXPECT_EQ(second->second(), 2);
    }
    EXPECT_EQ(gLiveObjects, 0);
    EXPECT_EQ(mAllocator.liveBlocks(), 0u);
}

TEST_F(ObjectModel, DynamicRefCastGivesNullForAnotherClass) {
    Ref<Asset> lamp(new Lamp);
    EXPECT_TRUE(Quor::DynamicRefCast<Instrument>(lamp));
    EXPECT_FALSE(Quor::DynamicRefCast<PinholeLens>(lamp));
    // The successful cast's temporary reference has been released by now, and the failed cast must
    // not have kept one.
    EXPECT_EQ(lamp->getReferenceCount(), 1u);
}

// The placement byte rule, checked on blocks at chosen addresses inside a buffer of our own.
TEST(AlignedPlacement, ObjectStartsOnTheNextBoundaryStrictlyAboveTheBlock) {
    struct FixedAddressAllocator final : Quor::IAllocator {
        unsigned char* block = nullptr;
        void* freed = nullptr;
        void* allocate(std::size_t) override { return block; }
        void free(void* b) override { freed = b; }
    };
    // Aligned to 256, the largest alignment tested, so a block's offset in the buffer fully
    // decides where the next boundary lies.
    alignas(256) static unsigned char buffer[1024];
    struct Case {
        std::size_t alignment, blockOffset, expectedStart, expectedByte;
    };
    // The start is the alignment minus the offset's remainder, and the byte holds one less.
    // Alignment 64 at offset 17 gives 64 − 17 = 47 and byte 46. A block already on a boundary
    // moves a full step, 16 for alignment 16, because the byte needs room in front of the object.
    const Case cases[] = {
        {16, 0, 16, 15}, {16, 15, 1, 0}, {16, 1, 15, 14},  {16, 8, 8, 7},
        {64, 0, 64, 63}, {64, 63, 1, 0}, {64, 17, 47, 46}, {256, 3, 253, 252},
    };
    for (const Case& c : cases) {
        FixedAddressAllocator allocator;
        allocator.block = buffer + c.blockOffset;
        auto* object = static_cast<unsigned char*>(Quor::PlaceAligned(allocator, 100, c.alignment));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(object - allocator.block), c.expectedStart)
            << "alignment " << c.alignment << " offset " << c.blockOffset;
        // Storing the distance minus one lets the largest distance, 256, fit in a byte as 255.
        // Release reads it to find the block's address again.
        EXPECT_EQ(object[-1], c.expectedByte);
        EXPECT_TRUE(IsAligned(object, c.alignment));
        Quor::ReleaseAligned(allocator, object);
        EXPECT_EQ(allocator.freed, allocator.block);
    }
}

TEST(AlignedPlacement, RefusesWhatCannotBePlaced) {
    CountingAllocator allocator;
    EXPECT_EQ(Quor::PlaceAligned(allocator, 8, 24), nullptr);   // not a power of two
    EXPECT_EQ(Quor::PlaceAligned(allocator, 8, 512), nullptr);  // offset would not fit a byte
    // Adding the alignment to this size would wrap round: SIZE_MAX − 4 + 16 comes out as 11, far
    // too small a block.
    EXPECT_EQ(Quor::PlaceAligned(allocator, SIZE_MAX - 4, 16), nullptr);
    allocator.failAll(true);
    EXPECT_EQ(Quor::PlaceAligned(allocator, 8), nullptr);
    Quor::ReleaseAligned(allocator, nullptr);
}

TEST_F(ObjectModel, ClassOperatorsPlaceObjectsAndHonourDeclaredAlignment) {
    Both* both = new Both;
    EXPECT_TRUE(IsAligned(both, 16));
    WideRecord* wide = new WideRecord;
    EXPECT_TRUE(IsAligned(wide, 64));
    WideRecord* wides = new WideRecord[3];
    EXPECT_TRUE(IsAligned(wides, 64));
    // The array counts as one block, whose first element sits on the 64-byte boundary.
    EXPECT_EQ(mAllocator.liveBlocks(), 3u);
    delete both;
    delete wide;
    delete[] wides;
    EXPECT_EQ(mAllocator.liveBlocks(), 0u);
}

TEST_F(ObjectModel, AFailedAllocationYieldsNoObjectAndRunsNoConstructor) {
    mAllocator.failAll(true);
    // The class operator new reports failure by returning null instead of throwing, and the new
    // expression then skips the constructor.
    EXPECT_EQ(new Both, nullptr);
    EXPECT_EQ(new WideRecord, nullptr);
    EXPECT_EQ(gLiveObjects, 0);
}

TEST(GlobalAllocator, AnUnsetAllocatorResolvesToTheCLibrary) {
    ScopedGlobalAllocator scope(nullptr);
    void* block = Quor::GlobalPlaceAligned(32);
    // The first allocation writes the built-in allocator into the global pointer. The block is
    // released before the scope restores the old pointer, so it goes back to the allocator it came
    // from.
    EXPECT_EQ(Quor::GlobalAllocator::mpAllocator, &Quor::GlobalAllocator::mAllocator);
    EXPECT_TRUE(IsAligned(block, 16));
    Quor::GlobalReleaseAligned(block);
}

TEST(AssetType, ChainsPrintFromTheRootDown) {
    std::ostringstream root, lens;
    Quor::printDerivationHeirarchy(root, Asset::mType);
    Quor::printDerivationHeirarchy(lens, PinholeLens::mType);
    EXPECT_EQ(root.str(), "Asset");
    EXPECT_EQ(lens.str(), "Asset::Instrument::Lens::PinholeLens");
    // The root being its own parent is what marks the end of a walk up the chain.
    EXPECT_EQ(&Asset::mType.parent(), &Asset::mType);
    EXPECT_EQ(Asset::mType.create(), nullptr);
    EXPECT_EQ(Lens::mType.create(), nullptr);
}

TEST_F(ObjectModel, FactoryRegistersEachNameOnce) {
    Quor::AssetFactory factory;
    EXPECT_TRUE(factory.registerType(PinholeLens::mType));
    EXPECT_FALSE(factory.registerType(PinholeLens::mType));
    EXPECT_EQ(factory.findType("PinholeLens"), &PinholeLens::mType);
    EXPECT_TRUE(factory.unRegisterType(PinholeLens::mType));
    EXPECT_FALSE(factory.unRegisterType(PinholeLens::mType));
    EXPECT_EQ(factory.findType("PinholeLens"), nullptr);
}

TEST_F(ObjectModel, FactoryCreatesOnlyRegisteredCreatableNamesExactly) {
    Quor::AssetFactory factory;
    // Each descriptor has a class of its own, so the casts to the common base give the list a
    // single element type.
    for (const AssetType* type :
         {static_cast<const AssetType*>(&PinholeLens::mType),
          static_cast<const AssetType*>(&Lens::mType), static_cast<const AssetType*>(&Lamp::mType)})
        factory.registerType(*type);

    Ref<Asset> lens = factory.create("PinholeLens");
    ASSERT_TRUE(lens);
    EXPECT_EQ(&lens->getType(), &PinholeLens::mType);
    EXPECT_EQ(lens->getReferenceCount(), 1u);
    EXPECT_TRUE(lens->getName().empty());
    EXPECT_TRUE(IsAligned(lens.get(), 16));
    // Lens is registered but abstract, and Instrument was never registered. The others differ from
    // a registered name by case, by a trailing space or by being empty.
    for (const char* name : {"Lens", "", "pinholelens", "PinholeLens ", "Instrument"})
        EXPECT_FALSE(factory.create(name)) << '"' << name << '"';
    EXPECT_EQ(gLiveObjects, 1);
}

TEST_F(ObjectModel, CreateOfTypeKeepsOnlyObjectsOfTheRequiredKind) {
    Quor::AssetFactory factory;
    factory.registerType(PinholeLens::mType);
    factory.registerType(Lamp::mType);

    // An object qualifies if the required type is its own or any ancestor's, up to the root.
    EXPECT_TRUE(factory.createOfType("PinholeLens", Lens::mType));
    EXPECT_TRUE(factory.createOfType("PinholeLens", Instrument::mType));
    EXPECT_TRUE(factory.createOfType("PinholeLens", PinholeLens::mType));
    EXPECT_TRUE(factory.createOfType("Lamp", Asset::mType));

    const int allocationsBefore = mAllocator.allocations();
    EXPECT_FALSE(factory.createOfType("Lamp", Lens::mType));
    // The kind is checked after creation, so a refusal costs one allocation, and the object and
    // its block must be gone again.
    EXPECT_EQ(mAllocator.allocations(), allocationsBefore + 1);  // it was made, then destroyed
    EXPECT_EQ(gLiveObjects, 0);
    EXPECT_EQ(mAllocator.liveBlocks(), 0u);
    EXPECT_FALSE(factory.createOfType("Unknown", Asset::mType));
}

TEST_F(ObjectModel, CreationWithoutMemoryGivesNullAndReturnsEveryBlock) {
    Quor::AssetFactory factory;
    factory.registerType(PinholeLens::mType);
    mAllocator.failAll(true);
    EXPECT_FALSE(factory.create("PinholeLens"));
    mAllocator.failAll(false);
    // Here the allocation succeeds and the constructor throws. The factory must turn the exception
    // into null, and the block already obtained has to be returned.
    gThrowInConstructor = true;  // a constructor that runs out of memory itself
    EXPECT_FALSE(factory.create("PinholeLens"));
    EXPECT_EQ(mAllocator.liveBlocks(), 0u);
}

TEST(AssetFactory, ListsEntriesInTheByteOrderOfTheirNames) {
    Quor::AssetFactory factory;
    factory.registerType(PinholeLens::mType);
    factory.registerType(Lamp::mType);
    std::ostringstream listing;
    listing << factory;
    // Registered in the opposite order, Lamp still comes first because 'L' sorts before 'P'.
    EXPECT_EQ(listing.str(),
              "Factory Registered Types:\n"
              "\tAsset::Instrument::Lamp\n"
              "\tAsset::Instrument::Lens::PinholeLens\n");
}

TEST_F(ObjectModel, LibraryNamesEveryInsertedAssetButFilesANameOnce) {
    // The assets live on the stack, so this works only because the library files pointers without
    // destroying what they point to.
    Lamp first, second;
    Quor::AssetLibrary library;
    EXPECT_TRUE(library.insert(&first, "key"));
    EXPECT_FALSE(library.insert(&second, "key"));
    // The refused asset is still given the name, though the key keeps leading to the first one.
    EXPECT_EQ(second.getName(), "key");
    EXPECT_EQ(library.find("key"), &first);
    EXPECT_EQ(library.find("Key"), nullptr);
    EXPECT_EQ(library.remove("key"), &first);
    EXPECT_EQ(library.remove("key"), nullptr);
    EXPECT_FALSE(library.insert(nullptr, "none"));
}

}  // namespace
