/*
 * Checks the three ways of going through display list nodes: the KivStack container, the
 * level-by-level walk and the bone drawer iterator. WalkOrder and BonePairs turn a traversal into
 * a vector, so each test compares a whole sequence at once. The walk goes breadth first and stays
 * inside the start's subtree. The iterator goes depth first and continues with the start's
 * following siblings.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/source/KivStack.h"
#include "scene/source/KivBoneDrawerIterator.h"
#include "scene/source/KivDisplayListWalk.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

std::vector<KivDisplayListNode*> WalkOrder(const KivDisplayListNode* start) {
    std::vector<KivDisplayListNode*> order;
    // The visitor's return value steers the walk: true goes on, false ends it.
    KivWalkDisplayList(start, [&](KivDisplayListNode& node) {
        order.push_back(&node);
        return true;
    });
    return order;
}

using Pair = std::pair<KivDisplayListNode*, KivDisplayListNode*>;  // from, to

// First must be called before IsDone or the getters are used. The from node of a pair may be null,
// so callers that draw a line have to check it.
std::vector<Pair> BonePairs(const KivDisplayListNode* start) {
    std::vector<Pair> pairs;
    KivBoneDrawerIterator it(start);
    for (it.First(); !it.IsDone(); it.Next())
        pairs.emplace_back(it.GetDrawFromNode(), it.GetDrawToNode());
    return pairs;
}

}  // namespace

TEST(KivStack, PushFrontGivesStackWithFalseAndQueueWithTrue) {
    KivDisplayListNode a, b, c;
    // The constructor flag picks the order: false pops the newest element first, true the oldest.
    for (bool fifo : {false, true}) {
        KivStack stack(fifo);
        EXPECT_TRUE(stack.IsEmpty());
        // An empty container answers Pop and GetTop with null, so it can be asked without checking
        // IsEmpty first.
        EXPECT_EQ(stack.Pop(), nullptr);
        EXPECT_EQ(stack.GetTop(), nullptr);
        stack.Push(&a);
        stack.Push(&b);
        stack.Push(&c);
        EXPECT_EQ(stack.GetTop(), fifo ? &a : &c);
        std::vector<KivDisplayListNode*> popped;
        while (!stack.IsEmpty())
            popped.push_back(stack.Pop());
        const std::vector<KivDisplayListNode*> expected =
            fifo ? std::vector<KivDisplayListNode*>{&a, &b, &c}
                 : std::vector<KivDisplayListNode*>{&c, &b, &a};
        EXPECT_EQ(popped, expected) << "fifo " << fifo;
    }
}

TEST(KivStack, GetTopLeavesEveryElement) {
    KivDisplayListNode a, b, c;
    KivStack queue(true);
    queue.Push(&a);
    queue.Push(&b);
    queue.Push(&c);
    EXPECT_EQ(queue.GetTop(), &a);
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(queue.Pop(), &b);
    EXPECT_EQ(queue.Pop(), &c);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(KivDisplayListWalk, VisitsLevelByLevelInSiblingOrder) {
    DisplayListBuilder host;
    KivDisplayListNode* root = host.Root();
    KivDisplayListNode* c1 = host.AddGroup(root);
    KivDisplayListNode* c2 = host.AddGroup(root);
    KivDisplayListNode* g11 = host.AddGroup(c1);
    KivDisplayListNode* g12 = host.AddGroup(c1);
    KivDisplayListNode* g21 = host.AddGroup(c2);
    KivDisplayListNode* g22 = host.AddGroup(c2);
    KivDisplayListNode* g111 = host.AddGroup(g11);
    // g111 comes last although it belongs to the first child, because the whole level of g11 to
    // g22 is finished before it.
    EXPECT_EQ(WalkOrder(root),
              (std::vector<KivDisplayListNode*>{root, c1, c2, g11, g12, g21, g22, g111}));
    // An inner start covers its own subtree only, never its siblings.
    EXPECT_EQ(WalkOrder(c1), (std::vector<KivDisplayListNode*>{c1, g11, g12, g111}));
    EXPECT_TRUE(WalkOrder(nullptr).empty());
}

TEST(KivDisplayListWalk, StopsWhenVisitAsksAndPassesOverEmptyPlacements) {
    DisplayListBuilder host;
    KivDisplayListNode* empty = host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr);
    KivDisplayListNode* unlit = host.AddNode(host.Root(), KivNodeKind::Light, nullptr);
    KivDisplayListNode* placed = host.AddMesh(host.Root(), host.NewMesh(1));
    EXPECT_EQ(KivMeshOfNode(*empty), nullptr);
    EXPECT_EQ(KivLightOfNode(*unlit), nullptr);
    EXPECT_EQ(KivMeshOfNode(*placed), placed->mesh);
    // Asking for the light of a node that places a mesh gives null, so the helpers can be tried on
    // any kind of node.
    EXPECT_EQ(KivLightOfNode(*placed), nullptr);

    int visited = 0;
    const bool finished = KivWalkDisplayList(host.Root(), [&](const KivDisplayListNode& node) {
        ++visited;
        return &node != empty;
    });
    EXPECT_FALSE(finished);
    // The root and the first child were visited. Nodes without a mesh are still handed to the
    // visitor, and the one that asks to stop is the last.
    EXPECT_EQ(visited, 2);
}

TEST(KivBoneDrawerIterator, ReportsParentChildPairsInPreOrder) {
    DisplayListBuilder host;
    KivDisplayListNode* s = host.AddGroup(host.Root());
    KivDisplayListNode* a = host.AddGroup(s);
    KivDisplayListNode* b = host.AddGroup(s);
    KivDisplayListNode* c = host.AddGroup(a);
    // The start is paired with itself. After that a subtree is completed before the next sibling,
    // so {a, c} precedes {s, b}, where a level-by-level order would have them the other way round.
    EXPECT_EQ(BonePairs(s), (std::vector<Pair>{{s, s}, {s, a}, {a, c}, {s, b}}));
}

TEST(KivBoneDrawerIterator, GoesOnToTheStartsFollowingSiblings) {
    DisplayListBuilder host;
    KivDisplayListNode* s = host.AddGroup(host.Root());
    EXPECT_EQ(BonePairs(s), (std::vector<Pair>{{s, s}}));
    KivDisplayListNode* t = host.AddGroup(host.Root());
    KivDisplayListNode* u = host.AddGroup(t);
    // The sibling t has a parent, the root, but is reported with a null from node because that
    // parent lies outside the traversal. Its child u is paired normally.
    EXPECT_EQ(BonePairs(s), (std::vector<Pair>{{s, s}, {nullptr, t}, {t, u}}));
}

TEST(KivBoneDrawerIterator, NullStartGivesNoPair) {
    KivBoneDrawerIterator it(nullptr);
    it.First();
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(it.getData(), nullptr);
}

TEST(KivBoneDrawerIterator, OnceRightSkipsTheCurrentSubtree) {
    DisplayListBuilder host;
    KivDisplayListNode* s = host.AddGroup(host.Root());
    KivDisplayListNode* a = host.AddGroup(s);
    host.AddGroup(a);
    KivDisplayListNode* b = host.AddGroup(s);
    KivBoneDrawerIterator it(s);
    it.First();
    // First stands on the pair {s, s}; this step moves to {s, a}.
    it.Next();
    ASSERT_EQ(it.GetDrawToNode(), a);
    // Next would have gone down to the child of a. OnceRight passes over it to the sibling b and
    // keeps s as the from node.
    EXPECT_EQ(it.OnceRight(nullptr), b);
    EXPECT_EQ(it.GetDrawFromNode(), s);
    // b has no following sibling and neither does s, so the iteration is finished.
    EXPECT_EQ(it.OnceRight(nullptr), nullptr);
    EXPECT_TRUE(it.IsDone());
}
