#pragma once
// The per-placement parts of a mesh placement beside its geometry: the placement matrix,
// the bone pose and the morph weights, as the render core's data sources. Each reads the
// host's node (and mesh) in place through borrowed pointers.
//
// Hashes are the MD5 hex of the host's 8-byte time stamps: the node's for the
// transformation, the bone block's for the bones, the morph block's for the morph
// targets. Without the node (or its block) the hash stays empty. A placement change is
// therefore noticed only when the host changes the time stamp.

#include "engine/rendercore/source/datasources/TulIBoneDataSource.h"
#include "engine/rendercore/source/datasources/TulIMeshTransformationDataSource.h"
#include "engine/rendercore/source/datasources/TulIMorphTargetsDataSource.h"

struct KivDisplayListNode;
struct KivMesh;

class KivTransformImplementation : public TulIMeshTransformationDataSource {
  public:
    explicit KivTransformImplementation(const KivDisplayListNode* node);

    void UpdateHash() override;
    // The node matrix for column vectors; the identity without a node.
    gml::Matrix4f GetMeshMatrix() const override;

  private:
    const KivDisplayListNode* mNode;
};

class KivBoneDataSourceImplementation : public TulIBoneDataSource {
  public:
    KivBoneDataSourceImplementation(const KivMesh* mesh, const KivDisplayListNode* node);

    void UpdateHash() override;
    // The mesh's bone count (0 without a mesh).
    int GetBoneCount() const override;
    // Bone matrix i of the node's bone block for 0 <= i < 200; the identity otherwise and
    // without a node or block.
    gml::Matrix4f GetBoneMatrix(int i) const override;
    // The mesh's bone record i; null outside the mesh's bones.
    const KivBone* GetBone(int i) const override;

  private:
    const KivMesh* mMesh;
    const KivDisplayListNode* mNode;
};

class KivMorphDataSourceImplementation : public TulIMorphTargetsDataSource {
  public:
    KivMorphDataSourceImplementation(const KivMesh* mesh, const KivDisplayListNode* node);

    void UpdateHash() override;
    // The mesh's morph target count (0 without a mesh).
    int GetMorphTargetCount() const override;
    // The node's morph block; null without a node or block.
    const KivMorphInfo* GetMorphTargetWeightPtr() const override;
    // The mesh's morph target record i; null outside the mesh's targets.
    const KivMorph* GetMorphTarget(int i) const override;

  private:
    const KivMesh* mMesh;
    const KivDisplayListNode* mNode;
};
