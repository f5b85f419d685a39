#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"

#include <algorithm>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

namespace {

using Builder = BinaryTreeBuilder<ITreeNode<ITreeLeaf>, ITreeLeaf>;

constexpr float kInitialCentre = 1e-20f;
constexpr float kInitialHalfSize = 1e-5f;
constexpr float kRootWidening = 0.001f;
constexpr float kFlatRootWidening = 1e-5f;
// Subtrees for the pool: about this many per worker, so that the heaviest-first order evens
// out the load.
constexpr int kSubtreesPerWorker = 4;
constexpr int kMinimumSubtreeWeight = 4096;

BBox WidenedRootBox(const BBox& box) {
    BBox widened = box;
    for (int lane = 0; lane < 4; ++lane) {
        float e = (box.mvMax[lane] - box.mvMin[lane]) * kRootWidening;
        if (e == 0.0f) e = kFlatRootWidening;
        widened.mvMin[lane] -= e;
        widened.mvMax[lane] += e;
    }
    return widened;
}

}  // namespace

RayQueryStruct::RayQueryStruct() {
    mPools.mMain.mTreeAlloc.setChunkSize(TreePools::kChunkSize);
    mPools.mMain.mLeafAlloc.setChunkSize(TreePools::kChunkSize);
    BBox initial;
    initial.mvMin = float4(kInitialCentre - kInitialHalfSize, kInitialCentre - kInitialHalfSize,
                           kInitialCentre - kInitialHalfSize, 1.0f);
    initial.mvMax = float4(kInitialCentre + kInitialHalfSize, kInitialCentre + kInitialHalfSize,
                           kInitialCentre + kInitialHalfSize, 1.0f);
    setRootBounds(initial);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            mnOctantTable[i][k] = (i >> k) & 1;
            mnOctantTable[i][3 + k] = 1 - ((i >> k) & 1);
        }
}

RayQueryStruct::~RayQueryStruct() {
    clear();
}

void RayQueryStruct::setRootBounds(const BBox& box) {
    mRootBounds = box;
    for (int a = 0; a < 3; ++a) {
        mvRootBoundsByAxis[2 * a] = float4::Splat(box.mvMin[a]);
        mvRootBoundsByAxis[2 * a + 1] = float4::Splat(box.mvMax[a]);
    }
}

void RayQueryStruct::clearTree() {
    mPools.clearTree();
    mTree.clear();
    mbHasTree = false;
}

void RayQueryStruct::clear() {
    clearTree();
    mbBuilt = false;
}

bool RayQueryStruct::buildFromHierarchy(const SceneBuildNode& root) {
    clearTree();
    mStatistics = Statistics{};
    mbBuilt = true;

    PartitionArray objects;
    objects.mfMinExtent = kMinimumExtent;
    objects.mSAH.reserve(kInitialSplitEvents / 2);  // 512 events
    if (!objects.mObjects.append(BoundedObject{root.mBounds, &root, kBoundedRenderTree,
                                               root.mnWeight}))
        return false;

    Builder::BuildNode record;
    record.mBBox = root.mBounds;
    record.mObjectBox = root.mBounds;
    record.mnBegin = 0;
    record.mnEnd = 1;
    record.mnWeight = root.mnWeight;

    Builder::Options options;
    if (mbParallelBuild && root.mnWeight >= kParallelBuildWeight) {
        options.mpPool = ThreadLoopGroup::create();
        const int workers = std::max(1, options.mpPool->getNumThreads());
        options.mnMinSubtreeWeight = kMinimumSubtreeWeight;
        options.mnSubtreeWeight = std::max(kMinimumSubtreeWeight,
                                           root.mnWeight / (kSubtreesPerWorker * workers));
    }
    Builder::Node* binaryRoot =
        Builder::buildTree(mPools, objects, record, options, &mStatistics.mBuild);
    if (binaryRoot == nullptr) return false;

    const bool packed = mTree.build(binaryRoot);
    // The walks read only the packed tree; the builder's form can go.
    mPools.release();
    if (!packed) return false;
    mStatistics.mnPackedNodes = mTree.getNodeCount();
    mStatistics.mnTrianglePacks = mTree.getPackCount();
    mStatistics.mnPackedBytes = mTree.getByteCount();
    mbHasTree = true;
    setRootBounds(WidenedRootBox(root.mBounds));
    return true;
}

}  // namespace Quor
