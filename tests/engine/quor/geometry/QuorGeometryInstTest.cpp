/*
 * These cases build graphs of geometry instances and groups, in which a child may be shared, and
 * check the render tree that mirrors them with one node per occurrence. Most change a graph
 * through addChild, removeChild, setTransformer or a loader, then read parents, matrices, boxes
 * and element counts back from the nodes. Checks that fail inside the library are observed as
 * text: the failed expression in quorlog, the message in log. The final case repeats one scene
 * build with a different allocation refused each time.
 */
#include "engine/quor/src/geometry/QuorGeometryInst.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformers/QuorClipper.h"
#include "tests/engine/quor/asset/QuorCountingAllocator.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace {

using namespace Quor;
using quor_test::GlobalLogCapture;
using quor_test::LogCapture;
using quor_test::SceneKit;
using quor_test::Translation;

// A stamp set by hand before a call, so that the call's own stamping shows as a different value.
constexpr int64_t kSentinel = -7;

// Members are built in this order and destroyed in reverse, so the pre-shaders outlive the kit,
// and both captures start after the kit exists.
struct InstanceFixture : ::testing::Test {
    quor_test::PlainPreShaders preShaders;
    SceneKit kit;
    LogCapture quorlog;
    GlobalLogCapture log;

    static Ref<GeometryGroupInst> Group() { return Ref<GeometryGroupInst>(new GeometryGroupInst); }
    // Unlike kit.instance, this sets no geometry, shader or transformer, so a test sees the state
    // the constructor leaves.
    static Ref<GeometryInst> Bare() { return Ref<GeometryInst>(new GeometryInst); }
};

// An IShader that is not a Shader, and the like for the other setters.
class ForeignShader : public virtual IShader, public ParameterCollection {};
class ForeignLights : public virtual ILightCollection {
    void add(Ref<IBaseLight>) override {}
    void remove(Ref<IBaseLight>) override {}
    int getNumLights() const override { return 0; }
    Ref<IBaseLight> getLight(int) const override { return {}; }
    void clear() override {}
};
class ForeignTransformer : public virtual ITransformer, public ParameterCollection {
    void setFlag(bool) override {}
};

// Counts its calls and can add one child from inside loadGroup, which shows the state a group is
// in while its loader runs.
class RecordingLoader : public IGeometryGroupInstLoader {
  public:
    void loadGroup(Ref<IGeometryGroupInst> group) override {
        auto* concrete = dynamic_cast<GeometryGroupInst*>(group.get());
        // Read before addChild, because adding a child marks a group as loaded by itself and would
        // hide the state the loader was called in.
        mbLoadedDuringCall = concrete->isLoaded();
        if (mpChild) group->addChild(mpChild);
        ++mnLoads;
    }
    void unloadGroup(Ref<IGeometryGroupInst>) override { ++mnUnloads; }
    Ref<IBaseGeometryInst> mpChild;
    bool mbLoadedDuringCall = false;
    int mnLoads = 0;
    int mnUnloads = 0;
};

TEST_F(InstanceFixture, ANewInstanceOwnsOneTopNodeAndEmptiesTheSharedBox) {
    // Fills the shared box first, so that finding it empty below proves it was reset and not
    // merely untouched.
    gBBox.grow(float4(1, 2, 3, 1));
    Ref<GeometryInst> inst = Bare();
    EXPECT_TRUE(inst->getBoundingBox().isEmpty());
    // The result is a reference to the one global box, so a caller that needs the values beyond
    // the next use of that box must copy them.
    EXPECT_EQ(&inst->getBoundingBox(), &gBBox);
    ASSERT_NE(inst->getRenderTree(), nullptr);
    EXPECT_EQ(inst->getNumberOfRenderTrees(), 1);
    EXPECT_EQ(inst->getRenderTree()->getParent(), nullptr);
    EXPECT_TRUE(inst->getRenderTree()->isInstanceOf(inst.get()));
    EXPECT_TRUE(inst->isVisible());
    inst->setVisibility(false);
    EXPECT_FALSE(inst->isVisible());
    inst->setUserData(99);
    EXPECT_EQ(inst->getUserData(), 99u);
}

TEST_F(InstanceFixture, FirstOccurrencesAdoptTheOwnNodeLaterOnesGetCopies) {
    Ref<GeometryInst> a = kit.instance(kit.unitSquare());
    Ref<GeometryInst> b = kit.instance(kit.unitSquare());
    Ref<GeometryGroupInst> g0 = Group(), g1 = Group(), g2 = Group();
    g1->addChild(a);
    g1->addChild(b);
    // Neither g1 nor its children had another parent yet, so their own nodes are linked in and no
    // copies are made.
    g0->addChild(g1);
    EXPECT_EQ(g1->getRenderTree()->getParent(), g0->getRenderTree());
    EXPECT_EQ(a->getRenderTree()->getParent(), g1->getRenderTree());

    g2->addChild(g1);  // g1 already hangs under g0: a copy of its subtree
    RenderTree* copy = g2->getRenderTree()->getChild(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, g1->getRenderTree());
    EXPECT_TRUE(copy->isInstanceOf(g1.get()));
    ASSERT_EQ(copy->getNumberOfChildren(), 2);
    EXPECT_TRUE(copy->getChild(0)->isInstanceOf(a.get()));
    EXPECT_TRUE(copy->getChild(1)->isInstanceOf(b.get()));
    EXPECT_NE(copy->getChild(0), a->getRenderTree());
    // Copies are not listed with the instance, but the instance knows all its occurrences.
    EXPECT_EQ(g1->getNumberOfRenderTrees(), 1);
    // Expects two: the node a owns, under g1's own node, and the one in the copy under g2.
    int occurrences = 0;
    for (RenderTree* n = a->getFirstOccurrence(); n; n = BaseGeometryInst::NextOccurrence(n))
        ++occurrences;
    EXPECT_EQ(occurrences, 2);

    // A child added later appears under every occurrence of the group.
    Ref<GeometryInst> c = kit.instance(kit.unitSquare(), Translation(0, 0, 4));
    g1->addChild(c);
    ASSERT_EQ(copy->getNumberOfChildren(), 3);
    EXPECT_TRUE(copy->getChild(2)->isInstanceOf(c.get()));
    // Three squares of two triangles each give 6, so the copy counts c as well.
    EXPECT_EQ(g2->getRenderTree()->getElementCount(), 6);
    // The squares a and b lie at z = 0 and c at z = 4, so the box reaches 4 only if it was updated
    // after the copy grew.
    EXPECT_EQ(g2->getRenderTree()->getBoundingBox().mvMax[2], 4.0f);
}

TEST_F(InstanceFixture, RemovingAChildTakesItsNodesOutEverywhere) {
    // The z offsets 1, 2 and 3 tell the parts apart in the boxes, so the lower z bound shows which
    // parts are still present.
    Ref<GeometryInst> parts[3] = {kit.instance(kit.unitSquare(), Translation(0, 0, 1)),
                                  kit.instance(kit.unitSquare(), Translation(0, 0, 2)),
                                  kit.instance(kit.unitSquare(), Translation(0, 0, 3))};
    Ref<GeometryGroupInst> group = Group(), top = Group(), other = Group();
    for (auto& part : parts)
        group->addChild(part);
    top->addChild(group);
    other->addChild(group);  // a copy of the group's subtree
    RenderTree* own = group->getRenderTree();
    RenderTree* copy = other->getRenderTree()->getChild(0);
    EXPECT_EQ(top->getRenderTree()->getBoundingBox().mvMin[2], 1.0f);

    group->removeChild(Bare());  // not a child: nothing happens
    EXPECT_EQ(group->getNumberOfChildren(), 3);

    // Kept to inspect the node after its removal; it is read only while parts[0] still holds the
    // instance.
    RenderTree* firstsOwn = parts[0]->getRenderTree();
    group->removeChild(parts[0]);
    ASSERT_EQ(group->getNumberOfChildren(), 2);
    EXPECT_EQ(group->getChild(0), parts[2].get());  // the last moved into the first's place
    EXPECT_EQ(group->getChild(1), parts[1].get());
    // The group's child list and the children of every occurrence must be reordered alike, {0, 1,
    // 2} becoming {2, 1}, so that an index means the same child in all of them.
    for (RenderTree* node : {own, copy}) {
        ASSERT_EQ(node->getNumberOfChildren(), 2);
        EXPECT_TRUE(node->getChild(0)->isInstanceOf(parts[2].get()));
        EXPECT_TRUE(node->getChild(1)->isInstanceOf(parts[1].get()));
    }
    EXPECT_EQ(firstsOwn->getParent(), nullptr);
    // Without a parent the node's matrix is just the part's own translation.
    EXPECT_EQ(firstsOwn->getMatrix().col[3], float4(0, 0, 1, 1));
    // The parts at z = 2 and z = 3 remain, so the lower bound rises from 1 to 2 and the count is 2
    // * 2 = 4.
    EXPECT_EQ(top->getRenderTree()->getBoundingBox().mvMin[2], 2.0f);
    EXPECT_EQ(top->getRenderTree()->getElementCount(), 4);
    // Dropping the removed child leaves nothing pointing at it.
    parts[0] = nullptr;
    EXPECT_EQ(other->getRenderTree()->getElementCount(), 4);
    EXPECT_EQ(quorlog.text().find("FAILED"), std::string::npos);
}

TEST_F(InstanceFixture, AChildOutlivingItsGroupBecomesATopNodeAgain) {
    Ref<GeometryInst> square = kit.instance(kit.unitSquare(), Translation(1, 0, 0));
    {
        Ref<GeometryGroupInst> group = Group();
        group->setTransformer(Translation(0, 5, 0));
        group->addChild(square);
        // The child's own (1, 0, 0) and the group's (0, 5, 0) combine to (1, 5, 0).
        EXPECT_EQ(square->getRenderTree()->getMatrix().col[3], float4(1, 5, 0, 1));
    }
    RenderTree* node = square->getRenderTree();
    EXPECT_EQ(node->getParent(), nullptr);
    // With the group destroyed its offset of 5 in y must vanish from both matrix and box, or the
    // square would stay where the dead parent had put it.
    EXPECT_EQ(node->getMatrix().col[3], float4(1, 0, 0, 1));
    EXPECT_EQ(node->getBoundingBox().mvMin[1], 0.0f);
    // And can be adopted again.
    Ref<GeometryGroupInst> next = Group();
    next->addChild(square);
    // The node has no parent at this point, so the very same node is taken over instead of a copy.
    EXPECT_EQ(next->getRenderTree()->getChild(0), node);
}

TEST_F(InstanceFixture, AGroupThatWouldContainItselfIsRefused) {
    Ref<GeometryGroupInst> g1 = Group(), g2 = Group(), g3 = Group();
    // The direct cycle. The refusal must leave the child list untouched as well as the tree.
    g1->addChild(g1);
    EXPECT_EQ(g1->getNumberOfChildren(), 0);
    EXPECT_NE(quorlog.text().find("[ pParent->mpBaseGeomInst != mpBaseGeomInst ]"),
              std::string::npos);
    EXPECT_NE(log.text().find("A group cannot contain itself"), std::string::npos);
    g1->addChild(g2);
    g2->addChild(g3);
    // The indirect cycle: g1 holds g2 and g2 holds g3, so comparing g3 with g1 alone would miss it
    // and the ancestors have to be considered.
    g3->addChild(g1);
    EXPECT_EQ(g3->getNumberOfChildren(), 0);
    EXPECT_TRUE(g1->getRenderTree()->getBoundingBox().isEmpty());
    EXPECT_EQ(g1->getRenderTree()->getElementCount(), 0);
    // Sharing without a cycle is fine.
    g3->addChild(kit.instance(kit.unitSquare()));
    // g1 now reaches g3 both through g2 and directly, so the one square of two triangles counts
    // twice, giving 4.
    g1->addChild(g3);
    EXPECT_EQ(g1->getRenderTree()->getElementCount(), 4);
}

TEST_F(InstanceFixture, SettersKeepOnlyTheRayTracersOwnClasses) {
    Ref<GeometryInst> inst = Bare();
    inst->setShader(kit.shader);
    EXPECT_EQ(inst->getShaderPtr(), kit.shader.get());
    // An object of a foreign class is not ignored: it clears the slot, so the shader set before is
    // gone too.
    inst->setShader(Ref<IShader>(new ForeignShader));
    EXPECT_FALSE(inst->getShader());
    inst->setGeometry(kit.unitSquare());
    EXPECT_TRUE(inst->getGeometry());
    inst->setGeometry(nullptr);
    EXPECT_FALSE(inst->getGeometryPtr());
    Ref<LightCollection> lights(new LightCollection);
    inst->setLightCollection(lights);
    // The same collection goes into both slots, so that clearing one below shows the other is
    // independent.
    inst->setVirtualLightCollection(lights);
    EXPECT_EQ(inst->getLightCollectionPtr(), lights.get());
    EXPECT_EQ(inst->getVirtualLightCollection().get(), lights.get());
    inst->setLightCollection(Ref<ILightCollection>(new ForeignLights));
    EXPECT_EQ(inst->getLightCollectionPtr(), nullptr);
    EXPECT_EQ(inst->getVirtualLightCollectionPtr(), lights.get());

    inst->setTransformer(Translation(1, 2, 3));
    EXPECT_TRUE(inst->getTransformer());
    // Set after the first transformer, so that a changed stamp can come only from the foreign one.
    inst->setTimeStamp(kSentinel);
    inst->setTransformer(Ref<ITransformer>(new ForeignTransformer));
    EXPECT_FALSE(inst->getTransformer());
    EXPECT_NE(inst->getTimeStamp(), kSentinel);
    // The refused transformer also resets the node to identity; the translation (1, 2, 3) must not
    // linger.
    EXPECT_EQ(inst->getRenderTree()->getMatrix(), gml::Matrix4f::Identity());
}

TEST_F(InstanceFixture, ChangeTestsCompareTheRelevantStamps) {
    Ref<TriangleMesh> mesh = kit.unitSquare();
    Ref<GeometryInst> inst = kit.instance(mesh);
    Ref<GeometryGroupInst> group = Group();
    group->addChild(inst);
    // The instance's stamp of 10 is below both limits, so a positive answer for 15 must come from
    // the mesh's 20, while 20 is still older than 25.
    inst->setTimeStamp(10);
    mesh->setTimeStamp(20);
    const unsigned long s15 = 15, s25 = 25;
    EXPECT_TRUE(inst->hasGeometryChanged(s15));
    EXPECT_FALSE(inst->hasGeometryChanged(s25));
    EXPECT_TRUE(group->hasGeometryChanged(s15));  // through the child
    EXPECT_FALSE(group->hasGeometryChanged(s25));
    Ref<ConstTransformer> move = Translation(1, 0, 0);
    group->setTransformer(move);
    // 30 is newer than 25, so the group's transformer alone reports a change although the mesh at
    // 20 does not.
    move->setTimeStamp(30);
    EXPECT_TRUE(group->hasGeometryChanged(s25));
    // With the transformer back at 0 the newest stamp that matters is the mesh's 20, so the answer
    // for 25 is no despite the group's 1000.
    group->setTimeStamp(1000);  // the group's own stamp is not consulted
    move->setTimeStamp(0);
    EXPECT_FALSE(group->hasGeometryChanged(s25));
}

TEST_F(InstanceFixture, AGroupIsLoadedBeforeItsLoaderRuns) {
    Ref<GeometryGroupInst> group = Group();
    Ref<RecordingLoader> loader(new RecordingLoader);
    loader->mpChild = kit.instance(kit.unitSquare());
    group->setLoader(loader);
    group->getRenderTree()->getBoundingBox();  // update loads the group
    EXPECT_EQ(loader->mnLoads, 1);
    EXPECT_TRUE(loader->mbLoadedDuringCall);
    EXPECT_EQ(group->getNumberOfChildren(), 1);
    EXPECT_EQ(group->getRenderTree()->getElementCount(), 2);
    // The group is already loaded, so the loader is not asked a second time.
    group->load();
    EXPECT_EQ(loader->mnLoads, 1);
    group->unload();
    EXPECT_EQ(loader->mnUnloads, 1);
    EXPECT_FALSE(group->isLoaded());
    EXPECT_EQ(group->getNumberOfChildren(), 1);  // clearing children does nothing
    EXPECT_EQ(quorlog.text().find("FAILED"), std::string::npos);
    // On an unloaded group the removal logs a failed check, but the child is still taken out.
    group->removeChild(loader->mpChild);
    EXPECT_NE(quorlog.text().find("[ isLoaded() ]"), std::string::npos);
    EXPECT_EQ(group->getNumberOfChildren(), 0);
}

TEST_F(InstanceFixture, AnUnloadedGroupWithoutLoaderIsReported) {
    Ref<GeometryGroupInst> group = Group();
    // A new group starts out not loaded, so unloading it fails the check; this has to come before
    // addChild, which sets the flag even without a loader.
    group->unload();
    EXPECT_NE(quorlog.text().find("[ mbLoaded ]"), std::string::npos);
    EXPECT_FALSE(group->isLoaded());
    group->addChild(Bare());
    EXPECT_TRUE(group->isLoaded());
    group->unload();  // without a loader the flag stays
    EXPECT_TRUE(group->isLoaded());
}

TEST_F(InstanceFixture, TheBoxOfAnInstanceIsItsOwnOccurrences) {
    Ref<GeometryInst> inst = kit.instance(kit.unitSquare(), Translation(2, 3, 4));
    float v[6];
    // The outputs are the minimum x, y, z followed by the maximum x, y, z. The square spans 0 to 1
    // in x and y at z = 0, so moving it by (2, 3, 4) gives (2, 3, 4) to (3, 4, 4).
    inst->getBoundingBox(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    const float want[6] = {2, 3, 4, 3, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(v[i], want[i]) << i;
}

TEST(QuorGeometryInstFactory, TheContextMakesInstancesAndGroups) {
    quor_test::CountingAllocator allocator;
    // Declared after the allocator, so it is undone before the allocator itself is destroyed.
    quor_test::ScopedGlobalAllocator scope(&allocator);
    {
        Ref<IContext> context = CreateContext(&allocator);
        Ref<IGeometryInst> inst = context->createGeometryInst();
        Ref<IGeometryGroupInst> group = context->createGeometryGroupInst();
        ASSERT_TRUE(inst);
        ASSERT_TRUE(group);
        EXPECT_EQ(inst->getReferenceCount(), 1u);
        group->addChild(inst);
        // The group holds a reference of its own, next to the one in inst.
        EXPECT_EQ(inst->getReferenceCount(), 2u);
    }
    // Checked after the inner block, once the context, the group and the instance have released
    // their references.
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Building a small scene with each allocation refused in turn never crashes, never leaks, and
// leaves a tree whose counts agree with its graph.
TEST(QuorGeometryInstMemory, FailingEachAllocationOfASceneInTurnNeverCrashes) {
    // Made before the counting allocator is installed, so nothing they allocate enters its counts.
    quor_test::PlainPreShaders preShaders;
    LogCapture quorlog;
    quor_test::CountingAllocator allocator;
    quor_test::ScopedGlobalAllocator scope(&allocator);
    // Returns the element count of the tree, -1 if an object it needs could not be made, or -2 if
    // the tree holds more elements than the graph accounts for.
    const auto build = [](SceneKit& kit) {
        Ref<GeometryGroupInst> top(new GeometryGroupInst), shared(new GeometryGroupInst);
        if (!top || !shared) return -1;
        Ref<GeometryInst> a = kit.instance(kit.unitSquare());
        if (!a) return -1;
        // Adding a twice here and shared twice to top forces subtree copies, so their allocations
        // get refused in turn as well. A full build has 2 * 2 squares, or 8 triangles.
        shared->addChild(a);
        shared->addChild(a);
        top->addChild(shared);
        top->addChild(shared);
        if (top->getRenderTree() == nullptr) return -1;
        const int count = top->getRenderTree()->getElementCount();
        // Every child the graph lists is under the node, with two triangles per square.
        int expected = 0;
        // Uses the child lists as they ended up, since a refused allocation may have kept a child
        // out. The cast holds because top is given nothing but groups.
        for (int i = 0; i < top->getNumberOfChildren(); ++i)
            expected +=
                2 * static_cast<GeometryGroupInst*>(top->getChild(i))->getNumberOfChildren();
        // A smaller count is accepted, since an occurrence may lack its node when memory ran out.
        return count <= expected ? count : -2;
    };
    int needed = 0;
    {
        SceneKit kit;
        // Taken after the kit is built, so needed covers the allocations of build alone.
        const int before = allocator.allocations();
        EXPECT_EQ(build(kit), 8);
        needed = allocator.allocations() - before;
    }
    for (int n = 1; n <= needed; ++n) {
        {
            SceneKit kit;
            allocator.failAllocation(n);
            EXPECT_NE(build(kit), -2) << "failing allocation " << n;
            // Cleared inside the block, so that no pending refusal reaches the kit's destruction
            // or the next round.
            allocator.failAllocation(0);
        }
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "failing allocation " << n;
    }
}

}  // namespace
