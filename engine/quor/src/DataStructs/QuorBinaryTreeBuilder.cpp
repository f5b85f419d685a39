#include "engine/quor/src/DataStructs/QuorBinaryTreeBuilder.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

#include <xmmintrin.h>

#include "engine/quor/src/Core/QuorLoopThreadFunction.h"
#include "engine/quor/src/Core/QuorPoolLoop.h"
#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/DataStructs/QuorSceneBuildNode.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorTriangle.h"

namespace Quor {

namespace {

using Builder = BinaryTreeBuilder<ITreeNode<ITreeLeaf>, ITreeLeaf>;
using Node = Builder::Node;
using BuildNode = Builder::BuildNode;
using Statistics = Builder::Statistics;

// The ways a build can fail; each has its own log lines around the clearing of the tree.
enum class Failure { None, RootNode, Children, LeafEntries, ObjectList, Stack };

float LargestExtent(const BBox& box) {
    return std::max({box.extent(0), box.extent(1), box.extent(2)});
}

BoundedObject TriangleObject(Triangle* triangle, const BBox& box) {
    return BoundedObject{box, triangle, kBoundedTriangle, 1};
}

BoundedObject TriTreeObject(const TriTreeNode* node) {
    return BoundedObject{node->mBounds, node, kBoundedTriTreeNode, node->mnCount};
}

BoundedObject RenderTreeObject(const SceneBuildNode* node) {
    return BoundedObject{node->mBounds, node, kBoundedRenderTree, node->mnWeight};
}

bool IsInstance(const BoundedObject& object) {
    return object.mnKind == kBoundedRenderTree && object.sceneNode()->isInstance();
}

// The instance's transformed mesh in its place: its triangle tree's root.
BoundedObject InstanceTree(const BoundedObject& object) {
    return TriTreeObject(object.sceneNode()->mpTriTree);
}

// Calls sink with each part of a group node, a triangle tree leaf or an inner triangle tree
// node, in order; false as soon as sink fails.
template <class Sink>
bool ForEachPart(const BoundedObject& object, Sink&& sink) {
    if (object.mnKind == kBoundedRenderTree) {
        const SceneBuildNode* group = object.sceneNode();
        for (int c = 0; c < group->mnChildCount; ++c)
            if (!sink(RenderTreeObject(group->mpChildren + c))) return false;
        return true;
    }
    const TriTreeNode* node = object.triTreeNode();
    if (node->isLeaf()) {
        Triangle* const* triangles = node->getTriangles();
        // The boxes that the tree's build kept equal those of the corners, bit for bit.
        const BBox* boxes = node->getEntryBounds();
        for (int t = 0; t < node->mnCount; ++t)
            if (!sink(TriangleObject(triangles[t],
                                     boxes != nullptr ? boxes[t] : triangles[t]->getBounds())))
                return false;
        return true;
    }
    // Most children are opened in their turn soon after: what each points at, its own children
    // or its run of triangles and their boxes, is fetched ahead. A prefetch of a null pointer is
    // harmless.
    for (const TriTreeNode* child : {node->getLower(), node->getUpper()}) {
        _mm_prefetch(static_cast<const char*>(child->mpFirst), _MM_HINT_T0);
        const void* second = child->mpSecond != nullptr
                                 ? static_cast<const void*>(child->mpSecond)
                                 : static_cast<const void*>(child->mpEntryBounds);
        _mm_prefetch(static_cast<const char*>(second), _MM_HINT_T0);
    }
    return sink(TriTreeObject(node->getLower())) && sink(TriTreeObject(node->getUpper()));
}

// How many parts opening the object yields.
int PartCount(const BoundedObject& object) {
    if (object.mnKind == kBoundedRenderTree) return object.sceneNode()->mnChildCount;
    const TriTreeNode* node = object.triTreeNode();
    return node->isLeaf() ? node->mnCount : 2;
}

// Room for extra more objects, so that opening never fails half way, with the object taken
// out and its parts not yet in.
bool MakeRoom(GrowableArray<BoundedObject>& objects, int extra) {
    const int64_t needed = int64_t{objects.size()} + extra;
    if (needed <= objects.capacity()) return true;
    if (needed > INT32_MAX / 2) return false;
    return objects.resize(std::max(static_cast<int>(needed), 2 * objects.capacity()), true);
}

// The part of a triangle on each side of the plane at p on the axis, each intersected with the
// triangle's current box.
void ClipTriangle(const Triangle& triangle, int axis, float p, const BBox& current, BBox& below,
                  BBox& above) {
    const float4* corners[3] = {&triangle.corner(0), &triangle.corner(1), &triangle.corner(2)};
    below = BBox::Empty();
    above = BBox::Empty();
    for (const float4* corner : corners) {
        if ((*corner)[axis] <= p) below.grow(*corner);
        if ((*corner)[axis] >= p) above.grow(*corner);
    }
    for (int e = 0; e < 3; ++e) {
        const float4& first = *corners[e];
        const float4& second = *corners[(e + 1) % 3];
        const float cf = first[axis], cs = second[axis];
        if (!((cf - p) * (cs - p) < 0.0f)) continue;
        const float t = (p - cf) / (cs - cf);
        float4 crossing = first + (second - first) * t;
        crossing[axis] = p;
        crossing =
            BBox::Max(BBox::Min(crossing, BBox::Max(first, second)), BBox::Min(first, second));
        below.grow(crossing);
        above.grow(crossing);
    }
    below.intersect(current);
    above.intersect(current);
}

// Overlaps the node's region on every axis.
bool OverlapsRegion(const BBox& box, const BBox& region) {
    for (int a = 0; a < 3; ++a)
        if (!(box.mvMin[a] <= region.mvMax[a] && box.mvMax[a] >= region.mvMin[a])) return false;
    return true;
}

// A subtree left for the worker pool, with its own copy of its objects and its own pools.
struct SubtreeJob : GlobalAlignedObject<> {
    Node* mpNode = nullptr;
    BuildNode mRecord;
    PartitionArray mObjects;
    TreePools::Pair* mpPools = nullptr;
    Statistics mStatistics;
    Failure mFailure = Failure::None;
    bool mbBuilt = false;
};

class SubtreeQueue {
  public:
    SubtreeQueue(TreePools& pools, float minExtent) : mPools(pools), mfMinExtent(minExtent) {}
    SubtreeQueue(const SubtreeQueue&) = delete;
    SubtreeQueue& operator=(const SubtreeQueue&) = delete;

    // Takes the node over with its objects, which record spans from 0; false when memory runs
    // out.
    bool adopt(Node* node, const BuildNode& record, GrowableArray<BoundedObject>& objects) {
        std::unique_ptr<SubtreeJob> made(new SubtreeJob());
        if (made == nullptr) return false;
        SubtreeJob* const job = made.get();
        if (!mJobs.append(std::move(made))) return false;
        job->mpNode = node;
        job->mRecord = record;
        job->mObjects.mfMinExtent = mfMinExtent;
        job->mObjects.mObjects.swap(objects);
        job->mpPools = mPools.addSubtreePools();
        return job->mpPools != nullptr;
    }

    GrowableArray<std::unique_ptr<SubtreeJob>>& jobs() { return mJobs; }

  private:
    TreePools& mPools;
    float mfMinExtent;
    GrowableArray<std::unique_ptr<SubtreeJob>> mJobs;
};

// Copies objects [record.mnBegin, record.mnEnd) into a list of their own, which the record then
// spans from 0; false when memory runs out.
bool CopyRange(const GrowableArray<BoundedObject>& from, BuildNode& record,
               GrowableArray<BoundedObject>& to) {
    const int count = record.mnEnd - record.mnBegin;
    if (!to.resize(std::max(count, 16), false) || !to.setSize(count)) return false;
    std::copy(from.data() + record.mnBegin, from.data() + record.mnEnd, to.data());
    record.mnBegin = 0;
    record.mnEnd = count;
    return true;
}

// The records of the two children of a split node.
void ChildRecords(const BuildNode& record, const SplitRecord& split, BuildNode& lower,
                  BuildNode& upper) {
    const int a = split.mnAxis;
    const int badSplits = split.mbBad ? record.mnBadSplits + 1 : 0;
    upper.mBBox = record.mBBox;
    upper.mBBox.mvMin[a] = split.mfSplit1;
    upper.mObjectBox = split.mObjectBoundsRight;
    upper.mnBegin = split.mnSplitIndex;
    upper.mnEnd = record.mnEnd;
    upper.mnWeight = split.mnRightWeight;
    lower.mBBox = record.mBBox;
    lower.mBBox.mvMax[a] = split.mfSplit0;
    lower.mObjectBox = split.mObjectBoundsLeft;
    lower.mnBegin = record.mnBegin;
    lower.mnEnd = split.mnSplitIndex;
    lower.mnWeight = split.mnLeftWeight;
    lower.mnDepth = upper.mnDepth = record.mnDepth + 1;
    lower.mnBadSplits = upper.mnBadSplits = badSplits;
}

// Makes node the inner node of the split, over its two children.
void LinkInner(Node& node, Node* children, const BuildNode& record, const SplitRecord& split) {
    const int a = split.mnAxis;
    const BBox& region = record.mBBox;
    if (!(split.mfSplit0 == -kBigValuef ||
          (split.mfSplit0 >= region.mvMin[a] && split.mfSplit0 <= region.mvMax[a])))
        QUOR_KIV_REPORT(
            "[ split.mfSplit0 == -kBigValuef || (split.mfSplit0>=mBBox.mvMin[split.mnAxis] && "
            "split.mfSplit0<=mBBox.mvMax[split.mnAxis]) ]");
    if (!(split.mfSplit1 == kBigValuef ||
          (split.mfSplit1 >= region.mvMin[a] && split.mfSplit1 <= region.mvMax[a])))
        QUOR_KIV_REPORT(
            "[ split.mfSplit1 == kBigValuef || (split.mfSplit1>=mBBox.mvMin[split.mnAxis] && "
            "split.mfSplit1<=mBBox.mvMax[split.mnAxis]) ]");
    node.setInner(children, a, split.mfSplit0, split.mfSplit1);
    node.setBounds(record.mObjectBox);
}

// One run of the builder's main loop over one tree or subtree.
class BuildPass {
  public:
    // Without pools, a pass can only decide.
    BuildPass(TreePools::Pair* pools, PartitionArray& objects, Statistics& statistics)
        : mpPools(pools),
          mPartition(objects),
          mObjects(objects.mObjects),
          mStatistics(statistics) {}

    // Builds the tree below node from its record; false on failure (see failure()).
    bool run(Node* node, const BuildNode& record);

    enum class Decision { Leaf, Inner, Failed };

    // Whether the node becomes a leaf or is split, and how; a split partitions its objects
    // (record.mnEnd then takes in the parts it opened). Allocates no node.
    Decision decide(BuildNode& record, SplitRecord& split);

    Failure failure() const { return mFailure; }

  private:
    bool openObjects(BuildNode& record);
    bool findSAHSplit(const BuildNode& record, SplitRecord& split);
    bool partitionByPlane(BuildNode& record, SplitRecord& split);
    // Steps of partitionByPlane for an object that crosses the plane beyond the window; both
    // move i and r over the regions of the list.
    bool openStraddler(BoundedObject object, const BBox& region, SplitRecord& split, int& i,
                       int& r);
    bool clipStraddlingTriangle(BoundedObject object, const BBox& region, SplitRecord& split,
                                int& i, int& r);
    void partitionMedian(const BuildNode& record, SplitRecord& split);
    bool fillLeaf(Node* node, BuildNode& record);
    bool insertPart(int at, const BoundedObject& part);
    void takeOut(int i, int& r);

    bool fail(Failure failure) {
        mFailure = failure;
        return false;
    }

    TreePools::Pair* mpPools;
    PartitionArray& mPartition;
    GrowableArray<BoundedObject>& mObjects;
    Statistics& mStatistics;
    Failure mFailure = Failure::None;
};

bool BuildPass::run(Node* rootNode, const BuildNode& rootRecord) {
    Node* nodes[Builder::kStackLimit];
    BuildNode records[Builder::kStackLimit];
    int pending = 0;
    nodes[pending] = rootNode;
    records[pending] = rootRecord;
    ++pending;

    while (pending > 0) {
        --pending;
        Node* node = nodes[pending];
        BuildNode record = records[pending];
        SplitRecord split;
        const Decision decision = decide(record, split);
        if (decision == Decision::Failed) return false;
        if (decision == Decision::Leaf) {
            if (!fillLeaf(node, record)) return false;
            continue;
        }

        Node* children = mpPools->mTreeAlloc.allocate(2);
        if (children == nullptr) return fail(Failure::Children);
        LinkInner(*node, children, record, split);
        ++mStatistics.mnInnerNodes;
        ChildRecords(record, split, records[pending], records[pending + 1]);
        nodes[pending] = children;
        nodes[pending + 1] = children + 1;
        pending += 2;
        if (pending >= Builder::kStackLimit) return fail(Failure::Stack);
    }
    return true;
}

BuildPass::Decision BuildPass::decide(BuildNode& record, SplitRecord& split) {
    const BBox& region = record.mBBox;
    const BBox& objects = record.mObjectBox;
    const int weight = record.mnWeight;
    if (weight < Builder::kMinSplitWeight || record.mnBadSplits >= 1 ||
        record.mnDepth > Builder::kMaxDepth || !(LargestExtent(region) > mPartition.mfMinExtent))
        return Decision::Leaf;

    split.mbForced = false;
    int cutAxis = -1;
    for (int a = 0; a < 3; ++a)
        if (objects.mvMax[a] < region.mvMin[a] + Builder::kEmptySpaceFraction * region.extent(a))
            cutAxis = a;
    if (cutAxis >= 0) {
        const float p = objects.mvMax[cutAxis];
        split.mfSplitPos = p;
        split.mbPlanarLeft = !(p < region.mvMin[cutAxis] || p > region.mvMax[cutAxis]);
    } else {
        for (int a = 0; a < 3; ++a)
            if (region.mvMax[a] - Builder::kEmptySpaceFraction * region.extent(a) <
                objects.mvMin[a])
                cutAxis = a;
        if (cutAxis >= 0) {
            split.mfSplitPos = objects.mvMin[cutAxis];
            split.mbPlanarLeft = false;
        }
    }
    if (cutAxis >= 0) {
        split.mnAxis = cutAxis;
    } else {
        if (!openObjects(record)) return Decision::Leaf;
        if (!findSAHSplit(record, split)) return Decision::Leaf;
    }

    const int a = split.mnAxis;
    if (!(split.mfSplitPos >= region.mvMin[a] && split.mfSplitPos <= region.mvMax[a]))
        QUOR_KIV_REPORT(
            "[ pSplit->mfSplitPos >= mBBox.mvMin[pSplit->mnAxis] && pSplit->mfSplitPos <= "
            "mBBox.mvMax[pSplit->mnAxis] ]");
    if (split.mbForced) {
        partitionMedian(record, split);
    } else if (!partitionByPlane(record, split)) {
        return Decision::Failed;
    }

    const BBox& left = split.mObjectBoundsLeft;
    if (!(region.mvMin[0] <= left.mvMin[0] && left.mvMax[0] <= region.mvMax[0]))
        QUOR_KIV_REPORT(
            "[ mBBox.mvMin.x <= pSplit->mObjectBoundsLeft.mvMin.x && "
            "pSplit->mObjectBoundsLeft.mvMax.x <= mBBox.mvMax.x ]");
    if (!(region.mvMin[1] <= left.mvMin[1] && left.mvMax[1] <= region.mvMax[1]))
        QUOR_KIV_REPORT(
            "[ mBBox.mvMin.y <= pSplit->mObjectBoundsLeft.mvMin.y && "
            "pSplit->mObjectBoundsLeft.mvMax.y <= mBBox.mvMax.y ]");
    if (!(region.mvMin[2] <= left.mvMin[2] && left.mvMax[2] <= region.mvMax[2]))
        QUOR_KIV_REPORT(
            "[ mBBox.mvMin.z <= pSplit->mObjectBoundsLeft.mvMin.z && "
            "pSplit->mObjectBoundsLeft.mvMax.z <= mBBox.mvMax.z ]");

    split.mbBad = false;
    if (split.mnLeftWeight + split.mnRightWeight > weight) {
        // Straddlers went to both sides: weigh what they cost against the node itself.
        const float cost =
            (static_cast<float>(split.mnRightWeight) * 2.0f * split.mObjectBoundsRight.halfArea() +
             static_cast<float>(split.mnLeftWeight) * 2.0f * split.mObjectBoundsLeft.halfArea()) *
            (1.0f / (2.0f * region.halfArea()));
        const float factor = weight <= Builder::kBadSplitSmallWeight
                                 ? Builder::kBadSplitFactorSmall
                                 : Builder::kBadSplitFactorLarge;
        if (cost > static_cast<float>(weight) * factor) split.mbBad = true;
    }
    return Decision::Inner;
}

bool BuildPass::openObjects(BuildNode& record) {
    if (!mObjects.setSize(record.mnEnd)) return false;
    const int begin = record.mnBegin;
    const int count = record.mnEnd - begin;
    if (count == record.mnWeight || count > Builder::kOpeningCap) return true;

    auto append = [&](const BoundedObject& part) { return mObjects.append(part); };
    bool opened = true;
    for (int i = begin; i < mObjects.size() && mObjects.size() - begin <= Builder::kOpeningCap;) {
        const BoundedObject object = mObjects.data()[i];
        if (object.mnKind == kBoundedTriangle) {
            ++i;
        } else if (IsInstance(object)) {
            mObjects.data()[i] = InstanceTree(object);
        } else {
            // Room first: an object is taken out only when all of its parts can go in.
            if (!MakeRoom(mObjects, PartCount(object))) {
                opened = false;
                break;
            }
            mObjects.removeAt(i);
            ForEachPart(object, append);
        }
    }
    // Parts already appended belong to the node, whether or not all could be opened.
    record.mnEnd = mObjects.size();
    return opened;
}

bool BuildPass::findSAHSplit(const BuildNode& record, SplitRecord& split) {
    ITreeSAH& sah = mPartition.mSAH;
    const int count = record.mnEnd - record.mnBegin;
    if (!sah.reserve(2 * count)) return false;

    const BBox& region = record.mBBox;
    // The axes by decreasing extent, equal extents in axis order.
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && region.extent(order[j]) > region.extent(order[j - 1]); --j)
            std::swap(order[j], order[j - 1]);

    float bestCost = ITreeSAH::kNoCost;
    float bestPosition = 0.0f;
    bool bestPlanarLeft = false;
    int bestAxis = order[0];
    const BoundedObject* objects = mObjects.data() + record.mnBegin;
    for (const int axis : order) {
        sah.begin(axis, region.mvMin[axis], region.mvMax[axis]);
        for (int i = 0; i < count; ++i)
            sah.addObject(objects[i].mBox.mvMin[axis], objects[i].mBox.mvMax[axis],
                          objects[i].mnWeight);
        if (sah.sweep(region, split)) {
            split.mbForced = false;
            split.mnAxis = axis;
            return true;
        }
        if (sah.getBestCost() < bestCost) {
            bestCost = sah.getBestCost();
            bestPosition = sah.getBestPosition();
            bestPlanarLeft = sah.getBestPlanarLeft();
            bestAxis = axis;
        }
    }
    if (sah.getTotalWeight() < Builder::kForcedSplitWeight) return false;

    if (bestCost == ITreeSAH::kNoCost) {
        split.mnAxis = order[0];
        split.mfSplitPos = (region.mvMin[order[0]] + region.mvMax[order[0]]) * 0.5f;
        split.mbPlanarLeft = false;
    } else {
        split.mnAxis = bestAxis;
        split.mfSplitPos = bestPosition;
        split.mbPlanarLeft = bestPlanarLeft;
    }
    split.mfCost = bestCost;
    split.mbForced = true;
    return true;
}

// Object i leaves the unclassified region: the last unclassified object takes its slot, the
// list's last object takes that one's, and the list shortens by one.
void BuildPass::takeOut(int i, int& r) {
    BoundedObject* objects = mObjects.data();
    objects[i] = objects[r - 1];
    objects[r - 1] = objects[mObjects.size() - 1];
    mObjects.removeLast();
    --r;
}

// Puts part into slot at of the list, moving the object there to the end.
bool BuildPass::insertPart(int at, const BoundedObject& part) {
    if (mObjects.size() == mObjects.capacity() &&
        !mObjects.resize(mObjects.capacity() == 0 ? 16 : 4 * mObjects.capacity(), true))
        return false;
    if (at == mObjects.size()) return mObjects.append(part);
    const BoundedObject moved = mObjects.data()[at];
    if (!mObjects.append(moved)) return false;
    mObjects.data()[at] = part;
    return true;
}

// The straddle window around the plane, cut back to the plane where it would leave the box.
struct StraddleWindow {
    float lo;
    float hi;
};

StraddleWindow WindowAround(const BBox& region, int a, float p) {
    const float window = Builder::kStraddleWindow * (region.mvMax[a] - region.mvMin[a]);
    float lo = p - window;
    if (lo < region.mvMin[a]) lo = p;
    float hi = p + window;
    if (hi > region.mvMax[a]) hi = p;
    return {lo, hi};
}

void ClearSides(SplitRecord& split) {
    split.mfSplit0 = -kBigValuef;
    split.mfSplit1 = kBigValuef;
    split.mObjectBoundsLeft = BBox::Empty();
    split.mObjectBoundsRight = BBox::Empty();
    split.mnLeftWeight = 0;
    split.mnRightWeight = 0;
}

void AddToLower(SplitRecord& split, const BoundedObject& object, float reach) {
    split.mfSplit0 = std::max(split.mfSplit0, reach);
    split.mObjectBoundsLeft.grow(object.mBox);
    split.mnLeftWeight += object.mnWeight;
}

void AddToUpper(SplitRecord& split, const BoundedObject& object, float reach) {
    split.mfSplit1 = std::min(split.mfSplit1, reach);
    split.mObjectBoundsRight.grow(object.mBox);
    split.mnRightWeight += object.mnWeight;
}

enum class PlaneSide { Lower, Upper, Straddles };

// An object that crosses the plane but ends inside the window goes whole to the side of the
// box that it lies nearer.
PlaneSide ClassifyAgainstPlane(const BoundedObject& object, const BBox& region, int a, float p,
                               const StraddleWindow& window, bool planarLeft) {
    const float objectLo = object.mBox.mvMin[a];
    const float objectHi = object.mBox.mvMax[a];
    if (!object.mBox.isInside(region)) QUOR_KIV_REPORT("[ mObjects[nBegin].isInside(BBox) ]");

    if (objectHi < p || (objectHi == p && objectLo < p) ||
        (objectLo == p && objectHi == p && planarLeft))
        return PlaneSide::Lower;
    if (objectLo > p || objectLo == p) return PlaneSide::Upper;

    const float fromMin = objectLo - region.mvMin[a];
    const float fromMax = region.mvMax[a] - objectHi;
    if (!(fromMin >= 0.0f)) QUOR_KIV_REPORT("[ fDistFromMinBound>=0 ]");
    if (!(fromMax >= 0.0f)) QUOR_KIV_REPORT("[ fDistFromMaxBound>=0 ]");
    if (fromMax > fromMin && objectHi <= window.hi) return PlaneSide::Lower;
    if (fromMax <= fromMin && objectLo >= window.lo) return PlaneSide::Upper;
    return PlaneSide::Straddles;
}

bool BuildPass::partitionByPlane(BuildNode& record, SplitRecord& split) {
    const int a = split.mnAxis;
    const float p = split.mfSplitPos;
    const BBox& region = record.mBBox;
    const StraddleWindow window = WindowAround(region, a, p);

    if (!mObjects.setSize(record.mnEnd)) return fail(Failure::ObjectList);
    ClearSides(split);

    // [begin, i) is the lower side, [i, r) not yet classified, [r, size) the upper side.
    int i = record.mnBegin;
    int r = record.mnEnd;
    while (i < r) {
        const BoundedObject object = mObjects.data()[i];
        switch (ClassifyAgainstPlane(object, region, a, p, window, split.mbPlanarLeft)) {
            case PlaneSide::Lower:
                AddToLower(split, object, object.mBox.mvMax[a]);
                ++i;
                break;
            case PlaneSide::Upper:
                AddToUpper(split, object, object.mBox.mvMin[a]);
                std::swap(mObjects.data()[i], mObjects.data()[r - 1]);
                --r;
                break;
            case PlaneSide::Straddles:
                if (!openStraddler(object, region, split, i, r)) return false;
                break;
        }
    }
    split.mnSplitIndex = r;
    record.mnEnd = mObjects.size();
    return true;
}

bool BuildPass::openStraddler(BoundedObject object, const BBox& region, SplitRecord& split, int& i,
                              int& r) {
    if (object.mnKind == kBoundedTriangle)
        return clipStraddlingTriangle(object, region, split, i, r);
    if (IsInstance(object)) {
        mObjects.data()[i] = InstanceTree(object);
        return true;
    }
    takeOut(i, r);
    const bool inserted = ForEachPart(object, [&](const BoundedObject& part) {
        if (!insertPart(r, part)) return false;
        ++r;
        return true;
    });
    return inserted || fail(Failure::ObjectList);
}

bool BuildPass::clipStraddlingTriangle(BoundedObject object, const BBox& region, SplitRecord& split,
                                       int& i, int& r) {
    const int a = split.mnAxis;
    const float p = split.mfSplitPos;
    BBox below, above;
    ClipTriangle(*object.triangle(), a, p, object.mBox, below, above);
    const bool hasBelow = OverlapsRegion(below, region);
    const bool hasAbove = OverlapsRegion(above, region);
    if (hasBelow && !below.isInside(region))
        QUOR_KIV_REPORT("[ b0.isEmpty() || b0.isInside(BBox) ]");
    if (hasAbove && !above.isInside(region))
        QUOR_KIV_REPORT("[ b1.isEmpty() || b1.isInside(BBox) ]");
    if (hasBelow) {
        object.mBox = below;
        mObjects.data()[i] = object;
        AddToLower(split, object, p);
        ++i;
        if (hasAbove) {
            object.mBox = above;
            if (!mObjects.append(object)) return fail(Failure::ObjectList);
            AddToUpper(split, object, p);
        }
    } else if (hasAbove) {
        object.mBox = above;
        AddToUpper(split, object, p);
        mObjects.data()[i] = mObjects.data()[r - 1];
        mObjects.data()[r - 1] = object;
        --r;
    } else {
        QUOR_KIV_REPORT("[ 0 ]");
        takeOut(i, r);
    }
    return true;
}

void BuildPass::partitionMedian(const BuildNode& record, SplitRecord& split) {
    const int a = split.mnAxis;
    const BBox& region = record.mBBox;
    mObjects.setSize(record.mnEnd);
    split.mfSplit0 = -kBigValuef;
    split.mfSplit1 = kBigValuef;
    split.mObjectBoundsLeft = BBox::Empty();
    split.mObjectBoundsRight = BBox::Empty();
    split.mnLeftWeight = 0;
    split.mnRightWeight = 0;
    const int middle = record.mnBegin + (record.mnEnd - record.mnBegin) / 2;
    const BoundedObject* objects = mObjects.data();
    for (int i = record.mnBegin; i < record.mnEnd; ++i) {
        const BoundedObject& object = objects[i];
        if (!object.mBox.isInside(region)) QUOR_KIV_REPORT("[ mObjects[i].isInside(BBox) ]");
        if (i < middle) {
            split.mfSplit0 =
                std::max(split.mfSplit0, std::min(object.mBox.mvMax[a], region.mvMax[a]));
            split.mObjectBoundsLeft.grow(object.mBox);
            split.mnLeftWeight += object.mnWeight;
        } else {
            split.mfSplit1 =
                std::min(split.mfSplit1, std::max(object.mBox.mvMin[a], region.mvMin[a]));
            split.mObjectBoundsRight.grow(object.mBox);
            split.mnRightWeight += object.mnWeight;
        }
    }
    split.mnSplitIndex = middle;
}

bool BuildPass::fillLeaf(Node* node, BuildNode& record) {
    const int count = record.mnWeight;
    ITreeLeaf* entries = nullptr;
    if (count > 0) {
        entries = mpPools->mLeafAlloc.allocate(static_cast<uint64_t>(count));
        if (entries == nullptr) return fail(Failure::LeafEntries);
    }
    if (!mObjects.setSize(record.mnEnd)) return fail(Failure::ObjectList);

    auto append = [&](const BoundedObject& part) { return mObjects.append(part); };
    int written = 0;
    bool overflow = false;
    for (int i = record.mnBegin; i < mObjects.size();) {
        const BoundedObject object = mObjects.data()[i];
        if (object.mnKind == kBoundedTriangle) {
            if (written < count) {
                entries[written++].mpTriangle = object.triangle();
            } else {
                overflow = true;
            }
            ++i;
        } else if (IsInstance(object)) {
            mObjects.data()[i] = InstanceTree(object);
        } else {
            if (!MakeRoom(mObjects, PartCount(object))) return fail(Failure::ObjectList);
            mObjects.removeAt(i);
            ForEachPart(object, append);
        }
    }
    // The weights promise exactly count triangles; a hierarchy that breaks that promise is
    // reported and the leaf keeps what fits.
    if (overflow || written != count) QUOR_KIV_REPORT("[ nLeafEntryCount == node.weight ]");

    node->setLeaf(entries, written);
    node->setBounds(record.mObjectBox);
    if (written >= 2) OrderLeafEntries(entries, written);
    ++mStatistics.mnLeaves;
    mStatistics.mnEntries += written;
    mStatistics.mnMaxDepth = std::max(mStatistics.mnMaxDepth, record.mnDepth);
    return true;
}

void MergeStatistics(Statistics& into, const Statistics& from) {
    into.mnMaxDepth = std::max(into.mnMaxDepth, from.mnMaxDepth);
    into.mnInnerNodes += from.mnInnerNodes;
    into.mnLeaves += from.mnLeaves;
    into.mnEntries += from.mnEntries;
}

class SubtreeBody final : public LoopThreadFunction {
  public:
    explicit SubtreeBody(GrowableArray<std::unique_ptr<SubtreeJob>>& jobs) : mJobs(jobs) {}
    void runIndex(int /*thread*/, int index) override { Run(*mJobs[index]); }

    static void Run(SubtreeJob& job) {
        if (job.mbBuilt) return;
        BuildPass pass(job.mpPools, job.mObjects, job.mStatistics);
        if (!pass.run(job.mpNode, job.mRecord)) job.mFailure = pass.failure();
        // The copy of the objects is not needed once the subtree stands.
        job.mObjects.mObjects.clear();
        job.mbBuilt = true;
    }

  private:
    GrowableArray<std::unique_ptr<SubtreeJob>>& mJobs;
};

// Builds the queued subtrees, heaviest first, on the pool (or here when it has no worker).
Failure BuildSubtrees(GrowableArray<std::unique_ptr<SubtreeJob>>& jobs, ThreadLoopGroup* pool) {
    std::stable_sort(
        jobs.begin(), jobs.end(),
        [](const std::unique_ptr<SubtreeJob>& p, const std::unique_ptr<SubtreeJob>& q) {
            return p->mRecord.mnWeight > q->mRecord.mnWeight;
        });
    SubtreeBody body(jobs);
    bool ran = false;
    if (pool != nullptr && pool->getNumThreads() > 0) {
        LoopThreadFunction* previous = pool->getThreadFunction();
        pool->setThreadFunction(&body);
        ran = pool->run(0, jobs.size(), true, 0);
        pool->setThreadFunction(previous);
    }
    if (!ran)
        for (const std::unique_ptr<SubtreeJob>& job : jobs)
            SubtreeBody::Run(*job);
    for (const std::unique_ptr<SubtreeJob>& job : jobs)
        if (job->mFailure != Failure::None) return job->mFailure;
    return Failure::None;
}

// A node too heavy for one worker: split on the pool beside the other nodes of its level, with
// its own copy of its objects, which the split hands on to its children.
struct TopJob : GlobalAlignedObject<> {
    Node* mpNode = nullptr;
    BuildNode mRecord;
    PartitionArray mObjects;
    BuildPass::Decision mDecision = BuildPass::Decision::Failed;
    SplitRecord mSplit;
    BuildNode mChildren[2];
    GrowableArray<BoundedObject> mChildObjects[2];
    Failure mFailure = Failure::None;
    bool mbSplit = false;
};

// Decides the job's node and, for a split, gives each child a copy of its objects.
void SplitTopJob(TopJob& job) {
    if (job.mbSplit) return;
    job.mbSplit = true;
    Statistics unused;
    BuildPass pass(nullptr, job.mObjects, unused);
    job.mDecision = pass.decide(job.mRecord, job.mSplit);
    if (job.mDecision == BuildPass::Decision::Failed) {
        job.mFailure = pass.failure();
        return;
    }
    if (job.mDecision == BuildPass::Decision::Leaf) return;
    ChildRecords(job.mRecord, job.mSplit, job.mChildren[0], job.mChildren[1]);
    for (int c = 0; c < 2; ++c)
        if (!CopyRange(job.mObjects.mObjects, job.mChildren[c], job.mChildObjects[c])) {
            job.mFailure = Failure::ObjectList;
            return;
        }
    job.mObjects.mObjects.clear();
}

// Owns the jobs of one level of the top of the tree.
class TopLevel {
  public:
    TopLevel() = default;
    TopLevel(const TopLevel&) = delete;
    TopLevel& operator=(const TopLevel&) = delete;
    ~TopLevel() { clear(); }

    // A job for node over objects, which record spans from 0; null when memory runs out.
    TopJob* add(Node* node, const BuildNode& record, float minExtent) {
        std::unique_ptr<TopJob> made(new TopJob());
        if (made == nullptr) return nullptr;
        TopJob* const job = made.get();
        if (!mJobs.append(std::move(made))) return nullptr;
        job->mpNode = node;
        job->mRecord = record;
        job->mObjects.mfMinExtent = minExtent;
        return job;
    }
    void clear() { mJobs.clear(); }
    void swap(TopLevel& other) { mJobs.swap(other.mJobs); }
    GrowableArray<std::unique_ptr<TopJob>>& jobs() { return mJobs; }

  private:
    GrowableArray<std::unique_ptr<TopJob>> mJobs;
};

// Builds the top of the tree, nodes heavier than mnSubtreeWeight, level by level on the pool;
// each lighter node is queued for one worker, or built here when it is lighter than
// mnMinSubtreeWeight. Every node is split exactly as the one-thread build splits it, since a
// node's split depends only on its own objects in their order.
Failure BuildTop(TreePools& pools, PartitionArray& objects, Node* rootNode, const BuildNode& root,
                 const Builder::Options& options, SubtreeQueue& queue, Statistics& stats) {
    TopLevel level, next;
    TopJob* first = level.add(rootNode, root, objects.mfMinExtent);
    if (first == nullptr || !CopyRange(objects.mObjects, first->mRecord, first->mObjects.mObjects))
        return Failure::ObjectList;
    // The jobs have their own copies: the shared list is not needed any more.
    objects.mObjects.clear();

    auto place = [&](Node* node, const BuildNode& record,
                     GrowableArray<BoundedObject>& nodeObjects) {
        if (record.mnWeight > options.mnSubtreeWeight) {
            TopJob* job = next.add(node, record, objects.mfMinExtent);
            if (job == nullptr) return Failure::ObjectList;
            job->mObjects.mObjects.swap(nodeObjects);
            return Failure::None;
        }
        if (record.mnWeight >= options.mnMinSubtreeWeight)
            return queue.adopt(node, record, nodeObjects) ? Failure::None : Failure::ObjectList;
        PartitionArray here;
        here.mfMinExtent = objects.mfMinExtent;
        here.mObjects.swap(nodeObjects);
        BuildPass pass(&pools.mMain, here, stats);
        return pass.run(node, record) ? Failure::None : pass.failure();
    };

    while (level.jobs().size() > 0) {
        GrowableArray<std::unique_ptr<TopJob>>& jobs = level.jobs();
        RunOnPool(options.mpPool, jobs.size(), [&](int j) { SplitTopJob(*jobs[j]); });
        for (const std::unique_ptr<TopJob>& job : jobs) {
            if (job->mFailure != Failure::None) return job->mFailure;
            Failure placed = Failure::None;
            if (job->mDecision == BuildPass::Decision::Leaf) {
                // Split no further: its leaf is filled like any light node's.
                placed = queue.adopt(job->mpNode, job->mRecord, job->mObjects.mObjects)
                             ? Failure::None
                             : Failure::ObjectList;
            } else {
                Node* children = pools.mMain.mTreeAlloc.allocate(2);
                if (children == nullptr) return Failure::Children;
                LinkInner(*job->mpNode, children, job->mRecord, job->mSplit);
                ++stats.mnInnerNodes;
                // The upper child first, as the one-thread build takes them.
                for (int c = 1; c >= 0 && placed == Failure::None; --c)
                    placed = place(children + c, job->mChildren[c], job->mChildObjects[c]);
            }
            if (placed != Failure::None) return placed;
        }
        level.clear();
        level.swap(next);
    }
    return Failure::None;
}

void ReportFailure(Failure failure, TreePools& pools) {
    switch (failure) {
        case Failure::Children:
            QUOR_KIV_REPORT("[ pChildren ]");
            quorlog("\t\t ERROR!!!! Failed to allocate nChildOrLeafCount=%d \n", 2);
            quorlog("\t\t Clearing the tree... \n");
            pools.clearTree();
            quorlog("\t Bailing from buildTreeNonRecursive()... \n");
            return;
        case Failure::Stack:
            quorlog(
                "\t\tERROR: Stack Pos is %d - maximum. Stack overflow. Cannot build acceleration "
                "tree, bailing!... \n",
                Builder::kStackLimit);
            pools.clearTree();
            return;
        default:
            pools.clearTree();
            return;
    }
}

// The key of the exchange sort.
int LeafKey(const ITreeLeaf& entry) {
    return static_cast<int>(entry.mpTriangle->flags & kTriangleLeafOrderBits);
}

// The exchange sort, literally: quadratic, for small leaves.
void ExchangeSort(ITreeLeaf* entries, int count) {
    for (int i = 0; i + 1 < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (LeafKey(entries[i]) > LeafKey(entries[j])) std::swap(entries[i], entries[j]);
}

// The exchange sort's result for large leaves, found with a tree of minimum keys. While
// position i is being settled, the entry held at i is swapped with each later entry whose key
// is below the key held so far; there are at most 15 such swaps per position, since each one
// lowers the held key, and the tree finds the next one in logarithmic time.
void ExchangeSortLarge(ITreeLeaf* entries, int count) {
    int size = 1;
    while (size < count)
        size <<= 1;
    std::unique_ptr<uint8_t[]> minimum(new (std::nothrow) uint8_t[2 * size]);
    if (!minimum) {
        ExchangeSort(entries, count);
        return;
    }
    constexpr uint8_t kNone = 0xFF;
    for (int p = 0; p < size; ++p)
        minimum[size + p] = p < count ? static_cast<uint8_t>(LeafKey(entries[p])) : kNone;
    for (int n = size - 1; n >= 1; --n)
        minimum[n] = std::min(minimum[2 * n], minimum[2 * n + 1]);
    auto update = [&](int p) {
        int n = size + p;
        minimum[n] = static_cast<uint8_t>(LeafKey(entries[p]));
        for (n >>= 1; n >= 1; n >>= 1)
            minimum[n] = std::min(minimum[2 * n], minimum[2 * n + 1]);
    };
    // The first position after `from` whose key is below `key`, or count.
    auto firstBelow = [&](int from, int key) {
        int n = size + from + 1;
        if (from + 1 >= size) return count;
        // Climb until a right sibling subtree holds a smaller key, then descend into it.
        if (minimum[n] < key) return from + 1;
        while (n > 1) {
            if ((n & 1) == 0 && minimum[n + 1] < key) {
                n = n + 1;
                while (n < size)
                    n = minimum[2 * n] < key ? 2 * n : 2 * n + 1;
                return std::min(n - size, count);
            }
            n >>= 1;
        }
        return count;
    };
    for (int i = 0; i + 1 < count; ++i) {
        int j = firstBelow(i, LeafKey(entries[i]));
        while (j < count) {
            std::swap(entries[i], entries[j]);
            update(i);
            update(j);
            j = firstBelow(j, LeafKey(entries[i]));
        }
    }
}

constexpr int kLiteralSortLimit = 256;

}  // namespace

void OrderLeafEntries(ITreeLeaf* entries, int count) {
    bool sorted = true;
    for (int i = 1; i < count && sorted; ++i)
        sorted = LeafKey(entries[i - 1]) <= LeafKey(entries[i]);
    if (sorted) return;
    if (count <= kLiteralSortLimit) {
        ExchangeSort(entries, count);
    } else {
        ExchangeSortLarge(entries, count);
    }
}

Builder::Node* Builder::buildTree(TreePools& pools, PartitionArray& objects, const BuildNode& root,
                                  const Options& options, Statistics* statistics) {
    Statistics local;
    Statistics& stats = statistics != nullptr ? *statistics : local;
    stats = Statistics{};

    Node* rootNode = pools.mMain.mTreeAlloc.allocate(1);
    if (rootNode == nullptr) {
        ReportFailure(Failure::RootNode, pools);
        return nullptr;
    }

    const bool parallel = options.mnSubtreeWeight > 0 && options.mpPool != nullptr;
    SubtreeQueue queue(pools, objects.mfMinExtent);
    Failure failure = Failure::None;
    if (parallel) {
        failure = BuildTop(pools, objects, rootNode, root, options, queue, stats);
    } else {
        BuildPass pass(&pools.mMain, objects, stats);
        if (!pass.run(rootNode, root)) failure = pass.failure();
    }
    if (failure == Failure::None && queue.jobs().size() > 0) {
        failure = BuildSubtrees(queue.jobs(), options.mpPool);
        for (const std::unique_ptr<SubtreeJob>& job : queue.jobs())
            MergeStatistics(stats, job->mStatistics);
        stats.mnSubtrees = queue.jobs().size();
    }
    if (failure != Failure::None) {
        ReportFailure(failure, pools);
        return nullptr;
    }
    return rootNode;
}

}  // namespace Quor
