#include "engine/quor/src/rayquerystructs/QuorPackedTriangleTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/primitive/QuorTriangle.h"

namespace Quor {

namespace {

using BinaryNode = ITreeNode<ITreeLeaf>;
using Tree = PackedTriangleTree;

constexpr int kNodeWidth = Tree::kNodeWidth;
constexpr int kPackWidth = Tree::kPackWidth;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Clipped boxes are rounded to the nearest float; this many of their magnitude covers that.
constexpr float kBoxWidening = 1.0f / (1 << 19);
constexpr std::size_t kCacheLine = 64;
// The most entries a merged leaf takes, and what a level of the binary tree costs a walk in
// pack tests: one eight-wide node stands for about three levels and costs about one pack.
constexpr int kMergedLeafEntries = 8 * kPackWidth;
constexpr float kBinaryStepCost = 0.35f;

float HalfArea(const BinaryNode& node) {
    const float dx = node.mfBounds[3] - node.mfBounds[0];
    const float dy = node.mfBounds[4] - node.mfBounds[1];
    const float dz = node.mfBounds[5] - node.mfBounds[2];
    return dx * dy + dx * dz + dy * dz;
}

uint32_t PackCount(int entries) {
    return static_cast<uint32_t>((std::max(entries, 0) + kPackWidth - 1) / kPackWidth);
}

struct Plan {
    float cost;
    int entries;  // duplicates included
};

// Marks the subtrees that become one leaf, bottom up; the walk cost of the subtree.
Plan PlanMerges(BinaryNode& node) {
    if (node.isLeaf()) return Plan{static_cast<float>(PackCount(node.mnCount)), node.mnCount};
    node.mbMergeIntoLeaf = false;
    const Plan lower = PlanMerges(node.children()[0]);
    const Plan upper = PlanMerges(node.children()[1]);
    const float area = HalfArea(node);
    auto chance = [area](const BinaryNode& child) {
        const float ratio = HalfArea(child) / area;
        return ratio >= 0.0f && ratio <= 1.0f ? ratio : 1.0f;
    };
    const float walked = kBinaryStepCost + chance(node.children()[0]) * lower.cost +
                         chance(node.children()[1]) * upper.cost;
    const int entries = lower.entries + upper.entries;
    if (entries <= kMergedLeafEntries) {
        const float tested = static_cast<float>(PackCount(entries));
        if (tested <= walked) {
            node.mbMergeIntoLeaf = true;
            return Plan{tested, entries};
        }
    }
    return Plan{walked, entries};
}

// The triangles of the subtree's leaves, each once, ordered by flag key; 0 and nothing kept
// when there are more than kMergedLeafEntries entries.
int GatherSmallSubtree(const BinaryNode& node, Triangle* out[kMergedLeafEntries]) {
    constexpr int kPending = 64;
    const BinaryNode* pending[kPending];
    int top = 0, count = 0, entries = 0;
    pending[top++] = &node;
    while (top > 0) {
        const BinaryNode* n = pending[--top];
        if (!n->isLeaf()) {
            if (top + 2 > kPending) return 0;
            pending[top++] = n->children() + 1;
            pending[top++] = n->children();
            continue;
        }
        entries += n->mnCount;
        if (entries > kMergedLeafEntries) return 0;
        for (int e = 0; e < n->mnCount; ++e) {
            Triangle* triangle = n->mpEntries[e].mpTriangle;
            if (std::find(out, out + count, triangle) == out + count) out[count++] = triangle;
        }
    }
    std::stable_sort(out, out + count, [](const Triangle* a, const Triangle* b) {
        return (a->flags & kTriangleLeafOrderBits) < (b->flags & kTriangleLeafOrderBits);
    });
    return count;
}

// What one child slot of a packed node stands for: a binary subtree, or the leaf it merges into.
struct Slot {
    const BinaryNode* node = nullptr;
    Triangle* merged[kMergedLeafEntries];
    int mergedCount = 0;

    bool isLeaf() const { return mergedCount > 0 || node->isLeaf(); }
    int entries() const { return mergedCount > 0 ? mergedCount : node->mnCount; }
    Triangle* entry(int i) const {
        return mergedCount > 0 ? merged[i] : node->mpEntries[i].mpTriangle;
    }
};

Slot MakeSlot(const BinaryNode* node) {
    Slot slot;
    slot.node = node;
    if (!node->isLeaf() && node->mbMergeIntoLeaf)
        slot.mergedCount = GatherSmallSubtree(*node, slot.merged);
    return slot;
}

// The up to eight descendants that one packed node holds in place of a binary inner node: its
// two children, then, while there is room, the inner one of largest area opened into its two.
int CollapseChildren(const BinaryNode& node, Slot slots[kNodeWidth]) {
    int count = 2;
    slots[0] = MakeSlot(node.children());
    slots[1] = MakeSlot(node.children() + 1);
    while (count < kNodeWidth) {
        int widest = -1;
        float widestArea = -1.0f;
        for (int s = 0; s < count; ++s) {
            if (slots[s].isLeaf()) continue;
            const float area = HalfArea(*slots[s].node);
            if (widest < 0 || area > widestArea) {
                widest = s;
                widestArea = area;
            }
        }
        if (widest < 0) break;
        const BinaryNode* opened = slots[widest].node;
        slots[widest] = MakeSlot(opened->children());
        slots[count++] = MakeSlot(opened->children() + 1);
    }
    return count;
}

struct Counts {
    int64_t nodes = 0;
    int64_t packs = 0;
};

void Count(const Slot& slot, Counts& counts) {
    if (slot.isLeaf()) {
        counts.packs += PackCount(slot.entries());
        return;
    }
    ++counts.nodes;
    Slot slots[kNodeWidth];
    const int used = CollapseChildren(*slot.node, slots);
    for (int s = 0; s < used; ++s)
        Count(slots[s], counts);
}

uint32_t LaneWord(const Triangle& triangle) {
    const uint32_t axis = triangle.k >= 0 && triangle.k <= 2 ? static_cast<uint32_t>(triangle.k)
                                                             : Tree::kLaneBadAxis;
    const uint32_t flags = (triangle.flags & 0xFFu) << Tree::kLaneFlagShift;
    return axis | flags | (triangle.sign < 0.0f ? Tree::kLaneNegativeNormal : 0u);
}

class Packer {
  public:
    Packer(Tree::Node* nodes, Tree::TrianglePack* packs, Triangle** triangles)
        : mpNodes(nodes), mpPacks(packs), mpTriangles(triangles) {}

    Tree::Ref packRoot(const Slot& root) {
        if (root.isLeaf()) return packLeaf(root);
        const int32_t index = mnNodes++;
        packNode(root, index);
        return Tree::Ref{index, 0};
    }

  private:
    // The node's inner children take consecutive places, so that siblings share prefetches;
    // their subtrees follow.
    void packNode(const Slot& slot, int32_t index) {
        Slot slots[kNodeWidth];
        const int used = CollapseChildren(*slot.node, slots);
        Tree::Ref refs[kNodeWidth];
        for (int s = 0; s < used; ++s)
            refs[s] = slots[s].isLeaf() ? packLeaf(slots[s]) : Tree::Ref{mnNodes++, 0};

        Tree::Node& out = mpNodes[index];
        for (int s = 0; s < kNodeWidth; ++s) {
            out.mnChild[s] = refs[s].child;
            out.mnPackCount[s] = refs[s].packs;
            for (int a = 0; a < 3; ++a) {
                float lo = kInfinity, hi = -kInfinity;
                if (!refs[s].isEmpty()) {
                    lo = slots[s].node->mfBounds[a];
                    hi = slots[s].node->mfBounds[3 + a];
                    const float margin = std::max(std::fabs(lo), std::fabs(hi)) * kBoxWidening;
                    lo -= margin;
                    hi += margin;
                }
                out.mvBounds[2 * a][s] = lo;
                out.mvBounds[2 * a + 1][s] = hi;
            }
        }
        for (int s = 0; s < used; ++s)
            if (!slots[s].isLeaf()) packNode(slots[s], refs[s].child);
    }

    Tree::Ref packLeaf(const Slot& slot) {
        const int count = slot.entries();
        if (count <= 0) return Tree::Ref{};
        const uint32_t packCount = PackCount(count);
        const int32_t first = mnPacks;
        mnPacks += static_cast<int32_t>(packCount);
        for (uint32_t p = 0; p < packCount; ++p) {
            Tree::TrianglePack& pack = mpPacks[first + p];
            Triangle** records = mpTriangles + kPackWidth * (first + p);
            for (int lane = 0; lane < kPackWidth; ++lane) {
                const int entry = static_cast<int>(p) * kPackWidth + lane;
                if (entry < count) {
                    fillLane(pack, lane, *slot.entry(entry));
                    records[lane] = slot.entry(entry);
                } else {
                    fillSpareLane(pack, lane);
                    records[lane] = nullptr;
                }
            }
        }
        return Tree::Ref{first, packCount};
    }

    static void fillLane(Tree::TrianglePack& pack, int lane, const Triangle& triangle) {
        pack.nu[lane] = triangle.nu;
        pack.nv[lane] = triangle.nv;
        pack.ak[lane] = triangle.ak;
        pack.au[lane] = triangle.au;
        pack.av[lane] = triangle.av;
        pack.beta0[lane] = triangle.beta0;
        pack.beta1[lane] = triangle.beta1;
        pack.gamma0[lane] = triangle.gamma0;
        pack.gamma1[lane] = triangle.gamma1;
        pack.det[lane] = triangle.det;
        pack.invDet[lane] = triangle.invDet;
        pack.lane[lane] = LaneWord(triangle);
    }

    // A lane no ray sees: hidden from ordinary rays, not flagged for kind-2 rays, and with a
    // distance that is not a number.
    static void fillSpareLane(Tree::TrianglePack& pack, int lane) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        pack.nu[lane] = pack.nv[lane] = 0.0f;
        pack.ak[lane] = pack.au[lane] = pack.av[lane] = nan;
        pack.beta0[lane] = pack.beta1[lane] = pack.gamma0[lane] = pack.gamma1[lane] = 0.0f;
        pack.det[lane] = -1.0f;
        pack.invDet[lane] = 0.0f;
        pack.lane[lane] = kTriangleHiddenFromOtherRays << Tree::kLaneFlagShift;
    }

    Tree::Node* mpNodes;
    Tree::TrianglePack* mpPacks;
    Triangle** mpTriangles;
    int32_t mnNodes = 0;
    int32_t mnPacks = 0;
};

}  // namespace

void PackedTriangleTree::clear() {
    GlobalReleaseAligned(mpNodes);
    GlobalReleaseAligned(mpPacks);
    GlobalReleaseAligned(mpTriangles);
    mpNodes = nullptr;
    mpPacks = nullptr;
    mpTriangles = nullptr;
    mnNodes = 0;
    mnPacks = 0;
    mRoot = Ref{};
}

bool PackedTriangleTree::build(ITreeNode<ITreeLeaf>* root) {
    clear();
    if (root == nullptr) return true;
    PlanMerges(*root);
    const Slot top = MakeSlot(root);
    Counts counts;
    Count(top, counts);
    if (counts.nodes > INT32_MAX || counts.packs > INT32_MAX / kPackWidth) return false;
    const auto nodes = static_cast<std::size_t>(counts.nodes);
    const auto packs = static_cast<std::size_t>(counts.packs);
    if (nodes > 0) {
        mpNodes = static_cast<Node*>(GlobalPlaceAligned(nodes * sizeof(Node), kCacheLine));
        if (mpNodes == nullptr) return false;
    }
    if (packs > 0) {
        mpPacks = static_cast<TrianglePack*>(
            GlobalPlaceAligned(packs * sizeof(TrianglePack), kCacheLine));
        mpTriangles =
            static_cast<Triangle**>(GlobalPlaceAligned(packs * kPackWidth * sizeof(Triangle*)));
        if (mpPacks == nullptr || mpTriangles == nullptr) {
            clear();
            return false;
        }
    }
    Packer packer(mpNodes, mpPacks, mpTriangles);
    mRoot = packer.packRoot(top);
    mnNodes = static_cast<int32_t>(counts.nodes);
    mnPacks = static_cast<int32_t>(counts.packs);
    return true;
}

}  // namespace Quor
