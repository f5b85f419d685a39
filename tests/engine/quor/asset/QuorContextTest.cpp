/*
 * Creates contexts over a counting allocator and checks what they make by name, by kind and by
 * interface. The table of registered types drives the main tests: each row is tried under each
 * kind in kAllKinds, and the allocator's counts show whether refused or failed creations left
 * anything behind. The allocator is the process-wide one while a test runs, so it must outlive the
 * context and its objects. The remaining tests cover the processor feature query and the text that
 * failed assertions send to quorlog.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorContextRegistry.h"
#include "engine/quor/src/asset/QuorProcessorInfo.h"
#include "engine/quor/src/geometry/QuorIGeometry.h"
#include "engine/quor/src/transformers/QuorITransformer.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::ContextKind;
using Quor::ContextObject;
using Quor::Ref;
using quor_test::CountingAllocator;
using quor_test::LogCapture;
using quor_test::ScopedGlobalAllocator;

// The loops below try just these kinds, so a kind added to the enum has to be added here to be
// covered.
constexpr ContextKind kAllKinds[] = {
    ContextKind::Camera,  ContextKind::Geometry,
    ContextKind::Shader,  ContextKind::BackgroundShader,
    ContextKind::Light,   ContextKind::Renderer,
    ContextKind::Film,    ContextKind::Texture,
    ContextKind::Clipper, ContextKind::Transformer,
};

TEST(QuorContext, RefusesANullAllocatorAndLeavesTheGlobalOneAlone) {
    CountingAllocator previous;
    ScopedGlobalAllocator scope(&previous);
    EXPECT_FALSE(Quor::CreateContext(nullptr));
    EXPECT_EQ(Quor::GlobalAllocator::mpAllocator, &previous);
}

TEST(QuorContext, InstallsTheApplicationsAllocatorAfterItIsBuilt) {
    CountingAllocator allocator;
    // Starts with no global allocator, so the pointer found after creation must have been put
    // there by CreateContext.
    ScopedGlobalAllocator scope(nullptr);
    Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->getReferenceCount(), 1u);
    EXPECT_EQ(Quor::GlobalAllocator::mpAllocator, &allocator);
    auto* concrete = dynamic_cast<Quor::Context*>(context.get());
    ASSERT_NE(concrete, nullptr);
    CountingAllocator other;
    EXPECT_TRUE(concrete->setAllocator(&other));
    EXPECT_EQ(Quor::GlobalAllocator::mpAllocator, &other);
    // Points the global back at the first allocator, because other is destroyed before the
    // context, whose release may still reach for the global one.
    Quor::GlobalAllocator::mpAllocator = &allocator;
}

// Every type name is its class name, each is registered once, and each row that holds a
// descriptor is one the factory knows under that name.
TEST(QuorContext, RegistersThirtyEightDistinctNamesEachUnderItsOwnDescriptor) {
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    // Placed before the context so that anything logged during registration is caught; the test
    // ends by demanding an empty log.
    LogCapture log;
    Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
    auto* concrete = dynamic_cast<Quor::Context*>(context.get());
    ASSERT_NE(concrete, nullptr);
    const Quor::ObjectFactory* factory = concrete->getObjectFactory();
    ASSERT_NE(factory, nullptr);

    const auto rows = Quor::ContextRegisteredTypes();
    EXPECT_EQ(rows.size(), 38u);
    std::set<std::string> names;
    for (const Quor::RegisteredType& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // A row without a descriptor lists a name that the factory must not know.
        if (row.type == nullptr) {
            EXPECT_EQ(factory->findType(row.name), nullptr) << row.name;
            continue;
        }
        EXPECT_STREQ(row.type->name(), row.name);
        // Compares addresses: the factory has to return the very descriptor in the table, not an
        // equal one.
        EXPECT_EQ(factory->findType(row.name), row.type);
    }
    EXPECT_EQ(log.text(), "");
}

// A registered name creates under exactly the kinds its class belongs to; nothing created for
// a refused kind survives.
TEST(QuorContext, NamedCreationKeepsOnlyObjectsOfTheAskedKind) {
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    {
        // The inner block ends the context's life before the count of live blocks is read.
        Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
        ASSERT_TRUE(context);
        for (const Quor::RegisteredType& row : Quor::ContextRegisteredTypes()) {
            for (ContextKind kind : kAllKinds) {
                Ref<Quor::Asset> object = context->createByName(kind, row.name);
                const Quor::AssetType* base = Quor::ContextKindBase(kind);
                // Null is a valid answer for a kind the class doesn't belong to. The check after
                // the kind loop makes sure that a creatable class is not refused by all of them.
                if (!object) continue;
                ASSERT_NE(base, nullptr);
                bool derives = false;
                // Walks from the object's own type towards the root. The root is its own parent,
                // so the break ends the walk there, after the root itself has been compared with
                // the base.
                for (const Quor::AssetType* t = &object->getType(); !derives; t = &t->parent()) {
                    derives = t == base;
                    if (&t->parent() == t) break;
                }
                EXPECT_TRUE(derives) << row.name;
                EXPECT_EQ(object->getReferenceCount(), 1u);
            }
            if (row.type != nullptr) {
                // Creates straight from the descriptor, bypassing kinds. Null here means the class
                // can't be created, and then no kind may produce it either; otherwise at least one
                // must.
                const Ref<Quor::Asset> probe(row.type->create());
                bool createdUnderSomeKind = false;
                for (ContextKind kind : kAllKinds)
                    createdUnderSomeKind =
                        createdUnderSomeKind || context->createByName(kind, row.name);
                EXPECT_EQ(createdUnderSomeKind, static_cast<bool>(probe)) << row.name;
            }
            // Names match by exact case, so "trianglemesh" must not find TriangleMesh. The cast to
            // unsigned char is needed because tolower is undefined for negative values other than
            // EOF.
            std::string lower = row.name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (ContextKind kind : kAllKinds)
                EXPECT_FALSE(context->createByName(kind, lower.c_str())) << lower;
        }
        for (ContextKind kind : kAllKinds) {
            EXPECT_FALSE(context->createByName(kind, nullptr));
            EXPECT_FALSE(context->createByName(kind, ""));
        }
        // The size is 2³², one more than 32 bits can hold. These two calls have no result to
        // check; the test asks only that they return and leave no block behind.
        context->setTextureCacheSize(4294967296ul);
        context->freeTemporaryMemory();
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Every creation by name, with each of its allocations refused in turn, gives null or a whole
// object and hands every block back.
TEST(QuorContext, FailingEachAllocationOfACreationInTurnNeverCrashesOrLeaks) {
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
    ASSERT_TRUE(context);
    for (const Quor::RegisteredType& row : Quor::ContextRegisteredTypes()) {
        for (ContextKind kind : kAllKinds) {
            const int before = allocator.allocations();
            if (!context->createByName(kind, row.name)) continue;
            // A successful run measures how many allocations this creation takes. With two, the
            // loop below refuses the first and then the second, each time letting the others
            // through.
            const int needed = allocator.allocations() - before;
            for (int n = 1; n <= needed; ++n) {
                allocator.failAllocation(n);
                context->createByName(kind, row.name);
                // The returned reference is a temporary and is already gone here, even if creation
                // succeeded. The context is still alive, so zero also means that it holds no block
                // of this allocator itself.
                EXPECT_EQ(allocator.liveBlocks(), 0u) << row.name << " failing allocation " << n;
            }
            // Disarms the refusal, which could otherwise hit the measuring run of the next kind.
            allocator.failAllocation(0);
        }
    }
}

TEST(QuorContext, TypedCreationsAnswerTheirInterfaceOrNull) {
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    {
        Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
        Ref<Quor::IGeometry> mesh = context->createGeometry("TriangleMesh");
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getReferenceCount(), 1u);
        EXPECT_FALSE(context->createGeometry("trianglemesh"));
        // The typed calls filter by kind as well as by name: a transformer's name gives no
        // geometry, and a mesh's name gives no transformer.
        EXPECT_FALSE(context->createGeometry("ConstTransformer"));
        EXPECT_FALSE(context->createTransformer("TriangleMesh"));
        EXPECT_TRUE(context->createTransformer("ConstVelocityTransformer"));
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QuorContext, ObjectsOfAbsentClassesAreNull) {
    CountingAllocator allocator;
    ScopedGlobalAllocator scope(&allocator);
    Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
    for (ContextObject object :
         {ContextObject::Scene, ContextObject::Framebuffer, ContextObject::GeometryInst,
          ContextObject::GeometryGroupInst, ContextObject::LightCollection,
          ContextObject::PrimitiveCollection}) {
        Ref<Quor::RefCountedObject> made = context->createObject(object);
        // Whether an object is made must agree with the creator table: a null creator means a null
        // reference, and a creator that exists must deliver.
        EXPECT_EQ(static_cast<bool>(made), Quor::ContextObjectCreatorFor(object) != nullptr);
    }
}

TEST(QuorProcessorInfo, ReportsExactlyTheFirstTwoFeatures) {
    for (int feature : {0, 1})
        EXPECT_TRUE(Quor::ProcessorInfo::isSupported(feature)) << feature;
    // Numbers past the second feature, negative ones included, must answer false.
    for (int feature : {2, 3, 31, 32, -1, 1000})
        EXPECT_FALSE(Quor::ProcessorInfo::isSupported(feature)) << feature;
    EXPECT_STREQ(Quor::ProcessorInfo::getProcessorString(), "");
}

TEST(QuorAssert, FailedAssertionsUseTheTwoFormatsAndCarryOn) {
    LogCapture log;
    // Has to stay directly above the assertion, since the expected text contains that assertion's
    // line number.
    const int line = __LINE__ + 1;
    QUOR_KIV_ASSERT_MSG(1 + 1 == 3, "Arithmetic!");
    const std::string location = std::string(__FILE__) + ":" + std::to_string(line) + ": ";
    EXPECT_EQ(log.text(), "\tQUORLOG: ERROR!!! FAILED QUOR_KIV_ASSERT: " + location +
                              ", [ 1 + 1 == 3 ]\n - Arithmetic! -\n");
    log.clear();
    QUOR_KIV_ASSERT(false);
    // Without a message the text ends after the bracketed expression, so the " - " that frames a
    // message must be absent.
    EXPECT_NE(log.text().find(", [ false ]\n"), std::string::npos);
    EXPECT_EQ(log.text().find(" - "), std::string::npos);
    log.clear();
    QUOR_KIV_ASSERT(2 > 1);
    QUOR_KIV_REPORT("[ nNumValues>0 ]", "Invalid value count!");
    EXPECT_NE(log.text().find(", [ nNumValues>0 ]\n - Invalid value count! -\n"),
              std::string::npos);
    // A message holding conversion specifications is printed, not interpreted.
    log.clear();
    QUOR_KIV_REPORT("[ false ]", "%s%n%d");
    EXPECT_NE(log.text().find(" - %s%n%d -\n"), std::string::npos);
}

TEST(QuorAssert, TheDefaultLogFunctionWritesNothing) {
    // Holds only if each earlier LogCapture has put the previous function back.
    EXPECT_EQ(Quor::quorlog, &Quor::quorlog_no_printout);
    QUOR_KIV_ASSERT(false);
}

}  // namespace
