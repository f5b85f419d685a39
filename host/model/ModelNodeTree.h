#pragma once
// The node tree of a model as read, for the questions that posing and placing ask once for
// each bone, node and mesh: the nodes in the order of the walk, the node of a name (the first,
// depth first, children in order, as aiNode::FindNode gives it), the first node in that order that
// holds a mesh, and a node's world transform (its parents' transforms times its own, the parents
// being those of the walk: a node met again through a loop in the tree is walked once, from where
// it was first met).
//
// The tree is walked once, when it is made; names and holders are looked up in what the
// walk kept. A world transform is computed when it is first asked for, from its parent's,
// and kept: each node's is computed at most once however many bones ask for it, so that
// every bone of a chain of n costs n products of two matrices where a walk to the root for
// each bone would cost n (n + 1) / 2. TransformsComputed() counts those products.
//
// Borrows the model, which must outlive the tree and keep its nodes meanwhile. Not
// thread-safe.

#include <assimp/matrix4x4.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct aiNode;
struct aiScene;
struct aiString;

namespace marvane_host {

class ModelNodeTree {
  public:
    explicit ModelNodeTree(const aiScene& model);

    // Every node once, depth first, each before its children and those in order.
    const std::vector<const aiNode*>& InWalkOrder() const { return mWalked; }
    // The node of the name, or null when none has it.
    const aiNode* Named(const aiString& name) const;
    // The node that holds the mesh, or null when none does; mesh < the model's mNumMeshes.
    const aiNode* HolderOf(unsigned mesh) const;
    // The world transform of a node of the tree (one that Named or HolderOf gave).
    const aiMatrix4x4& World(const aiNode& node);
    // World transforms computed so far.
    std::size_t TransformsComputed() const { return mComputed; }

  private:
    struct Place {
        const aiNode* node;
        const aiNode* parent;  // in the walk; null for the root
        aiMatrix4x4 world;
        bool known = false;
    };

    std::unordered_map<const aiNode*, Place> mPlaces;
    std::unordered_map<std::string, const aiNode*> mByName;
    std::vector<const aiNode*> mHolderOf;
    std::vector<const aiNode*> mWalked;
    std::vector<Place*> mUnknownAbove;  // World's climb, kept to allocate once
    std::size_t mComputed = 0;
};

}  // namespace marvane_host
