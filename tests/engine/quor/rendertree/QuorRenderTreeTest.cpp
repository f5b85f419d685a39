/*
 * Builds small scenes of instances and nested groups, asks the group's render tree for a box, a
 * count or a mesh, and compares the answer with numbers worked out by hand. The tree is evaluated
 * on demand: asking for a box realises the transformed meshes below the node, and a later change
 * to a transformer or a child list shows at the next request. Several tests therefore ask for the
 * box first and only then look at meshes, shaders or lights. Expected failures are read from the
 * two captured logs, so a refused call has to leave its message as well as its result.
 */
#include "engine/quor/src/rendertree/QuorRenderTree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "engine/quor/src/transformers/QuorQuantumTransformer.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorGlobalLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace {

using namespace Quor;
using quor_test::GlobalLogCapture;
using quor_test::LogCapture;
using quor_test::SceneKit;
using quor_test::Translation;

// The test framework constructs a new fixture for each test, so shaders, scene and captured text
// do not carry over from one test to the next. The members are built in the order declared and
// destroyed in reverse: the pre-shaders exist before the kit and outlive it, and both captures
// start only after the kit is built.
struct RenderTreeFixture : ::testing::Test {
    quor_test::PlainPreShaders preShaders;
    SceneKit kit;
    LogCapture quorlog;
    GlobalLogCapture log;

    static Ref<GeometryGroupInst> Group() { return Ref<GeometryGroupInst>(new GeometryGroupInst); }
};

// Only x, y and z are compared; the fourth component of the expected corners is there to complete
// the float4 and has no effect on the result.
void ExpectBox(const BBox& box, const float4& min, const float4& max, float tolerance = 1e-5f) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.mvMin[axis], min[axis], tolerance) << "min " << axis;
        EXPECT_NEAR(box.mvMax[axis], max[axis], tolerance) << "max " << axis;
    }
}

// With nothing below it the node's box must stay empty, also after the element count has been
// asked for, and the mesh tree is null. The log must hold the failed isLeaf() condition, so a
// group node is not treated as a leaf merely because it has no children.
TEST_F(RenderTreeFixture, AGroupWithoutChildrenStaysEmpty) {
    Ref<GeometryGroupInst> group = Group();
    RenderTree* node = group->getRenderTree();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->getBoundingBox().isEmpty());
    EXPECT_EQ(node->getElementCount(), 0);
    EXPECT_TRUE(node->getBoundingBox().isEmpty());
    EXPECT_EQ(node->getTriMeshTree(), nullptr);
    EXPECT_NE(quorlog.text().find("[ isLeaf() ]"), std::string::npos);
}

// The bare instance adds neither triangles nor extent: the count of 2 and the box from (0, 0, 0)
// to (1, 1, 0) are those of the unit square beside it. Its node still exists and can be queried,
// but it does not report itself as a leaf, so code that walks the tree cannot expect a mesh there.
TEST_F(RenderTreeFixture, AnInstanceWithoutGeometryIsAnEmptyLeafOfNoTriangles) {
    Ref<GeometryInst> bare(new GeometryInst);
    Ref<GeometryGroupInst> group = Group();
    group->addChild(bare);
    group->addChild(kit.instance(kit.unitSquare()));
    RenderTree* node = group->getRenderTree();
    EXPECT_EQ(node->getElementCount(), 2);
    ExpectBox(node->getBoundingBox(), float4(0, 0, 0, 1), float4(1, 1, 0, 1));
    EXPECT_NE(log.text().find("Unsupported Geometry Type"), std::string::npos);
    EXPECT_TRUE(bare->getRenderTree()->getBoundingBox().isEmpty());
    EXPECT_EQ(bare->getRenderTree()->getElementCount(), 0);
    EXPECT_FALSE(bare->getRenderTree()->isLeaf());
}

// Nested translations compose, and an instance used twice in one group occurs twice, each
// occurrence with its own matrix and its own transformed mesh.
TEST_F(RenderTreeFixture, EveryOccurrenceHasItsOwnMatrixBoxAndMesh) {
    Ref<GeometryInst> square = kit.instance(kit.unitSquare(), Translation(1, 0, 0));
    Ref<GeometryGroupInst> inner = Group();
    inner->setTransformer(Translation(0, 10, 0));
    inner->addChild(square);
    inner->addChild(square);
    Ref<GeometryGroupInst> outer = Group();
    outer->setTransformer(Translation(0, 0, 5));
    outer->addChild(inner);

    // Each level shifts along a different axis, so a level left out or applied twice shows in its
    // own coordinate. The square's 0..1 becomes 1..2 in x, 10..11 in y and 5 in z, and the count
    // is two triangles for each of two occurrences.
    RenderTree* root = outer->getRenderTree();
    EXPECT_EQ(root->getElementCount(), 4);
    ExpectBox(root->getBoundingBox(), float4(1, 10, 5, 1), float4(2, 11, 5, 1));
    RenderTree* innerNode = root->getChild(0);
    ASSERT_EQ(innerNode, inner->getRenderTree());
    ASSERT_EQ(innerNode->getNumberOfChildren(), 2);
    RenderTree* first = innerNode->getChild(0);
    RenderTree* second = innerNode->getChild(1);
    // The instance's own node serves as its first occurrence; the second is a separate node that
    // refers back to the same instance. Asking the instance for its render tree therefore reaches
    // only one of the places where it is used.
    EXPECT_EQ(first, square->getRenderTree());
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isInstanceOf(square.get()));
    EXPECT_EQ(first->getMatrix().col[3], float4(1, 10, 5, 1));
    EXPECT_EQ(second->getMatrix(), first->getMatrix());
    EXPECT_NE(first->getTransformedGeometry(), second->getTransformedGeometry());
    ASSERT_NE(first->getTriMeshTree(), nullptr);
    EXPECT_EQ(first->getTriMeshTree()->getElementCount(), 2);
}

// Moving a child empties the boxes of its ancestors too, so the root's box follows it.
TEST_F(RenderTreeFixture, MovingADeepChildUpdatesEveryAncestorsBox) {
    Ref<ConstTransformer> placement = Translation(0, 0, 0);
    Ref<GeometryInst> square = kit.instance(kit.unitSquare(), placement);
    Ref<GeometryGroupInst> middle = Group();
    middle->addChild(square);
    Ref<GeometryGroupInst> top = Group();
    top->addChild(middle);
    top->addChild(kit.instance(kit.unitSquare()));
    RenderTree* root = top->getRenderTree();
    ExpectBox(root->getBoundingBox(), float4(0, 0, 0, 1), float4(1, 1, 0, 1));

    placement->translate(3, 0, 2);
    square->setTransformer(placement);  // the instance re-reads its transformer
    // The moved square spans 3..4 in x at z = 2 and the fixed one 0..1 at z = 0, so the union
    // grows to 0..4 and 0..2. The root keeps its node pointer; only its box is worked out again.
    ExpectBox(root->getBoundingBox(), float4(0, 0, 0, 1), float4(4, 1, 2, 1));
    EXPECT_EQ(root->getElementCount(), 4);

    // So does adding a child below an already computed node.
    middle->addChild(kit.instance(kit.unitSquare(), Translation(-5, 0, 0)));
    // The new square covers -5..-4 in x at z = 0, so only the lower x bound moves, and two more
    // triangles raise the count from 4 to 6.
    ExpectBox(root->getBoundingBox(), float4(-5, 0, 0, 1), float4(4, 1, 2, 1));
    EXPECT_EQ(root->getElementCount(), 6);
}

TEST_F(RenderTreeFixture, MovingAGroupMakesNewMeshesForEveryOccurrenceBelowIt) {
    Ref<GeometryInst> square = kit.instance(kit.unitSquare());
    Ref<GeometryGroupInst> group = Group();
    group->addChild(square);
    group->addChild(square);
    RenderTree* node = group->getRenderTree();
    // Asking for the box realises the meshes; without this the pointers taken next would not be
    // those of finished meshes.
    node->getBoundingBox();
    const TransformedGeometry* before[2] = {node->getChild(0)->getTransformedGeometry(),
                                            node->getChild(1)->getTransformedGeometry()};
    group->setTransformer(Translation(0, 0, 7));
    EXPECT_EQ(node->getChild(0)->getTransformedGeometry(), before[0]);  // nothing made yet
    ExpectBox(node->getBoundingBox(), float4(0, 0, 7, 1), float4(1, 1, 7, 1));
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(node->getChild(i)->getTransformedGeometry(), before[i]);
}

// For an animated transformer the node takes over its parent's matrix unchanged, so the square is
// boxed as if it had no transformer of its own: 0..1 in x moves to 2..3 by the group's shift
// alone.
TEST_F(RenderTreeFixture, AnAnimatedTransformerLeavesTheParentsMatrix) {
    Ref<GeometryInst> square = kit.instance(kit.unitSquare());
    square->setTransformer(Ref<QuantumTransformer>(new QuantumTransformer));
    Ref<GeometryGroupInst> group = Group();
    group->setTransformer(Translation(2, 0, 0));
    group->addChild(square);
    EXPECT_EQ(square->getRenderTree()->getMatrix(), group->getRenderTree()->getMatrix());
    ExpectBox(group->getRenderTree()->getBoundingBox(), float4(2, 0, 0, 1), float4(3, 1, 0, 1));
}

// A mirror through the parent: the composition maps the child's matrix like a point and three
// directions, so a reflected, rotated and shifted square lands where the closed form says.
TEST_F(RenderTreeFixture, ParentMatricesApplyAfterTheChilds) {
    // The rotation acts on a point before the shift, although it is called after it. Corner (1, 0,
    // 0) turns to (0, 1, 0), shifts to (1, 3, 3) and is mirrored to (-1, 3, 3); applying the
    // mirror before the child's matrix would leave x at 1.
    Ref<ConstTransformer> local(new ConstTransformer);
    local->translate(1, 2, 3);
    local->rotate(90, 0, 0, 1);  // (x, y) → (−y, x), then shifted
    Ref<ConstTransformer> mirror(new ConstTransformer);
    mirror->scale(-1, 1, 1);
    Ref<GeometryInst> square = kit.instance(kit.unitSquare(), local);
    Ref<GeometryGroupInst> group = Group();
    group->setTransformer(mirror);
    group->addChild(square);
    // Corners (0..1, 0..1, 0) → (1 − y, 2 + x, 3) → mirrored x: (y − 1, 2 + x, 3).
    ExpectBox(group->getRenderTree()->getBoundingBox(), float4(-1, 2, 3, 1), float4(0, 3, 3, 1));
}

TEST_F(RenderTreeFixture, TheLightSourceQueryAsksEveryChild) {
    Ref<GeometryGroupInst> group = Group();
    quor_test::SceneShader* shaders[3];
    for (auto*& shader : shaders) {
        SceneKit& own = kit;
        Ref<GeometryInst> inst = own.instance(kit.unitSquare());
        Ref<quor_test::SceneShader> s(new quor_test::SceneShader);
        inst->setShader(s);
        shader = s.get();
        group->addChild(inst);
    }
    group->getRenderTree()->getBoundingBox();
    shaders[0]->setLightSource(true);
    // Realising the scene may already have queried the shaders, so the counters are cleared to
    // count the next query alone.
    for (auto* s : shaders)
        s->mnChangeQueries = 0;
    EXPECT_TRUE(group->getShaderIsLightSourceChanged());
    // Only the first shader has changed, so a loop that stopped at the first yes would leave the
    // other two at zero. All must be asked because the query also clears the change, as the second
    // call below shows by answering no.
    for (auto* s : shaders)
        EXPECT_EQ(s->mnChangeQueries, 1);
    EXPECT_FALSE(group->getShaderIsLightSourceChanged());
}

// Parent and child links are walked recursively, so a cycle would never end. A link is refused
// when the child is the node itself or one of its ancestors, and also when parent and child stand
// for the same instance; a refused call leaves parents and child counts as they were.
TEST_F(RenderTreeFixture, NodeLinksThatWouldCloseACycleAreRefused) {
    Ref<GeometryGroupInst> a = Group(), b = Group();
    Ref<RenderTree> top(new RenderTree(a.get()));
    Ref<RenderTree> middle(new RenderTree(b.get()));
    Ref<RenderTree> leaf(new RenderTree(nullptr));
    ASSERT_TRUE(top->addChild(middle));
    ASSERT_TRUE(middle->addChild(leaf));
    EXPECT_FALSE(top->addChild(top));
    EXPECT_FALSE(leaf->addChild(top));                                         // top is an ancestor
    EXPECT_FALSE(middle->addChild(Ref<RenderTree>(new RenderTree(b.get()))));  // same instance
    // The same rule holds when the link is made from the child's side.
    EXPECT_FALSE(top->setParent(leaf.get()));
    EXPECT_EQ(top->getParent(), nullptr);
    EXPECT_EQ(middle->getNumberOfChildren(), 1);
    EXPECT_NE(quorlog.text().find("[ pParent->mpBaseGeomInst != mpBaseGeomInst ]"),
              std::string::npos);
    EXPECT_TRUE(top->isInstanceOf(a.get()));
    EXPECT_TRUE(leaf->isInstanceOf(nullptr));
}

// Emissive triangles reach the mesh light once per occurrence, in each mesh's triangle order.
TEST_F(RenderTreeFixture, VirtualLightsReachEveryOccurrencesEmissiveTriangles) {
    class CountingLight : public MeshLight {
      public:
        // Records the triangle index and returns the position in the list as the light slot, so
        // the slots run on across meshes while the indices start again at 0 for each mesh.
        int addTriangle(int index, const float4*, const float4*, const float4*,
                        PreShader* preShader) override {
            EXPECT_NE(preShader, nullptr);
            mIndices.push_back(index);
            return static_cast<int>(mIndices.size()) - 1;
        }
        std::vector<int> mIndices;
    };
    Ref<GeometryInst> glowing = kit.instance(kit.unitSquare());
    Ref<quor_test::SceneShader> emitter(new quor_test::SceneShader);
    emitter->setLightSource(true);
    glowing->setShader(emitter);
    Ref<GeometryGroupInst> group = Group();
    group->addChild(glowing);
    group->addChild(glowing);
    group->addChild(kit.instance(kit.unitSquare()));  // the kit's shader does not emit
    // The meshes have to be realised before the lights are updated, since it is their triangles
    // that are handed to the light.
    group->getRenderTree()->getBoundingBox();
    Ref<CountingLight> light(new CountingLight);
    group->updateVirtualLights(light);
    EXPECT_EQ(light->mIndices, (std::vector<int>{0, 1, 0, 1}));
}

// Every triangle is counted on at least one side and at most on both; intervals beyond the
// scene count everything on the side they face.
TEST_F(RenderTreeFixture, ElementCountsCoverEveryTriangleOnceOrTwice) {
    // The seed is fixed, so the placements repeat from run to run. Each grid has 6 x 6 cells of
    // two triangles, which gives the 72 per instance checked below.
    Ref<GeometryGroupInst> group = Group();
    std::mt19937 random(77);
    std::uniform_real_distribution<float> where(-10, 10);
    for (int k = 0; k < 6; ++k)
        group->addChild(kit.instance(kit.bumpyGrid(6),
                                     Translation(where(random), where(random), where(random))));
    RenderTree* node = group->getRenderTree();
    const int n = node->getElementCount();
    ASSERT_EQ(n, 6 * 72);
    for (int axis = 0; axis < 3; ++axis) {
        for (float a : {-3.0f, 0.5f, 4.0f}) {
            for (float minWidth : {0.0f, 2.0f}) {
                int below = 0, above = 0;
                node->getElementCounts(axis, a, a + 1.5f, minWidth, &below, &above);
                // A sum below n would mean that a triangle was lost from both sides; one that
                // reaches into both sides is counted twice, so the sum may go up to 2n but no
                // further.
                EXPECT_GE(below + above, n) << axis << " " << a;
                EXPECT_LE(below + above, 2 * n) << axis << " " << a;
            }
        }
        int below = 0, above = 0;
        node->getElementCounts(axis, 100.0f, 101.0f, 0.0f, &below, &above);
        EXPECT_EQ(below, n);
        EXPECT_EQ(above, 0);
        // Both counters start at zero before the call, so the result is the same whether the call
        // sets them or adds to them.
        below = above = 0;
        node->getElementCounts(axis, -101.0f, -100.0f, 0.0f, &below, &above);
        EXPECT_EQ(below, 0);
        EXPECT_EQ(above, n);
    }
}

}  // namespace
