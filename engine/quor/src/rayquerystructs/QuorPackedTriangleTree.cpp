#include "engine/quor/src/rayquerystructs/QuorPackedTriangleTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/quor/src/Core/QuorGrowableArray.h"
#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/asset/QuorLargePages.h"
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
// The most entries a merged leaf takes, and what the walk pays, in the same unit, for a visit
// to a node and to a pack: both cost about one trip to memory; a node is read whole and its
// children ordered, a pack's lines come together. Found by measuring bounce rays.
constexpr int kMergedLeafEntries = 4 * kPackWidth;
constexpr float kNodeCost = 1.5f;
constexpr float kPackCost = 1.0f;
constexpr float kNoPlan = std::numeric_limits<float>::infinity();
// Every box counts as at least this share of the root's area, so that flat and empty boxes
// still cost something.
constexpr float kAreaFloor = 1e-6f;
// With a pool, the plan below this many binary levels and the packing below this many packed
// levels are spread over the workers, one subtree at a time: enough subtrees to even out the
// load, few enough that the levels above them cost nothing.
constexpr int kPlanFrontierDepth = 8;
constexpr int kPackFrontierDepth = 3;
static_assert(kPackFrontierDepth >= 1, "the root is packed on the calling thread");

enum PlanChoice : uint8_t {
    kPlanLeaf = 0,   // one leaf of every triangle below
    kPlanNode = 1,   // one node, its slots shared out below
    kPlanFewer = 2,  // what a budget of one slot less does
    kPlanSplit = 3,  // the slots shared between the two children (mnPlanSplit to the lower)
};

float HalfArea(const BinaryNode& node) {
    const float dx = node.mfBounds[3] - node.mfBounds[0];
    const float dy = node.mfBounds[4] - node.mfBounds[1];
    const float dz = node.mfBounds[5] - node.mfBounds[2];
    return dx * dy + dx * dz + dy * dz;
}

uint32_t PackCount(int entries) {
    return static_cast<uint32_t>((std::max(entries, 0) + kPackWidth - 1) / kPackWidth);
}

// Plans, bottom up, how the binary subtree becomes slots of wide nodes: for a budget of b
// slots (b = 1 … 8), the least cost Σ area(node) × kNodeCost + Σ area(leaf) × packs × kPackCost
// of giving it at most b slots of its parent, the area of a box standing for the chance that a
// ray enters it. Builder leaves are never split; subtrees of up to kMergedLeafEntries entries
// may become one leaf. The entry count of the subtree, duplicates included.
int PlanLeaf(BinaryNode& node, float areaFloor) {
    const float area = std::max(HalfArea(node), 0.0f) + areaFloor;
    const float cost = static_cast<float>(PackCount(node.mnCount)) * area * kPackCost;
    for (int b = 0; b < kNodeWidth; ++b) {
        node.mfPlanCost[b] = cost;
        node.mnPlanChoice[b] = kPlanLeaf;
    }
    return node.mnCount;
}

// The plan of an inner node whose children are planned, with their entry counts.
int PlanInner(BinaryNode& node, float areaFloor, int lowerEntries, int upperEntries) {
    const float area = std::max(HalfArea(node), 0.0f) + areaFloor;
    const BinaryNode& lower = node.children()[0];
    const BinaryNode& upper = node.children()[1];
    const int entries = lowerEntries + upperEntries;

    // Sharing b slots between the children; an empty child takes none.
    float shared[kNodeWidth + 1];
    for (int b = 2; b <= kNodeWidth; ++b) {
        float best = kNoPlan;
        int bestLower = 1;
        if (lowerEntries == 0 || upperEntries == 0) {
            bestLower = lowerEntries == 0 ? 0 : b;
            best = lowerEntries == 0 ? upper.mfPlanCost[b - 1] : lower.mfPlanCost[b - 1];
        } else {
            for (int k = 1; k < b; ++k) {
                const float cost = lower.mfPlanCost[k - 1] + upper.mfPlanCost[b - k - 1];
                if (cost < best) {
                    best = cost;
                    bestLower = k;
                }
            }
        }
        shared[b] = best;
        node.mnPlanSplit[b - 1] = static_cast<uint8_t>(bestLower);
    }

    const float asLeaf = entries <= kMergedLeafEntries
                             ? static_cast<float>(PackCount(entries)) * area * kPackCost
                             : kNoPlan;
    const float asNode = area * kNodeCost + shared[kNodeWidth];
    node.mfPlanCost[0] = std::min(asLeaf, asNode);
    node.mnPlanChoice[0] = asLeaf <= asNode ? kPlanLeaf : kPlanNode;
    for (int b = 2; b <= kNodeWidth; ++b) {
        const bool split = shared[b] < node.mfPlanCost[b - 2];
        node.mfPlanCost[b - 1] = split ? shared[b] : node.mfPlanCost[b - 2];
        node.mnPlanChoice[b - 1] = split ? kPlanSplit : kPlanFewer;
    }
    return entries;
}

int PlanPacking(BinaryNode& node, float areaFloor) {
    if (node.isLeaf()) return PlanLeaf(node, areaFloor);
    const int lowerEntries = PlanPacking(node.children()[0], areaFloor);
    const int upperEntries = PlanPacking(node.children()[1], areaFloor);
    return PlanInner(node, areaFloor, lowerEntries, upperEntries);
}

// The inner nodes kPlanFrontierDepth levels below the root, in pre-order: their subtrees are
// planned on the pool, the levels above them afterwards on the calling thread.
struct PlanFrontier {
    GrowableArray<BinaryNode*> nodes;
    GrowableArray<int> entries;
    int next = 0;
};

bool CollectPlanFrontier(BinaryNode& node, int depth, PlanFrontier& frontier) {
    if (node.isLeaf()) return true;
    if (depth == kPlanFrontierDepth) return frontier.nodes.append(&node);
    return CollectPlanFrontier(node.children()[0], depth + 1, frontier) &&
           CollectPlanFrontier(node.children()[1], depth + 1, frontier);
}

// PlanPacking above the frontier, whose subtrees are planned already.
int PlanAboveFrontier(BinaryNode& node, float areaFloor, int depth, PlanFrontier& frontier) {
    if (node.isLeaf()) return PlanLeaf(node, areaFloor);
    if (depth == kPlanFrontierDepth) return frontier.entries[frontier.next++];
    const int lowerEntries = PlanAboveFrontier(node.children()[0], areaFloor, depth + 1, frontier);
    const int upperEntries = PlanAboveFrontier(node.children()[1], areaFloor, depth + 1, frontier);
    return PlanInner(node, areaFloor, lowerEntries, upperEntries);
}

// The whole plan, the frontier's subtrees on the pool; false when memory runs out.
bool PlanTree(BinaryNode& root, float areaFloor, ThreadLoopGroup* pool) {
    if (pool == nullptr) {
        PlanPacking(root, areaFloor);
        return true;
    }
    PlanFrontier frontier;
    if (!CollectPlanFrontier(root, 0, frontier) || !frontier.entries.setSize(frontier.nodes.size()))
        return false;
    RunOnPool(pool, frontier.nodes.size(),
              [&](int f) { frontier.entries[f] = PlanPacking(*frontier.nodes[f], areaFloor); });
    PlanAboveFrontier(root, areaFloor, 0, frontier);
    return true;
}

// The triangles of the subtree's leaves, each once, ordered by flag key like a builder leaf.
int GatherSubtree(const BinaryNode& node, Triangle* out[kMergedLeafEntries]) {
    constexpr int kPending = 64;
    const BinaryNode* pending[kPending];
    int top = 0, count = 0;
    pending[top++] = &node;
    while (top > 0) {
        const BinaryNode* n = pending[--top];
        if (!n->isLeaf()) {
            if (top + 2 > kPending) break;
            pending[top++] = n->children() + 1;
            pending[top++] = n->children();
            continue;
        }
        for (int e = 0; e < n->mnCount && count < kMergedLeafEntries; ++e) {
            Triangle* triangle = n->mpEntries[e].mpTriangle;
            if (std::find(out, out + count, triangle) == out + count) out[count++] = triangle;
        }
    }
    // A stable insertion sort: the order of any stable sort, without the buffer that the
    // library's takes from the heap, for a run that is most often in order already.
    auto key = [](const Triangle* t) { return t->flags & kTriangleLeafOrderBits; };
    for (int i = 1; i < count; ++i) {
        Triangle* const moving = out[i];
        int j = i;
        for (; j > 0 && key(out[j - 1]) > key(moving); --j)
            out[j] = out[j - 1];
        out[j] = moving;
    }
    return count;
}

// One child slot of a packed node: an inner node to pack, a builder leaf, or a merged leaf.
struct Slot {
    const BinaryNode* node = nullptr;
    bool leaf = false;
    Triangle* merged[kMergedLeafEntries];
    int mergedCount = -1;  // ≥ 0: a merged leaf of these triangles

    bool isLeaf() const { return leaf; }
    int entries() const { return mergedCount >= 0 ? mergedCount : node->mnCount; }
    Triangle* entry(int i) const {
        return mergedCount >= 0 ? merged[i] : node->mpEntries[i].mpTriangle;
    }
};

// Appends the slots that the plan gives the subtree for a budget of b slots.
void EmitSlots(const BinaryNode& node, int budget, Slot slots[kNodeWidth], int& count) {
    if (node.isLeaf()) {
        if (node.mnCount > 0) {
            Slot& slot = slots[count++];
            slot.node = &node;
            slot.leaf = true;
            slot.mergedCount = -1;
        }
        return;
    }
    switch (node.mnPlanChoice[budget - 1]) {
        case kPlanLeaf: {
            Slot& slot = slots[count++];
            slot.node = &node;
            slot.leaf = true;
            slot.mergedCount = GatherSubtree(node, slot.merged);
            return;
        }
        case kPlanNode: {
            Slot& slot = slots[count++];
            slot.node = &node;
            slot.leaf = false;
            slot.mergedCount = -1;
            return;
        }
        case kPlanFewer:
            EmitSlots(node, budget - 1, slots, count);
            return;
        default: {
            const int lower = node.mnPlanSplit[budget - 1];
            if (lower > 0) EmitSlots(node.children()[0], lower, slots, count);
            if (budget - lower > 0) EmitSlots(node.children()[1], budget - lower, slots, count);
            return;
        }
    }
}

// The slots of the packed node that stands for the binary inner node.
int ChildSlots(const BinaryNode& node, Slot slots[kNodeWidth]) {
    int count = 0;
    const int lower = node.mnPlanSplit[kNodeWidth - 1];
    if (lower > 0) EmitSlots(node.children()[0], lower, slots, count);
    if (kNodeWidth - lower > 0) EmitSlots(node.children()[1], kNodeWidth - lower, slots, count);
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
    const int used = ChildSlots(*slot.node, slots);
    for (int s = 0; s < used; ++s)
        Count(slots[s], counts);
}

Slot InnerSlot(const BinaryNode* node) {
    Slot slot;
    slot.node = node;
    slot.leaf = false;
    return slot;
}

// The packed nodes kPackFrontierDepth levels below the root, in the order the packer reaches
// them: their subtrees are counted and packed on the pool, each into the places that the
// subtrees before it leave free.
struct PackFrontier {
    GrowableArray<const BinaryNode*> nodes;
    GrowableArray<Counts> counts;
};

// Count above the frontier, collecting it; false when memory runs out.
bool CountAboveFrontier(const Slot& slot, int depth, Counts& counts, PackFrontier& frontier) {
    if (slot.isLeaf()) {
        counts.packs += PackCount(slot.entries());
        return true;
    }
    if (depth == kPackFrontierDepth) return frontier.nodes.append(slot.node);
    ++counts.nodes;
    Slot slots[kNodeWidth];
    const int used = ChildSlots(*slot.node, slots);
    for (int s = 0; s < used; ++s)
        if (!CountAboveFrontier(slots[s], depth + 1, counts, frontier)) return false;
    return true;
}

uint32_t LaneWord(const Triangle& triangle) {
    const uint32_t axis =
        triangle.k >= 0 && triangle.k <= 2 ? static_cast<uint32_t>(triangle.k) : Tree::kLaneBadAxis;
    const uint32_t flags = (triangle.flags & 0xFFu) << Tree::kLaneFlagShift;
    return axis | flags | (triangle.sign < 0.0f ? Tree::kLaneNegativeNormal : 0u);
}

// Where a frontier subtree goes: the place of its root node, then of the nodes and packs
// below it.
struct PackTask {
    const BinaryNode* node = nullptr;
    int32_t index = 0;
    int32_t firstNode = 0;
    int32_t firstPack = 0;
};

class Packer {
  public:
    Packer(Tree::Node* nodes, Tree::TrianglePack* packs, Triangle** triangles,
           int32_t firstNode = 0, int32_t firstPack = 0)
        : mpNodes(nodes),
          mpPacks(packs),
          mpTriangles(triangles),
          mnNodes(firstNode),
          mnPacks(firstPack) {}

    Tree::Ref packRoot(const Slot& root) {
        if (root.isLeaf()) return packLeaf(root);
        const int32_t index = mnNodes++;
        packNode(root, index, 0);
        return Tree::Ref{index, 0};
    }

    // Packs down to the frontier only: each frontier subtree is skipped over by its counts,
    // and where it goes is written into its task.
    Tree::Ref packAboveFrontier(const Slot& root, const PackFrontier& frontier, PackTask* tasks) {
        mpFrontier = &frontier;
        mpTasks = tasks;
        return packRoot(root);
    }

    // Packs a frontier subtree into the places its task names.
    void packTask(const PackTask& task) { packNode(InnerSlot(task.node), task.index, 0); }

  private:
    // The node's inner children take consecutive places, so that siblings share prefetches;
    // their subtrees follow.
    void packNode(const Slot& slot, int32_t index, int depth) {
        Slot slots[kNodeWidth];
        const int used = ChildSlots(*slot.node, slots);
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
        for (int s = 0; s < used; ++s) {
            if (slots[s].isLeaf()) continue;
            if (mpFrontier != nullptr && depth + 1 == kPackFrontierDepth) {
                skipFrontierSubtree(slots[s].node, refs[s].child);
            } else {
                packNode(slots[s], refs[s].child, depth + 1);
            }
        }
    }

    void skipFrontierSubtree(const BinaryNode* node, int32_t index) {
        const int f = mnNextTask++;
        if (mpFrontier->nodes[f] != node) QUOR_KIV_REPORT("[ frontier order ]");
        mpTasks[f] = PackTask{node, index, mnNodes, mnPacks};
        // The subtree's root has its place already.
        mnNodes += static_cast<int32_t>(mpFrontier->counts[f].nodes - 1);
        mnPacks += static_cast<int32_t>(mpFrontier->counts[f].packs);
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
    int32_t mnNodes;
    int32_t mnPacks;
    const PackFrontier* mpFrontier = nullptr;
    PackTask* mpTasks = nullptr;
    int mnNextTask = 0;
};

}  // namespace

// A block of bytes whose start is returned in start: on a large-page boundary, with large pages
// advised, when the block spans at least one large page.
void* AllocateTreeBlock(std::size_t bytes, char*& start) {
    const bool large = bytes >= kLargePageSize;
    void* block = GlobalPlaceAligned(bytes + (large ? kLargePageSize : 0), kCacheLine);
    if (block == nullptr) return nullptr;
    start = static_cast<char*>(block);
    if (large) {
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        start = reinterpret_cast<char*>((address + kLargePageSize - 1) & ~(kLargePageSize - 1));
        AdviseLargePages(start, bytes);
    }
    return block;
}

void PackedTriangleTree::clear() {
    GlobalReleaseAligned(mpBlock);
    mpBlock = nullptr;
    mpNodes = nullptr;
    mpPacks = nullptr;
    mpTriangles = nullptr;
    mnNodes = 0;
    mnPacks = 0;
    mRoot = Ref{};
}

bool PackedTriangleTree::build(ITreeNode<ITreeLeaf>* root, ThreadLoopGroup* pool) {
    clear();
    if (root == nullptr) return true;
    if (!PlanTree(*root, HalfArea(*root) * kAreaFloor, pool)) return false;
    Slot top;
    int roots = 0;
    EmitSlots(*root, 1, &top, roots);
    if (roots == 0) return true;

    Counts counts;
    PackFrontier frontier;
    if (pool == nullptr) {
        Count(top, counts);
    } else {
        if (!CountAboveFrontier(top, 0, counts, frontier) ||
            !frontier.counts.setSize(frontier.nodes.size()))
            return false;
        RunOnPool(pool, frontier.nodes.size(), [&](int f) {
            Counts below;
            Count(InnerSlot(frontier.nodes[f]), below);
            frontier.counts[f] = below;
        });
        for (const Counts& below : frontier.counts) {
            counts.nodes += below.nodes;
            counts.packs += below.packs;
        }
    }
    if (counts.nodes > INT32_MAX || counts.packs > INT32_MAX / kPackWidth) return false;
    GrowableArray<PackTask> tasks;
    if (!tasks.setSize(frontier.nodes.size())) return false;

    const auto nodes = static_cast<std::size_t>(counts.nodes);
    const auto packs = static_cast<std::size_t>(counts.packs);
    const std::size_t nodeBytes = nodes * sizeof(Node);
    const std::size_t packBytes = packs * sizeof(TrianglePack);
    const std::size_t recordBytes = packs * kPackWidth * sizeof(Triangle*);
    char* start = nullptr;
    mpBlock = AllocateTreeBlock(nodeBytes + packBytes + recordBytes, start);
    if (mpBlock == nullptr) return false;
    mpNodes = reinterpret_cast<Node*>(start);
    mpPacks = reinterpret_cast<TrianglePack*>(start + nodeBytes);
    mpTriangles = reinterpret_cast<Triangle**>(start + nodeBytes + packBytes);
    Packer packer(mpNodes, mpPacks, mpTriangles);
    mRoot = pool == nullptr ? packer.packRoot(top)
                            : packer.packAboveFrontier(top, frontier, tasks.data());
    RunOnPool(pool, tasks.size(), [&](int t) {
        Packer below(mpNodes, mpPacks, mpTriangles, tasks[t].firstNode, tasks[t].firstPack);
        below.packTask(tasks[t]);
    });
    mnNodes = static_cast<int32_t>(counts.nodes);
    mnPacks = static_cast<int32_t>(counts.packs);
    return true;
}

}  // namespace Quor
