/*
 * Drives a primitive collection through its construction calls and reads back what comes out: the
 * primitive list, caps, shader table, tree, placement matrices and shading results. Polyline
 * points gather in a buffer until an end call turns them into cylinders or cones, while spheres go
 * in directly. Adding anything has an effect only after beginCollectionConstruction, which is also
 * when the builder becomes available. Once construction has ended, primitives carry their list
 * positions as indices and a tree covers them, and shading then goes through the pre-shader or the
 * primitive itself.
 */
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollectionBuilder.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollectionPreShader.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/primitive/QuorSphere.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestKit.h"
#include "tests/engine/quor/primitive/QuorPrimitiveTestShader.h"

namespace {

using Quor::float4;
using quor_test::NewCollection;
using quor_test::Point;
using quor_test::SphereAt;

// Picks out the primitives whose dynamic type is P, in list order, and skips the rest. The
// pointers are borrowed from the collection, so they must not be used after it is cleared or
// released.
template <class P>
std::vector<const P*> PrimitivesOf(const Quor::PrimitiveCollection& collection) {
    std::vector<const P*> found;
    for (int i = 0; i < collection.getNumberOfPrimitives(); ++i)
        if (const auto* p = dynamic_cast<const P*>(collection.getPrimitive(i))) found.push_back(p);
    return found;
}

// Feeds a zigzag through the public calls: three points give (0,0), (1,1), (2,0), so neighbouring
// points always differ. With zero points it is just a begin followed by an end, which has to be
// harmless.
void CylinderPolyline(Quor::PrimitiveCollection& collection, int points, bool closed) {
    collection.beginCylinderPolyline(closed);
    for (int i = 0; i < points; ++i)
        collection.addCylinderPoint(
            Point(static_cast<float>(i), static_cast<float>(i % 2), 0, 0.25f));
    collection.endCylinderPolyline();
}

TEST(QuorPrimitiveCollection, ContextMakesAnEmptyCollectionThroughTheApplicationsAllocator) {
    // Locals are destroyed in reverse order, so the allocator, declared first, outlives both the
    // scope and the context that refer to it.
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    Quor::Ref<Quor::IContext> context = Quor::CreateContext(&allocator);
    ASSERT_TRUE(context);
    // The baseline is taken after the context exists, so the context's own blocks do not count
    // towards the collection's single block.
    const std::size_t before = allocator.liveBlocks();
    Quor::Ref<Quor::IPrimitiveCollection> made = context->createPrimitiveCollection();
    ASSERT_TRUE(made);
    EXPECT_EQ(allocator.liveBlocks(), before + 1);
    auto* collection = dynamic_cast<Quor::PrimitiveCollection*>(made.get());
    ASSERT_NE(collection, nullptr);
    EXPECT_FALSE(collection->hasPrimitives());
    EXPECT_EQ(*collection->getMatrix(), gml::Matrix4f::Identity());
    EXPECT_TRUE(collection->getBoundingBox().isEmpty());
    // This drops the last reference, so the block count must return to the baseline. The raw
    // collection pointer dangles from here on and must not be used below.
    made.reset();
    EXPECT_EQ(allocator.liveBlocks(), before);
}

TEST(QuorPrimitiveCollection, PolylinesBecomeSegmentsCappedAtEveryStartAndAnOpenEnd) {
    struct Case {
        int points;
        bool closed;
        int segments;
    };
    // An open line of n points gives n - 1 segments, and none for zero or one point. A closed line
    // gives n, so a single closed point still yields one segment, running from the point to
    // itself.
    const Case cases[] = {{0, false, 0}, {1, false, 0}, {2, false, 1},
                          {5, false, 4}, {1, true, 1},  {3, true, 3}};
    for (const Case& c : cases) {
        auto collection = NewCollection();
        collection->beginCollectionConstruction();
        CylinderPolyline(*collection, c.points, c.closed);
        const auto cylinders = PrimitivesOf<Quor::RoundedCylinder>(*collection);
        ASSERT_EQ(static_cast<int>(cylinders.size()), c.segments) << c.points << " " << c.closed;
        for (int k = 0; k < c.segments; ++k) {
            // The wrap matters only for closed lines: with 3 points, segment 2 runs from point 2
            // back to point 0. The zero-point case never gets here, since it expects no segments,
            // so the remainder by zero cannot happen.
            const int second = (k + 1) % c.points;
            EXPECT_EQ(cylinders[k]->mvEnd0, float4(static_cast<float>(k), k % 2, 0, 1));
            EXPECT_EQ(cylinders[k]->mvEnd1, float4(static_cast<float>(second), second % 2, 0, 1));
            EXPECT_EQ(cylinders[k]->mbCap0, 1u);
            // Only the last segment of an open line has an end cap. Five open points give end caps
            // 0, 0, 0, 1, while three closed points give 0, 0, 0, because the next segment's start
            // cap covers the joint.
            EXPECT_EQ(cylinders[k]->mbCap1, !c.closed && k == c.segments - 1 ? 1u : 0u);
            EXPECT_EQ(cylinders[k]->mpOwner, collection.get());
            EXPECT_EQ(cylinders[k]->lightIndex, -1);
            EXPECT_EQ(cylinders[k]->flags, 0u);
        }
        EXPECT_EQ(collection->getBuilder()->pointCount(), 0) << "an end empties the buffer";
    }
}

TEST(QuorPrimitiveCollection, EndCallsShareOneBufferAndASecondEndMakesNothing) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->beginConePolyline(false);
    collection->addConePolyPoint(Point(0, 0, 0, 1));
    collection->addConePolyPoint(Point(1, 0, 0, 1));
    // The points came in through the cone calls, yet the end call alone decides the type, so one
    // cylinder appears. That call also empties the buffer, which leaves nothing for the two ends
    // that follow.
    collection->endCylinderPolyline();
    collection->endCylinderPolyline();
    collection->endConePolyline();
    EXPECT_EQ(collection->getNumberOfPrimitives(), 1);
    EXPECT_EQ(PrimitivesOf<Quor::RoundedCylinder>(*collection).size(), 1u);
}

TEST(QuorPrimitiveCollection, ConePolylinesCapLikeCylinders) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->beginConePolyline(true);
    for (int i = 0; i < 4; ++i)
        collection->addConePolyPoint(Point(static_cast<float>(i), 0, 0, 0.5f));
    collection->endConePolyline();
    collection->beginConePolyline(false);
    collection->addConePolyPoint(Point(0, 5, 0, 0.5f));
    collection->addConePolyPoint(Point(0, 6, 0, 0.5f));
    collection->endConePolyline();
    // The list is read before construction ends and is expected in the order of adding: entries 0
    // to 3 are the closed loop of four points, and entry 4 is the open two-point line.
    const auto cones = PrimitivesOf<Quor::RoundedCone>(*collection);
    ASSERT_EQ(cones.size(), 5u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cones[k]->mbCap0, 1u);
        EXPECT_EQ(cones[k]->mbCap1, 0u);
    }
    EXPECT_EQ(cones[4]->mbCap0, 1u);
    EXPECT_EQ(cones[4]->mbCap1, 1u);
}

TEST(QuorPrimitiveCollection, BadCylinderRadiusGivesAReportAndAZeroRecord) {
    quor_test::LogCapture log;
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->beginCylinderPolyline(false);
    collection->addCylinderPoint(Point(0, 0, 0, std::numeric_limits<float>::infinity()));
    collection->addCylinderPoint(Point(1, 0, 0, 1));
    collection->endCylinderPolyline();
    const auto cylinders = PrimitivesOf<Quor::RoundedCylinder>(*collection);
    // The segment with the infinite radius is kept in the list as a zeroed record instead of being
    // dropped, so the number of primitives still follows from the number of points. Even its start
    // cap, normally 1, is 0.
    ASSERT_EQ(cylinders.size(), 1u);
    EXPECT_EQ(cylinders[0]->mfRadius0, 0.0f);
    EXPECT_EQ(cylinders[0]->mfLength, 0.0f);
    EXPECT_EQ(cylinders[0]->mbCap0, 0u);
    EXPECT_NE(log.text().find("RoundedCylinder: BAD RADIUS?"), std::string::npos);
}

TEST(QuorPrimitiveCollection, SpheresCopyTheirDescription) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    Quor::SphereSpec spec = SphereAt(1, 2, 3, 0.5f);
    spec.hasNormal = 1;
    spec.normal[1] = 1.0f;
    spec.texCoord[0] = 0.5f;
    spec.color[0] = 0.7f;
    collection->addSphere(spec);
    const auto spheres = PrimitivesOf<Quor::Sphere>(*collection);
    ASSERT_EQ(spheres.size(), 1u);
    // The stored centre has a fourth component of 1 and the normal has 0, marking a point and a
    // direction. The test sets neither of them; the colour's 1 comes from SphereAt.
    EXPECT_EQ(spheres[0]->mvCenter, float4(1, 2, 3, 1));
    EXPECT_EQ(spheres[0]->mvNormal, float4(0, 1, 0, 0));
    EXPECT_TRUE(spheres[0]->mbHasNormal);
    EXPECT_EQ(spheres[0]->mvTexCoord, float4(0.5f, 0, 0, 1));
    EXPECT_EQ(spheres[0]->mvColor, float4(0.7f, 0, 0, 1));
    // 0.5 squared is exactly 0.25 in binary floating point, so an exact comparison is sound here.
    EXPECT_EQ(spheres[0]->mfRadiusSquared, 0.25f);
    EXPECT_EQ(spheres[0]->mbValid, 1u);
}

// Adds, polylines, shaders and even an end call must be tolerated without a builder, and none of
// them may create one as a side effect.
TEST(QuorPrimitiveCollection, NothingIsBuiltBeforeConstructionBegins) {
    auto collection = NewCollection();
    collection->addSphere(SphereAt(0, 0, 0, 1));
    CylinderPolyline(*collection, 3, false);
    collection->addShader(0, quor_test::NewShader());
    collection->endCollectionConstruction();
    EXPECT_EQ(collection->getNumberOfPrimitives(), 0);
    EXPECT_EQ(collection->getBuilder(), nullptr);
}

TEST(QuorPrimitiveCollection, ShaderTableGrowsByIdAndKeepsTheFirstShaderOfAnId) {
    quor_test::LogCapture log;
    const Quor::Ref<Quor::IShader> first = quor_test::NewShader();
    const Quor::Ref<Quor::IShader> second = quor_test::NewShader();
    const Quor::Ref<Quor::IShader> stranger = quor_test::NotAShader();
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    Quor::PrimitiveCollectionBuilder& builder = *collection->getBuilder();
    EXPECT_TRUE(builder.addShader(3, first));
    // The table is indexed directly by id, so id 3 needs four slots, and the unused slots 0 to 2
    // hold null.
    EXPECT_EQ(builder.shaderTableSize(), 4);
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(builder.preShaderAt(id), nullptr);
    ASSERT_NE(builder.preShaderAt(3), nullptr);
    EXPECT_EQ(builder.preShaderAt(3)->getShader(), dynamic_cast<Quor::Shader*>(first.get()));
    EXPECT_EQ(builder.preShaderAt(3)->getMesh(), nullptr);
    EXPECT_EQ(builder.preShaderAt(3)->getCollection(), collection.get());

    EXPECT_FALSE(builder.addShader(3, second));
    EXPECT_NE(log.text().find("Shader With This ID Already Exists!"), std::string::npos);
    EXPECT_EQ(builder.preShaderAt(3)->getShader(), dynamic_cast<Quor::Shader*>(first.get()));
    EXPECT_FALSE(builder.addShader(-1, second));
    EXPECT_FALSE(builder.addShader(5, stranger));
    EXPECT_FALSE(builder.addShader(6, nullptr));
    // Refused entries must not grow the table: ids 5 and 6 would have needed six and seven slots,
    // but the size stays at 4.
    EXPECT_EQ(builder.shaderTableSize(), 4);
}

TEST(QuorPrimitiveCollection, ActiveShaderIdPicksThePreShaderOfNewPrimitives) {
    const Quor::Ref<Quor::IShader> shader = quor_test::NewShader();
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->addShader(1, shader);
    // Compared by address below, so a new primitive has to point at the table's own pre-shader and
    // not at a copy.
    const Quor::PreShader* registered = collection->getBuilder()->preShaderAt(1);
    struct Case {
        int id;
        const Quor::PreShader* expected;
    };
    // With only id 1 registered the table has two slots. Id 0 is an empty slot, 2 lies past the
    // end and -1 before the start; all three give a primitive without a pre-shader, not a failure.
    const Case cases[] = {{0, nullptr}, {1, registered}, {2, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        collection->setActiveShaderId(c.id);
        collection->addSphere(SphereAt(0, 0, 0, 1));
        // Construction is still open, so the sphere just added is the last in the list.
        const int last = collection->getNumberOfPrimitives() - 1;
        EXPECT_EQ(collection->getPrimitive(last)->preShader, c.expected) << c.id;
    }
}

TEST(QuorPrimitiveCollection, EndNumbersThePrimitivesInTreeOrderAndLaterBeginsKeepThem) {
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    // The centres run from x = 8 down to 0, so the order of adding is the reverse of the order
    // along x. The loop after the end call then checks that index and list position agree whatever
    // order was chosen.
    for (int i = 0; i < 9; ++i)
        collection->addSphere(SphereAt(static_cast<float>(8 - i), 0, 0, 0.3f));
    collection->endCollectionConstruction();
    for (int k = 0; k < collection->getNumberOfPrimitives(); ++k)
        EXPECT_EQ(collection->getPrimitive(k)->index, k);

    collection->beginCollectionConstruction();
    collection->addSphere(SphereAt(20, 0, 0, 0.3f));
    collection->endCollectionConstruction();
    EXPECT_EQ(collection->getNumberOfPrimitives(), 10);
    // Nineteen is 2 * 10 - 1, the node count of a binary tree with one primitive per leaf. A tree
    // over the new sphere alone would have a single node.
    EXPECT_EQ(collection->getTree().nodeCount(), 19) << "the tree covers old and new";

    collection->clear();
    EXPECT_FALSE(collection->hasPrimitives());
    EXPECT_TRUE(collection->getTree().empty());
}

TEST(QuorPrimitiveCollection, LinePropertiesScaleAlongY) {
    auto collection = NewCollection();
    collection->setLineProperties(2, 2);
    EXPECT_EQ(*collection->getMatrix(), gml::Matrix4f::Identity());
    // Equal values mean no stretch. Zero over zero has no ratio, yet the matrix must stay the
    // identity and not fill with NaN.
    collection->setLineProperties(0, 0);
    EXPECT_EQ(*collection->getMatrix(), gml::Matrix4f::Identity());
    // The y scale is the second value over the first, here 2 / 1, and the inverse must follow it
    // with 0.5.
    collection->setLineProperties(1, 2);
    gml::Matrix4f doubled = gml::Matrix4f::Identity();
    doubled(1, 1) = 2.0f;
    EXPECT_EQ(*collection->getMatrix(), doubled);
    EXPECT_NEAR((*collection->getInverseMatrix())(1, 1), 0.5f, 1e-6f);

    quor_test::LogCapture log;
    collection->setLineProperties(0, 1);  // would scale by infinity
    // The refused call keeps the previous placement, so the matrix still holds the doubling and
    // does not fall back to the identity.
    EXPECT_EQ(*collection->getMatrix(), doubled) << "a singular placement is refused";
    EXPECT_NE(log.text().find("singular"), std::string::npos);

    const gml::Matrix4f m = Quor::PrimitiveCollection::scaleAlongAxis(float4(2, 0, 0, 0), 3.0f);
    // The axis length enters squared: 1 + (3 - 1) * 2 * 2 = 9. A unit axis would give 3, so
    // callers who want a plain scale must normalise the axis themselves.
    EXPECT_EQ(m(0, 0), 9.0f) << "the axis is used as it is";
    EXPECT_EQ(m(1, 1), 1.0f);
    EXPECT_EQ(m(3, 3), 1.0f);
}

TEST(QuorPrimitiveCollection, PreShadeFillsThePrimitiveAndTheCollectionsFields) {
    const Quor::Ref<Quor::IShader> shader = quor_test::NewShader();
    auto collection = NewCollection();
    collection->beginCollectionConstruction();
    collection->addShader(0, shader);
    collection->setActiveShaderId(0);
    collection->addSphere(SphereAt(0, 0, 0, 1));
    collection->endCollectionConstruction();
    Quor::Ref<Quor::LightCollection> lights = quor_test::NewLightCollection();
    // The lights are set after the pre-shader was made and construction ended, so preShade has to
    // pick up the collection's current fields when it is called.
    collection->setLightCollection(lights);
    collection->setVirtualLightCollection(quor_test::NotALightCollection());
    // An object of the wrong type is stored as null, and the surface context later shows that same
    // null.
    EXPECT_EQ(collection->getVirtualLightCollectionPtr(), nullptr);

    const Quor::PreShader* preShader = collection->getPrimitive(0)->preShader;
    ASSERT_NE(preShader, nullptr);
    Quor::SurfaceContext surface{};
    // The point (0, 0, -1) lies on the unit sphere around the origin, so the outward normal there
    // is (0, 0, -1).
    preShader->preShade(0, float4{}, float4(0, 0, -1, 1), &surface);
    EXPECT_EQ(surface.mpGeometry, static_cast<Quor::TransformedGeometry*>(collection.get()));
    EXPECT_EQ(surface.mpLightCollection, lights.get());
    EXPECT_EQ(surface.mpVirtualLightCollection, nullptr);
    EXPECT_EQ(surface.mPrimitiveIndex, 0);
    EXPECT_NEAR(surface.mNormal[2], -1.0f, 1e-5f);

    // An index that names no primitive leaves the primitive's part alone.
    Quor::SurfaceContext untouched{};
    preShader->preShade(7, float4{}, float4(0, 0, -1, 1), &untouched);
    EXPECT_EQ(untouched.mNormal, float4{});
    // The index is written even though it matches nothing: the collection holds one primitive, and
    // 7 still comes through.
    EXPECT_EQ(untouched.mPrimitiveIndex, 7);

    collection->setLightCollection(nullptr);
    EXPECT_EQ(collection->getLightCollectionPtr(), nullptr);
}

TEST(QuorPrimitiveCollection, PlacedPrimitivesShadeInTheWorld) {
    auto collection = NewCollection();
    // In the world the unit sphere becomes an ellipsoid that reaches y = 2, which is why the first
    // point shaded is (0, 2, 0).
    collection->setLineProperties(1, 2);  // y doubled
    collection->beginCollectionConstruction();
    collection->addSphere(SphereAt(0, 0, 0, 1));
    collection->endCollectionConstruction();
    Quor::SurfaceContext surface{};
    collection->getPrimitive(0)->updateSurfaceContextFromIntersectionPoint(float4(0, 2, 0, 1),
                                                                           &surface);
    EXPECT_NEAR(surface.mPosition[1], 2.0f, 1e-5f);
    EXPECT_NEAR(surface.mNormal[1], 1.0f, 1e-5f);
    // On the ellipsoid's flank the normal tilts towards the squashed axis.
    const float c = std::sqrt(0.5f);
    // In object space this is (c, c, 0), which lies on the unit sphere because c * c + c * c = 1.
    collection->getPrimitive(0)->updateSurfaceContextFromIntersectionPoint(float4(c, 2 * c, 0, 1),
                                                                           &surface);
    // Normals transform by the inverse transpose, so the object normal (c, c, 0) has its y halved,
    // giving about (0.894, 0.447, 0) after normalising. Moving it like a position would double y
    // instead and tilt it the wrong way, to about (0.447, 0.894, 0).
    const float4 expected = gml::Normalized(float4(c, c / 2, 0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(surface.mNormal[i], expected[i], 1e-4f);
}

}  // namespace
