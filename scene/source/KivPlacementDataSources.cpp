/*
 * Serves a display-list node's matrix, bone pose and morph weights to the render core, with hashes
 * derived from the host's time stamps. Each constructor stores borrowed pointers and fills the
 * hash once; after that only another UpdateHash call picks up a new stamp, while the getters read
 * node and mesh afresh on every call. Node and mesh must therefore outlive these objects.
 */
#include "scene/source/KivPlacementDataSources.h"

#include <cstdint>
#include <cstring>

#include "base/math/KivSSEMatrix.h"
#include "base/source/KivMD5.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivMesh.h"

namespace {

// hash becomes the MD5 hex of the time stamp's 8 bytes; an unchanged hash costs no
// allocation.
void HashTimeStamp(std::string& hash, const uint64_t& stamp) {
    KivMD5Context context;
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(&stamp), sizeof(stamp));
    char hex[kKivMD5HexLength];
    context.ComputeMD5Digest().GetHexString(hex);
    // The comparison and the assignment both pass the length explicitly, so hex needs no
    // terminator. The size test runs first, which keeps memcmp from reading past a hash that is
    // still empty.
    if (hash.size() == kKivMD5HexLength && std::memcmp(hash.data(), hex, kKivMD5HexLength) == 0)
        return;
    hash.assign(hex, kKivMD5HexLength);
}

}  // namespace

KivTransformImplementation::KivTransformImplementation(const KivDisplayListNode* node)
    : mNode(node) {
    UpdateHash();
}

void KivTransformImplementation::UpdateHash() {
    if (mNode != nullptr) HashTimeStamp(mHash, mNode->timestamp);
}

gml::Matrix4f KivTransformImplementation::GetMeshMatrix() const {
    if (mNode == nullptr) return gml::Matrix4f::Identity();
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, mNode->matrix);
    return m;
}

KivBoneDataSourceImplementation::KivBoneDataSourceImplementation(const KivMesh* mesh,
                                                                 const KivDisplayListNode* node)
    : mMesh(mesh), mNode(node) {
    UpdateHash();
}

void KivBoneDataSourceImplementation::UpdateHash() {
    if (mNode != nullptr && mNode->bones != nullptr) HashTimeStamp(mHash, mNode->bones->timestamp);
}

int KivBoneDataSourceImplementation::GetBoneCount() const {
    return mMesh != nullptr ? mMesh->boneCount : 0;
}

gml::Matrix4f KivBoneDataSourceImplementation::GetBoneMatrix(int i) const {
    // The limit is the block's capacity, not the mesh's bone count: in a mesh of 20 bones, index
    // 150 still reads the block, while index 200 gives the identity.
    if (mNode == nullptr || mNode->bones == nullptr || i < 0 || i >= kKivMaxNodeBones)
        return gml::Matrix4f::Identity();
    gml::Matrix4f m;
    KivConvertLegacyKivMatrixToSSEMatrix(m, mNode->bones->boneMatrices[i]);
    return m;
}

const KivBone* KivBoneDataSourceImplementation::GetBone(int i) const {
    // GetBoneCount does not look at the bones array, so a positive count can still go with a null
    // record here.
    if (mMesh == nullptr || mMesh->bones == nullptr || i < 0 || i >= mMesh->boneCount)
        return nullptr;
    return &mMesh->bones[i];
}

KivMorphDataSourceImplementation::KivMorphDataSourceImplementation(const KivMesh* mesh,
                                                                   const KivDisplayListNode* node)
    : mMesh(mesh), mNode(node) {
    UpdateHash();
}

void KivMorphDataSourceImplementation::UpdateHash() {
    if (mNode != nullptr && mNode->morphs != nullptr)
        HashTimeStamp(mHash, mNode->morphs->timestamp);
}

int KivMorphDataSourceImplementation::GetMorphTargetCount() const {
    return mMesh != nullptr ? mMesh->morphCount : 0;
}

const KivMorphInfo* KivMorphDataSourceImplementation::GetMorphTargetWeightPtr() const {
    // The pointer leads to the node's own block, not to a copy.
    return mNode != nullptr ? mNode->morphs : nullptr;
}

const KivMorph* KivMorphDataSourceImplementation::GetMorphTarget(int i) const {
    if (mMesh == nullptr || mMesh->morphs == nullptr || i < 0 || i >= mMesh->morphCount)
        return nullptr;
    return &mMesh->morphs[i];
}
