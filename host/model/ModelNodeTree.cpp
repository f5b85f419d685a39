/*
 * Walks a model's nodes once with an explicit stack, then answers from what that walk recorded.
 * The constructor fills the places, names and mesh holders; after it, World only fills in
 * transforms on demand. No place is added later, so the pointers that World gathers stay valid.
 */
#include "host/model/ModelNodeTree.h"

#include <assimp/scene.h>

namespace marvane_host {

ModelNodeTree::ModelNodeTree(const aiScene& model) : mHolderOf(model.mNumMeshes, nullptr) {
    struct Visit {
        const aiNode* node;
        const aiNode* parent;
    };
    std::vector<Visit> open = {{model.mRootNode, nullptr}};
    while (!open.empty()) {
        const Visit visit = open.back();
        open.pop_back();
        const aiNode* node = visit.node;
        // Null children are dropped here, and a node already placed is not walked again, which
        // ends loops and keeps its first parent.
        if (node == nullptr || !mPlaces.try_emplace(node, Place{node, visit.parent, {}}).second)
            continue;
        mWalked.push_back(node);
        mByName.try_emplace(node->mName.C_Str(), node);
        for (unsigned m = 0; m < node->mNumMeshes; ++m)
            if (node->mMeshes[m] < mHolderOf.size() && mHolderOf[node->mMeshes[m]] == nullptr)
                mHolderOf[node->mMeshes[m]] = node;
        // Pushed last to first because the stack pops the newest entry: child 0 and its subtree
        // come out before child 1.
        for (unsigned c = node->mNumChildren; c-- > 0;)
            open.push_back({node->mChildren[c], node});
    }
}

const aiNode* ModelNodeTree::Named(const aiString& name) const {
    const auto found = mByName.find(name.C_Str());
    return found != mByName.end() ? found->second : nullptr;
}

const aiNode* ModelNodeTree::HolderOf(unsigned mesh) const {
    return mHolderOf[mesh];
}

// Up to the nearest known parent, then down again, computing each transform on the way.
const aiMatrix4x4& ModelNodeTree::World(const aiNode& node) {
    Place* place = &mPlaces.at(&node);
    for (; !place->known; place = &mPlaces.at(place->parent)) {
        mUnknownAbove.push_back(place);
        if (place->parent == nullptr) break;
    }
    // Topmost first, since each product reads its parent's finished world: a chain A, B, C asked
    // for C is listed C, B, A and computed A, B, C.
    for (auto above = mUnknownAbove.rbegin(); above != mUnknownAbove.rend(); ++above) {
        Place& unknown = **above;
        unknown.world = unknown.parent != nullptr
                            ? mPlaces.at(unknown.parent).world * unknown.node->mTransformation
                            : unknown.node->mTransformation;
        unknown.known = true;
        ++mComputed;
    }
    mUnknownAbove.clear();
    return mPlaces.at(&node).world;
}

}  // namespace marvane_host
