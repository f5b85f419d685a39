#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"

#include <algorithm>
#include <cstdio>

#include "engine/quor/src/Core/QuorThreadLoopGroup.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorBaseGeometryInst.h"
#include "engine/quor/src/rendertree/QuorRenderTree.h"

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
// Lighter subtrees are not worth a copy of their objects; every subtree window spans at least
// a factor of four.
constexpr int kMinimumSubtreeWeight = 1024;
constexpr int kSubtreeWindow = 4;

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
    mBuiltFor = nullptr;
    clearTree();
    mbBuilt = false;
}

bool RayQueryStruct::prepare(Ref<BaseGeometryInst> root, bool force) {
    if (force) mbBuilt = false;
    if (!root) return true;
    if (mbBuilt && mBuiltFor == root) return true;
    quorlog("\tQUORLOG: Rebuilding Acceleration structure...\n");
    mBuiltFor = nullptr;
    clearTree();
    mbBuilt = false;
    mBuiltFor = root;
    mbBuilt = true;
    RenderTree* renderTree = root->getRenderTree();
    const bool built = renderTree != nullptr && buildFromRenderTree(*renderTree);
    if (built) {
        quorlog("\tQUORLOG: Rebuilding Acceleration OK!.\n");
    } else {
        quorlog("\tQUORLOG ERROR!!!!: Failed to build acceleration structure.\n");
        // Not built: asked again for the same root, the structure tries again rather than
        // answering true without a tree.
        mBuiltFor = nullptr;
        mbBuilt = false;
    }
    return built;
}

bool RayQueryStruct::buildFromRenderTree(RenderTree& renderTree) {
    // The render tree computes boxes, counts and transformed meshes on demand; ask for them
    // all here, so that the build reads plain data, and lay the nodes out children together.
    // The meshes build their own arrays on the pool that the build uses.
    renderTree.getBoundingBox(mbParallelBuild ? ThreadLoopGroup::create() : nullptr);
    GrowableArray<RenderTree*> order;
    if (!order.append(&renderTree)) return false;
    for (int i = 0; i < order.size(); ++i) {
        RenderTree* node = order[i];
        if (node->isLeaf()) continue;
        for (int c = 0; c < node->getNumberOfChildren(); ++c)
            if (!order.append(node->getChild(c))) return false;
    }
    GrowableArray<SceneBuildNode> snapshot;
    if (!snapshot.setSize(order.size())) return false;
    int next = 1;
    for (int i = 0; i < order.size(); ++i) {
        RenderTree* node = order[i];
        SceneBuildNode& out = snapshot.data()[i];
        // An empty box is computed again on every request: read it before the tree below.
        out.mBounds = node->getBoundingBox();
        out.mnWeight = node->getElementCount();
        if (node->isLeaf()) {
            out.mpTriTree = node->getTriMeshTree();
            // A node whose geometry has no triangle tree has nothing to open.
            if (out.mpTriTree == nullptr) {
                out.mBounds = BBox::Empty();
                out.mnWeight = 0;
            }
            continue;
        }
        out.mnChildCount = node->getNumberOfChildren();
        out.mpChildren = snapshot.data() + next;
        next += out.mnChildCount;
    }
    return buildFromHierarchy(snapshot.data()[0]);
}

bool RayQueryStruct::buildFromHierarchy(const SceneBuildNode& root) {
    // What an earlier build left is no longer needed.
    mPools.release();
    mTree.clear();
    mbHasTree = false;
    mbBuilt = true;
    return build(root);
}

bool RayQueryStruct::build(const SceneBuildNode& root) {
    mStatistics = Statistics{};

    PartitionArray objects;
    objects.mfMinExtent = kMinimumExtent;
    objects.mSAH.reserve(kInitialSplitEvents / 2);  // 512 events
    if (!objects.mObjects.append(
            BoundedObject{root.mBounds, &root, kBoundedRenderTree, root.mnWeight}))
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
        options.mnSubtreeWeight = std::max(kSubtreeWindow * kMinimumSubtreeWeight,
                                           root.mnWeight / (kSubtreesPerWorker * workers));
    }
    Builder::Node* binaryRoot =
        Builder::buildTree(mPools, objects, record, options, &mStatistics.mBuild);
    if (binaryRoot == nullptr) return false;

    const bool packed = mTree.build(binaryRoot, options.mpPool);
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

void printRenderTree(RenderTree* node, int depth) {
    node->load();
    for (int i = 0; i < depth; ++i)
        std::fputs("  ", stdout);
    node->print();
    std::fputs("\n", stdout);
}

}  // namespace Quor
